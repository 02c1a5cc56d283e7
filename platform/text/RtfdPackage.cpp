/*
 * Turns a folder of files held in memory into attributed text and back, with TXT.rtf as the main
 * file and the children it refers to as attachments. Reading hands the RTF bytes to RtfReader with
 * a loader that looks each attachment name up among the same children. Writing gives RtfWriter a
 * namer that picks a unique name and, as a side effect, collects the child to store, so the
 * directory can be built only after the RTF has been written. The folder functions add disk access
 * around these two and report errors under the caller's path.
 */
#include "platform/text/RtfdPackage.h"

#include "platform/text/RtfReader.h"
#include "platform/text/RtfWriter.h"
#include "platform/text/TextAttributes.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

Error packageError(qint64 code, const QString& path, const QString& description, const QString& reason)
{
    Error error = Error::make(TextErrorDomain, code, description.arg(QFileInfo(path).fileName()), reason);
    // A package built in memory may have no file name; its errors then carry no path.
    if (!path.isEmpty())
        error.setFilePath(path);
    return error;
}

// The longest a file name may be, in bytes of UTF-8.
constexpr qsizetype MaximumFileNameBytes = 255;

// Splits a name into its stem and its suffix ("notes" and "txt", or the whole name and nothing).
std::pair<QString, QString> stemAndSuffix(const QString& name)
{
    // The complete suffix starts after the first dot, so "archive.tar.gz" splits into "archive"
    // and "tar.gz", and a number later lands before both parts: "archive 2.tar.gz".
    const QString suffix = QFileInfo(name).completeSuffix();
    if (suffix.isEmpty() || suffix.size() >= name.size())
        return {name, QString()};
    return {name.left(name.size() - suffix.size() - 1), suffix};
}

// A name of a stem, an optional number and a suffix that fits in a file name: the stem is shortened,
// whole characters at a time, and never ends in white space. Answers an empty name when not even one
// character of the stem fits.
QString fittedName(QString stem, const QString& number, const QString& suffix)
{
    auto compose = [&](const QString& s) {
        QString name = s;
        if (!number.isEmpty())
            name += QLatin1Char(' ') + number;
        if (!suffix.isEmpty())
            name += QLatin1Char('.') + suffix;
        return name;
    };
    QString name = compose(stem);
    // The limit counts UTF-8 bytes, not characters, so the name is measured again after each cut.
    // With the suffix "txt" and no number, a stem of 300 ASCII letters ends at 251, as the dot and
    // the suffix take 4 of the 255 bytes.
    while (name.toUtf8().size() > MaximumFileNameBytes && !stem.isEmpty()) {
        qsizetype cut = stem.size() - 1;
        // Both halves of a surrogate pair go together, since a lone half has no valid UTF-8 form.
        if (cut > 0 && stem.at(cut).isLowSurrogate() && stem.at(cut - 1).isHighSurrogate())
            --cut;
        stem = stem.left(cut);
        while (!stem.isEmpty() && stem.back().isSpace())
            stem.chop(1);
        name = compose(stem);
    }
    return stem.isEmpty() ? QString() : name;
}

} // namespace

// For "a." followed by 300 ASCII letters the suffix alone is too long, so the second attempt
// treats the whole name as the stem and keeps its first 255 characters.
static QString fittedFileName(const QString& name, const QString& number)
{
    auto [stem, suffix] = stemAndSuffix(name);
    QString fitted = fittedName(stem, number, suffix);
    if (fitted.isEmpty() && !suffix.isEmpty()) // a suffix too long to keep is left off
        fitted = fittedName(name, number, QString());
    return fitted;
}

bool RtfdPackage::isSafeFileName(const QString& name)
{
    return FileWrapper::isValidChildName(name);
}

QString RtfdPackage::sanitizedFileName(const QString& name)
{
    QString result = name.section(QLatin1Char('/'), -1);
    result.remove(QChar(0));
    // The reader trims the name it finds, so a name must neither begin nor end with white space, also
    // after its leading dots are gone (". notes.txt").
    qsizetype start = 0;
    while (start < result.size() && (result.at(start) == QLatin1Char('.') || result.at(start).isSpace()))
        ++start;
    result = result.mid(start).trimmed();
    result = fittedFileName(result, QString());
    // The comparison ignores case, so "txt.RTF" is replaced too. The fallback need not be unique
    // here, because fileWrapper numbers repeated names.
    if (result.isEmpty() || result.compare(TextFileName, Qt::CaseInsensitive) == 0 || !FileWrapper::isValidChildName(result))
        result = QStringLiteral("Attachment");
    return result;
}

bool RtfdPackage::read(const FileWrapper& package, AttributedString* text, QVariantMap* documentAttributes, Error* error)
{
    const QString path = package.filename();
    if (!package.isDirectory()) {
        setError(error, packageError(TextReadCorruptError, path, QStringLiteral("The document \u201C%1\u201D could not be opened."),
                                     QStringLiteral("An RTFD document is a folder.")));
        return false;
    }
    const FileWrapper rtf = package.fileWrappers().value(TextFileName);
    if (!rtf.isRegularFile()) {
        setError(error, packageError(TextReadCorruptError, path, QStringLiteral("The document \u201C%1\u201D could not be opened."),
                                     QStringLiteral("The package holds no text file.")));
        return false;
    }
    // Holds package and path by reference, so it must not be used after this call returns.
    const RtfReader::AttachmentLoader loader = [&](const QString& name) -> std::optional<TextAttachment> {
        const FileWrapper child = package.fileWrappers().value(name);
        // The main file is refused as well, so a document cannot attach its own text.
        if (!isSafeFileName(name) || name == TextFileName || !(child.isRegularFile() || child.isDirectory())) {
            qWarning("Attachment \"%s\" refused: it names no file inside the package %s", qPrintable(name),
                     qPrintable(path));
            return std::nullopt;
        }
        TextAttachment attachment;
        attachment.fileName = name;
        if (child.isDirectory())
            attachment.folder = child;
        else
            attachment.contents = child.regularFileContents();
        return attachment;
    };
    // Collected locally, so the caller's map stays untouched when reading fails; text has no such
    // protection, as the reader gets it directly.
    QVariantMap attributes;
    if (!RtfReader::read(rtf.regularFileContents(), text, &attributes, error, loader))
        return false;
    // Replaces any document type the RTF reader may have recorded, since the text came from a
    // package.
    attributes.insert(DocumentTypeDocumentAttribute, RTFDTextDocumentType);
    if (documentAttributes)
        *documentAttributes = attributes;
    return true;
}

FileWrapper RtfdPackage::fileWrapper(const AttributedString& text, const QVariantMap& documentAttributes)
{
    QMap<QString, FileWrapper> children;
    // Holds lower-cased names, so two names that differ only in case never share a package, which
    // matters on file systems that ignore case. The main file's name is taken from the start.
    QSet<QString> used{TextFileName.toLower()};
    // The next number to try for each name, so that many attachments of one name are numbered in
    // linear time.
    QHash<QString, int> nextNumber;
    const RtfWriter::AttachmentNamer namer = [&](const TextAttachment& attachment) -> QString {
        if (attachment.isNull())
            return {};
        const QString base = sanitizedFileName(attachment.fileName);
        const QString key = base.toLower();
        QString name = base;
        if (used.contains(key)) {
            // A new key starts at 0 and is raised to 2, so three attachments called "a.txt" become
            // "a.txt", "a 2.txt" and "a 3.txt".
            int& n = nextNumber[key];
            n = std::max(n, 2);
            // A numbered name can itself be taken: after "a 2.txt" and "a.txt", a second "a.txt"
            // finds 2 in use and becomes "a 3.txt".
            do {
                name = fittedFileName(base, QString::number(n++));
            } while (name.isEmpty() || used.contains(name.toLower()));
        }
        used.insert(name.toLower());
        FileWrapper child = attachment.fileWrapper();
        child.setPreferredFilename(name);
        // The key must equal the name returned to the writer, because read finds the child by the
        // name in the RTF.
        children.insert(name, child);
        return name;
    };
    FileWrapper rtf = FileWrapper::regularFile(RtfWriter::write(text, documentAttributes, namer));
    rtf.setPreferredFilename(TextFileName);
    children.insert(TextFileName, rtf);
    return FileWrapper::directory(children);
}

bool RtfdPackage::readFromFolder(const QString& path, AttributedString* text, QVariantMap* documentAttributes,
                                 Error* error)
{
    const QFileInfo info(path);
    if (!info.isDir()) {
        setError(error, packageError(info.exists() ? TextReadCorruptError : TextReadNoSuchFileError, path,
                                     QStringLiteral("The document \u201C%1\u201D could not be opened."),
                                     QStringLiteral("The package does not exist or is not a folder.")));
        return false;
    }
    // The package itself may be reached through a link; what it holds is read without following any.
    Error failure;
    std::optional<FileWrapper> package = FileWrapper::fromPath(info.canonicalFilePath(), &failure);
    if (!package) {
        // The failure may name the resolved path, so the path the caller asked for is put in its
        // place.
        failure.setFilePath(path);
        setError(error, failure);
        return false;
    }
    package->setFilename(path);
    return read(*package, text, documentAttributes, error);
}

bool RtfdPackage::writeToFolder(const AttributedString& text, const QVariantMap& documentAttributes,
                                const QString& path, Error* error)
{
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        setError(error, packageError(TextWriteFailedError, path, QStringLiteral("The document \u201C%1\u201D could not be saved."),
                                     QStringLiteral("The folder it belongs in does not exist.")));
        return false;
    }
    Error failure;
    if (!fileWrapper(text, documentAttributes).writeToPath(path, true, false, &failure)) {
        // The underlying error is reported under one code for all write failures; its reason is
        // kept, or its description when it gives none.
        setError(error, packageError(TextWriteFailedError, path, QStringLiteral("The document \u201C%1\u201D could not be saved."),
                                     failure.localizedFailureReason().isEmpty() ? failure.localizedDescription()
                                                                                : failure.localizedFailureReason()));
        return false;
    }
    return true;
}

} // namespace platform
