/*
 * Keeps the members of a group in step with its condition. In the main context, change
 * notifications fill m_itemsToCheck, and the next save empties that set into updateItems, which
 * queues a background check by object ID. In another context updateItems judges the items on the
 * spot. Both ways end in applyUpdate, which changes the members and may clear the undo stack.
 * Observing starts when the group awakes and stops when it turns into a fault or is destroyed.
 */
#include "model/CVComputedItemGroup.h"

#include "model/CVItem.h"
#include "model/CVItemFetchOperation.h"
#include "model/CVLibraryManager.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"

CVComputedItemGroup::CVComputedItemGroup() = default;

CVComputedItemGroup::~CVComputedItemGroup()
{
    stopObserving();
    if (m_operationQueue) {
        // The manager was given a bare pointer, so the queue is taken off its list before it is
        // destroyed.
        CVLibraryManager::sharedManager().removeOperationQueue(m_operationQueue.get());
        m_operationQueue->cancelAllOperations();
        m_operationQueue.reset();
    }
}

void CVComputedItemGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
    startObserving();
}

void CVComputedItemGroup::awakeFromFetch()
{
    CVItemGroup::awakeFromFetch();
    startObserving();
}

void CVComputedItemGroup::didTurnIntoFault()
{
    // Observing stops first, so no notification can refill the set or start a new queue while both
    // are being taken down.
    stopObserving();
    if (m_operationQueue) {
        CVLibraryManager::sharedManager().removeOperationQueue(m_operationQueue.get());
        m_operationQueue->cancelAllOperations();
        // The queue waits for its running check as it goes; a check's hand-over is cancelled with it.
        m_operationQueue.reset();
    }
    // The set holds bare pointers and does not keep its items alive, so none may stay behind while
    // the group is a fault.
    m_itemsToCheck.clear();
    CVItemGroup::didTurnIntoFault();
}

void CVComputedItemGroup::startObserving()
{
    // Both awake methods come here. The flag prevents a second registration, which would handle
    // each notification twice. A group outside the main context does not observe, so its set stays
    // empty.
    if (m_observing || !isMainContextGroup())
        return;
    m_observing = true;
    platform::ManagedObjectContext* context = managedObjectContext();
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, platform::ManagedObjectContext::ObjectsDidChangeNotification, context,
                       [this](const platform::Notification& notification) { objectsDidChange(notification); });
    center.addObserver(this, platform::ManagedObjectContext::DidSaveNotification, context,
                       [this](const platform::Notification& notification) { contextDidSave(notification); });
}

void CVComputedItemGroup::stopObserving()
{
    if (!m_observing)
        return;
    m_observing = false;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void CVComputedItemGroup::objectsDidChange(const platform::Notification& notification)
{
    const QVariantMap& info = notification.userInfo;
    // Another group's new members: an item's type, rating, tags and place in the trash stay as they were.
    if (CVItemGroup::groupAnnouncingComputedMembers())
        return;
    // Updated items must pass isCandidate, while inserted ones are taken unasked, as they have
    // never been checked. Deleted items are handled last, so one that is listed as both updated
    // and deleted ends up outside the set.
    for (const QVariant& value : info.value(platform::ManagedObjectContext::UpdatedObjectsKey).toList()) {
        platform::ManagedObject* object = dynamic_cast<platform::ManagedObject*>(platform::toObject(value));
        if (auto* item = dynamic_cast<CVItem*>(object)) {
            if (isCandidate(item))
                m_itemsToCheck.insert(item);
        } else if (object) {
            collectOtherCandidates(object, m_itemsToCheck);
        }
    }
    for (const QVariant& value : info.value(platform::ManagedObjectContext::InsertedObjectsKey).toList())
        if (auto* item = dynamic_cast<CVItem*>(platform::toObject(value)))
            m_itemsToCheck.insert(item);
    // A deleted item leaves every group through its relationships; it is not checked.
    for (const QVariant& value : info.value(platform::ManagedObjectContext::DeletedObjectsKey).toList())
        if (auto* item = dynamic_cast<CVItem*>(platform::toObject(value)))
            m_itemsToCheck.remove(item);
}

void CVComputedItemGroup::contextDidSave(const platform::Notification&)
{
    if (m_itemsToCheck.isEmpty())
        return;
    QList<CVItem*> items;
    items.reserve(m_itemsToCheck.size());
    for (CVItem* item : std::as_const(m_itemsToCheck))
        if (!item->isDeleted())
            items << item;
    // Cleared before updateItems runs, because that call puts items with a temporary ID back into
    // the set; clearing afterwards would lose them.
    m_itemsToCheck.clear();
    updateItems(items);
}

QList<CVItem*> CVComputedItemGroup::itemsToCheck() const
{
    return QList<CVItem*>(m_itemsToCheck.begin(), m_itemsToCheck.end());
}

void CVComputedItemGroup::updateItems(const QList<CVItem*>& items)
{
    if (items.isEmpty())
        return;
    if (!isMainContextGroup()) {
        // Judged at once in the group's own context, with the same condition the background check uses.
        const platform::PredicatePtr predicate =
            platform::Predicate::predicateWithFormat(memberPredicateFormat(), memberPredicateArguments());
        // Fetched once for the whole batch, not for each item.
        const LibraryPlaces places = libraryPlaces();
        QList<CVItem*> matched;
        QList<CVItem*> failed;
        for (CVItem* item : items) {
            if (!item || item->isDeleted())
                continue;
            // With the condition "tags.@count == 0", an untagged item that isInLibraryGroup
            // accepts is matched; one with two tags fails, and so does an untagged one that
            // isInLibraryGroup turns down. Without a predicate every item fails.
            const bool matches = places.isInLibraryGroup(item) && predicate
                && predicate->evaluateWithObject(platform::fromObject(item));
            (matches ? matched : failed) << item;
        }
        applyUpdate(matched, failed);
        return;
    }
    // The operation gets IDs rather than items, since managed objects belong to their own context
    // and must not be used from the background.
    QList<platform::ManagedObjectID> ids;
    ids.reserve(items.size());
    for (CVItem* item : items) {
        if (!item || item->isDeleted())
            continue;
        // Not saved yet, so not in the store the check reads: it is checked after the next save.
        if (item->objectID().isTemporaryID())
            m_itemsToCheck.insert(item);
        else
            ids << item->objectID();
    }
    // Reached with an empty list when the items were all deleted, null or unsaved; the unsaved
    // ones wait in the set and no queue is made for them.
    if (ids.isEmpty())
        return;
    if (!m_operationQueue) {
        m_operationQueue = std::make_unique<platform::OperationQueue>(QStringLiteral("computed group"));
        // One check at a time keeps the results in order: if an item is checked twice, the later
        // answer is applied last.
        m_operationQueue->setMaxConcurrentOperationCount(1);
        CVLibraryManager::sharedManager().addOperationQueue(m_operationQueue.get());
    }
    auto operation = std::make_shared<CVItemFetchOperation>(memberPredicateFormat(), memberPredicateArguments(), ids, objectID());
    // Must be set before the operation is queued, as it may start at once.
    operation->setRelationshipKeyPathsForPrefetching(relationshipKeyPathsForPrefetching());
    m_operationQueue->addOperation(operation);
}

void CVComputedItemGroup::applyUpdate(const QList<CVItem*>& matched, const QList<CVItem*>& failed)
{
    // An empty result leaves the undo stack alone.
    if (matched.isEmpty() && failed.isEmpty())
        return;
    if (clearsUndoAfterUpdate()) {
        applyAndAnnounceComputedMembers(matched, failed);
        if (platform::ManagedObjectContext* context = managedObjectContext()) {
            // Comes after the members are applied, so that undo steps recorded by that change go
            // as well. The user's earlier steps in this context are dropped with them.
            if (platform::UndoManager* undo = context->undoManager())
                undo->removeAllActions();
        }
    } else {
        applyComputedMembers(matched, failed);
    }
}
