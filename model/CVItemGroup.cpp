#include "model/CVItemGroup.h"

#include "model/CVLibraryConstants.h"

CVItemGroup::CVItemGroup() = default;
CVItemGroup::~CVItemGroup() = default;

void CVItemGroup::awakeFromInsert()
{
    CVGroup::awakeFromInsert();
    storeGroupType(CVItemGroupType);
}
