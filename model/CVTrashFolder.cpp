#include "model/CVTrashFolder.h"

#include "model/CVLibraryConstants.h"

CVTrashFolder::CVTrashFolder() = default;
CVTrashFolder::~CVTrashFolder() = default;

void CVTrashFolder::awakeFromInsert()
{
    CVFolder::awakeFromInsert();
    storeGroupType(CVTrashFolderGroupType);
}

void CVTrashFolder::awakeFromFetch()
{
    CVFolder::awakeFromFetch();
    if (primitiveValueForKey(QStringLiteral("identifier")).toString() != CVTrashFolderIdentifier)
        setPrimitiveValueForKey(CVTrashFolderIdentifier, QStringLiteral("identifier"));
}

QString CVTrashFolder::defaultIdentifier() const
{
    return CVTrashFolderIdentifier;
}

bool CVTrashFolder::canDeleteForSync() const
{
    return false;
}
