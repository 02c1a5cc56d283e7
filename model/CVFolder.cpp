#include "model/CVFolder.h"

#include "model/CVLibraryConstants.h"

CVFolder::CVFolder() = default;
CVFolder::~CVFolder() = default;

void CVFolder::awakeFromInsert()
{
    CVGroup::awakeFromInsert();
    storeGroupType(CVFolderGroupType);
}
