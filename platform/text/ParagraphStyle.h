#pragma once

#include <QList>
#include <QMetaType>

namespace platform {

enum class TextAlignment { Natural, Left, Right, Center, Justified };

struct TextTab {
    enum class Type { Left, Right, Center, Decimal };
    double location = 0; // points from the paragraph's leading edge
    Type type = Type::Left;

    friend bool operator==(const TextTab&, const TextTab&) = default;
};

// Paragraph formatting as rich text keeps it. Lengths are in points; a tail indent of 0 means "the
// right margin", a positive value is measured from the leading margin and a negative one from the
// trailing margin. Line spacing is extra space between lines; a line-height multiple of 0 means "single".
struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    double tailIndent = 0;
    double lineSpacing = 0;
    double lineHeightMultiple = 0;
    double paragraphSpacing = 0;
    double paragraphSpacingBefore = 0;
    QList<TextTab> tabStops;

    // Every paragraph that states nothing has this style; readers leave it off the text.
    bool isDefault() const { return *this == ParagraphStyle(); }
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ParagraphStyle)
