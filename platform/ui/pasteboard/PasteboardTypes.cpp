/*
 * Translates between pasteboard type names and MIME types with a pair of hash tables built once,
 * on first use. Names outside the tables are percent-encoded behind the program's prefix, and the
 * way back undoes that, so they survive the round trip without being registered. MIME types that
 * match neither the tables, the prefix nor plain text give an empty string, which callers must
 * treat as no type.
 */
#include "platform/ui/pasteboard/PasteboardTypes.h"

#include <QHash>
#include <QUrl>

namespace platform {

namespace {

struct Table {
    QHash<QString, QString> mimeByType;
    QHash<QString, QString> typeByMime;
    QStringList types;

    // Both names of a pair must be new. A repeated MIME type would replace the earlier reverse
    // entry, and the first type would then read back as the second.
    void add(const QString& type, const QString& mime)
    {
        mimeByType.insert(type, mime);
        typeByMime.insert(mime, type);
        types.append(type);
    }

    Table()
    {
        add(PasteboardType::String, QStringLiteral("text/plain;charset=utf-8"));
        // Has a MIME type of its own because text/plain already leads back to String.
        add(PasteboardType::Utf8PlainText, QStringLiteral("application/x-corvale-utf8-plain-text"));
        add(PasteboardType::Rtf, QStringLiteral("text/rtf"));
        add(PasteboardType::Rtfd, QStringLiteral("application/x-corvale-rtfd"));
        add(PasteboardType::Html, QStringLiteral("text/html"));
        add(PasteboardType::Tiff, QStringLiteral("image/tiff"));
        add(PasteboardType::Pdf, QStringLiteral("application/pdf"));
        add(PasteboardType::Png, QStringLiteral("image/png"));
        add(PasteboardType::Url, QStringLiteral("application/x-corvale-url"));
        add(PasteboardType::PublicUrl, QStringLiteral("application/x-corvale-public-url"));
        add(PasteboardType::PublicUrlName, QStringLiteral("application/x-corvale-public-url-name"));
        add(PasteboardType::WebUrlsWithTitles, QStringLiteral("application/x-corvale-web-urls-with-titles"));
        add(PasteboardType::FileNames, QStringLiteral("application/x-corvale-file-names"));
        add(PasteboardType::FilesPromise, QStringLiteral("application/x-corvale-files-promise"));
        add(PasteboardType::FileContents, QStringLiteral("application/octet-stream"));
    }
};

const Table& table()
{
    // Built at the first call, which does not depend on the order in which static objects of
    // different source files are set up.
    static const Table instance;
    return instance;
}

} // namespace

QString PasteboardTypes::mimeTypeForType(const QString& type)
{
    const QString mime = table().mimeByType.value(type);
    if (!mime.isEmpty())
        return mime;
    // Encoding keeps spaces and slashes out of the MIME name: "my type/1" becomes
    // "application/x-corvale-pboard-my%20type%2F1". The encoded text is plain ASCII, so Latin-1
    // loses nothing.
    return ProgramMimePrefix + QString::fromLatin1(QUrl::toPercentEncoding(type));
}

QString PasteboardTypes::typeForMimeType(const QString& mimeType)
{
    const QString type = table().typeByMime.value(mimeType);
    if (!type.isEmpty())
        return type;
    // Cuts off the prefix and decodes the rest, so "my%20type%2F1" gives "my type/1" again.
    if (mimeType.startsWith(ProgramMimePrefix))
        return QUrl::fromPercentEncoding(mimeType.mid(ProgramMimePrefix.size()).toLatin1());
    // Plain text of other programs, whatever its character set parameter, reads as a string.
    if (mimeType == MimePlainText || mimeType.startsWith(MimePlainText + QLatin1Char(';')))
        return PasteboardType::String;
    return {};
}

QStringList PasteboardTypes::standardTypes()
{
    // In the order of the add calls above, since the hashes keep no order.
    return table().types;
}

} // namespace platform
