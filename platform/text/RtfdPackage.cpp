#include "platform/text/RtfdPackage.h"

#include "platform/text/RtfReader.h"
#include "platform/text/RtfWriter.h"
#include "platform/text/TextAttributes.h"

#include <QFileInfo>
#include <QSet>

namespace platform {

namespace {

Error packageError(qint64 code, const QString& path, const QString& description, const QString& reason)
{
    Error error = Error::make(TextErrorDomain, code, description.arg(QFileInfo(path).fileName()), reason);
    if (!path.isEmpty())
        error.setFilePath(path);
    return error;
}

} // namespace

bool RtfdPackage::isSafeFileName(const QString& name)
{
    return FileWrapper::isValidChildName(name);
}

QString RtfdPackage::sanitizedFileName(const QString& name)
{
    QString result = name.section(QLatin1Char('/'), -1);
    result.remove(QChar(0));
    result = result.trimmed();
    while (result.startsWith(QLatin1Char('.')))
        result.remove(0, 1);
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
    const RtfReader::AttachmentLoader loader = [&](const QString& name) -> std::optional<TextAttachment> {
        const FileWrapper child = package.fileWrappers().value(name);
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
    QVariantMap attributes;
    if (!RtfReader::read(rtf.regularFileContents(), text, &attributes, error, loader))
        return false;
    attributes.insert(DocumentTypeDocumentAttribute, RTFDTextDocumentType);
    if (documentAttributes)
        *documentAttributes = attributes;
    return true;
}

FileWrapper RtfdPackage::fileWrapper(const AttributedString& text, const QVariantMap& documentAttributes)
{
    QMap<QString, FileWrapper> children;
    QSet<QString> used{TextFileName.toLower()};
    const RtfWriter::AttachmentNamer namer = [&](const TextAttachment& attachment) -> QString {
        if (attachment.isNull())
            return {};
        const QString base = sanitizedFileName(attachment.fileName);
        const QFileInfo info(base);
        const QString suffix = info.completeSuffix();
        const QString stem = suffix.isEmpty() ? base : base.left(base.size() - suffix.size() - 1);
        QString name = base;
        for (int n = 2; used.contains(name.toLower()); ++n)
            name = suffix.isEmpty() ? QStringLiteral("%1 %2").arg(stem).arg(n)
                                    : QStringLiteral("%1 %2.%3").arg(stem).arg(n).arg(suffix);
        used.insert(name.toLower());
        FileWrapper child = attachment.fileWrapper();
        child.setPreferredFilename(name);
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
        setError(error, packageError(TextWriteFailedError, path, QStringLiteral("The document \u201C%1\u201D could not be saved."),
                                     failure.localizedFailureReason().isEmpty() ? failure.localizedDescription()
                                                                                : failure.localizedFailureReason()));
        return false;
    }
    return true;
}

} // namespace platform
