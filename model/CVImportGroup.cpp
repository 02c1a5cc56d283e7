#include "model/CVImportGroup.h"

#include "model/CVLibraryConstants.h"
#include "model/CVRecentImportsGroup.h"
#include "platform/core/Clock.h"

CVImportGroup::CVImportGroup() = default;
CVImportGroup::~CVImportGroup() = default;

void CVImportGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
    storeGroupType(CVImportGroupType);
    setPrimitiveValueForKey(platform::Clock::current().now(), QStringLiteral("importDate"));
}

int CVImportGroup::groupOrder() const
{
    const CVRecentImportsGroup* owner = recentImportsGroup();
    const qsizetype position = owner ? owner->orderedImportGroups().indexOf(const_cast<CVImportGroup*>(this)) : -1;
    return 300 + int(qMax<qsizetype>(position, 0));
}

bool CVImportGroup::canEditName() const
{
    return false;
}

bool CVImportGroup::canEditIconImage() const
{
    return false;
}

bool CVImportGroup::canAcceptNewItems() const
{
    return false;
}

QDateTime CVImportGroup::importDate() const
{
    return managedValueForKey(QStringLiteral("importDate")).toDateTime();
}

CVRecentImportsGroup* CVImportGroup::recentImportsGroup() const
{
    return dynamic_cast<CVRecentImportsGroup*>(objectForKey(QStringLiteral("recentImportsGroup")));
}
