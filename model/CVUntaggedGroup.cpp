/*
 * Selects the items whose "tags" relationship is empty and presents them as a fixed group that
 * cannot be renamed, removed or dragged. The rule is a predicate string, and the prefetch path and
 * the candidate test both follow from it: all three name "tags" and must change together.
 */
#include "model/CVUntaggedGroup.h"

#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "platform/core/LocalizedString.h"

CVUntaggedGroup::CVUntaggedGroup() = default;
CVUntaggedGroup::~CVUntaggedGroup() = default;

void CVUntaggedGroup::awakeFromInsert()
{
    CVComputedItemGroup::awakeFromInsert();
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

QString CVUntaggedGroup::memberPredicateFormat() const
{
    return QStringLiteral("tags.@count == 0");
}

QStringList CVUntaggedGroup::relationshipKeyPathsForPrefetching() const
{
    // The predicate counts the tags of each item it tests, so they are named here for loading
    // ahead.
    return {QStringLiteral("tags")};
}

bool CVUntaggedGroup::isCandidate(CVItem* item) const
{
    return item->hasChangedValueForKey(QStringLiteral("tags"));
}
