#include "model/CVSmartGroup.h"

#include "model/CVLibraryConstants.h"

CVSmartGroup::CVSmartGroup() = default;
CVSmartGroup::~CVSmartGroup() = default;

void CVSmartGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
    storeGroupType(CVSmartGroupType);
}

bool CVSmartGroup::canAcceptNewItems() const
{
    return false;
}
