#pragma once

#include "platform/core/Error.h"
#include "platform/data/FileWrapper.h"
#include "platform/text/AttributedString.h"

#include <QString>
#include <QVariantMap>

namespace platform {

// RTFD: a package folder holding the text as RTF in "TXT.rtf" and each attachment as a file (or folder)
// of its own beside it, referenced from the RTF by file name.
//
// Attachment names come from the RTF, that is from whoever made the package, so each one must be a single
// path component naming a regular file or folder of the package itself (no "..", no "/", no symbolic
// link, which could lead out). A reference that fails this is refused: its attachment is left out of the
// text and a warning is logged; the rest of the package reads as usual.
//
// Written attachment names never begin with dots or white space, fit in 255 bytes and are numbered in linear
// time.
class RtfdPackage {
public:
    static inline const QString TextFileName = QStringLiteral("TXT.rtf");

    static bool read(const FileWrapper& package, AttributedString* text, QVariantMap* documentAttributes = nullptr,
                     Error* error = nullptr);
    // The package as a directory wrapper; attachment names are made safe and unique, in order of
    // appearance, and never "TXT.rtf".
    static FileWrapper fileWrapper(const AttributedString& text, const QVariantMap& documentAttributes = {});

    static bool readFromFolder(const QString& path, AttributedString* text,
                               QVariantMap* documentAttributes = nullptr, Error* error = nullptr);
    // Writes the package atomically: a complete new folder replaces the old one, or nothing changes.
    static bool writeToFolder(const AttributedString& text, const QVariantMap& documentAttributes,
                              const QString& path, Error* error = nullptr);

    // Whether a name from outside can stand for a file directly inside a package.
    static bool isSafeFileName(const QString& name);
    // A safe version of a proposed attachment name (its last component, never "TXT.rtf").
    static QString sanitizedFileName(const QString& name);
};

} // namespace platform
