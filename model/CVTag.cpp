#include "model/CVTag.h"

#include "model/CVLibraryConstants.h"

CVTag::CVTag() = default;
CVTag::~CVTag() = default;

void CVTag::awakeFromInsert()
{
    CVGroup::awakeFromInsert();
    storeGroupType(CVTagGroupType);
}

int CVTag::groupOrder() const
{
    return 2100;
}

bool CVTag::isTagGroup() const
{
    return true;
}
