#pragma once

#include "model/CVItemGroup.h"

// The group of every item outside the trash; one per library, with a fixed identifier.
class CVLibraryGroup : public CVItemGroup {
public:
    CVLibraryGroup();
    ~CVLibraryGroup() override;

    void awakeFromInsert() override;
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;

    // The stored name; the localized "Library" when none is stored.
    QString name() const override;
    int groupOrder() const override;
    bool canEditIconImage() const override;
    bool canRemove() const override;
    bool canDragGroup() const override;
};
