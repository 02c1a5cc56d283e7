/*
 * Keeps the search indexes of the active library in step with its items. Changes in the main
 * context are gathered in three sets (items to index, items to delete, file URLs to delete), and a
 * save of that context turns them into one update job; imports and full rebuilds queue jobs
 * directly. Opening the indexes marks the library as needing an update, and closing sets the mark
 * again by whether work was left, so an unexpected end leads to a rebuild at the next opening. The
 * context is observed only between opening and closing.
 */
#include "search/CVIndexManager.h"

#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVBackgroundJobService.h"
#include "model/CVItem.h"
#include "model/CVLabel.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/core/Format.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Object.h"
#include "platform/fulltext/SearchIndex.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "search/CVFileTextFailures.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

using platform::ManagedObjectID;
using platform::SearchIndex;

namespace {

void logLine(const QString& line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

// The order is fixed: a name's place here is its index's place in m_indexes, and openIndexes and
// flushAllIndexes address the indexes by that number (0 is the name index, 4 the content index).
const QStringList& indexNames()
{
    static const QStringList names = {CVIndexManager::CVNameIndexName, CVIndexManager::CVLabelIndexName,
                                      CVIndexManager::CVTagsIndexName, CVIndexManager::CVCommentsIndexName,
                                      CVIndexManager::CVContentIndexName};
    return names;
}

// Returned by reference so that sharedManager can fill or reset the pointer, while openManager
// looks at it without creating anything.
std::unique_ptr<CVIndexManager>& sharedInstance()
{
    static std::unique_ptr<CVIndexManager> manager;
    return manager;
}

} // namespace

// Only sets up the queue and the observers that last as long as the manager. The indexes stay
// closed until openIndexes is called, by sharedManager or after a library switch.
CVIndexManager::CVIndexManager(CVLibraryManager& libraryManager)
    : m_libraryManager(libraryManager)
{
    // One job at a time, so that two jobs do not write to the same indexes at once.
    m_queue.setMaxConcurrentOperationCount(1);
    m_libraryManager.addOperationQueue(&m_queue);
    // Around a library switch the indexes of the old library close and those of the new one open (a
    // failure leaves them closed: jobs cancel themselves and searches find nothing).
    auto& center = platform::NotificationCenter::defaultCenter();
    // Closing has to happen while the library manager still holds the old store, because
    // writeMetadata asks it for the store to write to.
    center.addObserver(this, CVActiveLibraryWillChangeNotification, nullptr,
                       [this](const platform::Notification&) { closeIndexes(); });
    center.addObserver(this, CVActiveLibraryDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { openIndexes(); });
    // Imports: a file import's items once it is over (also a stopped one: what it imported stays), the
    // watched folders' items, and a rebuild after a library import.
    for (const QString& name : {CVFileCopyJob::CVFileCopyJobDidEndNotification, CVFileCopyJob::CVFileCopyJobDidCancelNotification})
        center.addObserver(this, name, nullptr, [this](const platform::Notification& n) { importJobDidEnd(n); });
    center.addObserver(this, CVItemsAutomaticallyImportedNotification, nullptr,
                       [this](const platform::Notification& n) { itemsAutomaticallyImported(n); });
    center.addObserver(this, CVLibraryImportOperationDidEndNotification, nullptr,
                       [this](const platform::Notification&) { updateIndexes(); });
    center.addObserver(this, CVItem::CVItemAttributesDidChangeNotification, nullptr,
                       [this](const platform::Notification& n) { itemAttributesDidChange(n); });
    // Every end of one of this manager's jobs takes its activity row (if it has one) away; the jobs of
    // another manager are that manager's to announce.
    center.addObserver(this, CVIndexUpdateOperation::CVIndexUpdateOperationDidEndNotification, nullptr,
                       [this](const platform::Notification& n) {
                           // The removal from the set is also the test: it succeeds once, and only
                           // for a job that queueJob put there, so a job's end is announced no
                           // more than once.
                           if (n.object && m_queuedJobs.remove(n.object))
                               platform::NotificationCenter::defaultCenter().postNotificationName(
                                   CVIndexManagerDidRemoveJobNotification, n.object);
                       });
}

// The observers go first, so no notification starts new work during the teardown. The queue is
// taken from the library manager last, before the member itself is destroyed.
CVIndexManager::~CVIndexManager()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    closeIndexes();
    m_libraryManager.removeOperationQueue(&m_queue);
}

// Creates the manager on the first call and returns null when the indexes cannot be opened. The
// manager is then destroyed, so the next call starts afresh; a pointer kept from an earlier call
// must not be used after that.
CVIndexManager* CVIndexManager::sharedManager()
{
    std::unique_ptr<CVIndexManager>& manager = sharedInstance();
    if (!manager)
        manager = std::make_unique<CVIndexManager>(CVLibraryManager::sharedManager());
    // A manager whose indexes were closed (the program started again in one process) opens them anew.
    if (!manager->openIndexes())
        manager.reset();
    return manager.get();
}

// Never creates a manager or opens indexes, unlike sharedManager; null means that there is nothing
// open to work with.
CVIndexManager* CVIndexManager::openManager()
{
    CVIndexManager* manager = sharedInstance().get();
    return manager && manager->isOpen() ? manager : nullptr;
}

// Opens the index file, or creates a new one when it is missing or does not open. A new index is
// empty and so asks for a rebuild. With checkCount, so does an index with fewer documents than the
// library has items: 97 documents for 100 items set the flag, 100 or 103 do not.
std::shared_ptr<SearchIndex> CVIndexManager::openIndex(const QString& folder, const QString& name, bool checkCount,
                                                       qint64 itemCount)
{
    const QString path = folder + u'/' + indexFileName(name);
    std::shared_ptr<SearchIndex> index;
    if (QFileInfo::exists(path)) {
        index = SearchIndex::open(path);
        if (index && checkCount && index->documentCount() < itemCount)
            m_indexesNeedUpdate = true;
    }
    if (!index) {
        platform::Error error;
        index = SearchIndex::create(path, name, &error);
        if (!index) {
            logLine(platform::formatString(QStringLiteral("Problem creating index \"%@\" at path \"%@\""), name, path));
            return nullptr;
        }
        m_indexesNeedUpdate = true;
    }
    return index;
}

// Returns true at once when the indexes are open, so it may be called repeatedly. Otherwise all
// six indexes must open; if one fails, those opened before it are closed again and the method
// returns false.
bool CVIndexManager::openIndexes()
{
    if (isOpen())
        return true;
    const QString folder = m_libraryManager.libraryIndexesFolderPath();
    platform::PersistentStore* store = m_libraryManager.persistentStore();
    platform::ManagedObjectContext* context = m_libraryManager.openManagedObjectContext();
    if (folder.isEmpty() || !store || !context)
        return false;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        logLine(platform::formatString(QStringLiteral("Unable to create index directory: %@"), folder));
        return false;
    }
    const QVariantMap metadata = m_libraryManager.openPersistentStoreCoordinator()->metadataForPersistentStore(store);
    // A library without the key has no record of a clean close, so it counts as needing a rebuild.
    m_indexesNeedUpdate = metadata.contains(CVIndexesNeedUpdateKey) ? metadata.value(CVIndexesNeedUpdateKey).toBool() : true;
    // This overrides a flag that says the indexes are current. A missing version reads as 0.
    if (metadata.value(CVIndexVersionKey).toInt() <= CVOldestIndexVersion)
        m_indexesNeedUpdate = true;

    const qint64 itemCount = context->countForFetchRequest(platform::FetchRequest(QStringLiteral("Item")));
    CVIndexUpdateOperation::Indexes opened;
    for (int i = 0; i < 5; ++i) {
        // The content index (4) is not held to the item count, and neither is the files index
        // below.
        opened[i] = openIndex(folder, indexNames().at(i), i != 4, itemCount);
        if (!opened[i]) {
            for (const auto& index : opened) {
                if (index)
                    index->close();
            }
            return false;
        }
    }
    m_filesIndex = openIndex(folder, CVFilesIndexName, false, 0);
    if (!m_filesIndex) {
        for (const auto& index : opened)
            index->close();
        return false;
    }
    // Assigned only now that every index is open, so m_indexes does not hold a partial set. The
    // rebuild below depends on it, as updateIndexes does nothing while closed and queueJob hands
    // these indexes to the job.
    m_indexes = opened;
    m_fileTextFailures = std::make_shared<CVFileTextFailures>(folder + u'/' + CVFileTextFailures::FileName);
    // Until a clean close says otherwise, the indexes on disk may miss updates.
    writeMetadata(true);
    // The mark has to be stored before work starts. Otherwise an unexpected end would leave the
    // flag of the last clean close in place, and the next opening would skip the rebuild.
    m_libraryManager.saveLibraryMetadata();
    if (m_indexesNeedUpdate)
        updateIndexes();

    // From here on changes are gathered. These two observers are bound to this one context, and
    // closeIndexes removes them, so opening again does not register them twice.
    m_observedContext = context;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, platform::ManagedObjectContext::ObjectsDidChangeNotification, context,
                       [this](const platform::Notification& n) { objectsDidChange(n); });
    center.addObserver(this, platform::ManagedObjectContext::DidSaveNotification, context,
                       [this](const platform::Notification& n) { contextDidSave(n); });
    return true;
}

// Starts from the store's present metadata, so its other keys are kept. The current version is
// written even while a rebuild is still to come; from then on it is the flag, not the version,
// that remembers the pending rebuild.
void CVIndexManager::writeMetadata(bool needUpdate)
{
    platform::PersistentStore* store = m_libraryManager.persistentStore();
    auto coordinator = m_libraryManager.openPersistentStoreCoordinator();
    if (!store || !coordinator)
        return;
    QVariantMap metadata = coordinator->metadataForPersistentStore(store);
    metadata.insert(CVIndexesNeedUpdateKey, needUpdate);
    metadata.insert(CVIndexVersionKey, CVIndexVersion);
    coordinator->setMetadata(metadata, store);
}

void CVIndexManager::closeIndexes()
{
    if (!isOpen())
        return;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, platform::ManagedObjectContext::ObjectsDidChangeNotification);
    center.removeObserver(this, platform::ManagedObjectContext::DidSaveNotification);
    m_observedContext = nullptr;
    // Taken before the jobs are cancelled and the sets cleared, since both would hide the work
    // that is left. One waiting item is enough to have everything rebuilt at the next opening.
    const bool jobsLeft = m_queue.operationCount() > 0 || !m_itemIDsToIndex.isEmpty() || !m_itemIDsToDelete.isEmpty()
                          || !m_fileURLsToDelete.isEmpty();
    writeMetadata(jobsLeft);
    m_queue.cancelAllOperations();
    {
        // flushAllIndexes takes the same lock, so a flush and this closing do not overlap.
        std::lock_guard lock(m_indexLock);
        for (const auto& index : m_indexes)
            index->close();
        m_filesIndex->close();
    }
    if (m_fileTextFailures)
        m_fileTextFailures->save();
    m_indexes = {};
    m_filesIndex.reset();
    m_fileTextFailures.reset();
    // The waiting IDs belong to the library being closed and must not reach the jobs of the next
    // one. The flag written above stands in for them.
    m_itemIDsToIndex.clear();
    m_itemIDsToDelete.clear();
    m_fileURLsToDelete.clear();
}

// Goes through name, tags, label, comments and content, then the files index. The null tests let
// it be called while the indexes are closed.
void CVIndexManager::flushAllIndexes()
{
    std::lock_guard lock(m_indexLock);
    for (int i : {0, 2, 1, 3, 4}) {
        if (m_indexes[i])
            m_indexes[i]->flush();
    }
    if (m_filesIndex)
        m_filesIndex->flush();
}

// Queues a job over all items of the library, fetched as IDs alone so that the job receives no
// objects of this context. The member flag is cleared once the job is queued, not when it is done;
// the mark in the library's metadata stays until closeIndexes sets it anew.
void CVIndexManager::updateIndexes()
{
    platform::ManagedObjectContext* context = m_libraryManager.openManagedObjectContext();
    if (!context || !isOpen())
        return;
    platform::FetchRequest request(QStringLiteral("Item"));
    request.setResultType(platform::FetchRequest::ResultType::ManagedObjectID);
    queueJob(context->executeFetchRequestForObjectIDs(request), {}, true);
    m_indexesNeedUpdate = false;
}

// Every job is made here, with the indexes and the failure record that are open at this moment.
// One updated item gives no row, two give one, and a full rebuild gives one even for an empty
// library.
void CVIndexManager::queueJob(const QList<ManagedObjectID>& updated, const QList<ManagedObjectID>& deleted,
                              bool fullRebuild, const QList<QString>& deletedFileURLs)
{
    auto job = CVIndexUpdateOperation::indexUpdateOperationWithUpdatedItemIDs(updated, deleted, m_indexes, fullRebuild);
    job->setFilesIndex(m_filesIndex);
    job->setFileTextFailures(m_fileTextFailures);
    job->setDeletedFileURLs(deletedFileURLs);
    // Announced before it is queued, so that its row is its delegate from the start. Single items and
    // removals alone run without a row.
    if (fullRebuild || updated.size() > 1)
        platform::NotificationCenter::defaultCenter().postNotificationName(CVIndexManagerDidAddJobNotification, job.get());
    // Entered before the job is queued: a short job could end before a later insert, and its end
    // would then not be recognised as this manager's.
    m_queuedJobs.insert(job.get());
    m_queue.addOperation(job);
}

// The items created by file imports that are still running. Other jobs of the same service fail
// the cast and are passed over, and a finished import no longer holds its items back.
QSet<ManagedObjectID> CVIndexManager::itemIDsBeingImported()
{
    QSet<ManagedObjectID> ids;
    for (const std::shared_ptr<platform::Operation>& job :
         CVBackgroundJobService::shared(CVBackgroundJobService::Kind::FileCopies).jobs()) {
        if (const auto* import = dynamic_cast<const CVFileImportJob*>(job.get()); import && !import->isFinished())
            ids.unite(import->createdItemIDs());
    }
    return ids;
}

// Queues a job at once, without waiting for a save. Left out are null pointers and objects that
// are not items, deleted items, items of another context, repeated ones and those with a temporary
// ID, which means nothing to the job's own context. If none remain, no job is queued.
void CVIndexManager::indexItems(const QList<platform::ManagedObject*>& items)
{
    if (!isOpen())
        return;
    QList<ManagedObjectID> ids;
    for (platform::ManagedObject* object : items) {
        auto* item = dynamic_cast<CVItem*>(object);
        if (item && !item->isDeleted() && item->managedObjectContext() == m_observedContext
            && !item->objectID().isTemporaryID() && !ids.contains(item->objectID()))
            ids << item->objectID();
    }
    if (!ids.isEmpty())
        queueJob(ids, {}, false);
}

// Plain copy jobs post the same notifications and are dropped by the cast. This step is needed for
// imported items, because contextDidSave takes them off its list while the import runs and does
// not keep them for later.
void CVIndexManager::importJobDidEnd(const platform::Notification& notification)
{
    const auto* import = dynamic_cast<const CVFileImportJob*>(notification.object);
    if (!import)
        return;
    QList<platform::ManagedObject*> items;
    for (CVItem* item : import->importedItems())
        items << item;
    indexItems(items);
}

// Accepts items as a list in the user info, as the notification's object, or both; indexItems
// drops the duplicates.
void CVIndexManager::itemsAutomaticallyImported(const platform::Notification& notification)
{
    QList<platform::ManagedObject*> items;
    const QVariant value = notification.userInfo.value(QStringLiteral("items"));
    for (const QVariant& entry : value.toList()) {
        if (auto* item = dynamic_cast<platform::ManagedObject*>(platform::toObject(entry)))
            items << item;
    }
    if (auto* item = dynamic_cast<platform::ManagedObject*>(notification.object))
        items << item;
    indexItems(items);
}

void CVIndexManager::itemAttributesDidChange(const platform::Notification& notification)
{
    // Only the main context's items (an update job's own context reads attributes too, on its thread);
    // the change is indexed with the next save.
    if (!platform::MainThread::isMainThread())
        return;
    auto* item = dynamic_cast<CVItem*>(notification.object);
    // While the indexes are closed there is no observed context, so the change is ignored. An item
    // with a temporary ID is picked up by contextDidSave as an inserted one.
    if (!item || !m_observedContext || item->managedObjectContext() != m_observedContext || item->objectID().isTemporaryID())
        return;
    m_itemIDsToIndex.insert(item->objectID());
}

// Only gathers work and queues nothing, since the changes are not stored yet; contextDidSave makes
// the job. As the targets are sets, an item changed several times before a save is indexed once.
void CVIndexManager::objectsDidChange(const platform::Notification& notification)
{
    // The text inside the files is indexed by the file's place, so an item whose file moved into or out
    // of a folder is indexed again at its new place.
    static const QStringList indexedKeys = {QStringLiteral("filename"), QStringLiteral("comments"),
                                            QStringLiteral("label"), QStringLiteral("tags"), QStringLiteral("folder")};
    const auto objects = [&](const QString& key) {
        QList<platform::ManagedObject*> list;
        for (const QVariant& value : notification.userInfo.value(key).toList()) {
            if (auto* object = dynamic_cast<platform::ManagedObject*>(platform::toObject(value)))
                list << object;
        }
        return list;
    };
    for (platform::ManagedObject* object : objects(platform::ManagedObjectContext::UpdatedObjectsKey)) {
        if (auto* item = dynamic_cast<CVItem*>(object)) {
            const QVariantMap changed = item->changedValues();
            // A file that moved or was renamed leaves its text at its old place behind.
            if (changed.contains(QStringLiteral("absoluteFilename"))) {
                const QString old = item->committedValuesForKeys({QStringLiteral("absoluteFilename")})
                                        .value(QStringLiteral("absoluteFilename")).toString();
                if (!old.isEmpty() && old != changed.value(QStringLiteral("absoluteFilename")).toString())
                    m_fileURLsToDelete.insert(QUrl::fromLocalFile(old).toString());
            }
            for (const QString& key : indexedKeys) {
                if (changed.contains(key) && !item->objectID().isTemporaryID()) {
                    m_itemIDsToIndex.insert(item->objectID());
                    break;
                }
            }
        } else if (auto* group = dynamic_cast<CVGroup*>(object);
                   group && (dynamic_cast<CVTag*>(group) || dynamic_cast<CVLabel*>(group))
                   && group->changedValues().contains(QStringLiteral("name"))) {
            for (CVItem* item : group->items()) {
                if (!item->objectID().isTemporaryID())
                    m_itemIDsToIndex.insert(item->objectID());
            }
        }
    }
    // Inserted items are taken from the save, once they have their permanent IDs.
    for (platform::ManagedObject* object : objects(platform::ManagedObjectContext::DeletedObjectsKey)) {
        if (auto* item = dynamic_cast<CVItem*>(object); item && !item->objectID().isTemporaryID()) {
            // An item changed and then deleted before the save would otherwise be handed to the
            // job both to index and to delete.
            m_itemIDsToIndex.remove(item->objectID());
            m_itemIDsToDelete.insert(item->objectID());
            // Where its file was indexed, as stored: no look at the disk for a deleted item.
            QString path = item->committedValuesForKeys({QStringLiteral("absoluteFilename")})
                               .value(QStringLiteral("absoluteFilename")).toString();
            // Without a committed path the item's own stored value is used, read as a primitive so
            // that no accessor logic runs.
            if (path.isEmpty())
                path = item->primitiveValueForKey(QStringLiteral("absoluteFilename")).toString();
            if (!path.isEmpty())
                m_fileURLsToDelete.insert(QUrl::fromLocalFile(path).toString());
        }
    }
}

// Turns what was gathered since the last job into a new one. It runs after the save because the
// job reads through a context of its own, where unsaved changes would not show.
void CVIndexManager::contextDidSave(const platform::Notification& notification)
{
    for (const QVariant& value : notification.userInfo.value(platform::ManagedObjectContext::InsertedObjectsKey).toList()) {
        if (auto* item = dynamic_cast<CVItem*>(platform::toObject(value)))
            m_itemIDsToIndex.insert(item->objectID());
    }
    // Items of running file imports wait for the end of their import.
    if (!m_itemIDsToIndex.isEmpty()) {
        // Taken off the list, not postponed: importJobDidEnd queues these items when their import
        // ends or is stopped.
        const QSet<ManagedObjectID> importing = itemIDsBeingImported();
        if (!importing.isEmpty())
            m_itemIDsToIndex.subtract(importing);
    }
    if (m_itemIDsToIndex.isEmpty() && m_itemIDsToDelete.isEmpty())
        return;
    // Copied before the sets are cleared, so the job has its own lists and changes reported from
    // now on go to the next one.
    const QList<ManagedObjectID> updated(m_itemIDsToIndex.begin(), m_itemIDsToIndex.end());
    const QList<ManagedObjectID> deleted(m_itemIDsToDelete.begin(), m_itemIDsToDelete.end());
    const QList<QString> deletedFiles(m_fileURLsToDelete.begin(), m_fileURLsToDelete.end());
    m_itemIDsToIndex.clear();
    m_itemIDsToDelete.clear();
    m_fileURLsToDelete.clear();
    queueJob(updated, deleted, false, deletedFiles);
}
