/*
 * Encodes the text as UTF-8 and writes it to stderr, newline added.
 */
#include "util/LogLine.h"

#include <cstdio>

namespace util {

void logLine(const QString& line)
{
    const QByteArray text = line.toUtf8();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

} // namespace util
