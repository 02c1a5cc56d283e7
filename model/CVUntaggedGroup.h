#pragma once

#include "model/CVItemGroup.h"

// The group of the items without any tag; listed with the tags. One per library, with a fixed identifier.
class CVUntaggedGroup : public CVItemGroup {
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

    // Checks the given items again: those without tags, in the library group or in the trash, become
    // members, the others stop being members.
    void updateItems(const QList<CVItem*>& items);
};
