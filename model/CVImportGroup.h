#pragma once

#include "model/CVItemGroup.h"

class CVImportGroup : public CVItemGroup {
public:
    CVImportGroup();
    ~CVImportGroup() override;

    void awakeFromInsert() override;
};
