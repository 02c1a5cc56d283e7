#pragma once

#include "model/CVGroup.h"

class CVTag : public CVGroup {
public:
    CVTag();
    ~CVTag() override;

    void awakeFromInsert() override;
};
