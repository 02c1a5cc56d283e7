#include "model/CVImportGroup.h"

#include "model/CVLibraryConstants.h"

CVImportGroup::CVImportGroup() = default;
CVImportGroup::~CVImportGroup() = default;

void CVImportGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
    storeGroupType(CVImportGroupType);
}
