#pragma once

#include <QMetaType>
#include <QString>

namespace platform {

// A run of characters or elements: where it starts and how long it is.
struct Range {
    quint64 location = 0;
    quint64 length = 0;

    quint64 end() const { return location + length; }
    bool operator==(const Range&) const = default;

    // "{location, length}", the platform's text form of a range.
    QString toString() const { return QStringLiteral("{%1, %2}").arg(location).arg(length); }
    // Reads the first two numbers of the text ("{3, 4}"); {0, 0} for text without them.
    static Range fromString(const QString& text);
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Range)
