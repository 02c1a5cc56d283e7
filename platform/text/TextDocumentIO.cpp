/*
 * Reads and writes whole documents, picking the code for each format by a document type. Files and
 * wrappers that hold plain data end in readData, while folders go to RtfdPackage. The type comes
 * from the caller if given, then from the file's suffix, and last from the data itself. HTML and
 * OpenDocument pass through a QTextDocument made by TextDocumentBridge with Stored sizes, and the
 * other written formats have their own writers. Failures are reported through the Error pointer
 * together with a false, empty or missing result.
 */
#include "platform/text/TextDocumentIO.h"

#include "platform/text/DocWriter.h"
#include "platform/text/DocxWriter.h"
#include "platform/text/RtfReader.h"
#include "platform/text/RtfWriter.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDecoder.h"
#include "platform/text/TextDocumentBridge.h"
#include "platform/text/TextEncodingDetector.h"
#include "platform/text/WordMLWriter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTextDocument>
#include <QTextDocumentWriter>

namespace platform {

namespace {

// The shared answer for a type that this code does not read or write, used on both the reading and
// the writing side.
Error unavailable(const QString& documentType)
{
    return Error::make(TextErrorDomain, TextFormatUnavailableError,
                       QStringLiteral("The document format \u201C%1\u201D is not available.").arg(documentType),
                       QStringLiteral("Documents of this kind cannot be read or written by this program."));
}

// Looks at the first 1024 bytes, without regard to case. "<html" may stand anywhere in them, since
// an XML declaration, a comment or a byte-order mark can come first; the other tags must open the
// data.
bool looksLikeHtml(const QByteArray& data)
{
    const QByteArray start = data.left(1024).trimmed().toLower();
    return start.startsWith("<!doctype html") || start.startsWith("<html") || start.contains("<html")
        || start.startsWith("<body") || start.startsWith("<head");
}

} // namespace

QStringList TextDocumentIO::readableDocumentTypes()
{
    return {RTFTextDocumentType, RTFDTextDocumentType, PlainTextDocumentType, HTMLTextDocumentType};
}

// The list is made anew on each call because the Word entry depends on what DocWriter reports at
// that moment, so callers should not keep it. RTFD is included although dataFromAttributedString
// refuses it: it is written through fileWrapperFromAttributedString.
QStringList TextDocumentIO::writableDocumentTypes()
{
    QStringList types{RTFTextDocumentType,    RTFDTextDocumentType,         PlainTextDocumentType,
                      HTMLTextDocumentType,   WordMLTextDocumentType,       OpenDocumentTextDocumentType,
                      OfficeOpenXMLTextDocumentType};
    // Word 97 only while an office suite is installed to write it.
    if (DocWriter::isAvailable())
        types.append(DocFormatTextDocumentType);
    return types;
}

bool TextDocumentIO::canReadDocumentType(const QString& documentType)
{
    return readableDocumentTypes().contains(documentType);
}

bool TextDocumentIO::canWriteDocumentType(const QString& documentType)
{
    return writableDocumentTypes().contains(documentType);
}

QString TextDocumentIO::decodeHtml(const QByteArray& data, QString* encodingUsed)
{
    // The charset a page declares is tried first; the detector takes over when it does not fit.
    static const QRegularExpression charset(QStringLiteral(R"(charset\s*=\s*["']?\s*([A-Za-z0-9_.:-]+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Latin-1 gives one character per byte, so the search works before the encoding is known. It
    // finds both charset="utf-8" and the older "text/html; charset=iso-8859-1" form within the
    // first 4096 bytes. Without a match the detector gets an empty name.
    const QRegularExpressionMatch match = charset.match(QString::fromLatin1(data.left(4096)));
    const QByteArray declared = match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
    return TextEncodingDetector::decode(data, encodingUsed, declared);
}

// Stored sizes keep 12pt in the page as size 12. toHtml must use the same setting, or text would
// change size each time it is saved and read.
AttributedString TextDocumentIO::fromHtml(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return TextDocumentBridge::fromTextDocument(document, TextDocumentBridge::FontSizes::Stored);
}

QString TextDocumentIO::toHtml(const AttributedString& text)
{
    QTextDocument document;
    TextDocumentBridge::toTextDocument(text, &document, TextDocumentBridge::FontSizes::Stored);
    return document.toHtml();
}

QByteArray TextDocumentIO::toOpenDocument(const AttributedString& text, Error* error)
{
    QTextDocument document;
    TextDocumentBridge::toTextDocument(text, &document, TextDocumentBridge::FontSizes::Stored);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The writer is given a device and not a file name, so there is no suffix to tell it the
    // format and it has to be named.
    QTextDocumentWriter writer(&buffer, "odf");
    if (!writer.write(&document)) {
        setError(error, Error::make(TextErrorDomain, TextWriteFailedError,
                                    QStringLiteral("The OpenDocument text could not be made.")));
        return {};
    }
    return data;
}

// The text and attribute pointers may be null for HTML and plain text, when the caller wants just
// one of the two. For those types the attributes are replaced as a whole, not added to.
bool TextDocumentIO::readData(const QByteArray& data, const ReadOptions& options, AttributedString* text,
                              QVariantMap* documentAttributes, Error* error)
{
    QString type = options.documentType;
    // The order matters: RTF and HTML have signs to look for, while plain text accepts anything
    // and so comes last. Data without a given type is therefore not refused as unknown.
    if (type.isEmpty()) {
        if (RtfReader::looksLikeRtf(data))
            type = RTFTextDocumentType;
        else if (looksLikeHtml(data))
            type = HTMLTextDocumentType;
        else
            type = PlainTextDocumentType;
    }
    if (type == RTFTextDocumentType)
        return RtfReader::read(data, text, documentAttributes, error);
    if (type == RTFDTextDocumentType) {
        // Flat RTFD data: readable as its text part when it is RTF.
        if (!RtfReader::looksLikeRtf(data)) {
            setError(error, Error::make(TextErrorDomain, TextReadCorruptError,
                                        QStringLiteral("The RTFD document must be read from its package.")));
            return false;
        }
        return RtfReader::read(data, text, documentAttributes, error);
    }
    QString encoding;
    if (type == HTMLTextDocumentType) {
        // The encoding option and the default attributes in the options are not used here; they
        // apply to plain text.
        const QString html = decodeHtml(data, &encoding);
        if (text)
            *text = fromHtml(html);
        if (documentAttributes)
            *documentAttributes = QVariantMap{{DocumentTypeDocumentAttribute, HTMLTextDocumentType},
                                              {CharacterEncodingDocumentAttribute, encoding}};
        return true;
    }
    if (type == PlainTextDocumentType) {
        const QString plain = TextEncodingDetector::decode(data, &encoding, options.characterEncoding);
        if (text)
            *text = AttributedString(plain, options.defaultAttributes);
        if (documentAttributes) {
            *documentAttributes = QVariantMap{{DocumentTypeDocumentAttribute, PlainTextDocumentType},
                                              {CharacterEncodingDocumentAttribute, encoding}};
            // The marks of UTF-8 and of UTF-16 in both byte orders. The decoded text does not tell
            // whether there was one, so it is noted for dataFromAttributedString to write back.
            if (data.startsWith("\xef\xbb\xbf") || data.startsWith("\xff\xfe") || data.startsWith("\xfe\xff"))
                documentAttributes->insert(ByteOrderMarkDocumentAttribute, true);
        }
        return true;
    }
    // Reached by types that can be written but not read, such as WordML, and by unknown names.
    setError(error, unavailable(type));
    return false;
}

// Adds to readData what just a path can tell: whether it is a folder, what the suffix says, and
// which file an error belongs to.
bool TextDocumentIO::readFile(const QString& path, const ReadOptions& options, AttributedString* text,
                              QVariantMap* documentAttributes, Error* error)
{
    const QFileInfo info(path);
    // A folder is read as an RTFD package, whatever type the options name.
    if (info.isDir())
        return RtfdPackage::readFromFolder(path, text, documentAttributes, error);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An open can fail on a file that is there, for example for lack of permission, so the two
        // cases get different error codes.
        Error failure = Error::make(TextErrorDomain, info.exists() ? TextReadCorruptError : TextReadNoSuchFileError,
                                    QStringLiteral("The document \u201C%1\u201D could not be opened.").arg(info.fileName()),
                                    file.errorString());
        failure.setFilePath(path);
        setError(error, failure);
        return false;
    }
    const QByteArray data = file.readAll();
    // The suffix fills in the type on a copy, and the caller's options stay as they were.
    ReadOptions effective = options;
    if (effective.documentType.isEmpty()) {
        const QString suffix = info.suffix().toLower();
        // A .txt file that holds HTML source is shown as source, because the type is settled
        // before readData could look at the contents.
        if (suffix == QLatin1String("txt") || suffix == QLatin1String("text"))
            effective.documentType = PlainTextDocumentType;
        else if ((suffix == QLatin1String("html") || suffix == QLatin1String("htm")) && !RtfReader::looksLikeRtf(data))
            effective.documentType = HTMLTextDocumentType;
        else if (suffix == QLatin1String("doc") || suffix == QLatin1String("docx") || suffix == QLatin1String("odt")) {
            // Word processors also save RTF under these names. Such a file goes on without a type,
            // and readData recognises it. Anything else has to stop here, or its bytes would be
            // decoded as plain text.
            if (!RtfReader::looksLikeRtf(data)) {
                Error failure = unavailable(suffix == QLatin1String("odt") ? OpenDocumentTextDocumentType
                                            : suffix == QLatin1String("doc") ? DocFormatTextDocumentType
                                                                             : OfficeOpenXMLTextDocumentType);
                failure.setFilePath(path);
                setError(error, failure);
                return false;
            }
        }
    }
    // The error is collected here first so that the path can be added before the caller gets it.
    Error failure;
    if (!readData(data, effective, text, documentAttributes, &failure)) {
        failure.setFilePath(path);
        setError(error, failure);
        return false;
    }
    return true;
}

// The type in the document attributes picks the writer, and RTF is used when they name none. An
// empty result alone does not mean failure, since an empty plain text gives no bytes either.
QByteArray TextDocumentIO::dataFromAttributedString(const AttributedString& text, const QVariantMap& documentAttributes,
                                                    Error* error)
{
    const QString type = documentAttributes.value(DocumentTypeDocumentAttribute, RTFTextDocumentType).toString();
    if (type == RTFTextDocumentType)
        return RtfWriter::write(text, documentAttributes);
    if (type == PlainTextDocumentType) {
        const QString encoding = documentAttributes.value(CharacterEncodingDocumentAttribute).toString();
        // A file that began with a byte-order mark gets it back, so it reads the same everywhere.
        const bool mark = documentAttributes.value(ByteOrderMarkDocumentAttribute).toBool();
        // UTF-8 is also the choice when no encoding is named. The mark is put in front by hand
        // here; for other encodings the encoder is asked to write it.
        if (encoding.isEmpty() || encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
            return (mark ? QByteArray("\xef\xbb\xbf") : QByteArray()) + text.string().toUtf8();
        QStringEncoder encoder(encoding.toLatin1().constData(),
                               mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        if (encoder.isValid()) {
            // The call returns a pending conversion that runs when it is assigned to the
            // QByteArray. hasError has to be asked after that, and storing the result with auto
            // would put the conversion off.
            QByteArray data = encoder(text.string());
            if (!encoder.hasError())
                return data;
        }
        // Both an unknown encoding and a character it lacks end here, so no file is written with
        // characters silently replaced.
        setError(error, Error::make(TextErrorDomain, TextWriteFailedError,
                                    QStringLiteral("The text cannot be written in the encoding \u201C%1\u201D.").arg(encoding)));
        return {};
    }
    // HTML is written as UTF-8, even if the attributes name another encoding.
    if (type == HTMLTextDocumentType)
        return toHtml(text).toUtf8();
    if (type == OpenDocumentTextDocumentType)
        return toOpenDocument(text, error);
    if (type == OfficeOpenXMLTextDocumentType)
        return DocxWriter::write(text, documentAttributes, error);
    if (type == WordMLTextDocumentType)
        return WordMLWriter::write(text, documentAttributes);
    // Without an installed suite this falls through to the unavailable error, in step with
    // writableDocumentTypes.
    if (type == DocFormatTextDocumentType && DocWriter::isAvailable())
        return DocWriter::write(text, documentAttributes, error);
    if (type == RTFDTextDocumentType) {
        setError(error, Error::make(TextErrorDomain, TextWriteFailedError,
                                    QStringLiteral("An RTFD document is a package, not a single file.")));
        return {};
    }
    setError(error, unavailable(type));
    return {};
}

// Unlike dataFromAttributedString, this takes RTFD when no type is named, because a wrapper can
// hold a package with its attachments.
std::optional<FileWrapper> TextDocumentIO::fileWrapperFromAttributedString(const AttributedString& text,
                                                                           const QVariantMap& documentAttributes,
                                                                           Error* error)
{
    const QString type = documentAttributes.value(DocumentTypeDocumentAttribute, RTFDTextDocumentType).toString();
    if (type == RTFDTextDocumentType)
        return RtfdPackage::fileWrapper(text, documentAttributes);
    Error failure;
    const QByteArray data = dataFromAttributedString(text, documentAttributes, &failure);
    // Success is judged by the error and not by the data, which may rightly be empty. The local
    // variable makes this work even when the caller passes no error pointer.
    if (!failure.isNull()) {
        setError(error, failure);
        return std::nullopt;
    }
    return FileWrapper::regularFile(data);
}

// The wrapper's counterpart to readFile. It looks at no file name, so with no type in the options
// the contents alone decide, and the suffix rules do not apply.
bool TextDocumentIO::readFileWrapper(const FileWrapper& wrapper, const ReadOptions& options, AttributedString* text,
                                     QVariantMap* documentAttributes, Error* error)
{
    if (wrapper.isDirectory())
        return RtfdPackage::read(wrapper, text, documentAttributes, error);
    // A wrapper may also be neither folder nor file, such as a symbolic link, and then has no
    // contents to read.
    if (!wrapper.isRegularFile()) {
        setError(error, Error::make(TextErrorDomain, TextReadCorruptError, QStringLiteral("The document could not be opened."),
                                    QStringLiteral("It is neither a file nor a package.")));
        return false;
    }
    return readData(wrapper.regularFileContents(), options, text, documentAttributes, error);
}

bool TextDocumentIO::readWebArchiveMainResource(const QByteArray& webArchiveData, AttributedString* text,
                                                QVariantMap* documentAttributes, Error* error)
{
    setError(error, unavailable(WebArchiveTextDocumentType));
    return false;
}

} // namespace platform
