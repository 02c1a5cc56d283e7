#pragma once

#include "platform/core/Error.h"
#include "platform/text/AttributedString.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace platform {

// Writes rich text as a Word 97 document ("doc"). The binary format is left to the office suite when one
// is installed: the text is written as a Word 2007 document (DocxWriter), which the suite's converter,
// run as a child process with its own throwaway profile and a time limit, turns into Word 97. Without
// the suite the format is not available.
class DocWriter {
public:
    // The office suite's program on the search path; empty when none is installed.
    static QString converterPath();
    static bool isAvailable() { return !converterPath().isEmpty(); }

    // How long one conversion may take before it is stopped, with every process it started.
    static constexpr int TimeLimitMilliseconds = 120000;

    static QByteArray write(const AttributedString& text, const QVariantMap& documentAttributes, Error* error = nullptr,
                            int timeLimitMilliseconds = TimeLimitMilliseconds);
};

} // namespace platform
