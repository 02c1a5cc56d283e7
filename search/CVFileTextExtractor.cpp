/*
 * Turns a file into plain text for the index. extractText sorts a path into a kind by its file
 * type, and the reader for that kind checks the size before loading and cuts the text to a common
 * maximum. PDF goes through a child process, while the other kinds are read in this one. An
 * Extraction with neither text nor reason means there was nothing to read, which callers can tell
 * from a failure. The PDF program and its time limit are shared by all callers under a mutex.
 */
#include "search/CVFileTextExtractor.h"

#include "platform/core/Format.h"
#include "platform/data/FileTypes.h"
#include "platform/text/AttributedString.h"
#include "platform/text/RtfReader.h"
#include "platform/text/TextEncodingDetector.h"
#include "util/StringExtensions.h"

#include "platform/desktop/ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QTextDocumentFragment>

#include <cstdio>
#include <mutex>

namespace CVFileTextExtractor {

namespace {

enum class Kind { None, PlainText, Rtf, RtfPackage, Html, Pdf };

// Folders are settled first, so the later tests see files alone. The first match wins: a type that
// conforms to both Html and PlainText is read as HTML and loses its markup.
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

Extraction failed(const QString& reason)
{
    return Extraction{std::nullopt, reason};
}

struct PdfExtractorSetting {
    std::mutex mutex;
    QString program = DefaultPdfExtractor;
    int timeLimit = TimeLimitMilliseconds;
};

// Built on the first call, which C++ makes thread-safe. Whoever reads or sets the values must hold
// the mutex that lies beside them.
PdfExtractorSetting& pdfSetting()
{
    static PdfExtractorSetting setting;
    return setting;
}

// No value means the file could not be opened or exceeds 67108864 bytes; exactly that size is
// still read. An empty file gives an empty array, which is a value, so an empty plain text file is
// not a failure here.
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

Extraction rtfText(const QString& path)
{
    const std::optional<QByteArray> data = readLimited(path);
    if (!data)
        return failed(QStringLiteral("unreadable or too large"));
    platform::AttributedString text;
    if (!platform::RtfReader::read(*data, &text))
        return failed(QStringLiteral("not readable as RTF"));
    return Extraction{limited(text.string()), {}};
}

Extraction pdfText(const QString& path)
{
    if (QFileInfo(path).size() > MaxFileSize)
        return failed(QStringLiteral("too large"));
    QString program;
    int timeLimit = 0;
    {
        // Only the copying happens under the lock. Held during the run, it would block
        // setPdfExtractor and other PDF extractions for up to the whole time limit.
        std::lock_guard lock(pdfSetting().mutex);
        program = pdfSetting().program;
        timeLimit = pdfSetting().timeLimit;
    }
    platform::ChildProcess extractor(program);
    extractor.setArguments({QStringLiteral("-q"), QStringLiteral("-enc"), QStringLiteral("UTF-8")});
    extractor.setFileArguments({path, QStringLiteral("-")});
    extractor.setTimeLimit(timeLimit);
    // The limit is 8388608 bytes. Text at the maximum of 2097152 UTF-16 units needs at most three
    // UTF-8 bytes per unit, 6291456 in all, so it fits; output beyond the limit is a failure and
    // not a cut.
    extractor.setOutputLimit(MaxExtractorOutput);
    extractor.setLowPriority(true);
    const platform::ChildProcessResult result = extractor.run();
    if (!result.started)
        return failed(QStringLiteral("the PDF text extractor could not be started"));
    // The limits are tested before crash and exit code, so a run that hit one is reported by that
    // cause.
    if (result.timedOut)
        return failed(QStringLiteral("the PDF text extractor took too long"));
    if (result.outputTruncated)
        return failed(QStringLiteral("the PDF text extractor wrote too much"));
    if (result.crashed)
        return failed(QStringLiteral("the PDF text extractor crashed"));
    if (result.exitCode != 0)
        return failed(QStringLiteral("not readable as PDF"));
    // Pages are separated by form feeds.
    QString text = QString::fromUtf8(result.standardOutput);
    text.replace(u'\f', u'\n');
    return Extraction{limited(std::move(text)), {}};
}

} // namespace

bool canExtractTextFromFile(const QString& path)
{
    return kindOfFile(path) != Kind::None;
}

Extraction extractText(const QString& path)
{
    // A placeholder or a missing link target has no text yet; nothing failed.
    if (!QFileInfo::exists(path))
        return {};
    switch (kindOfFile(path)) {
    case Kind::None:
        return {};
    case Kind::PlainText: {
        const std::optional<QByteArray> data = readLimited(path);
        if (!data)
            return failed(QStringLiteral("unreadable or too large"));
        return Extraction{limited(platform::TextEncodingDetector::decode(*data)), {}};
    }
    case Kind::Rtf:
        return rtfText(path);
    case Kind::RtfPackage: {
        // A member that is a link leading out of the package (to a file of someone else's) is not the
        // package's text.
        const QString member = path + QStringLiteral("/TXT.rtf");
        if (!HSExtensions::isPathInsideFolder(member, path))
            return failed(QStringLiteral("its text leads outside its package"));
        return rtfText(member);
    }
    case Kind::Html: {
        const std::optional<QByteArray> data = readLimited(path);
        if (!data)
            return failed(QStringLiteral("unreadable or too large"));
        // The cut comes after the markup is gone, so tags do not use up the length.
        return Extraction{limited(QTextDocumentFragment::fromHtml(platform::TextEncodingDetector::decode(*data)).toPlainText()), {}};
    }
    case Kind::Pdf:
        return pdfText(path);
    }
    return {};
}

std::optional<QString> textOfFile(const QString& path)
{
    Extraction extraction = extractText(path);
    if (!extraction.failure.isEmpty())
        std::fprintf(stderr, "%s\n",
                     qPrintable(platform::formatString(QStringLiteral("Skipping text of file %@: %@"), path, extraction.failure)));
    return std::move(extraction.text);
}

// Counts for extractions that copy the setting afterwards; a PDF already being read keeps its
// program and limit. A limit of 0 becomes 20000 ms.
void setPdfExtractor(const QString& program, int timeLimitMilliseconds)
{
    std::lock_guard lock(pdfSetting().mutex);
    pdfSetting().program = program.isEmpty() ? DefaultPdfExtractor : program;
    pdfSetting().timeLimit = timeLimitMilliseconds > 0 ? timeLimitMilliseconds : TimeLimitMilliseconds;
}

QString pdfExtractor()
{
    std::lock_guard lock(pdfSetting().mutex);
    return pdfSetting().program;
}

} // namespace CVFileTextExtractor
