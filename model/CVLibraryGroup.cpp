#include "model/CVLibraryGroup.h"

#include "model/CVLibraryConstants.h"

CVLibraryGroup::CVLibraryGroup() = default;
CVLibraryGroup::~CVLibraryGroup() = default;

void CVLibraryGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
    storeGroupType(CVLibraryGroupType);
}

QString CVLibraryGroup::defaultIdentifier() const
{
    return CVLibraryGroupIdentifier;
}

bool CVLibraryGroup::canDeleteForSync() const
{
    return false;
}
