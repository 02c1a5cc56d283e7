#include "model/CVRecentImportsGroup.h"

#include "model/CVLibraryConstants.h"

CVRecentImportsGroup::CVRecentImportsGroup() = default;
CVRecentImportsGroup::~CVRecentImportsGroup() = default;

void CVRecentImportsGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
    storeGroupType(CVRecentImportsGroupType);
}

QString CVRecentImportsGroup::defaultIdentifier() const
{
    return CVRecentImportsGroupIdentifier;
}

bool CVRecentImportsGroup::canDeleteForSync() const
{
    return false;
}
