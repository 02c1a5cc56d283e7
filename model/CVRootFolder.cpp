#include "model/CVRootFolder.h"

#include "model/CVLibraryConstants.h"

CVRootFolder::CVRootFolder() = default;
CVRootFolder::~CVRootFolder() = default;

void CVRootFolder::awakeFromInsert()
{
    CVFolder::awakeFromInsert();
    storeGroupType(CVRootFolderGroupType);
}

QString CVRootFolder::defaultIdentifier() const
{
    return CVRootFolderIdentifier;
}

bool CVRootFolder::canDeleteForSync() const
{
    return false;
}

bool CVRootFolder::canNestInFolder() const
{
    return false;
}
