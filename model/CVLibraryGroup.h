#pragma once

#include "model/CVItemGroup.h"

class CVLibraryGroup : public CVItemGroup {
public:
    CVLibraryGroup();
    ~CVLibraryGroup() override;

    void awakeFromInsert() override;
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;
};
