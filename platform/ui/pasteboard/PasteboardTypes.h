#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Pasteboard type names as the program uses them, and the MIME types they travel under. Every type has
// one MIME type of its own, so a pasteboard written to MIME data reads back with the same types:
// standard types map to the desktop's MIME types, the program's own (and any other) names to
// "application/x-corvale-pboard-NAME". A few types are also written in the forms other programs read
// (file names and URLs as text/uri-list, URLs with titles as text/x-moz-url) and read back from them.
namespace PasteboardType {
inline const QString String = QStringLiteral("NSStringPboardType");
inline const QString Utf8PlainText = QStringLiteral("public.utf8-plain-text");
inline const QString Rtf = QStringLiteral("NeXT Rich Text Format v1.0 pasteboard type");
inline const QString Rtfd = QStringLiteral("NeXT RTFD pasteboard type");
inline const QString Html = QStringLiteral("Apple HTML pasteboard type");
inline const QString Tiff = QStringLiteral("NeXT TIFF v4.0 pasteboard type");
inline const QString Pdf = QStringLiteral("Apple PDF pasteboard type");
inline const QString Png = QStringLiteral("public.png");
inline const QString Url = QStringLiteral("Apple URL pasteboard type");
inline const QString PublicUrl = QStringLiteral("public.url");
inline const QString PublicUrlName = QStringLiteral("public.url-name");
inline const QString WebUrlsWithTitles = QStringLiteral("WebURLsWithTitlesPboardType");
inline const QString FileNames = QStringLiteral("NSFilenamesPboardType");
inline const QString FilesPromise = QStringLiteral("Apple files promise pasteboard type");
inline const QString FileContents = QStringLiteral("NXFileContentsPboardType");
} // namespace PasteboardType

// Pasteboard types map to MIME here; the general pasteboard is the clipboard, drag masks travel as
// "application/x-corvale-drag-operations", promised files are staged in a private 0700 folder.
class PasteboardTypes {
public:
    static inline const QString MimeUriList = QStringLiteral("text/uri-list");
    static inline const QString MimeMozUrl = QStringLiteral("text/x-moz-url");
    static inline const QString MimePlainText = QStringLiteral("text/plain");
    static inline const QString ProgramMimePrefix = QStringLiteral("application/x-corvale-pboard-");
    // Carries the full drag operation mask (generic and delete included) beside a drag's data.
    static inline const QString MimeDragOperations = QStringLiteral("application/x-corvale-drag-operations");

    static QString mimeTypeForType(const QString& type);
    // The pasteboard type a MIME type stands for; empty for MIME types that carry no type of their own
    // (text/uri-list and text/x-moz-url are read through their conversions).
    static QString typeForMimeType(const QString& mimeType);
    // Every type with a standard MIME type.
    static QStringList standardTypes();
};

} // namespace platform
