#pragma once

#include <QString>

namespace util {

// Writes one line to standard error, where the program's log lines go, and flushes it at once so a
// line is never lost to a crash that follows.
void logLine(const QString& line);

} // namespace util
