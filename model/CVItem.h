#pragma once

#include "model/CVLibraryObject.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace platform {
class Error;
class UndoManager;
}

class CVFolder;
class CVGroup;
class CVItemGroup;
class CVLabel;
class CVLibraryManager;
class CVTag;

// An item of the library: a note, document, image, sound, movie, bookmark or web page, kept as one file
// (or package) in the library folder. An item without a folder keeps its file in its type folder, an
// item in a folder in that folder's directory (below "Folders", or below "Trash" once trashed). A linked
// item keeps a link record file there in place of the file; its content is the record's target.
//
// Values derived from the file (display name, kind, icon, dates, size, status) are cached in the item
// and read from the file system on demand. Renames through the display name and extension changes are
// undoable; moves between folders and replacements of the file clear the undo stack.
//
// Every name that becomes a file name here passes the file-name sanitiser, and every path the item
// writes, moves or deletes at is checked to lie inside the library folder first.
//
// Main thread and main context, except that the factories and setFilename also serve background
// contexts.
//
// A fetched item refreshes its file caches at their first read (loading touches no file) and stores only what
// differs. A linked item's library file is a LinkRecord (or a symbolic link); its full path is the record's
// target, found again by path, relative path or identity when the target moved. One undo step of a rename
// renames the file back; it alone restores type, file name, path and name, so the single values are not
// recorded for undo as well. Moves into and out of the trash (unique names there), folder renames and
// emptying the trash clear the undo stack, and a move records nothing for undo while it re-files the item. A
// rename or move of the item's own plain file takes the new path and the extension flag it already knows
// rather than reading them back from disk. A failed rename or move leaves object and file as they were and
// shows one alert or error.
//
// Records (CVItemRecords.cpp): an item's sync record carries its file as "fileSyncData", an archived
// CVDualForkFile, and never its path; a pulled record moves, renames or writes the file with names cut to one
// sanitised component and paths checked inside the library folder, and an item whose folder has not arrived
// is a placeholder until the folder's record places it. Library import copies an item's file only from inside
// the imported library's folder, named by ImportSourceScope while the importer runs. The content plug-ins'
// item types and the thumbnail cache are behind CVItemContentService (CVItemContentServiceStandIn: types from
// the file-type table, no thumbnails; in the program the plug-in registry answers).
class CVItem : public CVLibraryObject {
public:
    static inline const QString CVItemNameDidChangeNotification = QStringLiteral("CVItemNameDidChangeNotification");
    static inline const QString CVItemFilenameDidChangeNotification = QStringLiteral("CVItemFilenameDidChangeNotification");
    static inline const QString CVItemFolderWillChangeNotification = QStringLiteral("CVItemFolderWillChangeNotification");
    static inline const QString CVItemFolderDidChangeNotification = QStringLiteral("CVItemFolderDidChangeNotification");
    static inline const QString CVItemGroupsDidChangeNotification = QStringLiteral("CVItemGroupsDidChangeNotification");
    static inline const QString CVItemLabelDidChangeNotification = QStringLiteral("CVItemLabelDidChangeNotification");
    static inline const QString CVItemRatingDidChangeNotification = QStringLiteral("CVItemRatingDidChangeNotification");
    static inline const QString CVItemCommentsDidChangeNotification = QStringLiteral("CVItemCommentsDidChangeNotification");
    static inline const QString CVItemAttributesDidChangeNotification = QStringLiteral("CVItemAttributesDidChangeNotification");
    static inline const QString CVItemDateCreatedDidChangeNotification = QStringLiteral("CVItemDateCreatedDidChangeNotification");
    static inline const QString CVItemDateModifiedDidChangeNotification = QStringLiteral("CVItemDateModifiedDidChangeNotification");
    static inline const QString CVItemIconDidChangeNotification = QStringLiteral("CVItemIconDidChangeNotification");
    // userInfo keys: the previous file name; the destination and the previous folder of a move.
    static inline const QString CVItemOldFilenameKey = QStringLiteral("Old Filename");
    static inline const QString NewFolderKey = QStringLiteral("newFolder");
    static inline const QString OldFolderKey = QStringLiteral("oldFolder");

    static inline const QString CVItemsPboardType = QStringLiteral("CVItemsPboardType");
    static inline const QString CVDraggedNoteFilenamesPboardType = QStringLiteral("CVDraggedNoteFilenamesPboardType");
    static inline const QString CVDraggedNoteFileExtension = QStringLiteral("rtfd");

    static inline const QString CVItemErrorDomain = QStringLiteral("CVItemErrorDomain");
    static constexpr int CVItemInvalidNameError = 1000;
    static constexpr int CVItemAliasFileError = 1001;
    // A name that is no usable file name (empty once sanitised) or a path that would leave the library.
    static constexpr int CVItemUnsafePathError = 1002;

    // The boolean setting that turns item thumbnails on.
    static inline const QString GenerateItemThumbnailsKey = QStringLiteral("GenerateItemThumbnails");

    enum FileStatus { CVFileStatusPresent = 0, CVFileStatusMissing = 1, CVFileStatusPlaceholder = 2 };

    CVItem();
    ~CVItem() override;

    // -- Making items. Type 1 is inserted as the sub-entity "Note", any other as "Item".
    static CVItem* itemWithItemType(int itemType, const QString& filename, platform::ManagedObjectContext* context);
    // An item for a file still on its way: flagged, named for display, with a permanent ID at once.
    static CVItem* placeholderItemWithItemType(int itemType, const QString& filename, const QString& displayName,
                                               platform::ManagedObjectContext* context);
    // Placeholders for many files on their way into folder (or, without one, their type's folder), made
    // as above but with their permanent IDs taken together, and without looking on disk for files that
    // are not there yet. One entry per file, null where an item could not be made.
    struct PlaceholderFile {
        int itemType = 0;
        QString filename;
        QString displayName;
    };
    static QList<CVItem*> placeholderItemsForFiles(const QList<PlaceholderFile>& files, CVFolder* folder,
                                                   platform::ManagedObjectContext* context);
    // A bookmark item for url in the main context of the group's library (the shared manager's without a
    // group): its file is written in the folder's
    // directory (or the Bookmarks folder) under a unique name, its extension hidden; it joins the library
    // group and then group. An empty name takes the URL's host. Null without an open library.
    static CVItem* bookmarkItemWithName(const QString& name, const QUrl& url, CVGroup* group);
    // The item of an object-ID URI in the main context of the shared manager's library, or null.
    static CVItem* itemWithURIRepresentationString(const QString& string);
    // The localized singular name of an item type ("Note" ... "Web Page"); a null string for other codes.
    static QString localizedStringForItemType(int itemType);
    static QString nameForItemType(int itemType) { return localizedStringForItemType(itemType); }

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void didTurnIntoFault() override;

    // -- Plain values.
    int itemType() const;
    void setItemType(int itemType);
    double rating() const;
    // Posts CVItemRatingDidChangeNotification when the rating changes.
    void setRating(double rating);
    QString comments() const;
    void setComments(const QString& comments);
    bool isEncrypted() const;
    void setIsEncrypted(bool encrypted);
    bool isPlaceholder() const;
    void setIsPlaceholder(bool placeholder);
    QString linkIdentifier() const;
    QDateTime dateAdded() const;
    QString encryptedFilename() const;
    void setEncryptedFilename(const QString& filename);
    bool attemptedToGenerateThumbnail() const { return m_attemptedToGenerateThumbnail; }
    void setAttemptedToGenerateThumbnail(bool attempted) { m_attemptedToGenerateThumbnail = attempted; }

    // -- Relationships.
    QList<CVItemGroup*> groups() const;
    void addGroupsObject(CVItemGroup* group);
    void removeGroupsObject(CVItemGroup* group);
    void addGroups(const QList<CVItemGroup*>& groups);
    void removeGroups(const QList<CVItemGroup*>& groups);
    CVFolder* folder() const;
    // Re-files the item's record only (no file is moved); queues CVItemFolderDidChangeNotification.
    void setFolder(CVFolder* folder);
    QList<CVTag*> tags() const;
    void addTags(const QList<CVTag*>& tags);
    CVLabel* label() const;
    // Undoable; posts CVItemLabelDidChangeNotification.
    void setLabel(CVLabel* label);

    // -- Values derived from the file.
    // The display name: stored, or the file's display name.
    QString name() const;
    // Renames the file after the display name (see the extension rules in the source); undoable. Posts
    // CVItemNameDidChangeNotification, also after a failure, which is shown once.
    void setName(const QString& name);
    // Key-value validation of "name": may change the proposal and may ask about an extension change.
    bool validateName(QString* name, platform::Error* error = nullptr);
    // Whether the library file's extension is hidden (read from the file).
    bool extensionHidden() const;
    // Hides or shows the library file's extension; undoable.
    void setExtensionHidden(bool hidden);
    QVariantMap fileAttributes() const;
    void setFileAttributes(const QVariantMap& attributes);
    QDateTime dateCreated() const;
    QDateTime dateModified() const;
    // Store the date and write it to the file.
    void setDateCreated(const QDateTime& date);
    void setDateModified(const QDateTime& date);
    // Bytes of the file (packages whole); nullopt when it cannot be told.
    std::optional<quint64> size() const;
    // Forgets the stored size, so the next read measures the file the item shows now.
    void invalidateSize();
    QString fileExtension() const;
    bool fileExists() const;
    int fileStatus() const;
    QString kind() const;
    // The program that opens the file; none until the desktop services can name one.
    QString applicationName() const;
    QImage iconImage() const;
    void updateIconImage();

    // -- Tags and label as text.
    QString tagsString() const;
    void setTagsString(const QString& tagsString);
    void updateTagsString();
    QString localizedTagsString() const;
    QString labelName() const;
    void updateLabelName();

    // -- Editor state: a copy of the archived dictionary; empty when there is none or it is unreadable.
    QVariantMap userDataDictionary() const;
    void setUserDataDictionary(const QVariantMap& dictionary);

    // -- The file on disk.
    // The file's name in its directory. Setting it records a new name (nothing happens on disk): the name
    // passes the sanitiser first, and one that sanitises to nothing is refused with a log line.
    QString filename() const;
    void setFilename(const QString& filename);
    // The item's directory joined with filename; empty without a file name.
    QString libraryAbsoluteFilename() const;
    // The directory the item's file lies in: its folder's directory or its type folder.
    QString libraryDirectory() const;
    // The file whose content the item shows: the library path, or a linked item's target; while an
    // encrypted item is being viewed, its decrypted copy (see setViewedFileLocator).
    QString absoluteFilename() const;
    // The decrypted copy of an encrypted item being viewed lives outside the library and only in memory
    // of the running program (the store keeps naming the encrypted file): locator answers its path, or
    // an empty string for an item that is not being viewed. Main thread; null removes the locator.
    static void setViewedFileLocator(std::function<QString(const CVItem*)> locator);
    // The viewed copy's path, empty when the item is not being viewed (and on any thread but the main one).
    QString viewedFilename() const;
    QString updateAbsoluteFilename();
    // Whether the library file is a link record (a linked item).
    bool isAlias() const;
    // The linked item's target, found through its link record; empty for other items.
    QString aliasAbsoluteFilename() const;
    bool moveToFolder(CVGroup* destination) { return moveToFolder(destination, false); }
    // Moves the file into the destination folder's directory (null or any group that is no folder: the
    // type folder) and re-files the item. A move into, within or out of the trash and one to the type
    // folder take a unique name. Answers false, with the alert shown once, when the file cannot move;
    // the item then keeps its folder, groups and file name.
    bool moveToFolder(CVGroup* destination, bool withUniqueFilename);
    // Moves each item as moveToFolder does (withUniqueFilename as there), the context's changes taken
    // in once after the last instead of after each; answers the items that moved. accept, when given,
    // is asked first for each item (false leaves it where it is).
    static QList<CVItem*> moveItemsToFolder(const QList<CVItem*>& items, CVGroup* destination,
                                            const std::function<bool(CVItem*)>& accept = {}, bool withUniqueFilename = false);
    // Makes the item use the file at path (beside its current file, or beside a linked item's target).
    bool changeOriginalFileTo(const QString& path, platform::Error* error = nullptr);

    // -- Records. The sync record carries the item's file as "fileSyncData" (an archived CVDualForkFile)
    //    when the file exists. A pulled record is applied to the file first (folder, name, payload) and
    //    then by the general rules; names from a record are cut to one sanitised component and every path
    //    is checked to lie inside the library folder, and a record never sets the item's path itself. An
    //    item whose folder has not arrived (or has no directory) becomes a placeholder keeping its payload
    //    in "fileSyncData" until the folder's record places it.
    static inline const QString FileSyncDataKey = QStringLiteral("fileSyncData");
    QVariantMap syncRecord() const override;
    bool updateFromSyncRecord(const QVariantMap& record, platform::Error* error = nullptr) override;
    // The general checks, and a file name that is one plain component and a payload that reads as one.
    bool validateSyncRecord(const QVariantMap& record, platform::Error* error = nullptr) const override;
    // Writes the archived payload at the item's library path and clears the placeholder flag; false
    // (logged) when it cannot be read or written.
    bool restoreFileSyncData(const QByteArray& payload);
    // Library import: the general rules, then the record's file copied into this library. The file is
    // taken only from inside the source library's folder (ImportSourceScope); without one, or from
    // anywhere else, nothing is copied.
    void setValuesFromPropertyListRepresentation(const QVariantMap& record) override;
    // While one lives on a thread, imported item records copy their files from inside folder only.
    class ImportSourceScope {
    public:
        explicit ImportSourceScope(const QString& sourceLibraryFolder);
        ~ImportSourceScope();
        ImportSourceScope(const ImportSourceScope&) = delete;
        ImportSourceScope& operator=(const ImportSourceScope&) = delete;
        static QString currentFolder();

    private:
        QString m_previous;
    };

    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    bool moveToFolderTakingInChanges(CVGroup* destination, bool withUniqueFilename, bool takeInChanges);
    // The two halves of a move into destination (directory its folder on disk, intoTrash whether it is
    // the trash): the will-change notice and the rename of the file at source, the item's file in the
    // library (false, with the alert shown, when the file cannot move), then the re-filing from current,
    // with the trash's memberships.
    bool moveFileToFolder(CVFolder* destination, const QString& directory, bool intoTrash, bool withUniqueFilename,
                          const QString& source);
    void refileInFolder(CVFolder* current, CVFolder* destination, const QString& directory, bool intoTrash);
    CVLibraryManager& manager() const;
    // Moves the file and records its new name; true when nothing was there to move.
    bool moveFromPath(const QString& source, const QString& destination);
    bool validateNameValue(QVariant& value, platform::Error* error);
    QVariant dateCreatedValue() const;
    QVariant dateModifiedValue() const;
    QVariant sizeValue() const;
    // Records the folder change: path, notification.
    void folderDidChange(CVFolder* oldFolder, const QString& knownPath = QString());
    // setFilename for a name that is sanitised already. knownPath, when given, is the new library path
    // where the item's own rename or move has just put the file; extensionHidden, when given, is the
    // file's flag as the caller has just read it.
    void recordFilename(const QString& safe, const QString& knownPath = QString(),
                        std::optional<bool> extensionHidden = std::nullopt);
    // The full path after a change of name or folder: knownPath for a plain file at a known place
    // (answered), worked out by updateAbsoluteFilename otherwise (empty answer).
    QString updateAbsoluteFilenameAt(const QString& knownPath);
    // extensionHidden for the library path the caller has at hand.
    bool extensionHiddenAt(const QString& libraryPath) const;
    // updateIconImage with the full path known (empty: read it).
    void updateIconImageAt(const QString& fullPath);
    void postNotification(const QString& name, const QVariantMap& userInfo = {}) const;
    // The date stored under key, or the file's (attributeKey), which is then kept quietly.
    QVariant fileDateValue(const QString& key, const QString& attributeKey) const;
    // Stores a date under key and gives it to the file (attributeKey names which); which names it in the
    // log line of a failure.
    void setFileDate(const QDateTime& date, const QString& key, const QString& attributeKey, const QString& which,
                     const QString& notification);
    // The reverse of a rename done by setName, for the undo manager.
    void undoRename(const QString& fromPath, const QString& toPath, const QString& oldFilename, int oldType,
                    const QString& oldName, const QString& newName);
    // The undo manager of the item's context, if it has one.
    platform::UndoManager* undoManager() const;
    void registerUndo(std::function<void()> action);
    bool undoRegistrationEnabled() const;
    void clearUndoStack();

    // Refreshes the file caches once after a fetch, at their first read.
    void refreshFromFileIfNeeded() const;

    mutable bool m_needsFileRefresh = false;
    mutable bool m_aliasResolved = false;
    // Set while the item's own move re-files it: moving a file does not make it a link, so a known plain
    // file is not examined again.
    bool m_keepAliasTest = false;
    mutable bool m_isAlias = false;
    mutable QString m_aliasTarget;
    mutable QImage m_iconImage;
    bool m_attemptedToGenerateThumbnail = false;
};
