#pragma once

#include <QIODevice>
#include <QString>

// Dated log lines on an open output stream (the import and export logs). No state; each stream is used
// by one thread at a time.
namespace HSExtensions {

// Writes "<now in the default date form> <text>\n", UTF-8, in one write call; answers the write's result
// (bytes written, or -1).
qint64 writeLogLine(QIODevice& stream, const QString& text);

} // namespace HSExtensions
