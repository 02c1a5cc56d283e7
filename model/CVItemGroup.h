#pragma once

#include "model/CVGroup.h"

class CVItemGroup : public CVGroup {
public:
    CVItemGroup();
    ~CVItemGroup() override;

    void awakeFromInsert() override;
};
