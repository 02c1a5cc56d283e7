#pragma once

#include "model/CVItemGroup.h"

class CVUntaggedGroup : public CVItemGroup {
public:
    CVUntaggedGroup();
    ~CVUntaggedGroup() override;

    void awakeFromInsert() override;
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;
};
