/*
 * Serves item thumbnails to the main thread and stores new ones through a serial save queue. A new
 * picture first waits in m_deferredSaveImages, where readers find it at once, while a queued
 * operation writes it into an open transaction. saveCacheDataFile commits that transaction and
 * then, on the main thread, drops the waiting copies that the reading connection can now find.
 * Read results, known misses and unsent date changes or deletions are held in memory, and
 * flushChanges hands the changes to the queue in batches. The database lives only while its
 * library is open: closeCacheFile drains the queue and deletes it, and web page pictures survive
 * in files of their own.
 */
#include "shell/CVThumbnailsManager.h"

#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileTypes.h"
#include "platform/desktop/ThumbnailService.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/drawing/Image.h"
#include "shell/CVAppController.h"
#include "shell/CVGenerateThumbnailOperation.h"
#include "shell/CVGenerateWebThumbnailsJob.h"
#include "shell/CVItemViewing.h"
#include "shell/CVSaveThumbnailOperation.h"
#include "shell/CVThumbnailsCacheStore.h"
#include "shell/CVUpdateThumbnailsOperation.h"
#include "util/LogLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

using namespace platform;

namespace {

UserDefaults& defaults()
{
    return UserDefaults::standardUserDefaults();
}

// Gates the bulk rendering of web pages after an import, a library switch or a settings change.
// itemNeedsWebThumbnail looks at the web setting alone.
bool bothThumbnailSettingsOn()
{
    return defaults().boolForKey(CVThumbnailsManager::GenerateWebThumbnailsKey) &&
           defaults().boolForKey(CVThumbnailsManager::GenerateItemThumbnailsKey);
}

// Judges by the file extension's type only; the file itself is not opened.
bool isWebArchiveFile(const QString& path)
{
    return FileTypes::conformsTo(FileTypes::identifierForExtension(QFileInfo(path).suffix()), FileTypes::WebArchive);
}

// The PNG an image is stored as is read back as a 32-bit image; a thumbnail is handed out in that form
// too, so a stored one and a pending one look alike.
QImage storedForm(const QImage& image)
{
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

CVThumbnailsManager* CVThumbnailsManager::sharedManager()
{
    // The instance is never deleted, so its destructor does not run at exit; closing the cache
    // then depends on the WillTerminate observer set up in the constructor.
    static CVThumbnailsManager* instance = new CVThumbnailsManager();
    return instance;
}

CVThumbnailsManager::CVThumbnailsManager()
    : m_webThumbnailsQueue(std::make_unique<OperationQueue>(QStringLiteral("CVThumbnailsManager web thumbnails"))),
      m_quickLookQueue(std::make_unique<OperationQueue>(QStringLiteral("CVThumbnailsManager icon thumbnails"))),
      m_saveQueue(std::make_unique<OperationQueue>(QStringLiteral("CVThumbnailsManager saves")))
{
    m_webThumbnailsQueue->setMaxConcurrentOperationCount(WebThumbnailsQueueWidth);
    m_quickLookQueue->setMaxConcurrentOperationCount(QuickLookQueueWidth);
    // A width of one keeps writes from overlapping. They share one connection and one open
    // transaction, and a deletion queued before a save of the same identifier must reach the store
    // before it.
    m_saveQueue->setMaxConcurrentOperationCount(1);
    // Thumbnails are made and written ahead of need: a list scrolled meanwhile is served first.
    m_quickLookQueue->setQualityOfService(OperationQueue::QualityOfService::Background);
    m_saveQueue->setQualityOfService(OperationQueue::QualityOfService::Background);
    // Decrypted viewing copies are never rendered, whichever way they are asked for.
    ThumbnailService::shared().setExcludedFolder(CVItemViewing::viewingFolder());
    // Notes are pictured by the note generator, in a process of its own.
    ThumbnailService::shared().registerExtensionRenderer(QStringLiteral("cvnote"),
                                                         &CVGenerateThumbnailOperation::noteThumbnailForFile);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, CVAppController::CVActiveLibraryWillChangeNotification, nullptr,
                       [this](const Notification&) { activeLibraryWillSwitch(); });
    center.addObserver(this, CVAppController::CVActiveLibraryDidChangeNotification, nullptr,
                       [this](const Notification&) { activeLibraryDidSwitch(); });
    center.addObserver(this, CVFileCopyJob::CVFileCopyJobDidEndNotification, nullptr,
                       [this](const Notification& n) { fileCopyJobDidEnd(n); });
    center.addObserver(this, CVItem::CVItemDateModifiedDidChangeNotification, nullptr,
                       [this](const Notification& n) { itemDateModifiedDidChange(n); });
    center.addObserver(this, Application::WillTerminateNotification, nullptr,
                       [this](const Notification&) { closeCacheFile(); });
    defaults().addObserver(this, GenerateItemThumbnailsKey);
    defaults().addObserver(this, GenerateWebThumbnailsKey);
    CVItemThumbnailSource::setShared(this);
    // A library may already be open when the manager is first asked for, and its change
    // notification is then past. Without a library this call opens nothing and observes no
    // context.
    activeLibraryDidSwitch();
}

CVThumbnailsManager::~CVThumbnailsManager()
{
    CVItemThumbnailSource::setShared(nullptr);
    defaults().removeObserver(this);
    NotificationCenter::defaultCenter().removeObserver(this);
}

// -- Files

QString CVThumbnailsManager::cacheFilePath() const
{
    return m_cacheFolder.isEmpty() ? QString() : QDir(m_cacheFolder).filePath(CVThumbnailsCacheDataFilename);
}

// Creates the folder as a side effect, even when a caller only wants to look a file up. Empty
// while no library's cache folder is set.
QString CVThumbnailsManager::webIconsFolderPath() const
{
    if (m_cacheFolder.isEmpty())
        return {};
    const QString path = QDir(m_cacheFolder).filePath(WebIconsFolderName);
    QDir().mkpath(path);
    return path;
}

// An identifier "A1" gives "A1." plus the image extension inside the web icons folder, while "a/b"
// and ".a" give an empty path. Callers must test for empty before they touch the disk.
QString CVThumbnailsManager::webIconFilePathForItem(const CVItem* item) const
{
    const QString folder = webIconsFolderPath();
    const QString identifier = item ? item->identifier() : QString();
    // The identifier names the file: anything but a plain identifier is no file of ours.
    if (folder.isEmpty() || identifier.isEmpty() || identifier.contains(QLatin1Char('/')) ||
        identifier.startsWith(QLatin1Char('.')))
        return {};
    return QDir(folder).filePath(identifier + QLatin1Char('.') + CVThumbnailImageFileExtension);
}

ManagedObjectContext* CVThumbnailsManager::libraryContext() const
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    return manager.library() ? manager.managedObjectContext() : nullptr;
}

// -- Which items

bool CVThumbnailsManager::itemMayHaveThumbnail(CVItem* item)
{
    // An item with a viewed filename is refused just like an encrypted one. Reading, generating
    // and storing all ask this, so a picture made before the item changed state is not shown or
    // saved afterwards.
    return item && !item->isEncrypted() && item->viewedFilename().isEmpty();
}

// With the web setting off this is false even for bookmarks and web archives, so
// generateNewThumbnailForItem then sends them down the icon path, where an item without a file
// gets nothing.
bool CVThumbnailsManager::itemNeedsWebThumbnail(CVItem* item) const
{
    if (!item || !defaults().boolForKey(GenerateWebThumbnailsKey))
        return false;
    // A web archive is pictured as its rendered page too: the icon thumbnails draw no web pages, so the
    // page made after its import must be the one it keeps (from its web icon file after a reopen).
    return item->itemType() == CVBookmarkItemType ||
           (item->itemType() == CVWebPageItemType && isWebArchiveFile(item->absoluteFilename()));
}

// -- Reading

CVItemThumbnail* CVThumbnailsManager::readEntry(const QString& identifier)
{
    // The answer points into m_cacheEntries, so use it before that hash is changed again. A miss
    // is remembered in m_knownMissing and the database is not asked twice; code that stores a row
    // must take the identifier out of that set, or the row stays unseen.
    auto found = m_cacheEntries.find(identifier);
    if (found != m_cacheEntries.end())
        return &found.value();
    if (!m_cacheStore || m_knownMissing.contains(identifier))
        return nullptr;
    std::optional<CVItemThumbnail> stored = m_cacheStore->thumbnailForIdentifier(identifier);
    if (!stored) {
        m_knownMissing.insert(identifier);
        return nullptr;
    }
    return &m_cacheEntries.insert(identifier, *stored).value();
}

void CVThumbnailsManager::deleteEntry(const QString& identifier)
{
    m_cacheEntries.remove(identifier);
    // The row stays in the database until the queued deletion is committed. Without this mark the
    // next readEntry would fetch it again and bring the dropped picture back.
    m_knownMissing.insert(identifier);
    m_changedAccessDates.remove(identifier);
    m_changedFileDates.remove(identifier);
    m_deletedEntries.insert(identifier);
    noteChanges();
}

// Needs a non-null item. The answer is null when the entry is missing, hidden by the web setting
// or out of date, and points into m_cacheEntries otherwise. A successful read also stamps the
// access date that pruning goes by.
CVItemThumbnail* CVThumbnailsManager::existingThumbnailForItem(CVItem* item)
{
    const QString identifier = item->identifier();
    if (identifier.isEmpty())
        return nullptr;
    CVItemThumbnail* entry = readEntry(identifier);
    if (!entry) {
        // A web thumbnail rendered before the library was last closed comes back from its file.
        if (itemNeedsWebThumbnail(item) && !m_deferredSaveImages.contains(identifier)) {
            // The image read from the file goes to the waiting images and the answer is still
            // null; cachedIconImageForItem looks there next and finds it. The test for a waiting
            // image keeps the file from being read on each call.
            const QString file = webIconFilePathForItem(item);
            const QImage image = file.isEmpty() ? QImage() : QImage(file);
            if (!image.isNull())
                m_deferredSaveImages.insert(identifier, {storedForm(image), true, item->objectID()});
        }
        return nullptr;
    }
    // The entry itself is kept, so turning the web setting on again makes it visible without
    // rendering the page anew.
    if (entry->isWebThumbnail && !defaults().boolForKey(GenerateWebThumbnailsKey)) {
        m_deferredSaveImages.remove(identifier);
        return nullptr;
    }
    if (!itemMayHaveThumbnail(item))
        return nullptr;
    // A picture is valid only for the exact file date it was made from. An entry dated 10:00 for
    // an item now dated 10:05 is deleted, and the caller sees a plain miss.
    if (entry->fileModificationDate != item->dateModified()) {
        deleteEntry(identifier);
        return nullptr;
    }
    // Repeated reads overwrite the same key, so an item read twenty times before the next flush
    // costs one date update in the store.
    entry->lastAccessDate = QDateTime::currentDateTimeUtc();
    m_changedAccessDates.insert(identifier, entry->lastAccessDate);
    noteChanges();
    return entry;
}

// The stored entry is asked first because that call may load a web icon file into the waiting
// images searched afterwards. Both paths return a deep copy, so the caller's image shares no
// pixels with the cache.
QImage CVThumbnailsManager::cachedIconImageForItem(CVItem* item)
{
    if (!item || !itemMayHaveThumbnail(item))
        return {};
    if (CVItemThumbnail* entry = existingThumbnailForItem(item))
        return entry->iconImage().copy();
    const auto pending = m_deferredSaveImages.constFind(item->identifier());
    if (pending == m_deferredSaveImages.constEnd())
        return {};
    if (pending->isWebThumbnail && !defaults().boolForKey(GenerateWebThumbnailsKey))
        return {};
    return pending->iconImage.copy();
}

// Decodes no image, compares no file date and notes no access, so it costs less than
// cachedIconImageForItem. An outdated entry still counts here until a real read deletes it. The
// checks run from cheap to dear: memory, database, then the web icon file.
bool CVThumbnailsManager::hasCachedIconForItem(CVItem* item)
{
    if (!item || !itemMayHaveThumbnail(item))
        return false;
    const QString identifier = item->identifier();
    const auto pending = m_deferredSaveImages.constFind(identifier);
    if (pending != m_deferredSaveImages.constEnd())
        return defaults().boolForKey(GenerateWebThumbnailsKey) || !pending->isWebThumbnail;
    if (m_cacheEntries.contains(identifier))
        return true;
    if (m_cacheStore && !m_knownMissing.contains(identifier) && m_cacheStore->hasThumbnailForIdentifier(identifier))
        return true;
    if (itemNeedsWebThumbnail(item)) {
        const QString file = webIconFilePathForItem(item);
        return !file.isEmpty() && QFileInfo::exists(file);
    }
    return false;
}

// True from the moment a picture is handed over until refreshCacheContextAfterSave finds it in the
// store, or until it is dropped.
bool CVThumbnailsManager::hasPendingRecordForItem(const CVItem* item) const
{
    return item && m_deferredSaveImages.contains(item->identifier());
}

// -- Dropping and making thumbnails

void CVThumbnailsManager::cancelQuickLookOperationsForItem(CVItem* item)
{
    for (const std::shared_ptr<Operation>& operation : m_quickLookQueue->operations())
        if (auto* generate = dynamic_cast<CVGenerateThumbnailOperation*>(operation.get()); generate && generate->item() == item)
            generate->cancel();
}

// Forgets the stored entry and the waiting image. Unless the entry is a web thumbnail, icon
// operations for the item are cancelled too, so that a late one does not put the picture back.
void CVThumbnailsManager::removeIconForItem(CVItem* item)
{
    if (!item)
        return;
    const QString identifier = item->identifier();
    CVItemThumbnail* entry = readEntry(identifier);
    if (entry && entry->isWebThumbnail) {
        // The file has to go with the entry, or the next miss in existingThumbnailForItem would
        // load the old page from it.
        const QString file = webIconFilePathForItem(item);
        if (!file.isEmpty())
            QFile::remove(file);
    } else {
        cancelQuickLookOperationsForItem(item);
    }
    m_deferredSaveImages.remove(identifier);
    if (entry)
        deleteEntry(identifier);
}

// Drops the present picture and queues a new one: a web job for items pictured as pages, an icon
// operation for other items that have a file. An item that may not have a thumbnail only loses
// what it had.
void CVThumbnailsManager::generateNewThumbnailForItem(CVItem* item)
{
    if (!item)
        return;
    if (!itemMayHaveThumbnail(item)) {
        // Whatever was made before the item was encrypted goes with it.
        cancelQuickLookOperationsForItem(item);
        removeIconForItem(item);
        return;
    }
    if (itemNeedsWebThumbnail(item)) {
        const ManagedObjectID id = item->objectID();
        // A listed job that already covers the item will picture it, so nothing is queued twice
        // and the present icon stays up meanwhile.
        for (const auto& job : m_webThumbnailJobs)
            if (job->itemIDs().contains(id))
                return;
        removeIconForItem(item);
        addWebThumbnailsJob(CVGenerateWebThumbnailsJob::generateWebThumbnailOperationForItems({item}));
        return;
    }
    cancelQuickLookOperationsForItem(item);
    removeIconForItem(item);
    if (item->absoluteFilename().isEmpty())
        return;
    m_quickLookQueue->addOperation(CVGenerateThumbnailOperation::generateThumbnailOperationForItem(item));
}

void CVThumbnailsManager::withdrawThumbnailRequestForItem(CVItem* item)
{
    if (!item)
        return;
    // Only operations that have not started are withdrawn. The item's flag is cleared only if one
    // was, because a running operation still delivers its picture and a second request would
    // repeat the work.
    bool withdrawn = false;
    for (const std::shared_ptr<Operation>& operation : m_quickLookQueue->operations())
        if (auto* generate = dynamic_cast<CVGenerateThumbnailOperation*>(operation.get());
            generate && generate->item() == item && !generate->isExecuting() && !generate->isFinished() &&
            !generate->isCancelled()) {
            generate->cancel();
            withdrawn = true;
        }
    // Shown again, it asks again.
    if (withdrawn)
        item->setAttemptedToGenerateThumbnail(false);
}

// -- Storing

void CVThumbnailsManager::generateThumbnailOperationDidGenerateThumbnail(CVGenerateThumbnailOperation* operation,
                                                                       const QImage& image)
{
    ManagedObjectContext* context = libraryContext();
    if (!operation || image.isNull() || !context)
        return;
    // The library may have been switched or the item deleted while the operation ran. The item is
    // looked up by its ID in the present context and compared with the operation's pointer, which
    // is not followed, since it may no longer point to a live item.
    auto* item = dynamic_cast<CVItem*>(context->existingObjectWithID(operation->itemID()));
    if (!item || item != operation->item() || item->isDeleted() || !itemMayHaveThumbnail(item))
        return;
    // From here readers get the new picture from memory, though its write is still to be queued.
    // With no store open it is simply served from here.
    m_deferredSaveImages.insert(item->identifier(), {storedForm(image), false, item->objectID()});
    m_knownMissing.remove(item->identifier());
    // A deletion not yet handed to the save queue must not undo this write.
    m_deletedEntries.remove(item->identifier());
    // What was read before goes to the store first, so pruning sees it.
    flushChanges();
    if (m_cacheStore)
        m_saveQueue->addOperation(CVSaveThumbnailOperation::saveThumbnailOperationForItem(this, item, image, false));
    // Posted last, so an observer that asks for the icon straight away finds the waiting image.
    NotificationCenter::defaultCenter().postNotificationName(CVItem::CVItemIconDidChangeNotification, item);
}

// Takes a finished picture from its maker, queues its write and announces it. The identifier may
// stay in m_knownMissing meanwhile: the waiting image answers reads until the commit clears that
// mark.
void CVThumbnailsManager::saveIcon(const QImage& image, bool isWebThumbnail, CVItem* item)
{
    if (!item || image.isNull() || item->isDeleted() || !itemMayHaveThumbnail(item))
        return;
    m_deletedEntries.remove(item->identifier());
    flushChanges();
    if (m_cacheStore)
        m_saveQueue->addOperation(CVSaveThumbnailOperation::saveThumbnailOperationForItem(this, item, image, isWebThumbnail));
    const QString identifier = item->identifier();
    if (!m_deferredSaveImages.contains(identifier))
        m_deferredSaveImages.insert(identifier, {storedForm(image), isWebThumbnail, item->objectID()});
    // The database is deleted when the library closes, but this file stays. It is what lets
    // existingThumbnailForItem show the page after a reopen without rendering it again.
    if (isWebThumbnail) {
        const QString file = webIconFilePathForItem(item);
        const QByteArray tiff = Image(image).tiffRepresentation();
        QFile out(file);
        if (!file.isEmpty() && !tiff.isEmpty() && out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(tiff);
    }
    NotificationCenter::defaultCenter().postNotificationName(CVItem::CVItemIconDidChangeNotification, item);
}

// Writes one row under m_saveLock, since the main thread may close the store. True means written
// inside the open transaction: the reading connection sees the row only after saveCacheDataFile
// commits.
bool CVThumbnailsManager::writeThumbnail(const QString& identifier, const QImage& image, const QDateTime& date, bool isWeb)
{
    std::lock_guard lock(m_saveLock);
    if (!m_saveStore || !m_saveStore->isOpen())
        return false;
    // The first write after a commit opens the transaction and later ones join it, so many
    // thumbnails share one commit.
    if (!m_inTransaction) {
        if (!m_saveStore->begin())
            return false;
        m_inTransaction = true;
    }
    CVItemThumbnail thumbnail;
    thumbnail.itemIdentifier = identifier;
    thumbnail.setIconImage(image);
    thumbnail.fileModificationDate = date;
    thumbnail.isWebThumbnail = isWeb;
    if (!m_saveStore->saveThumbnail(thumbnail))
        return false;
    // This set later spares the new rows from pruning and tells the main thread which entries to
    // read afresh.
    m_writtenSinceSave.insert(identifier);
    return true;
}

// Applies one batch from flushChanges in the same transaction as the thumbnails. Date changes
// alone open a transaction too, so a later commit may have no written identifiers to report.
bool CVThumbnailsManager::writeChanges(const QHash<QString, QDateTime>& accessDates,
                                       const QHash<QString, QDateTime>& fileDates, const QSet<QString>& deletions)
{
    std::lock_guard lock(m_saveLock);
    if (!m_saveStore || !m_saveStore->isOpen())
        return false;
    if (!m_inTransaction) {
        if (!m_saveStore->begin())
            return false;
        m_inTransaction = true;
    }
    for (auto it = accessDates.begin(); it != accessDates.end(); ++it)
        m_saveStore->setLastAccessDate(it.key(), it.value());
    for (auto it = fileDates.begin(); it != fileDates.end(); ++it)
        m_saveStore->setFileModificationDate(it.key(), it.value());
    if (!deletions.isEmpty())
        m_saveStore->deleteThumbnails(deletions);
    return true;
}

// Prunes and commits what the save queue has written, then brings the main thread's caches in
// line. True also when no transaction was open, as there was nothing to save; a failed commit is
// logged and answered with false.
bool CVThumbnailsManager::saveCacheDataFile()
{
    QStringList pruned;
    QStringList stored;
    bool saved = true;
    Error error;
    {
        std::lock_guard lock(m_saveLock);
        if (!m_saveStore || !m_saveStore->isOpen() || !m_inTransaction)
            return true;
        // New rows have not been read yet and so rank as the oldest. With 400 rows stored and 10
        // added, the new ones would be first to go if they were not named here.
        pruned = m_saveStore->prune(m_writtenSinceSave);
        stored = QStringList(m_writtenSinceSave.begin(), m_writtenSinceSave.end());
        // After a rollback the store is as it was before the transaction, pruned rows included.
        // Both lists are emptied so that no cached entry is dropped for it, and the waiting images
        // go on being served.
        if (!m_saveStore->commit(&error)) {
            saved = false;
            m_saveStore->rollback();
            stored.clear();
            pruned.clear();
        }
        m_inTransaction = false;
        m_writtenSinceSave.clear();
    }
    // Runs after the lock is released: it may wait for the main thread, which takes the same lock
    // to open, close or save the cache, and each would then wait for the other. The lists are
    // captured by value.
    auto refresh = [this, pruned, stored] {
        if (!pruned.isEmpty())
            invalidateGeneratedThumbnailsForIdentifiers(pruned);
        refreshCacheContextAfterSave(stored);
    };
    if (MainThread::isMainThread())
        refresh();
    else
        MainThread::performAndWait(refresh);
    if (!saved) {
        Error failure(CVThumbnailsManagerErrorDomain, CVThumbnailsManagerSaveError,
                      {{Error::LocalizedDescriptionKey, localizedString(QStringLiteral("An error occurred saving thumbnails cache data"))},
                       {Error::LocalizedFailureReasonKey, error.localizedDescription()}});
        util::logLine(formatString(QStringLiteral("CVThumbnailsManager error when saving cache %@\n%@"),
                                   failure.localizedDescription(), failure.localizedFailureReason()));
    }
    return saved;
}

void CVThumbnailsManager::refreshCacheContextAfterSave(const QStringList& stored)
{
    ManagedObjectContext* context = libraryContext();
    for (const QString& identifier : stored) {
        // The entry and the miss mark both date from before the commit. Clearing them makes the
        // next read fetch the new row.
        m_cacheEntries.remove(identifier);
        m_knownMissing.remove(identifier);
        const auto pending = m_deferredSaveImages.constFind(identifier);
        if (pending == m_deferredSaveImages.constEnd())
            continue;
        auto* item = context ? dynamic_cast<CVItem*>(context->existingObjectWithID(pending->itemID)) : nullptr;
        if (!item || item->isDeleted()) {
            m_deferredSaveImages.remove(identifier);
            continue;
        }
        // The waiting image goes only once the reading connection really finds the row, so there
        // is no moment without a picture.
        if (readEntry(identifier))
            m_deferredSaveImages.remove(identifier);
    }
}

// Identifiers without an item are left out, and the result need not follow the order asked for.
QList<CVItem*> CVThumbnailsManager::itemsWithIdentifiers(const QStringList& identifiers) const
{
    QList<CVItem*> items;
    ManagedObjectContext* context = libraryContext();
    if (!context || identifiers.isEmpty())
        return items;
    QVariantList values;
    for (const QString& identifier : identifiers)
        values << identifier;
    FetchRequest request(QStringLiteral("Item"), Predicate::withFormat(QStringLiteral("identifier IN %@"), values));
    for (ManagedObject* object : context->executeFetchRequest(request))
        if (auto* item = dynamic_cast<CVItem*>(object))
            items << item;
    return items;
}

// Used for rows that were pruned and for saves that were cancelled. Clearing the flag on the items
// lets them ask for a thumbnail again when next shown.
void CVThumbnailsManager::invalidateGeneratedThumbnailsForIdentifiers(const QStringList& identifiers)
{
    for (const QString& identifier : identifiers) {
        m_cacheEntries.remove(identifier);
        m_knownMissing.insert(identifier);
    }
    for (CVItem* item : itemsWithIdentifiers(identifiers))
        item->setAttemptedToGenerateThumbnail(false);
}

// Gathers changes into one flush: fifty thumbnails read before it runs make one operation. The
// call is tied to this object so that closeCacheFile can cancel it.
void CVThumbnailsManager::noteChanges()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    MainThread::performLater([this] { flushChanges(); }, this);
}

void CVThumbnailsManager::flushChanges()
{
    m_flushScheduled = false;
    if (m_changedAccessDates.isEmpty() && m_changedFileDates.isEmpty() && m_deletedEntries.isEmpty())
        return;
    // Each collection is moved out whole, so later changes start a new batch. Without a store the
    // changes have nowhere to go, and the clearing below discards them.
    if (m_cacheStore)
        m_saveQueue->addOperation(CVUpdateThumbnailsOperation::updateThumbnailOperation(
            this, std::exchange(m_changedAccessDates, {}), std::exchange(m_changedFileDates, {}),
            std::exchange(m_deletedEntries, {})));
    m_changedAccessDates.clear();
    m_changedFileDates.clear();
    m_deletedEntries.clear();
}

// -- Notifications

void CVThumbnailsManager::itemDateModifiedDidChange(const Notification& notification)
{
    auto* item = dynamic_cast<CVItem*>(notification.object);
    // The caches are used without a lock on the main thread, so a notification from another thread
    // is ignored.
    if (!item || !MainThread::isMainThread())
        return;
    const QString identifier = item->identifier();
    if (CVItemThumbnail* entry = readEntry(identifier)) {
        // The entry's date moves with the item's, so the picture is kept. If the item goes from
        // 10:00 to 10:05 and the entry stayed at 10:00, existingThumbnailForItem would delete it
        // at the next read.
        entry->fileModificationDate = item->dateModified();
        m_changedFileDates.insert(identifier, entry->fileModificationDate);
        noteChanges();
    }
}

void CVThumbnailsManager::libraryDidSave(const Notification& notification)
{
    for (const QVariant& value : notification.userInfo.value(ManagedObjectContext::DeletedObjectsKey).toList()) {
        auto* item = dynamic_cast<CVItem*>(toObject(value));
        if (!item)
            continue;
        m_deferredSaveImages.remove(item->identifier());
        // The web setting is not asked, because a file may remain from a time when it was on.
        if (item->itemType() == CVBookmarkItemType || item->itemType() == CVWebPageItemType) {
            const QString file = webIconFilePathForItem(item);
            if (!file.isEmpty())
                QFile::remove(file);
        }
    }
}

void CVThumbnailsManager::fileCopyJobDidEnd(const Notification& notification)
{
    // Other kinds of copy job post the same notification; the cast lets through only imports,
    // which know their imported items.
    auto* job = dynamic_cast<CVFileImportJob*>(notification.object);
    if (!job || !bothThumbnailSettingsOn())
        return;
    QList<CVItem*> items;
    for (CVItem* item : job->importedItems())
        if (item && !item->isDeleted() &&
            (item->itemType() == CVBookmarkItemType ||
             (item->itemType() == CVWebPageItemType && isWebArchiveFile(item->libraryAbsoluteFilename()))))
            items << item;
    if (!items.isEmpty())
        addWebThumbnailsJob(CVGenerateWebThumbnailsJob::generateWebThumbnailOperationForItems(items));
}

void CVThumbnailsManager::observeValueForKeyPath(const QString& keyPath, Object*, const KeyValueChange& change, void*)
{
    // The notice sent before a change is skipped, as the settings would still read as their old
    // values.
    if (change.isPrior)
        return;
    if (keyPath == GenerateItemThumbnailsKey || keyPath == GenerateWebThumbnailsKey)
        settingDidChange(keyPath);
}

void CVThumbnailsManager::settingDidChange(const QString& key)
{
    if (bothThumbnailSettingsOn())
        updateWebThumbnails();
    else
        m_webThumbnailsQueue->cancelAllOperations();
    // A change of the web setting needs no clearing, since reads test that setting for each web
    // thumbnail.
    if (key != GenerateItemThumbnailsKey)
        return;
    for (const std::shared_ptr<Operation>& operation : m_quickLookQueue->operations())
        if (auto* generate = dynamic_cast<CVGenerateThumbnailOperation*>(operation.get())) {
            // The operation's pointer is used only after its ID leads to the same object in the
            // present library. Clearing the flag lets the item ask again, as its request is about
            // to be cancelled.
            if (CVItem* item = generate->item(); item && libraryContext() &&
                libraryContext()->existingObjectWithID(generate->itemID()) == item)
                item->setAttemptedToGenerateThumbnail(false);
        }
    m_quickLookQueue->cancelAllOperations();
    // This marks the cancelled identifiers as missing, so both caches are cleared after it; reads
    // then depend on what the store really holds.
    cancelPendingWrites();
    m_cacheEntries.clear();
    m_knownMissing.clear();
}

void CVThumbnailsManager::cancelPendingWrites()
{
    QStringList identifiers;
    for (const std::shared_ptr<Operation>& operation : m_saveQueue->operations())
        if (auto* save = dynamic_cast<CVSaveThumbnailOperation*>(operation.get()); save && !save->isFinished()) {
            save->cancel();
            identifiers << save->itemIdentifier();
        }
    if (!identifiers.isEmpty())
        invalidateGeneratedThumbnailsForIdentifiers(identifiers);
}

// -- Web thumbnails jobs

void CVThumbnailsManager::updateWebThumbnails()
{
    // Archives are matched by the end of their file name without regard to case, so
    // "Page.WEBARCHIVE" is found. The database can test that, while isWebArchiveFile needs the
    // type lookup.
    ManagedObjectContext* context = libraryContext();
    if (!context)
        return;
    FetchRequest request(QStringLiteral("Item"),
                         Predicate::withFormat(QStringLiteral("itemType == %@"), int(CVBookmarkItemType)));
    QList<CVItem*> items;
    for (ManagedObject* object : context->executeFetchRequest(request))
        if (auto* item = dynamic_cast<CVItem*>(object))
            items << item;
    // Then the web archives, bookmarks first.
    FetchRequest archives(QStringLiteral("Item"),
                          Predicate::withFormat(QStringLiteral("itemType == %@ AND filename ENDSWITH[c] %@"),
                                                int(CVWebPageItemType), QStringLiteral("webarchive")));
    for (ManagedObject* object : context->executeFetchRequest(archives))
        if (auto* item = dynamic_cast<CVItem*>(object))
            items << item;
    addWebThumbnailsJob(CVGenerateWebThumbnailsJob::generateWebThumbnailOperationForItems(items));
}

void CVThumbnailsManager::addWebThumbnailsJob(const std::shared_ptr<CVGenerateWebThumbnailsJob>& job)
{
    if (!job)
        return;
    // The job is listed and announced before it can start, so removeWebThumbnailsJob finds it
    // however soon it ends.
    m_webThumbnailJobs.append(job);
    NotificationCenter::defaultCenter().postNotificationName(CVThumbnailsManagerDidAddWebThumbnailsJobNotification, job.get());
    m_webThumbnailsQueue->addOperation(job);
}

void CVThumbnailsManager::removeWebThumbnailsJob(CVGenerateWebThumbnailsJob* job)
{
    for (qsizetype i = 0; i < m_webThumbnailJobs.size(); ++i)
        if (m_webThumbnailJobs.at(i).get() == job) {
            // The list may hold the last reference. This copy keeps the job alive while observers
            // handle the notification that carries its bare pointer.
            const std::shared_ptr<CVGenerateWebThumbnailsJob> kept = m_webThumbnailJobs.takeAt(i);
            NotificationCenter::defaultCenter().postNotificationName(CVThumbnailsManagerDidRemoveWebThumbnailsJobNotification, job);
            return;
        }
}

// -- The library's life

bool CVThumbnailsManager::openCacheFile()
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.library())
        return false;
    // Set before the database is opened, so web icon files can still be used if that fails.
    m_cacheFolder = manager.libraryCacheFolderPath();
    const QString path = cacheFilePath();
    if (path.isEmpty())
        return false;
    // The writer opens first, so a file that has to be made again is already replaced when the
    // reader connects. Neither member is set unless both connections open.
    auto writer = std::make_unique<CVThumbnailsCacheStore>();
    if (!writer->open(path))
        return false;
    auto reader = std::make_unique<CVThumbnailsCacheStore>();
    if (!reader->open(path))
        return false;
    {
        std::lock_guard lock(m_saveLock);
        m_saveStore = std::move(writer);
    }
    m_cacheStore = std::move(reader);
    return true;
}

void CVThumbnailsManager::activeLibraryWillSwitch()
{
    for (const auto& job : m_webThumbnailJobs)
        job->cancel();
    // Running work refers to items of the library about to go, so both producing queues are
    // emptied before the cache is closed.
    m_webThumbnailsQueue->waitUntilAllOperationsAreFinished();
    m_quickLookQueue->cancelAllOperations();
    m_quickLookQueue->waitUntilAllOperationsAreFinished();
    m_deferredSaveImages.clear();
    closeCacheFile();
    if (m_observedContext)
        NotificationCenter::defaultCenter().removeObserver(this, ManagedObjectContext::DidSaveNotification, m_observedContext);
    m_observedContext = nullptr;
}

// Can be called again without harm: an open cache is kept, and a context already observed gets no
// second observer. The constructor relies on this as well as the notification.
void CVThumbnailsManager::activeLibraryDidSwitch()
{
    if (!m_cacheStore)
        openCacheFile();
    if (ManagedObjectContext* context = libraryContext(); context && context != m_observedContext) {
        m_observedContext = context;
        NotificationCenter::defaultCenter().addObserver(this, ManagedObjectContext::DidSaveNotification, context,
                                                        [this](const Notification& n) { libraryDidSave(n); });
    }
    if (bothThumbnailSettingsOn())
        updateWebThumbnails();
}

// The order matters: the scheduled flush is replaced by a direct one, the queue is drained so that
// no operation needs the store, and the transaction is ended before the connections close. A
// second call finds no store and an empty path, and removes nothing.
void CVThumbnailsManager::closeCacheFile()
{
    MainThread::cancelPendingCalls(this);
    flushChanges();
    m_saveQueue->waitUntilAllOperationsAreFinished();
    m_deferredSaveImages.clear();
    saveCacheDataFile();
    // Taken now because the path is built from m_cacheFolder, which is cleared at the end.
    const QString path = cacheFilePath();
    m_cacheStore.reset();
    {
        std::lock_guard lock(m_saveLock);
        m_saveStore.reset();
        m_inTransaction = false;
        m_writtenSinceSave.clear();
    }
    m_cacheEntries.clear();
    m_knownMissing.clear();
    m_changedAccessDates.clear();
    m_changedFileDates.clear();
    m_deletedEntries.clear();
    m_flushScheduled = false;
    // SQLite keeps its write-ahead log and shared index beside the database under these suffixes.
    // The three belong together and are removed only after both connections are closed; the next
    // open starts with an empty cache.
    if (!path.isEmpty())
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
    m_cacheFolder.clear();
}

bool CVThumbnailsManager::waitUntilIdle(int timeoutMs)
{
    return MainThread::waitUntil(
        [this] {
            // A scheduled flush is sent at once, so its operation is counted below. Web work is
            // judged by the job list, which a job leaves only through removeWebThumbnailsJob.
            if (m_flushScheduled)
                flushChanges();
            return m_quickLookQueue->operationCount() == 0 && m_saveQueue->operationCount() == 0 &&
                   m_webThumbnailJobs.isEmpty() && !m_flushScheduled;
        },
        timeoutMs);
}
