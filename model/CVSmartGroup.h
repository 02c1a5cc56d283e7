#pragma once

#include "model/CVItemGroup.h"

// A group whose members follow the user's rules.
class CVSmartGroup : public CVItemGroup {
public:
    CVSmartGroup();
    ~CVSmartGroup() override;

    void awakeFromInsert() override;
    bool canAcceptNewItems() const override;
};
