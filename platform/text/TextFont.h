#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

class QFont;

namespace platform {

// The font of a run of text: family, point size and the two traits rich text keeps. A plain value, so
// attributed strings can be read and compared without a font database; toQFont() asks for the real font.
// The point size is the size files store, and the size in pixels a QFont made from it is drawn at
// (FontSize.h); fromQFont reads it back the same way.
struct TextFont {
    QString family;
    double pointSize = 12.0;
    bool bold = false;
    bool italic = false;

    static inline const QString DefaultFamily = QStringLiteral("Helvetica");

    friend bool operator==(const TextFont&, const TextFont&) = default;

    QFont toQFont() const;
    static TextFont fromQFont(const QFont& font);
    // A font attribute value: a TextFont, or a QFont as archived typing attributes hold it. Nothing
    // when the value is neither.
    static std::optional<TextFont> fromVariant(const QVariant& value);

    // Splits a PostScript-style name ("Helvetica-BoldOblique") into the family and its traits, as files
    // from other systems name fonts that way.
    static TextFont fromFontName(const QString& name, double pointSize);
};

} // namespace platform

Q_DECLARE_METATYPE(platform::TextFont)
