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

int CVTrashFolder::groupOrder() const { return 1000000; }
bool CVTrashFolder::canEditName() const { return false; }
bool CVTrashFolder::canEditIconImage() const { return false; }
bool CVTrashFolder::canRemove() const { return false; }
bool CVTrashFolder::canNestInFolder() const { return false; }
bool CVTrashFolder::canCopyGroupLink() const { return false; }
bool CVTrashFolder::canDragGroup() const { return false; }
bool CVTrashFolder::canAcceptNewItems() const { return false; }
bool CVTrashFolder::isTrashFolder() const { return true; }

qsizetype CVTrashFolder::countOfTrashItems() const
{
    return countOfItems();
}
