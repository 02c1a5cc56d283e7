#include "model/CVItemTypeGroup.h"

#include "model/CVLibraryConstants.h"
#include "platform/core/Accessors.h"

CVItemTypeGroup::CVItemTypeGroup() = default;
CVItemTypeGroup::~CVItemTypeGroup() = default;

void CVItemTypeGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
    storeGroupType(CVItemTypeGroupType);
}

QString CVItemTypeGroup::defaultIdentifier() const
{
    return CVItemTypeGroupIdentifierForItemType(itemType());
}

bool CVItemTypeGroup::canDeleteForSync() const
{
    return false;
}

int CVItemTypeGroup::itemType() const
{
    return managedValueForKey(QStringLiteral("itemType")).toInt();
}

void CVItemTypeGroup::setItemType(int itemType)
{
    setManagedValueForKey(itemType, QStringLiteral("itemType"));
    const QString identifier = CVItemTypeGroupIdentifierForItemType(itemType);
    if (!identifier.isNull())
        setIdentifier(identifier);
}

const platform::KeyValueAccessors* CVItemTypeGroup::accessors() const
{
    static const platform::Accessors<CVItemTypeGroup> table =
        platform::Accessors<CVItemTypeGroup>(CVItemGroup::accessors())
            .property(QStringLiteral("itemType"), &CVItemTypeGroup::itemType, &CVItemTypeGroup::setItemType);
    return &table;
}
