/*
 * Decides which items need text of their own in the content index and builds that text from their
 * files. customContentIndexingRequired() picks bookmarks and e-mail messages,
 * providesTextContentForIndexing() tells whether to ask for text, and textContentForIndexing()
 * reads the file and passes it to the matching builder. The two builders work on strings alone,
 * without touching files or items. Line ends are found by shared helpers, so every style of line
 * break is treated alike.
 */
#include "search/CVItemIndexExtensions.h"

#include "model/CVItem.h"
#include "platform/core/PropertyList.h"
#include "platform/data/FileTypes.h"
#include "platform/data/Packages.h"
#include "platform/text/TextEncodingDetector.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace CVItemIndexExtensions {

namespace {

constexpr int NoteItemType = 1;
constexpr int DocumentItemType = 2;
constexpr int BookmarkItemType = 6;
const QString EmailType = QStringLiteral("public.email-message");
const QString RtfdType = QStringLiteral("com.apple.rtfd");

QString fileType(const CVItem* item)
{
    return platform::FileTypes::identifierForFile(item->absoluteFilename());
}

bool isEmail(const CVItem* item)
{
    return platform::FileTypes::conformsTo(fileType(item), EmailType);
}

// The length of the line end at i (CR LF counts as one), 0 when there is none.
int lineEndAt(const QString& text, qsizetype i)
{
    if (i >= text.size())
        return 0;
    const QChar c = text.at(i);
    if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
        return 2;
    // Besides CR and LF, the Unicode line and paragraph separators and the NEL control character
    // end a line.
    if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85))
        return 1;
    return 0;
}

// Gives the position of the line end itself, not of the text after it; callers add lineEndAt() to
// step over it. Like indexOf(), it answers -1 when there is none.
qsizetype nextLineEnd(const QString& text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (lineEndAt(text, i))
            return i;
    }
    return -1;
}

// Each line end becomes one space, CR LF included, and the blank that starts a folded line stays:
// "a", CR LF, " b" turns into "a", two spaces, "b".
QString withoutNewlines(QString value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (const int n = lineEndAt(value, i))
            value.replace(i, n, QStringLiteral(" "));
    }
    return value;
}

// The bookmark's name and URL from its file: the URL-file form ("URL=" lines) or a property list.
std::pair<QString, QString> readBookmark(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 1 MiB, which bounds the memory a huge or mislabelled file can take.
    const QByteArray data = file.read(1 << 20);
    const QVariant plist = platform::PropertyList::fromData(data);
    // Anything but a dictionary at the top level falls through to the line form below.
    if (plist.metaType().id() == QMetaType::QVariantMap) {
        // The program writes the name under the URL-name type ("public.url-name"), as the bookmark file
        // model reads it; an older form said "Name".
        const QVariantMap map = plist.toMap();
        QString name = map.value(QStringLiteral("public.url-name")).toString();
        if (name.isEmpty())
            name = map.value(QStringLiteral("Name")).toString();
        return {name, map.value(QStringLiteral("URL")).toString()};
    }
    QString name;
    QString url;
    for (const QByteArray& line : data.split('\n')) {
        // Trimming also removes the CR that splitting at LF leaves on files with CR LF line ends.
        // If a key occurs twice, the later line wins.
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("URL="), Qt::CaseInsensitive))
            url = text.mid(4);
        else if (text.startsWith(QLatin1String("Name="), Qt::CaseInsensitive))
            name = text.mid(5);
    }
    return {name, url};
}

} // namespace

bool customContentIndexingRequired(const CVItem* item)
{
    return item->itemType() == BookmarkItemType || isEmail(item);
}

bool providesTextContentForIndexing(const CVItem* item)
{
    if (item->itemType() == NoteItemType)
        return false;
    if (item->itemType() == BookmarkItemType)
        return true;
    const QString type = fileType(item);
    // An RTFD document is itself a package, so it has to be refused before the package test at the
    // end would accept it.
    if (platform::FileTypes::conformsTo(type, RtfdType))
        return false;
    if (platform::FileTypes::conformsTo(type, EmailType))
        return true;
    return platform::Packages::isPackage(item->absoluteFilename());
}

QString filenameForIndexing(const CVItem* item)
{
    const QString path = item->absoluteFilename();
    const bool package = platform::Packages::isPackage(path);
    // RTFD content is a folder whose text sits in TXT.rtf, so the path of that inner file is
    // returned; other items keep their own path.
    if ((package && item->itemType() == NoteItemType)
        || (item->itemType() == DocumentItemType && platform::FileTypes::conformsTo(fileType(item), RtfdType)))
        return path + QStringLiteral("/TXT.rtf");
    return path;
}

QString bookmarkContentForIndexing(const QString& name, const QString& url)
{
    // The host stands in for a missing name, so the entry still begins with something readable.
    const QString shown = name.isEmpty() ? QUrl(url).host() : name;
    return shown + u' ' + QUrl(url).toString(QUrl::FullyEncoded);
}

// Reads headers up to the first blank line, then appends the body to the values of selected
// headers. For "Subject: Hi", a blank line and "Body" with CR LF ends, the value spans 9 to 11,
// the next line starts at 13 and is itself a line end, so bodyStart is 13. The result is "Hi ", CR
// LF, "Body".
QString emailContentForIndexing(const QString& text)
{
    QHash<QString, QString> headers;
    qsizetype pos = 0;
    qsizetype bodyStart = text.size();
    for (;;) {
        const qsizetype colon = text.indexOf(u':', pos);
        if (colon < 0)
            break;
        // Header names are matched without regard to case, so the keys are stored in lower case. A
        // repeated header replaces the earlier value.
        const QString name = text.mid(pos, colon - pos).toLower();
        qsizetype valueStart = colon + 1;
        while (valueStart < text.size() && (text.at(valueStart) == u' ' || text.at(valueStart) == u'\t'))
            ++valueStart;
        qsizetype end = nextLineEnd(text, valueStart);
        // Folded lines continue the value.
        while (end >= 0) {
            const qsizetype next = end + lineEndAt(text, end);
            if (next < text.size() && (text.at(next) == u' ' || text.at(next) == u'\t'))
                end = nextLineEnd(text, next);
            else
                break;
        }
        // The last header runs to the end of the text, so there is no body.
        if (end < 0) {
            headers.insert(name, withoutNewlines(text.mid(valueStart)));
            bodyStart = text.size();
            break;
        }
        headers.insert(name, withoutNewlines(text.mid(valueStart, end - valueStart)));
        const qsizetype next = end + lineEndAt(text, end);
        if (lineEndAt(text, next)) {
            bodyStart = next;
            break;
        }
        pos = next;
    }

    QString result;
    // The list fixes the order of the values in the result, whatever their order in the message.
    // Headers left out of it, such as the date, are not indexed.
    for (const char* header : {"subject", "from", "to", "cc", "bcc", "reply-to"}) {
        const QString value = headers.value(QString::fromLatin1(header));
        if (!value.isEmpty())
            result += value + u' ';
    }
    QString body = text.mid(bodyStart);
    // Splitting a missing header still gives one empty string, so first() is valid.
    const QStringList type = headers.value(QStringLiteral("content-type")).split(QStringLiteral("; "));
    if (type.first() == QLatin1String("multipart/alternative")) {
        QString boundary;
        for (const QString& piece : type.mid(1)) {
            if (piece.startsWith(QLatin1String("boundary=")))
                boundary = piece.mid(9);
        }
        // Takes off surrounding quotes; the size test keeps a lone quote from counting as both the
        // opening and the closing one.
        if (boundary.size() >= 2 && boundary.startsWith(u'"') && boundary.endsWith(u'"'))
            boundary = boundary.mid(1, boundary.size() - 2);
        const QString delimiter = QStringLiteral("--") + boundary;
        const qsizetype found = text.indexOf(delimiter);
        // The alternatives carry the same message in different forms, so one part replaces the
        // whole body. If no delimiter or no start of a part is found, the body stays empty and
        // only the header values are indexed.
        body.clear();
        if (found >= 0) {
            qsizetype i = found + delimiter.size();
            qsizetype partStart = -1;
            // Skips the part's own headers: two line ends in a row mark the blank line, and the
            // text starts behind it.
            while ((i = nextLineEnd(text, i)) >= 0) {
                const qsizetype next = i + lineEndAt(text, i);
                if (const int n = lineEndAt(text, next)) {
                    partStart = next + n;
                    break;
                }
                i = next;
            }
            if (partStart >= 0) {
                const qsizetype partEnd = text.indexOf(delimiter, partStart);
                // A length of -1 takes the rest of the text when no closing delimiter follows, as
                // in a truncated message.
                body = text.mid(partStart, partEnd < 0 ? -1 : partEnd - partStart);
            }
        }
    }
    if (!body.isEmpty())
        result += body;
    return result;
}

QString textContentForIndexing(const CVItem* item)
{
    const QString path = item->absoluteFilename();
    if (item->itemType() == BookmarkItemType) {
        const auto [name, url] = readBookmark(path);
        // Without a URL there is nothing to index, even if a name was read.
        return url.isEmpty() ? QString() : bookmarkContentForIndexing(name, url);
    }
    if (isEmail(item)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("");
        return emailContentForIndexing(platform::TextEncodingDetector::decode(file.readAll()));
    }
    return {};
}

} // namespace CVItemIndexExtensions
