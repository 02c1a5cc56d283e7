#pragma once

#include "model/CVGroup.h"

class CVLabel : public CVGroup {
public:
    CVLabel();
    ~CVLabel() override;

    void awakeFromInsert() override;
};
