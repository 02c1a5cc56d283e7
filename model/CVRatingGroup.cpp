/*
 * Groups the items that share one rating. Membership comes from a predicate comparing each item's
 * rating with the group's stored one, and setRating also derives the group's identifier from it.
 */
#include "model/CVRatingGroup.h"

#include "model/CVLibraryConstants.h"
#include "model/CVItem.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"

CVRatingGroup::CVRatingGroup() = default;
CVRatingGroup::~CVRatingGroup() = default;

void CVRatingGroup::awakeFromInsert()
{
    CVComputedItemGroup::awakeFromInsert();
    storeGroupType(CVRatingGroupType);
}

QString CVRatingGroup::defaultIdentifier() const
{
    return QString();
}

bool CVRatingGroup::canDeleteForSync() const
{
    return false;
}

QString CVRatingGroup::name() const
{
    // A rating that was never stored also reads as 0, so it gets this name too.
    if (rating() == 0.0)
        return platform::localizedString(QStringLiteral("Unrated"));
    return CVItemGroup::name();
}

int CVRatingGroup::groupOrder() const
{
    // Higher ratings get lower numbers: 5 gives 700, 0 gives 705, and 4.5 is cut to 4 and gives
    // 701.
    return 705 - int(rating());
}

bool CVRatingGroup::canEditName() const
{
    return false;
}

bool CVRatingGroup::canRemove() const
{
    return false;
}

bool CVRatingGroup::isTagGroup() const
{
    return true;
}

QString CVRatingGroup::memberPredicateFormat() const
{
    return QStringLiteral("rating == %@");
}

QVariantList CVRatingGroup::memberPredicateArguments() const
{
    return {rating()};
}

bool CVRatingGroup::isCandidate(CVItem* item) const
{
    // The predicate depends on nothing else, so only a changed rating can alter membership.
    return item->hasChangedValueForKey(QStringLiteral("rating"));
}

double CVRatingGroup::rating() const
{
    return managedValueForKey(QStringLiteral("rating")).toDouble();
}

void CVRatingGroup::setRating(double rating)
{
    setManagedValueForKey(rating, QStringLiteral("rating"));
    const QString identifier = CVRatingGroupIdentifierForRating(rating);
    // A rating without an identifier of its own leaves the present one in place.
    if (!identifier.isNull())
        setIdentifier(identifier);
}

const platform::KeyValueAccessors* CVRatingGroup::accessors() const
{
    // Built once, extending the base class's table with the rating.
    static const platform::Accessors<CVRatingGroup> table =
        platform::Accessors<CVRatingGroup>(CVComputedItemGroup::accessors())
            .property(QStringLiteral("rating"), &CVRatingGroup::rating, &CVRatingGroup::setRating);
    return &table;
}
