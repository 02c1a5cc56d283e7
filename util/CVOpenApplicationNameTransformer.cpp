/*
 * Puts the name into a localized template, so a translation can place it where its grammar needs;
 * nil gives an invalid variant.
 */
#include "util/CVOpenApplicationNameTransformer.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/VariantValues.h"

QVariant CVOpenApplicationNameTransformer::transformedValue(const QVariant& value) const
{
    if (platform::isNilValue(value))
        return {};
    return platform::formatString(platform::localizedString(QStringLiteral("Open in %@")), value.toString());
}
