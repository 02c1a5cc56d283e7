/*
 * Formats a dated line and writes it to the given stream as UTF-8.
 */
#include "util/OutputStreamExtensions.h"

#include "platform/core/Dates.h"
#include "platform/core/Format.h"

#include <QDateTime>

namespace HSExtensions {

qint64 writeLogLine(QIODevice& stream, const QString& text)
{
    const QByteArray line = platform::formatString("%@ %@\n", platform::Dates::defaultDescription(
                                                                  QDateTime::currentDateTime()),
                                                   text)
                                .toUtf8();
    // The result counts bytes, including date and newline, so an "é" in the text adds two.
    return stream.write(line);
}

} // namespace HSExtensions
