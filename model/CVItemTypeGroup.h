#pragma once

#include "model/CVItemGroup.h"

// The group of every item of one item type. Its fixed identifier follows the item type, so it is stored
// again whenever the type is set.
class CVItemTypeGroup : public CVItemGroup {
public:
    CVItemTypeGroup();
    ~CVItemTypeGroup() override;

    void awakeFromInsert() override;
    // The fixed identifier of the group's item type; null while no type is set.
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;

    int itemType() const;
    void setItemType(int itemType);

protected:
    const platform::KeyValueAccessors* accessors() const override;
};
