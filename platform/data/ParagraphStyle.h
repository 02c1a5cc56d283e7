#pragma once

#include <QList>
#include <QMetaType>

namespace platform {

// The paragraph attributes of rich text as archives carry them (inside typing attributes); the text
// layer turns them into its block formats. Numbers are in points; zero means "not set" where the
// platform says so (line heights, multiple).
struct ParagraphStyle {
    enum Alignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };
    enum WritingDirection { DirectionNatural = -1, LeftToRight = 0, RightToLeft = 1 };

    struct TabStop {
        int alignment = Left;
        double location = 0;
        bool operator==(const TabStop&) const = default;
    };

    int alignment = Natural;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    double tailIndent = 0;
    double lineSpacing = 0;
    double paragraphSpacing = 0;
    double paragraphSpacingBefore = 0;
    double lineHeightMultiple = 0;
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    int baseWritingDirection = DirectionNatural;
    int lineBreakMode = 0;
    double defaultTabInterval = 0;
    // Twelve left tabs every 28 points, as the platform's default style has.
    QList<TabStop> tabStops = defaultTabStops();

    static QList<TabStop> defaultTabStops()
    {
        QList<TabStop> stops;
        for (int i = 1; i <= 12; ++i)
            stops.append(TabStop{Left, 28.0 * i});
        return stops;
    }

    bool operator==(const ParagraphStyle&) const = default;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ParagraphStyle)
Q_DECLARE_METATYPE(platform::ParagraphStyle::TabStop)
