#include "model/CVSystemTagBundle.h"

#include "model/CVLibraryConstants.h"

CVSystemTagBundle::CVSystemTagBundle() = default;
CVSystemTagBundle::~CVSystemTagBundle() = default;

void CVSystemTagBundle::awakeFromInsert()
{
    CVTagBundle::awakeFromInsert();
    storeGroupType(CVSystemTagBundleGroupType);
}

bool CVSystemTagBundle::canDeleteForSync() const
{
    return false;
}
