#pragma once

#include "model/CVFolder.h"

// The top of the user's folder tree ("Folders"); not itself a top-level group. One per library, with a
// fixed identifier.
class CVRootFolder : public CVFolder {
public:
    CVRootFolder();
    ~CVRootFolder() override;

    void awakeFromInsert() override;
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;
    bool canNestInFolder() const override;
};
