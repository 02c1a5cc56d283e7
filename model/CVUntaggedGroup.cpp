#include "model/CVUntaggedGroup.h"

#include "model/CVLibraryConstants.h"

CVUntaggedGroup::CVUntaggedGroup() = default;
CVUntaggedGroup::~CVUntaggedGroup() = default;

void CVUntaggedGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
    storeGroupType(CVUntaggedGroupType);
}

QString CVUntaggedGroup::defaultIdentifier() const
{
    return CVUntaggedGroupIdentifier;
}

bool CVUntaggedGroup::canDeleteForSync() const
{
    return false;
}
