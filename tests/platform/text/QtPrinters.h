/*
 * Prints Qt strings, variants and maps in GoogleTest failure messages, the map printer using the
 * other two forms. The overloads stay in the global namespace, where lookup by argument type finds
 * them.
 */
#pragma once

#include <QString>
#include <QVariant>

#include <ostream>

// Readable failure messages for Qt values.
inline void PrintTo(const QString& string, std::ostream* out)
{
    *out << '"' << string.toUtf8().toStdString() << '"';
}

// A type with no conversion to a string prints as its name and empty brackets.
inline void PrintTo(const QVariant& value, std::ostream* out)
{
    *out << value.metaType().name() << '(' << value.toString().toUtf8().toStdString() << ')';
}

inline void PrintTo(const QVariantMap& map, std::ostream* out)
{
    *out << '{';
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        *out << it.key().toStdString() << ": ";
        PrintTo(it.value(), out);
        *out << "; ";
    }
    *out << '}';
}
