/*
 * Tag changes in the open library are turned into jobs that rewrite file comments. Change notices
 * of the main context fill m_itemsToUpdate, and the next save of that context empties it into one
 * job on a serial queue. The settings observers live as long as the manager and switch the
 * notification handlers on and off, with m_observing recording which state holds. When settings or
 * library change, cancelJobs runs first, so old jobs are finished before the new state takes over.
 */
#include "search/CVMetadataManager.h"

#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVIndexManager.h"
#include "search/CVMetadataUpdateOperation.h"

using platform::ManagedObjectContext;

namespace {

// Gathers the managed objects listed under one userInfo key. A missing key gives an empty list,
// and entries of another type are dropped.
QList<platform::ManagedObject*> metadataChangedObjects(const platform::Notification& notification, const QString& key)
{
    QList<platform::ManagedObject*> list;
    for (const QVariant& value : notification.userInfo.value(key).toList()) {
        if (auto* object = dynamic_cast<platform::ManagedObject*>(platform::toObject(value)))
            list << object;
    }
    return list;
}

} // namespace

CVMetadataManager* CVMetadataManager::sharedManager()
{
    static CVMetadataManager manager;
    return &manager;
}

CVMetadataManager::CVMetadataManager()
{
    m_queue.setMaxConcurrentOperationCount(1);
    CVLibraryManager::sharedManager().addOperationQueue(&m_queue);
    platform::UserDefaultsController* values = &platform::UserDefaultsController::sharedUserDefaultsController();
    for (const QString& key : {CVExportTagsToSpotlightCommentsKey, CVPrefixExportedTagsKey, CVExportedTagsPrefixKey}) {
        m_settingsObservers.push_back(std::make_unique<platform::FunctionObserver>(
            values, platform::UserDefaultsController::keyPathForKey(key), platform::ObservingOptions{},
            [this](const QString&, platform::Object*, const platform::KeyValueChange&) { settingsDidChange(); }));
    }
    if (platform::UserDefaults::standardUserDefaults().boolForKey(CVExportTagsToSpotlightCommentsKey))
        startObserving();
}

CVMetadataManager::~CVMetadataManager()
{
    // Order matters: the settings observers go first so that none can start exporting again, then
    // the handlers that add jobs, and the queue is drained before it is withdrawn from the library
    // manager.
    m_settingsObservers.clear();
    stopObserving();
    m_queue.cancelAllOperations();
    m_queue.waitUntilAllOperationsAreFinished();
    CVLibraryManager::sharedManager().removeOperationQueue(&m_queue);
}

void CVMetadataManager::cancelJobs()
{
    // Cancelling doesn't break off a job at once, so the caller blocks here until the running one
    // has returned.
    m_queue.cancelAllOperations();
    m_queue.waitUntilAllOperationsAreFinished();
}

void CVMetadataManager::settingsDidChange()
{
    // Jobs carry the prefix settings they were made with, so those still queued would write
    // comments in the old form.
    cancelJobs();
    if (platform::UserDefaults::standardUserDefaults().boolForKey(CVExportTagsToSpotlightCommentsKey)) {
        startObserving();
        // A changed prefix rewrites every comment.
        updateAllItems();
    } else {
        stopObserving();
    }
}

void CVMetadataManager::startObserving()
{
    // A second registration would run each handler twice per notice, and settingsDidChange calls
    // this also when exporting is already on.
    if (m_observing)
        return;
    m_observing = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Only the open library's main context counts; it is looked up at each notice, so a library opened
    // later (or after a switch) is followed without registering again.
    center.addObserver(this, ManagedObjectContext::ObjectsDidChangeNotification, nullptr,
                       [this](const platform::Notification& n) { objectsDidChange(n); });
    center.addObserver(this, ManagedObjectContext::DidSaveNotification, nullptr,
                       [this](const platform::Notification& n) { contextDidSave(n); });
    center.addObserver(this, CVIndexManager::CVActiveLibraryWillChangeNotification, nullptr,
                       [this](const platform::Notification&) { activeLibraryWillChange(); });
}

void CVMetadataManager::stopObserving()
{
    if (!m_observing)
        return;
    m_observing = false;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_itemsToUpdate.clear();
}

void CVMetadataManager::activeLibraryWillChange()
{
    cancelJobs();
    // The set holds plain pointers to items of the outgoing library, so none may be carried over
    // to the next one.
    m_itemsToUpdate.clear();
}

void CVMetadataManager::updateAllItems()
{
    ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
    if (!context)
        return;
    platform::FetchRequest request(QStringLiteral("Item"));
    // IDs rather than objects, because the job looks each item up in its own context.
    request.setResultType(platform::FetchRequest::ResultType::ManagedObjectID);
    m_queue.addOperation(CVMetadataUpdateOperation::metadataUpdateOperation(context->executeFetchRequestForObjectIDs(request)));
}

void CVMetadataManager::objectsDidChange(const platform::Notification& notification)
{
    // The null test matters when no library is open: a notice without an object would otherwise
    // equal the null context.
    if (!platform::MainThread::isMainThread() || !notification.object
        || notification.object != CVLibraryManager::sharedManager().openManagedObjectContext())
        return;
    for (platform::ManagedObject* object : metadataChangedObjects(notification, ManagedObjectContext::UpdatedObjectsKey)) {
        if (auto* item = dynamic_cast<CVItem*>(object)) {
            if (item->hasChangedValueForKey(QStringLiteral("tags")))
                m_itemsToUpdate.insert(item);
        } else if (auto* tag = dynamic_cast<CVTag*>(object); tag && tag->hasChangedValueForKey(QStringLiteral("name"))) {
            // A renamed tag alters the comment of each item that has it. With 3 items tagged, one
            // of them already collected for a change of its own, the set grows by 2.
            for (CVItem* member : tag->items())
                m_itemsToUpdate.insert(member);
        }
    }
    for (platform::ManagedObject* object : metadataChangedObjects(notification, ManagedObjectContext::InsertedObjectsKey)) {
        if (auto* item = dynamic_cast<CVItem*>(object); item && !item->tags().isEmpty())
            m_itemsToUpdate.insert(item);
    }
}

void CVMetadataManager::contextDidSave(const platform::Notification& notification)
{
    if (!notification.object || notification.object != CVLibraryManager::sharedManager().openManagedObjectContext())
        return;
    for (platform::ManagedObject* object : metadataChangedObjects(notification, ManagedObjectContext::InsertedObjectsKey)) {
        if (auto* item = dynamic_cast<CVItem*>(object); item && !item->tags().isEmpty())
            m_itemsToUpdate.insert(item);
    }
    if (m_itemsToUpdate.isEmpty())
        return;
    QList<platform::ManagedObjectID> ids;
    // A deleted item needs no comment, and a temporary ID can't be looked up from the job's
    // context.
    for (CVItem* item : std::as_const(m_itemsToUpdate)) {
        if (!item->isDeleted() && !item->objectID().isTemporaryID())
            ids << item->objectID();
    }
    m_itemsToUpdate.clear();
    if (!ids.isEmpty())
        m_queue.addOperation(CVMetadataUpdateOperation::metadataUpdateOperation(ids));
}
