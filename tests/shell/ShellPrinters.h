#pragma once

#include <QString>

#include <ostream>

// Readable test output for the Qt values the shell's tests compare.
inline void PrintTo(const QString& string, std::ostream* out)
{
    *out << '"' << string.toStdString() << '"';
}
