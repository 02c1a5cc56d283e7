#include "model/CVGroup.h"

#include "util/StringExtensions.h"

CVGroup::CVGroup() = default;
CVGroup::~CVGroup() = default;

void CVGroup::awakeFromInsert()
{
    CVLibraryObject::awakeFromInsert();
    setPrimitiveValueForKey(HSExtensions::UUIDString(), QStringLiteral("linkIdentifier"));
}

int CVGroup::groupType() const
{
    return managedValueForKey(QStringLiteral("groupType")).toInt();
}

QString CVGroup::linkIdentifier() const
{
    return managedValueForKey(QStringLiteral("linkIdentifier")).toString();
}

void CVGroup::storeGroupType(int groupType)
{
    setPrimitiveValueForKey(groupType, QStringLiteral("groupType"));
}
