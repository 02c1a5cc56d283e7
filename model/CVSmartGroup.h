#pragma once

#include "model/CVItemGroup.h"

class CVSmartGroup : public CVItemGroup {
public:
    CVSmartGroup();
    ~CVSmartGroup() override;

    void awakeFromInsert() override;
};
