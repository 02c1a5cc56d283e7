#pragma once

#include "model/CVFolder.h"

class CVRootFolder : public CVFolder {
public:
    CVRootFolder();
    ~CVRootFolder() override;

    void awakeFromInsert() override;
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;
};
