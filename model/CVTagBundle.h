#pragma once

#include "model/CVGroup.h"

class CVTagBundle : public CVGroup {
public:
    CVTagBundle();
    ~CVTagBundle() override;

    void awakeFromInsert() override;
};
