#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// A run of UTF-16 units in a string: location and length, as ranges are kept in attributed strings and
// stored in note view states.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    constexpr TextRange() = default;
    constexpr TextRange(qsizetype location_, qsizetype length_)
        : location(location_)
        , length(length_)
    {
    }

    constexpr qsizetype end() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }
    constexpr bool contains(qsizetype index) const { return index >= location && index < end(); }
    friend constexpr bool operator==(const TextRange&, const TextRange&) = default;

    // "{location, length}", the form ranges take in archives.
    QString toString() const;
    // Reads the two first numbers found in the text; anything unreadable gives {0, 0}.
    static TextRange fromString(const QString& text);
};

} // namespace platform
