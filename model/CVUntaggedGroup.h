#pragma once

#include "model/CVComputedItemGroup.h"

// The group of the items without any tag; listed with the tags. One per library, with a fixed identifier.
class CVUntaggedGroup : public CVComputedItemGroup {
public:
    CVUntaggedGroup();
    ~CVUntaggedGroup() override;

    void awakeFromInsert() override;
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;

    // Always the localized "Untagged".
    QString name() const override;
    int groupOrder() const override;
    bool canEditName() const override;
    bool canRemove() const override;
    bool canDragGroup() const override;
    bool isTagGroup() const override;

    // Members: the items without tags in the library group (a trashed item leaves it).
    QString memberPredicateFormat() const override;
    QStringList relationshipKeyPathsForPrefetching() const override;

protected:
    // An item whose tags changed since the last save.
    bool isCandidate(CVItem* item) const override;
    // Its membership changes stay on the undo stack with the tag changes that caused them.
    bool clearsUndoAfterUpdate() const override { return false; }
};
