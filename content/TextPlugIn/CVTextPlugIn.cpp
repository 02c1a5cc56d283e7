/*
 * Claims the text file types, hands their items to CVTextEditor and turns pasteboard data or plain
 * strings into new document files. The constructor builds one format from each entry of
 * textTypes(). For a pasteboard import, suggestedNameForDataOfType picks the file name and
 * writeDataOfType writes the file in a separate call, so the extension chosen by the first must
 * match the format written by the second. Both decode HTML and web archives through
 * attributedStringFromPasteboard. textFileWriter produces the same UTF-16 files as a pasteboard
 * string does, but from a function object that runs later.
 */
#include "content/TextPlugIn/CVTextPlugIn.h"

#include "content/TextPlugIn/CVTextPlugInPrefsController.h"
#include "content/TextPlugIn/CVTextEditor.h"
#include "content/core/CVTextExportFormats.h"
#include "platform/core/LocalizedString.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileTypes.h"
#include "platform/data/FileWrapper.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentIO.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "util/CVStringExtensions.h"
#include "util/StringExtensions.h"
#include "util/LogLine.h"

#include <QDir>
#include <QSaveFile>
#include <QStringEncoder>

using platform::FileTypes;
using platform::TextDocumentIO;
namespace PasteboardType = platform::PasteboardType;

namespace {

// Web content from the pasteboard import; not announced as readable, but taken when routed here.
const QString WebArchivePasteboardType = QStringLiteral("Apple Web Archive pasteboard type");

QString newTextDocumentName()
{
    return platform::localizedString(QStringLiteral("New Text Document"));
}

// QSaveFile collects the bytes in a temporary file and puts it at path only in commit(). When
// opening, writing or committing fails, the temporary file is dropped and whatever was at path
// before stays. A short write counts as a failure because the byte count is compared before
// commit() is reached.
bool writeAtomically(const QByteArray& data, const QString& path, QString* error = nullptr)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

// A string's file name: its first words, else fallback, with the plain-text extension.
QString nameForString(const QString& text, const QString& fallback)
{
    QString name = CVExtensions::generateFilename(text);
    // An empty result means the text gave no usable words, so the fallback takes its place: "New
    // Text Document" becomes "New Text Document.txt".
    if (name.isEmpty())
        name = fallback;
    return name + QStringLiteral(".txt");
}

// UTF-16 with its byte-order mark, as every other program reads it.
QByteArray encodedString(const QString& text)
{
    // Utf16 uses the byte order of the machine, so the mark is what tells a reader which order it
    // got. On a little-endian machine "A" is written as FF FE 41 00.
    QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

} // namespace

QStringList CVTextPlugIn::textTypes()
{
    QStringList types;
    // Plain text by its extensions rather than by public.plain-text, which every text/ type of the MIME
    // database conforms to: calendars, contacts and the like keep the plug-ins that claim them.
    const QStringList readable = {FileTypes::Rtf, FileTypes::Rtfd, QStringLiteral("txt"), QStringLiteral("text"),
                                  QStringLiteral("public.utf8-plain-text"), QStringLiteral("public.utf16-plain-text")};
    for (const QString& type : readable) {
        // Drops any type that the type database places under HTML or web archives, so this plug-in
        // never competes for those files.
        if (!FileTypes::conformsTo(type, FileTypes::Html) && !FileTypes::conformsTo(type, FileTypes::WebArchive))
            types.append(type);
    }
    // Added after the loop, so it does not pass through the conformance test. The single quotes
    // belong to the string and mark it as an HFS type code rather than an extension or a type
    // identifier.
    types.append(QStringLiteral("'utxt'"));
    return types;
}

CVTextPlugIn::CVTextPlugIn()
{
    for (const QString& type : textTypes()) {
        QString name = FileTypes::kindDescription(type);
        if (name.isEmpty())
            name = platform::localizedString(QStringLiteral("Text Document"));
        // Each format carries exactly one type, so each gets its own description. The 2 is the
        // item type of text documents.
        m_formats.append(std::make_shared<CVPlugInFormat>(QStringList{type}, name, classIdentifier(), 2));
    }
}

CVPlugInFormatList CVTextPlugIn::exportableFileFormats()
{
    // Filled on the first call and kept, so later calls return the same format objects.
    if (m_exportFormats.isEmpty())
        m_exportFormats = CVTextExportFormats();
    return m_exportFormats;
}

QStringList CVTextPlugIn::readablePasteboardTypes() const
{
    // Ordered from the richest form to the plainest. String has no branch in
    // attributedStringFromPasteboard; it is handled directly by the naming and writing methods.
    return {PasteboardType::Rtfd, PasteboardType::Rtf, PasteboardType::Html, PasteboardType::String};
}

CVPlugInEditor* CVTextPlugIn::editorForItem(CVItem* item)
{
    return new CVTextEditor(item, this);
}

// Each branch sets read, and a type without a branch leaves it false. The text pointer must not be
// null, since the HTML branch assigns through it; reason may be null.
bool CVTextPlugIn::attributedStringFromPasteboard(const QString& type, platform::Pasteboard& pasteboard,
                                                  platform::AttributedString* text, QString* reason)
{
    const QByteArray data = pasteboard.dataForType(type);
    platform::Error error;
    bool read = false;
    if (type == PasteboardType::Rtfd) {
        if (const std::optional<platform::FileWrapper> wrapper = platform::FileWrapper::fromSerializedRepresentation(data, &error))
            read = TextDocumentIO::readFileWrapper(*wrapper, {}, text, nullptr, &error);
    } else if (type == PasteboardType::Rtf) {
        TextDocumentIO::ReadOptions options;
        options.documentType = platform::RTFTextDocumentType;
        read = TextDocumentIO::readData(data, options, text, nullptr, &error);
    } else if (type == PasteboardType::Html) {
        // fromHtml reports no failure, so empty data is the one case that can be refused here,
        // with an error made by hand.
        read = !data.isEmpty();
        if (read)
            *text = TextDocumentIO::fromHtml(TextDocumentIO::decodeHtml(data));
        else
            error = platform::Error::make(platform::TextErrorDomain, platform::TextReadCorruptError, QStringLiteral("No data."));
    } else if (type == WebArchivePasteboardType) {
        read = TextDocumentIO::readWebArchiveMainResource(data, text, nullptr, &error);
    }
    // An error that is still null means that no reader described the problem, as for an unknown
    // type, so a general sentence is given instead.
    if (!read && reason)
        *reason = error.isNull() ? QStringLiteral("the data cannot be read") : error.localizedDescription();
    return read;
}

QString CVTextPlugIn::suggestedNameForDataOfType(const QString& type, platform::Pasteboard& pasteboard)
{
    if (type == PasteboardType::String)
        return nameForString(pasteboard.stringForType(type), newTextDocumentName());
    const bool rich = type == PasteboardType::Rtf || type == PasteboardType::Rtfd || type == PasteboardType::Html ||
                      type == WebArchivePasteboardType;
    if (!rich)
        return QString();
    platform::AttributedString text;
    QString name;
    // A failed read is not reported here; the name simply falls back to the default. Trimming
    // keeps leading blank lines out of the name.
    if (attributedStringFromPasteboard(type, pasteboard, &text))
        name = CVExtensions::generateFilename(text.string().trimmed());
    if (name.isEmpty())
        name = newTextDocumentName();
    // Only RTF keeps its own extension. RTFD, HTML and web archives all get the RTFD one because
    // writeDataOfType stores them as an RTFD folder.
    const QString extension = FileTypes::preferredExtension(type == PasteboardType::Rtf ? FileTypes::Rtf : FileTypes::Rtfd);
    return name + QLatin1Char('.') + extension;
}

bool CVTextPlugIn::writeDataOfType(const QString& type, platform::Pasteboard& pasteboard, const QString& path)
{
    bool written = false;
    if (type == PasteboardType::Rtf) {
        // The RTF bytes go to the file unparsed.
        written = writeAtomically(pasteboard.dataForType(type), path);
    } else if (type == PasteboardType::Rtfd) {
        // The package as it came, after checking that it reads as RTFD.
        std::optional<platform::FileWrapper> wrapper =
            platform::FileWrapper::fromSerializedRepresentation(pasteboard.dataForType(type));
        platform::AttributedString text;
        // An RTFD document is a folder, so a wrapper holding a flat file is refused before it is
        // read.
        if (wrapper && wrapper->isDirectory() && platform::RtfdPackage::read(*wrapper, &text))
            written = platform::RtfdPackage::writeToFolder(text, {}, path);
    } else if (type == PasteboardType::String) {
        written = writeAtomically(encodedString(pasteboard.stringForType(type)), path);
    } else if (type == WebArchivePasteboardType || type == PasteboardType::Html) {
        platform::AttributedString text;
        QString reason;
        if (!attributedStringFromPasteboard(type, pasteboard, &text, &reason)) {
            if (type == WebArchivePasteboardType) {
                util::logLine(QStringLiteral("Unable to create RTFD from web archive: %1").arg(reason));
            } else {
                const QByteArray data = pasteboard.dataForType(type);
                util::logLine(QStringLiteral("Unable to create RTFD from HTML: %1")
                                  .arg(data.isEmpty() ? QStringLiteral("<empty data>") : QString::fromUtf8(data)));
            }
            return false;
        }
        written = platform::RtfdPackage::writeToFolder(text, {}, path);
    }
    // The extension is hidden only once something exists at path to carry the attribute. An
    // unknown type arrives here with written still false.
    if (written) {
        platform::FileAttributes hidden;
        hidden.extensionHidden = true;
        platform::FileManager::defaultManager().setAttributes(hidden, path);
    }
    return written;
}

CVPlugIn::TextFileWriter CVTextPlugIn::textFileWriter(const QString& text)
{
    // The text and the fallback name are captured by value and the plug-in itself is not captured,
    // so the writer can run after the plug-in is gone. It returns the bare file name, not the
    // path, and an empty string on failure; error is filled only when the writing itself fails.
    return [text, fallback = newTextDocumentName()](const QString& folder, QString* error) -> QString {
        const QString name = HSExtensions::stringSanitizedForFileName(nameForString(text, fallback));
        const QString path = QDir(folder).filePath(name);
        if (name.isEmpty() || !writeAtomically(encodedString(text), path, error))
            return QString();
        platform::FileAttributes hidden;
        hidden.extensionHidden = true;
        platform::FileManager::defaultManager().setAttributes(hidden, path);
        return name;
    };
}

CVPlugInPrefsViewController* CVTextPlugIn::prefsViewController() { return new CVTextPlugInPrefsController; }
