#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace platform {

// Type identifiers ("public.plain-text", "com.adobe.pdf", "com.halvern.corvale.note") for files,
// extensions, MIME types and HFS type codes, with conformance ("public.html" conforms to
// "public.text"), preferred extensions, kind descriptions and icons.
//
// A table holds every identifier the program names, with its parents, extensions, MIME types and
// codes; everything else comes from the shared MIME database: a MIME type the table lacks gets the
// identifier "dyn.mime.<type>", conforming to the identifiers of its MIME ancestors; an extension
// nobody knows gets "dyn.ext.<extension>", conforming to "public.data".
class FileTypes {
public:
    static inline const QString Item = QStringLiteral("public.item");
    static inline const QString Data = QStringLiteral("public.data");
    static inline const QString Folder = QStringLiteral("public.folder");
    static inline const QString Package = QStringLiteral("com.apple.package");
    static inline const QString Text = QStringLiteral("public.text");
    static inline const QString PlainText = QStringLiteral("public.plain-text");
    static inline const QString Rtf = QStringLiteral("public.rtf");
    static inline const QString Rtfd = QStringLiteral("com.apple.rtfd");
    static inline const QString Html = QStringLiteral("public.html");
    static inline const QString SourceCode = QStringLiteral("public.source-code");
    static inline const QString Image = QStringLiteral("public.image");
    static inline const QString Movie = QStringLiteral("public.movie");
    static inline const QString Audio = QStringLiteral("public.audio");
    static inline const QString Pdf = QStringLiteral("com.adobe.pdf");
    static inline const QString WebArchive = QStringLiteral("com.apple.webarchive");
    static inline const QString Url = QStringLiteral("public.url");
    static inline const QString Note = QStringLiteral("com.halvern.corvale.note");

    // The type of the file at path: a folder or package by its extension, a file by its extension,
    // else by its HFS type code, else by its contents. Empty when nothing is there.
    static QString identifierForFile(const QString& path);
    static QString identifierForExtension(const QString& extension);
    static QString identifierForMimeType(const QString& mimeType);
    // A four-character code as text ("PDF "), with or without its single quotes; empty when unknown.
    static QString identifierForHfsTypeCode(const QString& code);

    // Whether identifier is type or one of its descendants.
    static bool conformsTo(const QString& identifier, const QString& type);
    // The identifiers it conforms to directly.
    static QStringList parents(const QString& identifier);

    static QString preferredExtension(const QString& identifier);
    static QStringList extensions(const QString& identifier);
    static QString preferredMimeType(const QString& identifier);

    // The localized kind ("PDF document", "Corvale Note"); for an extension, an identifier or a quoted
    // HFS code ("'PDF '"). Empty when the type is unknown.
    static QString kindDescription(const QString& identifierOrExtension);
    static QString kindDescriptionForFile(const QString& path);

    // The desktop icon theme's name for the type, and the icon (null when the theme has none).
    static QString iconName(const QString& identifier);
    static QIcon icon(const QString& identifier);
    static QIcon iconForFile(const QString& path);
};

} // namespace platform
