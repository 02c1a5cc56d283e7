#pragma once

#include "model/CVItemGroup.h"

#include <QSet>
#include <QVariantList>

#include <memory>

namespace platform {
class Notification;
class OperationQueue;
} // namespace platform

// Base of the groups whose members follow a condition on the items (the item-type, rating and untagged
// groups). A group of the open library's main context collects, while the user works, the items whose
// membership may have changed, and after each save of that context checks exactly those again in a
// background CVItemFetchOperation on its own serial queue; the result is applied on the main thread.
// A group of any other context (a store read without a loaded library) checks at once.
//
// Candidates are new items, a changed type or a move into or out of the trash, a changed rating, changed
// tags; they are found with ManagedObject::hasChangedValueForKey (one key, no change set built). The queue is
// registered with the manager, so a close cancels it. The result is applied on the main thread (will-update
// notification, add, remove; item-type and rating groups then clear the undo stack), in slices of at most
// CVItemFetchOperation::ResultSliceSize items per hand-over, each a millisecond or two, so a check of
// thousands of items never blocks the main thread long. Membership is asked of the group's loaded members in
// constant time (containsObjectForKey), and the library load fetches the computed and smart groups' members
// with the items, so the first result after a save loads nothing on the main thread. Conditions: "itemType ==
// %@", "rating == %@", "tags.@count == 0".
class CVComputedItemGroup : public CVItemGroup {
public:
    CVComputedItemGroup();
    ~CVComputedItemGroup() override;

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void didTurnIntoFault() override;

    // Checks the items again: in the background for a group of the main context on the main thread,
    // else at once. Earlier checks are not cancelled; checks of one group run in the order asked.
    void updateItems(const QList<CVItem*>& items);
    // Applies a check's result: posts CVGroupWillUpdateItemsNotification with the items to add and to
    // remove, then adds and removes them.
    void applyUpdate(const QList<CVItem*>& matched, const QList<CVItem*>& failed);

    // The condition an item must satisfy, as a predicate format and its arguments, and the relationships
    // it reads.
    virtual QString memberPredicateFormat() const = 0;
    virtual QVariantList memberPredicateArguments() const { return {}; }
    virtual QStringList relationshipKeyPathsForPrefetching() const { return {}; }

    // The items collected since the last save; the queue of background checks (null until first used).
    QList<CVItem*> itemsToCheck() const;
    platform::OperationQueue* operationQueue() const { return m_operationQueue.get(); }

protected:
    // Whether a changed (updated) item may have changed its membership.
    virtual bool isCandidate(CVItem* item) const = 0;
    // Further candidates among the updated objects that are not items (the item-type group's folders).
    virtual void collectOtherCandidates(platform::ManagedObject*, QSet<CVItem*>&) const {}
    // Whether applying a result clears the main context's undo stack (the membership is not the user's
    // change to undo).
    virtual bool clearsUndoAfterUpdate() const { return true; }

private:
    void startObserving();
    void stopObserving();
    void objectsDidChange(const platform::Notification& notification);
    void contextDidSave(const platform::Notification& notification);

    std::unique_ptr<platform::OperationQueue> m_operationQueue;
    QSet<CVItem*> m_itemsToCheck;
    bool m_observing = false;
};
