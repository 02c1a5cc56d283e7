#pragma once

#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileMetadataReader.h"

#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

class CVCopyFolder;
class CVFolder;
class CVImportJournal;
class CVImportInfo;
class CVItem;
class CVTag;

// Brings files and folders given by path into the library: copies them into the library folder, links
// them (a link file in the library leads to the file or folder where it is; a linked folder is one item)
// or moves them (copies, then deletes
// the originals that were copied). The job's thread only reads and writes files (and looks up their
// types and metadata); placeholder items appear at once on the main thread and are completed there,
// in groups of the files copied since the last hand-over (at most a tenth of a second's worth), and the
// items imported end up in an import group. A cancelled or failed job removes its placeholders and the
// copies not yet completed, and no copy ever lies under an item's name before it is complete.
//
// Placeholders are made on the main thread before the files are completed (the copy goes to exactly the
// placeholder's name); a conflict stops the job (isResolvingConflicts) for its copy to run with the answers,
// a file error cancels it, a cancel deletes the remaining placeholders.
//
// The job's thread and the main thread work side by side: two TypeLookAhead threads look up the types of each
// folder's files ahead of the copying; the small plain files of a folder are copied on two threads at once
// (CopyAhead: the job's and a helper, a few files ahead of the job, which takes each outcome in the folder's
// order as if it had copied the file itself, and removes the copies made ahead of a stop); every folder
// of the import's trees is made and saved in one hand-over before any file is copied (a cancel removes
// those the copying never reached); a folder's placeholders follow in the main thread's queue while its
// files copy; copied files are handed over in groups (at most 200 files or a tenth of a second's worth),
// completed on the main thread while the next group copies (one group in flight; the next is handed over
// once it is completed), and every later call of the job (a folder's save, an error,
// the end) comes after them in the same queue. A group whose job was cancelled meanwhile is not completed:
// its copies are removed with their placeholders. A store saved while an import runs holds no placeholder
// from the job's own saves (a folder is saved before its placeholders are made).
//
// A folder that replaces one is filled under a free name beside it and swapped into place once complete,
// announced before and after the old one's removal; a failed or cancelled copy leaves the old folder
// whole, and one that cannot be moved aside stops the job.
// Paths that are gone, unreadable, or no file or folder are left out with an error in the job's row and the
// rest goes on. A move deletes only what was copied (a folder is removed only when empty, so skipped hidden
// entries keep it), and only after the save that holds the items of the copies. The conflict check reads the
// library on the main thread.
//
// Each run that copies keeps a journal (CVImportJournal): every file is written into it before its copy
// begins, the folders are saved before any file is copied into them, and the journal goes once the run's
// last save is done.
// A run cut short (the program killed) is finished or undone from it at the library's next open.
class CVFileImportJob : public CVFileCopyJob {
public:
    enum OperationType : int { Copy = 0, Link = 1, Move = 2 };

    static inline const QString CVFileImportErrorDomain = QStringLiteral("File Import");
    static constexpr qint64 CVFileImportUnknownError = 10001;
    static inline const QString CVFileImportJobWillReplaceFileNotification =
        QStringLiteral("CVFileImportJobWillReplaceFileNotification");
    static inline const QString CVFileImportJobWillImportItemNotification =
        QStringLiteral("CVFileImportJobWillImportItemNotification");
    static inline const QString CVFileImportJobDidImportItemNotification =
        QStringLiteral("CVFileImportJobDidImportItemNotification");
    static inline const QString CVFileImportJobWillReplaceFolderNotification =
        QStringLiteral("CVFileImportJobWillReplaceFolderNotification");
    static inline const QString CVFileImportJobDidRemoveFolderNotification =
        QStringLiteral("CVFileImportJobDidRemoveFolderNotification");
    static inline const QString CVFileImportJobFolderKey = QStringLiteral("CVFileImportJobFolderKey");
    static inline const QString CVFileImportJobDidImportFolderNotification =
        QStringLiteral("CVFileImportJobDidImportFolderNotification");
    static inline const QString CVFileImportJobNewItemIDKey = QStringLiteral("CVFileImportJobNewItemID");

    CVFileImportJob();
    ~CVFileImportJob() override;

    // Main thread: a job for paths into destination (a group or folder of the main context).
    static std::shared_ptr<CVFileImportJob> importJobForFiles(const QStringList& files, CVGroup* destination,
                                                              int operationType);

    const QStringList& files() const { return m_files; }
    void setFiles(const QStringList& files) { m_files = files; }
    int operationType() const { return m_operationType; }
    void setOperationType(int type) { m_operationType = type; }
    // The name the single file of the import should take (its extension is kept); the tags, comments,
    // label and rating every imported item gets.
    void setPreferredItemName(const QString& name) { m_preferredItemName = name; }
    void setTagNames(const QStringList& names) { m_tagNames = names; }
    void setComments(const QString& comments) { m_comments = comments; }
    void setRating(double rating) { m_rating = rating; }
    // The request the job performs (kept for the job's life): its single name, tags, comments, label and
    // rating reach the new items, and its temporary files go after a move.
    void setImportInfo(const std::shared_ptr<CVImportInfo>& info);
    std::shared_ptr<CVImportInfo> importInfo() const { return m_importInfo; }

    // Main thread.
    CVGroup* originalDestinationGroup() const override { return m_destination; }
    CVGroup* targetGroup() const override { return m_destination; }
    bool isFileImportJob() const override { return true; }
    QList<CVItem*> importedItems() const { return m_importedItems; }
    QList<CVFolder*> importedFolders() const { return m_importedFolders; }
    // The IDs of every item the job has made so far, its placeholders included (the index holds them
    // back until the job ends).
    const QSet<platform::ManagedObjectID>& createdItemIDs() const { return m_createdItemIDs; }
    // The top-level nodes, once prepared.
    const QList<std::shared_ptr<CVCopyFile>>& filesToImport() const { return m_filesToImport; }

    // How a file is copied into the library (the node's own copy unless set); kept by the job's copy.
    using CopyPrimitive = std::function<bool(CVCopyFile& node, const QString& destination, platform::Error* error)>;
    void setCopyPrimitive(CopyPrimitive primitive) { m_copyPrimitive = std::move(primitive); }

    void resolveConflict(const std::shared_ptr<CVCopyFile>& node) override;
    void removeConflict(const std::shared_ptr<CVCopyFile>& node) override;
    std::shared_ptr<CVFileCopyJob> copy() const override;
    QString operationClassName() const override;

protected:
    void main() override;

private:
    void prepareToCopy();
    bool checkForConflicts();
    bool importFiles(bool link);
    // A copy made on another thread ahead of its turn (CopyAhead): importFile takes its outcome instead
    // of copying.
    struct CopyOutcome {
        bool copied = false;
        platform::Error error;
    };
    bool importFile(const std::shared_ptr<CVCopyFile>& node, bool link, const CopyOutcome* madeAhead = nullptr);
    // Completes the items of the files copied since the last hand-over, in one call to the main thread.
    // Once the job is cancelled the rest of the group is not completed: their copies are removed. The
    // job goes on copying while the main thread completes a group unless wait is set; a second group
    // is handed over once the first is completed.
    void completeCopiedFiles(bool wait = false);
    bool copyFolder(const std::shared_ptr<CVCopyFolder>& node, CVFolder* parent);
    // Makes every folder of the import's trees (main thread, one hand-over) and saves them; false when the
    // job was cancelled.
    bool makeFolders();
    // Main thread: the folder for node in parent (the root folder without one), the one a run before made,
    // or one made now (madeNow); one that replaces a folder is made under a free name beside it. Null when
    // none could be made.
    CVFolder* makeFolder(const std::shared_ptr<CVCopyFolder>& node, CVFolder* parent, const QString& comments,
                         QString* directory, bool* madeNow);
    // Main thread, once a folder that replaces one is complete under its free name: moves what stands at
    // the name aside, gives the folder the name, then deletes the old folder and its items; false (error
    // set) when it could not, with the old folder back in place.
    bool replaceFolder(const std::shared_ptr<CVCopyFolder>& node, platform::Error* error);
    // Main thread: tells that node replaces existing (null when only a file stood in its way); then,
    // for removeReplacedFolder, deletes existing with its items and subfolders (their files are gone
    // or moved aside already) and tells that the folder at path went.
    void announceReplacedFolder(const std::shared_ptr<CVCopyFolder>& node, CVFolder* existing);
    void removeReplacedFolder(const std::shared_ptr<CVCopyFolder>& node, CVFolder* existing, const QString& path,
                              bool announce = true);
    // Main thread, at a cancel: deletes the folders made ahead that the copying never reached.
    void removeFoldersNotEntered(platform::ManagedObjectContext* context);
    void removeOriginalFiles();
    void removeOriginal(const std::shared_ptr<CVCopyFile>& node);
    // Main thread.
    // The placeholders' files are journalled first; a journal that cannot be written makes none (error set).
    void createPlaceholders(const QList<std::shared_ptr<CVCopyFile>>& nodes, const QString& directory,
                            CVGroup* group, platform::Error* error);
    // A placeholder to make: the node it stands for, with the type, file name and display name the
    // job's thread looked up.
    struct PlaceholderSpec {
        std::shared_ptr<CVCopyFile> node;
        int itemType;
        QString filename;
        QString displayName;
    };
    void addPlaceholders(const QList<PlaceholderSpec>& specs, CVGroup* group);
    // Journals the files of the placeholders about to be made; false with the reason when the journal
    // cannot be written.
    bool journalFiles(const QList<PlaceholderSpec>& specs, platform::Error* error);
    struct CopiedFile {
        std::shared_ptr<CVCopyFile> node;
        CVFileMetadataReader::Metadata metadata;
    };
    void completeItems(const QList<CopiedFile>& files);
    void completeItem(const CopiedFile& file);
    void reportFileError(const std::shared_ptr<CVCopyFile>& node, const platform::Error& error, bool cancels);
    void finish(bool cancelled);
    bool log() const { return m_loggingEnabled; }
    // Starts the journal of this run (main thread); false, with the error reported, when it cannot be written.
    bool beginJournal();
    // Saves the items of a move and puts the copies on disk before any original goes.
    bool saveBeforeRemovingOriginals();

    QStringList m_files;
    CVGroup* m_destination = nullptr;
    int m_operationType = Copy;
    QString m_preferredItemName;
    QStringList m_tagNames;
    QString m_comments;
    double m_rating = 0.0;
    bool m_loggingEnabled = false;
    CVFileMetadataReader m_metadataReader{false, false, false};
    QList<CopiedFile> m_copied;
    QElapsedTimer m_sinceHandOver;
    std::atomic<bool> m_handOverPending{false};
    class TypeLookAhead;
    TypeLookAhead* m_lookAhead = nullptr;
    class CopyAhead;
    // Main thread, during one hand-over: the tags found or made by name.
    QHash<QString, CVTag*> m_tagsByName;
    std::shared_ptr<CVImportInfo> m_importInfo;
    QList<std::shared_ptr<CVCopyFile>> m_filesToImport;
    QList<CVItem*> m_importedItems;
    QSet<platform::ManagedObjectID> m_createdItemIDs;
    QList<CVFolder*> m_importedFolders;
    // The folders made ahead of their files, by node (main-thread objects, handed back there only).
    struct MadeFolder {
        CVFolder* folder = nullptr;
        QString directory;
        bool madeNow = false;
        bool entered = false;
    };
    QHash<const CVCopyFolder*, MadeFolder> m_madeFolders;
    // What this run copies, so that one cut short is finished or undone at the library's next open.
    std::unique_ptr<CVImportJournal> m_journal;
    // How many of m_importedItems an import group holds already (made when a run before this one ended).
    qsizetype m_groupedItemCount = 0;
    CopyPrimitive m_copyPrimitive;
};
