#pragma once

#include "model/CVTagBundle.h"

class CVSystemTagBundle : public CVTagBundle {
public:
    CVSystemTagBundle();
    ~CVSystemTagBundle() override;

    void awakeFromInsert() override;
    bool canDeleteForSync() const override;
};
