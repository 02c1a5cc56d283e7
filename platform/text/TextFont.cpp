/*
 * Converts between the plain TextFont and QFont, and reads fonts from attribute values and from
 * names with a style suffix. Missing or unusable parts fall back to defaults.
 */
#include "platform/text/TextFont.h"

#include "platform/data/FontSize.h"

#include <QFont>

namespace platform {

QFont TextFont::toQFont() const
{
    QFont font(family.isEmpty() ? DefaultFamily : family);
    setFontSize(font, pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

TextFont TextFont::fromQFont(const QFont& font)
{
    TextFont result;
    const QStringList families = font.families();
    result.family = families.isEmpty() ? font.family() : families.first();
    const double size = fontSize(font);
    result.pointSize = size > 0 ? size : 12.0;
    // Weights collapse to one flag: Medium (500) reads as regular, DemiBold (600) and heavier as
    // bold.
    result.bold = font.weight() >= QFont::DemiBold;
    result.italic = font.italic();
    return result;
}

std::optional<TextFont> TextFont::fromVariant(const QVariant& value)
{
    // The types are compared exactly, as QVariant would otherwise convert a string to a QFont.
    if (value.metaType() == QMetaType::fromType<TextFont>())
        return value.value<TextFont>();
    if (value.metaType() == QMetaType::fromType<QFont>())
        return fromQFont(value.value<QFont>());
    return std::nullopt;
}

TextFont TextFont::fromFontName(const QString& name, double pointSize)
{
    TextFont font;
    font.pointSize = pointSize;
    font.family = name.trimmed();
    const qsizetype dash = font.family.lastIndexOf(QLatin1Char('-'));
    // A dash in first place is no separator, as it would leave the family empty.
    // "Helvetica-BoldOblique" becomes Helvetica, bold and italic; with a suffix outside the table,
    // as in "Avenir-Light", the whole name stays the family.
    if (dash > 0) {
        const QString style = font.family.mid(dash + 1).toLower();
        static const struct {
            const char* suffix;
            bool bold;
            bool italic;
        } styles[] = {
            {"regular", false, false}, {"roman", false, false},    {"plain", false, false},
            {"bold", true, false},     {"italic", false, true},    {"oblique", false, true},
            {"bolditalic", true, true}, {"boldoblique", true, true},
        };
        for (const auto& entry : styles) {
            if (style == QLatin1String(entry.suffix)) {
                font.family.truncate(dash);
                font.bold = entry.bold;
                font.italic = entry.italic;
                break;
            }
        }
    }
    return font;
}

} // namespace platform
