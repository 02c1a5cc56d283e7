/*
 * Turns one file into a preview dictionary away from the main thread. The queue calls main(),
 * which runs generatePreview() on a detached thread and waits for its result, a cancel or the
 * deadline; deliver() then calls the delegate on the main thread. generatePreview() refuses
 * private files, lays notes and rich text out as a PDF, and picks a renderer for other files by
 * the kind the registry reports. The path and delegate have to be set before the operation is
 * queued. Settings shared by all operations have their own mutexes or are atomic.
 */
#include "content/QuickLookPlugIn/CVQuickLookPreviewOperation.h"

#include "content/EncryptedItemPlugIn/CVItemEncryption.h"
#include "content/QuickLookPlugIn/CVMailMessage.h"
#include "platform/core/Clock.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/data/ApplicationFolders.h"
#include "platform/data/Packages.h"
#include "platform/desktop/ChildProcess.h"
#include "platform/desktop/FreedesktopThumbnailer.h"
#include "platform/desktop/MoviePosterFrame.h"
#include "platform/desktop/PictureDecoderProcess.h"
#include "platform/desktop/PreviewRegistry.h"
#include "platform/text/TextDocumentIO.h"
#include "platform/web/WebArchive.h"
#include "platform/core/Uuid.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"
#include "util/ui/CVPageView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

using Registered = platform::PreviewRegistry::Kind;

namespace {

// Atomic because it may be set on one thread while operations and renderer threads read it.
std::atomic<int> renderTimeLimit { CVQuickLookPreviewOperation::DefaultRenderTimeLimitMs };

std::mutex& rendererMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<std::optional<QVariantMap>(const QString&)>& testRenderer()
{
    static std::function<std::optional<QVariantMap>(const QString&)> renderer;
    return renderer;
}

void logLine(const QString& templ, const QString& first, const QString& second = QString())
{
    // A null second, the default, fills the template with first alone; an empty string that is not
    // null still takes the form with two arguments.
    util::logLine(second.isNull() ? platform::formatString(templ, first) : platform::formatString(templ, first, second));
}

QVariantMap makePreview(const QString& path, const QString& type, const QByteArray& data,
                        const QVariantMap& properties = {})
{
    QVariantMap preview {
        {CVQuickLookPreviewOperation::DataKey, data},
        {CVQuickLookPreviewOperation::TypeKey, type},
        {CVQuickLookPreviewOperation::FilenameKey, path},
        {CVQuickLookPreviewOperation::DateCachedKey, platform::Clock::current().now()},
    };
    // The properties key is left out when there are none, so a reader of the dictionary has to
    // treat it as optional.
    if (!properties.isEmpty())
        preview.insert(CVQuickLookPreviewOperation::PropertiesKey, properties);
    return preview;
}

std::optional<QByteArray> readAtMost(const QString& path, qint64 limit, bool refuseLarger)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // With refuseLarger a file of exactly limit bytes still passes and one byte more is refused.
    // Without it, a larger file is cut to its first limit bytes.
    if (refuseLarger && file.size() > limit) {
        logLine(QStringLiteral("File %@ is too large to preview"), path);
        return std::nullopt;
    }
    QByteArray data = file.read(limit);
    // An empty file and a failed read both count as no data, which keeps the rule that a preview's
    // data is never empty.
    if (data.isEmpty())
        return std::nullopt;
    return data;
}

// Files no preview is made of: encrypted item files and the decrypted copies made for viewing them.
bool isPrivateFile(const QString& path)
{
    if (CVItemEncryption::isEncryptedFilename(path))
        return true;
    const QString temporary = platform::ApplicationFolders::temporary();
    // The folder is tested for being empty first, since joining "Viewing" to an empty path would
    // give a relative path that means something else.
    return !temporary.isEmpty() && HSExtensions::pathHasPrefix(path, QDir(temporary).filePath(QStringLiteral("Viewing")));
}

bool isRichTextDocument(const QString& path)
{
    // Goes by the extension alone, in lower case so that "Note.RTFD" matches too. Whether the path
    // is a file or a package is left to generatePreview().
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == QLatin1String("cvnote") || extension == QLatin1String("rtfd") || extension == QLatin1String("rtf");
}

// A note or rich-text document laid out in pages as for printing, as a PDF. Main thread.
QByteArray richTextPDF(const QString& path)
{
    platform::AttributedString text;
    platform::Error error;
    if (!platform::TextDocumentIO::readFile(path, {}, &text, nullptr, &error)) {
        logLine(QStringLiteral("Unable to read %@ for its preview: %@"), path, error.localizedDescription());
        return QByteArray();
    }
    CVPageView pageView(CVPageView::pageRect());
    pageView.setAttributedString(text);
    return pageView.pdfData();
}

std::mutex& generatorMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<QString>& generatorPathStorage()
{
    // Unset means that noteGeneratorPath() looks beside the program. A stored empty string is
    // different: it says there is no generator.
    static std::optional<QString> path;
    return path;
}

// The note laid out by the note generator program into a PDF file in the program's temporary folder.
std::optional<QByteArray> generatedNotePDF(const QString& generator, const QString& path)
{
    // The result has three meanings for the caller: nullopt when there is no temporary folder and
    // the generator never ran, an empty array when it ran and failed, and otherwise the PDF.
    const QString temporary = HSExtensions::temporaryDirectoryForApplication();
    if (temporary.isEmpty())
        return std::nullopt;
    // A fresh UUID in the name keeps runs from writing over each other's output.
    const QString output = QDir(temporary).filePath(platform::Uuid::createString() + QStringLiteral(".pdf"));
    platform::ChildProcess process(generator);
    process.setArguments({QStringLiteral("--preview")});
    process.setFileArguments({path, output});
    process.setTimeLimit(renderTimeLimit.load());
    process.setOutputLimit(64 * 1024);
    const platform::ChildProcessResult result = process.run();
    QByteArray data;
    QFile file(output);
    if (result.succeeded() && file.open(QIODevice::ReadOnly))
        data = file.read(CVQuickLookPreviewOperation::MaximumDataSize);
    file.close();
    // Removed whatever the outcome, as the bytes needed are already in data.
    QFile::remove(output);
    // A generator that exits successfully but leaves no readable output counts as failed too.
    if (!result.succeeded() || data.isEmpty()) {
        util::logLine(platform::formatString(
            QStringLiteral("Unknown error running task to generate preview. Code:%d Standard Output: %@"),
            result.exitCode, QString::fromUtf8(result.standardOutput + result.standardError).trimmed()));
        return QByteArray();
    }
    return data;
}

QByteArray pngData(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// The picture decoded by the decoder program, which answers with a PNG: a picture that makes a decoder
// crash or hang costs the decoder's process, not this one.
std::optional<QVariantMap> imagePreview(const QString& path)
{
    platform::PictureDecoder::Request request;
    request.kind = platform::PictureDecoder::Kind::Image;
    // Made absolute so that the path does not depend on the working directory of the decoder
    // process.
    request.path = QFileInfo(path).absoluteFilePath();
    request.size = 0;
    request.maximumPixels = CVQuickLookPreviewOperation::MaximumImagePixels;
    // The answer may take four bytes for each allowed pixel plus 1 MiB: 100,000,000 * 4 +
    // 1,048,576 = 401,048,576 bytes.
    const std::optional<platform::PictureDecoderProcess::Answer> answer = platform::PictureDecoderProcess::decodeOnce(
        request, renderTimeLimit.load(), CVQuickLookPreviewOperation::MaximumImagePixels * 4 + 1024 * 1024,
        platform::PictureDecoderProcess::Picture::AsPNG);
    if (!answer)
        return std::nullopt;
    if (answer->result.failure == platform::PictureDecoder::Failure::TooLarge) {
        logLine(QStringLiteral("Image %@ is too large to preview: %@"), path, answer->result.message);
        return std::nullopt;
    }
    if (answer->png.isEmpty()) {
        logLine(QStringLiteral("Unable to read image %@ for its preview: %@"), path, answer->result.message);
        return std::nullopt;
    }
    return makePreview(path, CVQuickLookPreviewOperation::ImageType, answer->png);
}

std::optional<QVariantMap> pdfPreview(const QString& path)
{
    // Read before the decoder is asked, so a document over the size limit ends here without
    // starting a process.
    const std::optional<QByteArray> data = readAtMost(path, CVQuickLookPreviewOperation::MaximumDataSize, true);
    if (!data)
        return std::nullopt;
    // The decoder program opens the document and draws its first pages, small, before the view here
    // does: a document that crashes or hangs the PDF engine gets no preview instead.
    platform::PictureDecoder::Request request;
    request.kind = platform::PictureDecoder::Kind::PDF;
    request.path = QFileInfo(path).absoluteFilePath();
    // The pages are drawn only to see whether the document can be drawn, so a small size will do.
    request.size = 32;
    request.firstPage = 1;
    request.lastPage = CVQuickLookPreviewOperation::CheckedPDFPages;
    const std::optional<platform::PictureDecoderProcess::Answer> answer = platform::PictureDecoderProcess::decodeOnce(
        request, renderTimeLimit.load(), platform::PictureDecoderProcess::DefaultAnswerLimit,
        platform::PictureDecoderProcess::Picture::AsPNG);
    if (!answer)
        return std::nullopt;
    // Both a picture and a page count of at least one are needed; a document without pages is
    // refused here.
    if (answer->png.isEmpty() || answer->result.pageCount < 1) {
        logLine(QStringLiteral("Unable to read PDF document %@ for its preview"), path);
        return std::nullopt;
    }
    // The view gets the document's own bytes; the picture from the decoder is dropped.
    return makePreview(path, CVQuickLookPreviewOperation::PDFType, *data);
}

std::optional<QVariantMap> mailPreview(const QString& path)
{
    // A file that does not parse as a message gives nothing here, and generatePreview() then shows
    // it as plain text.
    const std::optional<CVMailMessage> message = CVMailMessage::messageAtPath(path);
    if (!message)
        return std::nullopt;
    QString header = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>");
    // Skips fields the message lacks and escapes the rest, so a "<" in an address is shown rather
    // than read as markup. Both values go into one arg() call, which replaces them together: a
    // subject containing "%2" stays as it is, where chained calls would substitute into it.
    const auto row = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            header += QStringLiteral("<tr><th align=\"right\">%1:</th><td>%2</td></tr>")
                          .arg(platform::localizedString(QString::fromLatin1(name)).toHtmlEscaped(), value.toHtmlEscaped());
    };
    row("From", message->from);
    row("To", message->to);
    row("Cc", message->cc);
    row("Subject", message->subject);
    row("Date", message->date);
    header += QStringLiteral("</table><hr></body></html>");
    // The body as its text: nothing a message names is fetched or run.
    const QString body = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><div style=\"white-space: pre-wrap\">") +
                         message->text.toHtmlEscaped() + QStringLiteral("</div></body></html>");
    // The header table is a page of its own, carried in the WebHeaders list, while the preview's
    // data holds only the body.
    const QVariantMap headerEntry {
        {CVQuickLookPreviewOperation::AttachmentDataKey, header.toUtf8()},
        {CVQuickLookPreviewOperation::MIMETypeKey, QStringLiteral("text/html")},
        {CVQuickLookPreviewOperation::TextEncodingNameKey, QStringLiteral("UTF-8")},
    };
    const QVariantMap properties {
        {CVQuickLookPreviewOperation::MIMETypeKey, QStringLiteral("text/html")},
        {CVQuickLookPreviewOperation::TextEncodingNameKey, QStringLiteral("UTF-8")},
        {CVQuickLookPreviewOperation::WebHeadersKey, QVariantList {headerEntry}},
        {CVQuickLookPreviewOperation::AllowPlugInsKey, false},
        {CVQuickLookPreviewOperation::AllowJavascriptKey, false},
    };
    return makePreview(path, CVQuickLookPreviewOperation::HTMLType, body.toUtf8(), properties);
}

std::optional<QVariantMap> webPreview(const QString& path)
{
    const std::optional<QByteArray> data = readAtMost(path, CVQuickLookPreviewOperation::MaximumDataSize, true);
    if (!data)
        return std::nullopt;
    // No text encoding is set at this point; the key is added below only for an archive that names
    // one.
    QVariantMap properties {
        {CVQuickLookPreviewOperation::MIMETypeKey, QStringLiteral("text/html")},
        {CVQuickLookPreviewOperation::AllowPlugInsKey, false},
        {CVQuickLookPreviewOperation::AllowJavascriptKey, false},
    };
    if (QFileInfo(path).suffix().compare(QLatin1String("webarchive"), Qt::CaseInsensitive) == 0) {
        platform::Error error;
        // The archive is parsed to refuse a broken one and to learn its text encoding. The preview
        // still carries the archive's raw bytes, marked by WebArchiveKey.
        const platform::WebArchive archive = platform::WebArchive::fromData(*data, &error);
        if (!archive.isValid()) {
            logLine(QStringLiteral("Unable to read web archive %@ for its preview: %@"), path, error.localizedDescription());
            return std::nullopt;
        }
        properties.insert(CVQuickLookPreviewOperation::WebArchiveKey, true);
        if (!archive.mainResource().textEncodingName.isEmpty())
            properties.insert(CVQuickLookPreviewOperation::TextEncodingNameKey, archive.mainResource().textEncodingName);
    }
    return makePreview(path, CVQuickLookPreviewOperation::HTMLType, *data, properties);
}

std::optional<QVariantMap> textPreview(const QString& path)
{
    // A long file is cut to its first 1,048,576 bytes, not refused.
    const std::optional<QByteArray> data = readAtMost(path, CVQuickLookPreviewOperation::MaximumTextBytes, false);
    if (!data)
        return std::nullopt;
    // Valid UTF-8 comes back byte for byte; a bad or unfinished sequence does not.
    const auto isUtf8 = [](const QByteArray& bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; };
    QByteArray checked = *data;
    bool utf8 = isUtf8(checked);
    // A cut through the last character at the end of what is read is not a fault of the file.
    for (int trim = 0; !utf8 && trim < 3 && checked.size() == CVQuickLookPreviewOperation::MaximumTextBytes - trim; ++trim) {
        checked.chop(1);
        utf8 = isUtf8(checked);
    }
    // Text that is not UTF-8 is read as Latin-1 rather than shown as nothing.
    const QVariantMap properties {{CVQuickLookPreviewOperation::StringEncodingKey,
                                   utf8 ? CVQuickLookPreviewOperation::UTF8StringEncoding
                                        : CVQuickLookPreviewOperation::ISOLatin1StringEncoding}};
    // When trimming did not help, the untrimmed bytes are used: in Latin-1 each byte is a
    // character, so none should be lost.
    return makePreview(path, CVQuickLookPreviewOperation::PlainTextType, utf8 ? checked : *data, properties);
}

// The renderers' share of the time limit a child process of theirs may take, so the child is stopped
// (and its picture given up) before the operation itself gives up on the renderer.
int childTimeLimit()
{
    // With the default of 30000 ms a child gets 22500 ms. The floor of 100 ms matters for very
    // short limits: 40 ms would give 30, which is raised to 100.
    return std::max(100, renderTimeLimit.load() * 3 / 4);
}

std::optional<QVariantMap> mediaPreview(const QString& path, const QString& type)
{
    // The player opens the file itself; the preview carries the file's first bytes and, for a movie, the
    // picture the player shows until it plays.
    const std::optional<QByteArray> data = readAtMost(path, 64 * 1024, false);
    // An empty or unreadable file stops here, before any decoder or player is involved.
    if (!data)
        return std::nullopt;
    QVariantMap properties;
    if (type == CVQuickLookPreviewOperation::MovieType) {
        // Decoded by the decoder program. A movie that crashes or hangs the media libraries there (logged)
        // is not handed to the player, which would open it with the same libraries here: it gets the
        // no-preview view. One they only find no picture in keeps its player, without a poster frame.
        platform::PictureDecoder::Request request;
        request.kind = platform::PictureDecoder::Kind::Movie;
        request.path = QFileInfo(path).absoluteFilePath();
        request.size = CVQuickLookPreviewOperation::PreviewPictureSize;
        // The wait is the shorter of the usual poster frame limit and the child's share of the
        // render limit, so lowering the render limit shortens it as well.
        const std::optional<platform::PictureDecoderProcess::Answer> poster = platform::PictureDecoderProcess::decodeOnce(
            request, std::min(platform::MoviePosterFrame::DefaultTimeLimit, childTimeLimit()),
            platform::PictureDecoderProcess::DefaultAnswerLimit, platform::PictureDecoderProcess::Picture::AsPNG);
        if (!poster)
            return std::nullopt;
        if (!poster->png.isEmpty())
            properties.insert(CVQuickLookPreviewOperation::PosterFrameKey, poster->png);
    }
    return makePreview(path, type, *data, properties);
}

// A type none of the program's renderers takes: the picture the desktop's thumbnailer for it makes, at
// the large size, as an image preview.
std::optional<QVariantMap> desktopThumbnailerPreview(const QString& path)
{
    const platform::FreedesktopThumbnailer& thumbnailers = platform::FreedesktopThumbnailer::shared();
    // Without a thumbnailer registered for the file there is no preview, and generatePreview()
    // logs the type as unsupported.
    const platform::FreedesktopThumbnailer::Entry* entry = thumbnailers.entryForFile(path);
    if (!entry)
        return std::nullopt;
    const QImage picture = thumbnailers.thumbnailWithEntry(*entry, path, CVQuickLookPreviewOperation::PreviewPictureSize,
                                                           std::min(platform::FreedesktopThumbnailer::DefaultTimeLimit,
                                                                    childTimeLimit()));
    if (picture.isNull())
        return std::nullopt;
    // Encoded as PNG and typed as an image, so the receiver handles it like a picture from
    // imagePreview().
    return makePreview(path, CVQuickLookPreviewOperation::ImageType, pngData(picture));
}

} // namespace

QString CVQuickLookPreviewOperation::noteGeneratorPath()
{
    std::lock_guard lock(generatorMutex());
    // A stored path is returned without checking that it exists, even when it is empty. Only the
    // default beside the program is tested for being executable.
    if (generatorPathStorage())
        return *generatorPathStorage();
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvale-quicklook"));
    return QFileInfo(beside).isExecutable() ? beside : QString();
}

void CVQuickLookPreviewOperation::setNoteGeneratorPath(const QString& path)
{
    std::lock_guard lock(generatorMutex());
    generatorPathStorage() = path;
}

// An operation already waiting in main() keeps the deadline it worked out at its start; later
// reads of the limit see the new value.
void CVQuickLookPreviewOperation::setRenderTimeLimitMs(int milliseconds) { renderTimeLimit = milliseconds; }

void CVQuickLookPreviewOperation::setRendererForTesting(std::function<std::optional<QVariantMap>(const QString&)> renderer)
{
    std::lock_guard lock(rendererMutex());
    testRenderer() = std::move(renderer);
}

QString CVQuickLookPreviewOperation::filename() const
{
    std::lock_guard lock(m_mutex);
    return m_filename;
}

void CVQuickLookPreviewOperation::setFilename(const QString& filename)
{
    std::lock_guard lock(m_mutex);
    m_filename = filename;
}

CVQuickLookPreviewDelegate* CVQuickLookPreviewOperation::delegate() const
{
    // The lock covers only reading the pointer, not its use afterwards. Since deliver() uses it on
    // the main thread, a delegate that clears itself there before it goes away cannot be called
    // too late.
    std::lock_guard lock(m_mutex);
    return m_delegate;
}

void CVQuickLookPreviewOperation::setDelegate(CVQuickLookPreviewDelegate* delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = delegate;
}

const QStringList& CVQuickLookPreviewOperation::validPreviewTypes()
{
    static const QStringList types {AudioType, ImageType, MovieType, PDFType, PlainTextType, RTFType, HTMLType};
    return types;
}

std::optional<QVariantMap> CVQuickLookPreviewOperation::generatePreview(const QString& path)
{
    const QFileInfo info(path);
    // Tested before anything else so that no renderer or child process gets to open the file.
    if (isPrivateFile(path)) {
        logLine(QStringLiteral("No preview is made of the encrypted file %@"), path);
        return std::nullopt;
    }
    // A rich-text document may be a folder, so this comes before the test for a regular file
    // below. A plain folder that merely has such an extension is not a package and fails that
    // later test.
    if (isRichTextDocument(path) && (info.isFile() || (info.isDir() && platform::Packages::isPackage(path)))) {
        const QString generator = noteGeneratorPath();
        if (!generator.isEmpty()) {
            const std::optional<QByteArray> generated = generatedNotePDF(generator, path);
            if (generated && !generated->isEmpty())
                return makePreview(path, PDFType, *generated);
            // The generator ran and failed, so the note is not tried again in this process, where
            // the same trouble would cost more than a preview. Only nullopt, when it never ran,
            // goes on to the layout below.
            if (generated)
                return std::nullopt;
        }
        // Both callbacks hold copies of these shared pointers, so the buffer and the timer live as
        // long as a callback does, even if this function has given up and returned.
        auto data = std::make_shared<QByteArray>();
        auto waited = std::make_shared<QElapsedTimer>();
        waited->start();
        // Layout needs the main thread, which may be busy. The second callback is the test for
        // giving up, true once more than the render time limit has passed.
        const bool done = platform::MainThread::performAndWaitUnless(
            [path, data] { *data = richTextPDF(path); }, [waited] { return waited->elapsed() > renderTimeLimit.load(); });
        if (!done || data->isEmpty()) {
            logLine(QStringLiteral("No data for generated preview of file %@"), path);
            return std::nullopt;
        }
        return makePreview(path, PDFType, *data);
    }
    // Catches a missing path as well as a folder that is not a rich-text package.
    if (!info.isFile()) {
        logLine(QStringLiteral("No data for generated preview of file %@"), path);
        return std::nullopt;
    }
    const Registered kind = platform::PreviewRegistry::sharedRegistry().previewKindForFile(path);
    std::optional<QVariantMap> preview;
    switch (kind) {
    case Registered::Image: preview = imagePreview(path); break;
    case Registered::PDF: preview = pdfPreview(path); break;
    case Registered::MailMessage:
        preview = mailPreview(path);
        // Not a message after all: its text, never lost.
        if (!preview)
            preview = textPreview(path);
        break;
    case Registered::WebContent: preview = webPreview(path); break;
    case Registered::Text: preview = textPreview(path); break;
    case Registered::Movie: preview = mediaPreview(path, MovieType); break;
    case Registered::Sound: preview = mediaPreview(path, AudioType); break;
    case Registered::NoPreview:
        // The registry may not know web archives, so the suffix decides here before a desktop
        // thumbnailer is tried.
        if (info.suffix().compare(QLatin1String("webarchive"), Qt::CaseInsensitive) == 0) {
            preview = webPreview(path);
            break;
        }
        if ((preview = desktopThumbnailerPreview(path)))
            break;
        // Returns from inside the switch so that the general message below is not logged as well.
        logLine(QStringLiteral("Type of file %@ is unsupported: %@"), path, QMimeDatabase().mimeTypeForFile(info).name());
        return std::nullopt;
    }
    if (!preview)
        logLine(QStringLiteral("No data for generated preview of file %@"), path);
    return preview;
}

void CVQuickLookPreviewOperation::main()
{
    // Cancelled while still queued: no thread is started and the delegate hears nothing.
    if (isCancelled())
        return;
    const QString path = filename();
    std::function<std::optional<QVariantMap>(const QString&)> renderer;
    {
        std::lock_guard lock(rendererMutex());
        renderer = testRenderer();
    }
    if (!renderer)
        renderer = &CVQuickLookPreviewOperation::generatePreview;

    // The renderer works on a thread of its own, so one that hangs holds neither this queue nor the next
    // preview: after the time limit it is left to finish (its result is dropped) and the file has none.
    struct Render {
        // Guards done and preview, which the renderer thread writes and main() reads.
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::optional<QVariantMap> preview;
    };
    auto render = std::make_shared<Render>();
    // The thread captures copies and never this, and shares ownership of render. It can therefore
    // finish after main() has returned, even after the operation is gone.
    std::thread([render, renderer, path] {
        std::optional<QVariantMap> preview;
        // A standard exception that left the thread's function would terminate the whole program.
        // Caught here, it is logged and the preview stays empty, which is reported as a failure.
        try {
            preview = renderer(path);
        } catch (const std::exception& exception) {
            logLine(QStringLiteral("Exception when generating preview for file at path: %@\n\n%@"), path,
                    QString::fromLocal8Bit(exception.what()));
        }
        // The lock is taken only once rendering is over, so main() can keep checking for a cancel
        // meanwhile. Result and flag are set under it together, so a waiter that sees done also
        // sees the preview.
        std::lock_guard lock(render->mutex);
        render->preview = std::move(preview);
        render->done = true;
        render->finished.notify_all();
    }).detach();

    // Measured on the steady clock, so a change of the system time neither shortens nor stretches
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(renderTimeLimit.load());
    std::unique_lock lock(render->mutex);
    // done is tested before the deadline, so a result that arrives just in time is still
    // delivered.
    while (!render->done) {
        if (isCancelled())
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
            // Released first because deliver() may wait for the main thread, and a late renderer
            // needs this mutex to store its result and end.
            lock.unlock();
            logLine(QStringLiteral("Preview of file %@ took too long and was given up"), path);
            deliver(std::nullopt);
            return;
        }
        // Cancelling does not signal this condition, so the wait wakes every 50 ms at the latest
        // to look at the cancel flag and the deadline.
        render->finished.wait_for(lock, std::chrono::milliseconds(50));
    }
    // The renderer thread does not touch the preview after setting done, so it can be moved out.
    std::optional<QVariantMap> preview = std::move(render->preview);
    lock.unlock();
    if (preview && preview->value(DataKey).toByteArray().isEmpty())
        preview.reset();
    deliver(preview);
}

void CVQuickLookPreviewOperation::deliver(const std::optional<QVariantMap>& preview)
{
    if (isCancelled())
        return;
    // Keeps the operation alive for as long as the callbacks hold it. This works only for an
    // operation owned by a shared_ptr, as the manager creates them.
    const auto self = std::static_pointer_cast<CVQuickLookPreviewOperation>(shared_from_this());
    const QString path = filename();
    platform::MainThread::performAndWaitUnless(
        [self, preview, path] {
            // Cancelling clears the delegate: asked again just before the call.
            CVQuickLookPreviewDelegate* delegate = self->delegate();
            // Looked at on the main thread, since a cancel may have come between queuing this
            // callback and running it.
            if (self->isCancelled() || !delegate)
                return;
            if (preview)
                delegate->previewOperationDidLoadPreview(self.get(), *preview);
            else
                delegate->previewOperationDidFailToLoadPreviewForFile(self.get(), path);
        },
        [self] { return self->isCancelled(); });
}
