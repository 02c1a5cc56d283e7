#pragma once

#include "model/CVItemThumbnailSource.h"
#include "platform/core/Error.h"
#include "platform/core/Object.h"
#include "platform/store/ManagedObjectID.h"
#include "shell/CVItemThumbnail.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>

class CVGenerateThumbnailOperation;
class CVGenerateWebThumbnailsJob;
class CVItem;
class CVThumbnailsCacheStore;

namespace platform {
class ManagedObjectContext;
class OperationQueue;
struct Notification;
} // namespace platform

// The thumbnail cache of the open library. It keeps a small SQLite store of item thumbnails, "Thumbnails"
// in the library's cache folder (deleted whenever the library closes), the rendered web-page thumbnails
// beside it in "Web Icons" (one TIFF file per item, named after its identifier; these stay), a table of
// thumbnails made but not yet stored (the pending table, so a new thumbnail shows at once) and three
// queues: icon thumbnails (CVGenerateThumbnailOperation, 5 at a time), web-page thumbnails
// (CVGenerateWebThumbnailsJob, 2 at a time) and store writes (1 at a time).
//
// Items ask it for their icon while "GenerateItemThumbnails" is on (it is their CVItemThumbnailSource). A
// stored entry is answered while its file date equals the item's modification date (a differing one is
// deleted), and each answer records its last-access date; after each write the store keeps the 400 entries
// read most recently (entries never read count as the oldest, but never the ones just written), and items
// whose entries went ask again the next time they are shown. Encrypted items and decrypted viewing copies
// never get a thumbnail. Bookmarks (and web archives after an import) get web-page thumbnails while
// "GenerateWebThumbnails" is on too; a bookmark whose web icon file exists is shown from it after a reopen.
//
// The main thread reads through one connection and never writes; every write (new entries, last-access
// dates, deletions, pruning) goes through the save queue on a second connection, so drawing icons never
// waits for SQLite writes. Everything except the store writes runs on the main thread.
class CVThumbnailsManager : public platform::Object, public CVItemThumbnailSource, public platform::KeyValueObserver {
public:
    static inline const QString CVThumbnailsCacheDataFilename = QStringLiteral("Thumbnails");
    static inline const QString CVThumbnailImageFileExtension = QStringLiteral("tiff");
    static inline const QString WebIconsFolderName = QStringLiteral("Web Icons");
    static inline const QString CVThumbnailsManagerErrorDomain = QStringLiteral("CVThumbnailsManager");
    static constexpr int CVThumbnailsManagerSaveError = 10001;
    static inline const QString CVThumbnailsManagerDidAddWebThumbnailsJobNotification =
        QStringLiteral("CVThumbnailsManagerDidAddWebThumbnailsJobNotification");
    static inline const QString CVThumbnailsManagerDidRemoveWebThumbnailsJobNotification =
        QStringLiteral("CVThumbnailsManagerDidRemoveWebThumbnailsJobNotification");
    static inline const QString GenerateItemThumbnailsKey = QStringLiteral("GenerateItemThumbnails");
    static inline const QString GenerateWebThumbnailsKey = QStringLiteral("GenerateWebThumbnails");
    static constexpr int QuickLookQueueWidth = 5;
    static constexpr int WebThumbnailsQueueWidth = 2;

    // The one instance, made on first use (main thread) for the library that is open.
    static CVThumbnailsManager* sharedManager();
    ~CVThumbnailsManager() override;
    CVThumbnailsManager(const CVThumbnailsManager&) = delete;
    CVThumbnailsManager& operator=(const CVThumbnailsManager&) = delete;

    // -- Queries (main thread).
    QImage cachedIconImageForItem(CVItem* item) override;
    bool hasCachedIconForItem(CVItem* item) override;
    // Bookmarks and web archives, while "GenerateWebThumbnails" is on; all other items get icon thumbnails.
    bool itemNeedsWebThumbnail(CVItem* item) const;
    // Whether the item may have a thumbnail at all: not encrypted and not shown from a decrypted copy.
    static bool itemMayHaveThumbnail(CVItem* item);

    // -- Commands (main thread).
    void generateNewThumbnailForItem(CVItem* item) override;
    void withdrawThumbnailRequestForItem(CVItem* item) override;
    void removeIconForItem(CVItem* item);
    // One web thumbnails job over every bookmark of the library.
    void updateWebThumbnails();
    // A web thumbnails job's result: stored, written to the item's web icon file when isWebThumbnail,
    // and announced.
    void saveIcon(const QImage& image, bool isWebThumbnail, CVItem* item);
    // An icon thumbnail operation's result (see CVGenerateThumbnailOperation).
    void generateThumbnailOperationDidGenerateThumbnail(CVGenerateThumbnailOperation* operation, const QImage& image);
    void addWebThumbnailsJob(const std::shared_ptr<CVGenerateWebThumbnailsJob>& job);
    void removeWebThumbnailsJob(CVGenerateWebThumbnailsJob* job);
    QList<std::shared_ptr<CVGenerateWebThumbnailsJob>> webThumbnailJobs() const { return m_webThumbnailJobs; }

    // -- Files.
    QString cacheFilePath() const;
    // "Web Icons" in the library's cache folder, made when missing.
    QString webIconsFolderPath() const;
    QString webIconFilePathForItem(const CVItem* item) const;

    // -- The library's life (the switch notifications call these; tests call them directly).
    void activeLibraryWillSwitch();
    void activeLibraryDidSwitch();
    // Stores what is waiting, then closes and deletes the store file.
    void closeCacheFile();

    // Prunes and commits what the save queue wrote (save queue, or the main thread when closing); false,
    // logged, when the commit failed.
    bool saveCacheDataFile();

    platform::OperationQueue& quickLookQueue() const { return *m_quickLookQueue; }
    platform::OperationQueue& saveQueue() const { return *m_saveQueue; }
    platform::OperationQueue& webThumbnailsQueue() const { return *m_webThumbnailsQueue; }
    // Waits (serving main-thread calls) until no thumbnail is being made or written; false on time-out.
    bool waitUntilIdle(int timeoutMs = 30000);
    qsizetype pendingCount() const { return m_deferredSaveImages.size(); }
    bool hasPendingRecordForItem(const CVItem* item) const;

    void observeValueForKeyPath(const QString& keyPath, platform::Object* object,
                                const platform::KeyValueChange& change, void* context) override;

private:
    friend class CVSaveThumbnailOperation;
    friend class CVUpdateThumbnailsOperation;

    struct PendingRecord {
        QImage iconImage;
        bool isWebThumbnail = false;
        platform::ManagedObjectID itemID;
    };

    CVThumbnailsManager();
    // The entry of an item as the main thread reads it, or null (see the class comment).
    CVItemThumbnail* existingThumbnailForItem(CVItem* item);
    CVItemThumbnail* readEntry(const QString& identifier);
    void deleteEntry(const QString& identifier);
    void noteChanges();
    void flushChanges();
    void refreshCacheContextAfterSave(const QStringList& stored);
    void invalidateGeneratedThumbnailsForIdentifiers(const QStringList& identifiers);
    void cancelQuickLookOperationsForItem(CVItem* item);
    void cancelPendingWrites();
    bool openCacheFile();
    void itemDateModifiedDidChange(const platform::Notification& notification);
    void libraryDidSave(const platform::Notification& notification);
    void fileCopyJobDidEnd(const platform::Notification& notification);
    void settingDidChange(const QString& key);
    platform::ManagedObjectContext* libraryContext() const;
    QList<CVItem*> itemsWithIdentifiers(const QStringList& identifiers) const;
    // Saving on the save queue: the writer's store, under its lock.
    bool writeThumbnail(const QString& identifier, const QImage& image, const QDateTime& date, bool isWeb);
    bool writeChanges(const QHash<QString, QDateTime>& accessDates, const QHash<QString, QDateTime>& fileDates,
                      const QSet<QString>& deletions);

    std::unique_ptr<platform::OperationQueue> m_webThumbnailsQueue;
    QList<std::shared_ptr<CVGenerateWebThumbnailsJob>> m_webThumbnailJobs;
    std::unique_ptr<platform::OperationQueue> m_quickLookQueue;
    std::unique_ptr<platform::OperationQueue> m_saveQueue;

    // The reading side (main thread): its connection, the entries it has read and the identifiers it knows
    // have none, and its changes not yet handed to the save queue.
    std::unique_ptr<CVThumbnailsCacheStore> m_cacheStore;
    QHash<QString, CVItemThumbnail> m_cacheEntries;
    QSet<QString> m_knownMissing;
    QHash<QString, QDateTime> m_changedAccessDates;
    QHash<QString, QDateTime> m_changedFileDates;
    QSet<QString> m_deletedEntries;
    bool m_flushScheduled = false;

    // The writing side (save queue, and the main thread when closing), under m_saveLock; the identifiers
    // written since the last commit.
    std::mutex m_saveLock;
    std::unique_ptr<CVThumbnailsCacheStore> m_saveStore;
    QSet<QString> m_writtenSinceSave;
    bool m_inTransaction = false;

    QHash<QString, PendingRecord> m_deferredSaveImages;
    QString m_cacheFolder;
    platform::ManagedObjectContext* m_observedContext = nullptr;
};
