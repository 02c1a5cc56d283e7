#pragma once

#include "model/CVLibraryObject.h"

// Base of everything shown in the groups and tags source lists. Each kind stores its CVGroupType code
// at insertion, after its base class stored its own, so the most derived class decides.
class CVGroup : public CVLibraryObject {
public:
    CVGroup();
    ~CVGroup() override;

    // Stores the kind code and gives the group a fresh link identifier.
    void awakeFromInsert() override;

    int groupType() const;
    QString linkIdentifier() const;

protected:
    void storeGroupType(int groupType);
};
