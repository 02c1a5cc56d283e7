#include "model/CVRatingGroup.h"

#include "model/CVLibraryConstants.h"
#include "platform/core/Accessors.h"

CVRatingGroup::CVRatingGroup() = default;
CVRatingGroup::~CVRatingGroup() = default;

void CVRatingGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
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

double CVRatingGroup::rating() const
{
    return managedValueForKey(QStringLiteral("rating")).toDouble();
}

void CVRatingGroup::setRating(double rating)
{
    setManagedValueForKey(rating, QStringLiteral("rating"));
    const QString identifier = CVRatingGroupIdentifierForRating(rating);
    if (!identifier.isNull())
        setIdentifier(identifier);
}

const platform::KeyValueAccessors* CVRatingGroup::accessors() const
{
    static const platform::Accessors<CVRatingGroup> table =
        platform::Accessors<CVRatingGroup>(CVItemGroup::accessors())
            .property(QStringLiteral("rating"), &CVRatingGroup::rating, &CVRatingGroup::setRating);
    return &table;
}
