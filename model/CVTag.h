#pragma once

#include "model/CVGroup.h"

// A tag: its members are the items carrying it ("items", inverse "tags" of the item).
class CVTag : public CVGroup {
public:
    CVTag();
    ~CVTag() override;

    void awakeFromInsert() override;
    int groupOrder() const override;
    bool isTagGroup() const override;
};
