#include "model/CVUntaggedGroup.h"

#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "platform/core/LocalizedString.h"

CVUntaggedGroup::CVUntaggedGroup() = default;
CVUntaggedGroup::~CVUntaggedGroup() = default;

void CVUntaggedGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
    storeGroupType(CVUntaggedGroupType);
}

QString CVUntaggedGroup::defaultIdentifier() const
{
    return CVUntaggedGroupIdentifier;
}

bool CVUntaggedGroup::canDeleteForSync() const
{
    return false;
}

QString CVUntaggedGroup::name() const
{
    return platform::localizedString(QStringLiteral("Untagged"));
}

int CVUntaggedGroup::groupOrder() const { return 2200; }
bool CVUntaggedGroup::canEditName() const { return false; }
bool CVUntaggedGroup::canRemove() const { return false; }
bool CVUntaggedGroup::canDragGroup() const { return false; }
bool CVUntaggedGroup::isTagGroup() const { return true; }

void CVUntaggedGroup::updateItems(const QList<CVItem*>& items)
{
    const LibraryPlaces places = libraryPlaces();
    applyComputedMembers(items, [&](CVItem* item) {
        return item->tags().isEmpty() && (places.isInLibraryGroup(item) || places.isInTrash(item));
    });
}
