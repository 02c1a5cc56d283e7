#include "model/CVTag.h"

#include "model/CVLibraryConstants.h"

CVTag::CVTag() = default;
CVTag::~CVTag() = default;

void CVTag::awakeFromInsert()
{
    CVGroup::awakeFromInsert();
    storeGroupType(CVTagGroupType);
}
