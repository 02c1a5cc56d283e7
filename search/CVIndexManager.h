#pragma once

#include "platform/core/OperationQueue.h"
#include "platform/store/ManagedObjectID.h"
#include "search/CVIndexUpdateOperation.h"

#include <QSet>
#include <QString>

#include <memory>
#include <mutex>

class CVFileTextFailures;
class CVLibraryManager;

namespace platform {
class ManagedObject;
class ManagedObjectContext;
class SearchIndex;
struct Notification;
} // namespace platform

// The five content indexes of the open library (item names, label names, tag strings, comments, and the
// text of bookmarks and e-mail messages), in "Support/Indexes" of the library folder.
//
// Opening marks the indexes as needing an update in the store's metadata at once, and only a close with
// no update job left marks them current: a crash at any moment leads to a full rebuild at the next open,
// never to silently missing updates. The changes collected between two saves of the main context become
// one background update job; jobs run one at a time. Items that a running file import creates are held
// back and indexed once, when their import ends; items the watched folders import and items whose file
// attributes were read again are indexed too, and the end of a library import rebuilds the indexes.
// Jobs of more than one item (and every rebuild) are announced to the activity window; the end of every
// job is announced so that its row, if it has one, goes.
//
// The indexes are "Name Index", "Label Index", "Tags Index", "Comments Index" and "Content Index" (and the
// "Files Index" of file texts, see CVFileTextExtractor, with "Files Index Failures", the files whose text
// could not be had, skipped until they change). A deleted item, or one whose file moved, takes the text
// at its old place out of the "Files Index" in the same job. Opening writes "CVIndexesNeedUpdate" YES into the
// store metadata and saves it at once; only a close with no update job queued or running writes NO (with
// "CVIndexVersion" 245). A missing flag, a version of 239 or less, a new index file or a field index with
// fewer documents than the library has items queues a full rebuild. Changes of item file names, comments,
// labels and tags (and renamed tags and labels) collected from the main context's change notices, plus the
// items a save inserted, become one CVIndexUpdateOperation per save on the manager's serial queue.
//
// Items a running file import is making (CVFileImportJob::createdItemIDs, its placeholders included) are held
// back at each save and indexed in one job when the import ends or is stopped
// ("CVFileCopyJobDidEndNotification", "CVFileCopyJobDidCancelNotification": its importedItems);
// "CVItemsAutomaticallyImportedNotification" (an item object or a list under the user-info key "items")
// queues a job of its own, "CVLibraryImportOperationDidEndNotification" a full rebuild, and
// "CVItemAttributesDidChangeNotification" of a main-context item adds it to the next save's job. Jobs are
// announced with "CVIndexManagerDidAddJobNotification" before they are queued; every job posts
// "CVIndexUpdateOperationDidStartNotification" and "CVIndexUpdateOperationDidEndNotification", and the
// manager answers each end with "CVIndexManagerDidRemoveJobNotification".
//
// The shell asks sharedManager() right after the library is loaded and quits after the relaunch question when
// it answers null; quit closes the indexes, and a library switch closes and reopens them through the
// will-change and did-change notices. Asked again after its indexes were closed, sharedManager() opens them
// anew (a later run in one process, as in the shell's tests, whose fixture closes the indexes before it
// closes a library).
class CVIndexManager {
public:
    static inline const QString CVNameIndexName = QStringLiteral("Name");
    static inline const QString CVLabelIndexName = QStringLiteral("Label");
    static inline const QString CVTagsIndexName = QStringLiteral("Tags");
    static inline const QString CVCommentsIndexName = QStringLiteral("Comments");
    static inline const QString CVContentIndexName = QStringLiteral("Content");
    // The text inside the item files, by file URL: the program's own file-content index.
    static inline const QString CVFilesIndexName = QStringLiteral("Files");
    static inline const QString CVIndexesNeedUpdateKey = QStringLiteral("CVIndexesNeedUpdate");
    static inline const QString CVIndexVersionKey = QStringLiteral("CVIndexVersion");
    static constexpr int CVIndexVersion = 245;
    static constexpr int CVOldestIndexVersion = 239;
    // Posted by the shell around a library switch.
    static inline const QString CVActiveLibraryWillChangeNotification = QStringLiteral("CVActiveLibraryWillChangeNotification");
    static inline const QString CVActiveLibraryDidChangeNotification = QStringLiteral("CVActiveLibraryDidChangeNotification");
    // Object: the job.
    static inline const QString CVIndexManagerDidAddJobNotification = QStringLiteral("CVIndexManagerDidAddJobNotification");
    static inline const QString CVIndexManagerDidRemoveJobNotification = QStringLiteral("CVIndexManagerDidRemoveJobNotification");
    // Posted by imports: the set of items the watched-folder scan imported; a library import that ended.
    static inline const QString CVItemsAutomaticallyImportedNotification = QStringLiteral("CVItemsAutomaticallyImportedNotification");
    static inline const QString CVLibraryImportOperationDidEndNotification = QStringLiteral("CVLibraryImportOperationDidEndNotification");

    explicit CVIndexManager(CVLibraryManager& libraryManager);
    ~CVIndexManager();
    CVIndexManager(const CVIndexManager&) = delete;
    CVIndexManager& operator=(const CVIndexManager&) = delete;

    // The process-wide manager on the shared library manager, its indexes opened (again, when they were
    // closed); null (keeping no instance, so a later call tries again) when they cannot be opened.
    static CVIndexManager* sharedManager();
    // The shared manager while its indexes are open; null otherwise (it never opens them).
    static CVIndexManager* openManager();

    bool openIndexes();
    // Stops observing the library, stores whether updates were left undone, cancels the jobs, flushes and
    // closes the indexes.
    void closeIndexes();
    bool isOpen() const { return static_cast<bool>(m_indexes[0]); }

    std::shared_ptr<platform::SearchIndex> nameIndex() const { return m_indexes[0]; }
    std::shared_ptr<platform::SearchIndex> labelIndex() const { return m_indexes[1]; }
    std::shared_ptr<platform::SearchIndex> tagsIndex() const { return m_indexes[2]; }
    std::shared_ptr<platform::SearchIndex> commentsIndex() const { return m_indexes[3]; }
    std::shared_ptr<platform::SearchIndex> contentIndex() const { return m_indexes[4]; }
    std::shared_ptr<platform::SearchIndex> filesIndex() const { return m_filesIndex; }
    // The item files whose text could not be had, skipped until they change (null while closed).
    std::shared_ptr<CVFileTextFailures> fileTextFailures() const { return m_fileTextFailures; }

    // Flushes the open indexes in the order name, tags, label, comments, content under the index lock.
    void flushAllIndexes();
    // Queues a job over every item of the library.
    void updateIndexes();
    bool indexesNeedUpdate() const { return m_indexesNeedUpdate; }
    platform::OperationQueue& indexOperationQueue() { return m_queue; }

    static QString indexFileName(const QString& indexName) { return indexName + QStringLiteral(" Index"); }

private:
    std::shared_ptr<platform::SearchIndex> openIndex(const QString& folder, const QString& name, bool checkCount,
                                                     qint64 itemCount);
    void objectsDidChange(const platform::Notification& notification);
    void contextDidSave(const platform::Notification& notification);
    void importJobDidEnd(const platform::Notification& notification);
    void itemsAutomaticallyImported(const platform::Notification& notification);
    void itemAttributesDidChange(const platform::Notification& notification);
    // Queues a job for these items of the main context (deleted and unsaved ones left out).
    void indexItems(const QList<platform::ManagedObject*>& items);
    // The IDs of the items that running file imports are creating.
    static QSet<platform::ManagedObjectID> itemIDsBeingImported();
    void queueJob(const QList<platform::ManagedObjectID>& updated, const QList<platform::ManagedObjectID>& deleted,
                  bool fullRebuild, const QList<QString>& deletedFileURLs = {});
    void writeMetadata(bool needUpdate);

    CVLibraryManager& m_libraryManager;
    CVIndexUpdateOperation::Indexes m_indexes;
    std::shared_ptr<platform::SearchIndex> m_filesIndex;
    std::shared_ptr<CVFileTextFailures> m_fileTextFailures;
    platform::OperationQueue m_queue{QStringLiteral("CVIndexManager")};
    // The jobs this manager queued whose end it has not announced yet (compared by address only).
    QSet<const platform::Object*> m_queuedJobs;
    std::mutex m_indexLock;
    bool m_indexesNeedUpdate = false;
    platform::ManagedObjectContext* m_observedContext = nullptr;
    QSet<platform::ManagedObjectID> m_itemIDsToIndex;
    QSet<platform::ManagedObjectID> m_itemIDsToDelete;
    // The file URLs of deleted items, whose file texts leave the file-content index with them.
    QSet<QString> m_fileURLsToDelete;
};
