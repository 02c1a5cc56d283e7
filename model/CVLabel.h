#pragma once

#include "model/CVGroup.h"

// A coloured label: its members are the items carrying it ("items", inverse "label" of the item).
class CVLabel : public CVGroup {
public:
    CVLabel();
    ~CVLabel() override;

    void awakeFromInsert() override;
    int groupOrder() const override;
    bool isTagGroup() const override;
};
