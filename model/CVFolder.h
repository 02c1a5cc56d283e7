#pragma once

#include "model/CVGroup.h"

class CVFolder : public CVGroup {
public:
    CVFolder();
    ~CVFolder() override;

    void awakeFromInsert() override;
};
