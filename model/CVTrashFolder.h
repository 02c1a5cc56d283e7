#pragma once

#include "model/CVFolder.h"

// The library's trash. Its fixed identifier is stored again whenever it is fetched.
class CVTrashFolder : public CVFolder {
public:
    CVTrashFolder();
    ~CVTrashFolder() override;

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;
};
