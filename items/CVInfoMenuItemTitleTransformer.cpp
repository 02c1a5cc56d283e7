/*
 * Picks one of two localized menu titles from the value read as a boolean; an invalid value reads
 * as false and gives "Show Info".
 */
#include "items/CVInfoMenuItemTitleTransformer.h"

#include "platform/core/LocalizedString.h"

QVariant CVInfoMenuItemTitleTransformer::transformedValue(const QVariant& value) const
{
    return value.toBool() ? platform::localizedString(QStringLiteral("Hide Info"))
                          : platform::localizedString(QStringLiteral("Show Info"));
}
