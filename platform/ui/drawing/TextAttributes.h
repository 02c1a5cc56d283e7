#pragma once

#include "platform/ui/drawing/Shadow.h"

#include <QColor>
#include <QFont>

#include <optional>

namespace platform {

enum class LineBreakMode {
    WordWrapping = 0,
    CharWrapping = 1,
    Clipping = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

enum class TextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

// The attributes a plain string is drawn and measured with: font, colour, paragraph alignment and line
// breaking, and an optional shadow. Rich text keeps its own attributes and draws through a QTextDocument.
struct TextAttributes {
    QFont font;
    QColor foregroundColor = QColor(Qt::black);
    std::optional<QColor> backgroundColor;
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
    std::optional<Shadow> shadow;
    bool underline = false;

    // Sizes are in points of the kit, which are pixels (FontSize.h): a 13-point font fits a 13-point band
    // the way the frames are laid out.
    static QFont systemFont(double pointSize = 13.0);
    static QFont boldSystemFont(double pointSize = 13.0);
    static double systemFontSize() { return 13.0; }
    static double smallSystemFontSize() { return 11.0; }
    static double labelFontSize() { return 10.0; }
};

} // namespace platform
