#include "model/CVTagBundle.h"

#include "model/CVLibraryConstants.h"

CVTagBundle::CVTagBundle() = default;
CVTagBundle::~CVTagBundle() = default;

void CVTagBundle::awakeFromInsert()
{
    CVGroup::awakeFromInsert();
    storeGroupType(CVTagBundleGroupType);
}
