#include "search/CVFileTextExtractor.h"

#include "platform/core/Format.h"
#include "platform/data/FileTypes.h"
#include "platform/text/AttributedString.h"
#include "platform/text/RtfReader.h"
#include "platform/text/TextEncodingDetector.h"
#include "util/StringExtensions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTextDocumentFragment>

#include <cstdio>

namespace CVFileTextExtractor {

namespace {

enum class Kind { None, PlainText, Rtf, RtfPackage, Html, Pdf };

Kind kindOfFile(const QString& path)
{
    using platform::FileTypes;
    const QFileInfo info(path);
    const QString type = FileTypes::identifierForFile(path);
    if (info.isDir()) {
        return (FileTypes::conformsTo(type, FileTypes::Rtfd) || FileTypes::conformsTo(type, FileTypes::Note))
                   ? Kind::RtfPackage
                   : Kind::None;
    }
    if (FileTypes::conformsTo(type, FileTypes::Pdf))
        return Kind::Pdf;
    if (FileTypes::conformsTo(type, FileTypes::Html))
        return Kind::Html;
    if (FileTypes::conformsTo(type, FileTypes::Rtf))
        return Kind::Rtf;
    if (FileTypes::conformsTo(type, FileTypes::PlainText))
        return Kind::PlainText;
    return Kind::None;
}

std::nullopt_t skip(const QString& path, const QString& reason)
{
    std::fprintf(stderr, "%s\n", qPrintable(platform::formatString(QStringLiteral("Skipping text of file %@: %@"), path, reason)));
    return std::nullopt;
}

std::optional<QByteArray> readLimited(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > MaxFileSize)
        return std::nullopt;
    return file.readAll();
}

QString limited(QString text)
{
    if (text.size() > MaxTextLength)
        text.truncate(MaxTextLength);
    return text;
}

std::optional<QString> rtfText(const QString& path)
{
    const std::optional<QByteArray> data = readLimited(path);
    if (!data)
        return skip(path, QStringLiteral("unreadable or too large"));
    platform::AttributedString text;
    if (!platform::RtfReader::read(*data, &text))
        return skip(path, QStringLiteral("not readable as RTF"));
    return limited(text.string());
}

std::optional<QString> pdfText(const QString& path)
{
    if (QFileInfo(path).size() > MaxFileSize)
        return skip(path, QStringLiteral("too large"));
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return skip(path, QStringLiteral("not readable as PDF"));
    QElapsedTimer timer;
    timer.start();
    QString text;
    for (int page = 0; page < document.pageCount(); ++page) {
        if (timer.elapsed() > TimeLimitMilliseconds)
            return skip(path, QStringLiteral("took too long"));
        text += document.getAllText(page).text();
        text += u'\n';
        if (text.size() > MaxTextLength)
            break;
    }
    return limited(text);
}

} // namespace

bool canExtractTextFromFile(const QString& path)
{
    return kindOfFile(path) != Kind::None;
}

std::optional<QString> textOfFile(const QString& path)
{
    switch (kindOfFile(path)) {
    case Kind::None:
        return std::nullopt;
    case Kind::PlainText: {
        const std::optional<QByteArray> data = readLimited(path);
        if (!data)
            return skip(path, QStringLiteral("unreadable or too large"));
        return limited(platform::TextEncodingDetector::decode(*data));
    }
    case Kind::Rtf:
        return rtfText(path);
    case Kind::RtfPackage: {
        // A member that is a link leading out of the package (to a file of someone else's) is not the
        // package's text.
        const QString member = path + QStringLiteral("/TXT.rtf");
        if (!HSExtensions::isPathInsideFolder(member, path))
            return skip(member, QStringLiteral("leads outside its package"));
        return rtfText(member);
    }
    case Kind::Html: {
        const std::optional<QByteArray> data = readLimited(path);
        if (!data)
            return skip(path, QStringLiteral("unreadable or too large"));
        return limited(QTextDocumentFragment::fromHtml(platform::TextEncodingDetector::decode(*data)).toPlainText());
    }
    case Kind::Pdf:
        return pdfText(path);
    }
    return std::nullopt;
}

} // namespace CVFileTextExtractor
