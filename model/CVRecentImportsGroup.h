#pragma once

#include "model/CVItemGroup.h"

class CVRecentImportsGroup : public CVItemGroup {
public:
    CVRecentImportsGroup();
    ~CVRecentImportsGroup() override;

    void awakeFromInsert() override;
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;
};
