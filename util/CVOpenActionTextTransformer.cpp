/*
 * Chooses between two localized hints by whether the value reads as integer 0, which an unset
 * value does too.
 */
#include "util/CVOpenActionTextTransformer.h"

#include "platform/core/LocalizedString.h"

QVariant CVOpenActionTextTransformer::transformedValue(const QVariant& value) const
{
    if (value.toLongLong() == 0)
        return platform::localizedString(QStringLiteral("Hold on the Command key to open in a new tab instead."));
    return platform::localizedString(QStringLiteral("Hold on the Command key to open in the default application instead."));
}
