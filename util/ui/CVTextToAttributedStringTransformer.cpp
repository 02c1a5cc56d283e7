/*
 * Turns a plain string into an attributed one with a single font and detected links, and turns an
 * attributed string back into its characters. Formatting is lost on the way back.
 */
#include "util/ui/CVTextToAttributedStringTransformer.h"

#include "platform/core/VariantValues.h"
#include "platform/text/AttributedString.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFont.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "util/AttributedStringExtensions.h"

QVariant CVTextToAttributedStringTransformer::transformedValue(const QVariant& value) const
{
    if (platform::isNilValue(value))
        return {};
    const QString text = value.toString();
    if (text.isEmpty())
        return {};
    const double size = platform::TextAttributes::smallSystemFontSize();
    platform::TextFont font = platform::TextFont::fromQFont(platform::TextAttributes::systemFont(size));
    // Sets the exact size asked for, whatever the conversion from the QFont read.
    font.pointSize = size;
    platform::AttributedString string(text, { { platform::FontAttributeName, QVariant::fromValue(font) } });
    // The links are added to the local string, so this has to happen before it is copied into the
    // variant.
    HSExtensions::checkForLinksInRange(string, string.fullRange());
    return QVariant::fromValue(string);
}

QVariant CVTextToAttributedStringTransformer::reverseTransformedValue(const QVariant& value) const
{
    // Only an attributed string is unpacked here; a plain string falls through to toString and
    // comes back unchanged.
    if (value.metaType() == QMetaType::fromType<platform::AttributedString>())
        return value.value<platform::AttributedString>().string();
    if (platform::isNilValue(value))
        return {};
    return value.toString();
}
