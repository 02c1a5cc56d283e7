#include "platform/text/RtfdPackage.h"

#include "platform/text/RtfReader.h"
#include "platform/text/RtfWriter.h"
#include "platform/text/TextAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace platform {

namespace {

Error readError(const QString& path, const QString& reason)
{
    Error error = Error::make(TextErrorDomain, TextReadCorruptError,
                              QStringLiteral("The document \u201C%1\u201D could not be opened.").arg(QFileInfo(path).fileName()),
                              reason);
    error.setFilePath(path);
    return error;
}

Error writeError(const QString& path, const QString& reason)
{
    Error error = Error::make(TextErrorDomain, TextWriteFailedError,
                              QStringLiteral("The document \u201C%1\u201D could not be saved.").arg(QFileInfo(path).fileName()),
                              reason);
    error.setFilePath(path);
    return error;
}

bool readPackageText(const QByteArray& rtf, const RtfReader::AttachmentLoader& loader, AttributedString* text,
                     QVariantMap* documentAttributes, Error* error)
{
    QVariantMap attributes;
    if (!RtfReader::read(rtf, text, &attributes, error, loader))
        return false;
    attributes.insert(DocumentTypeDocumentAttribute, RTFDTextDocumentType);
    if (documentAttributes)
        *documentAttributes = attributes;
    return true;
}

} // namespace

bool RtfdPackage::isSafeFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString RtfdPackage::sanitizedFileName(const QString& name)
{
    QString result = name.section(QLatin1Char('/'), -1);
    result.remove(QChar(0));
    result = result.trimmed();
    while (result.startsWith(QLatin1Char('.')))
        result.remove(0, 1);
    if (result.isEmpty() || result.compare(TextFileName, Qt::CaseInsensitive) == 0)
        result = QStringLiteral("Attachment");
    return result;
}

bool RtfdPackage::read(const Files& files, AttributedString* text, QVariantMap* documentAttributes, Error* error)
{
    auto rtf = files.constFind(TextFileName);
    if (rtf == files.constEnd()) {
        setError(error, readError(TextFileName, QStringLiteral("The package holds no text file.")));
        return false;
    }
    const RtfReader::AttachmentLoader loader = [&](const QString& name) -> std::optional<TextAttachment> {
        if (!isSafeFileName(name) || name == TextFileName || !files.contains(name)) {
            qWarning("Attachment \"%s\" refused: it names no file of the package", qPrintable(name));
            return std::nullopt;
        }
        return TextAttachment{name, files.value(name), {}};
    };
    return readPackageText(*rtf, loader, text, documentAttributes, error);
}

RtfdPackage::Files RtfdPackage::write(const AttributedString& text, const QVariantMap& documentAttributes)
{
    Files files;
    QSet<QString> used{TextFileName.toLower()};
    const RtfWriter::AttachmentNamer namer = [&](const TextAttachment& attachment) -> QString {
        if (attachment.isNull())
            return {};
        const QString base = sanitizedFileName(attachment.fileName);
        QString name = base;
        const QFileInfo info(base);
        const QString suffix = info.completeSuffix();
        const QString stem = suffix.isEmpty() ? base : base.left(base.size() - suffix.size() - 1);
        for (int n = 2; used.contains(name.toLower()); ++n)
            name = suffix.isEmpty() ? QStringLiteral("%1 %2").arg(stem).arg(n) : QStringLiteral("%1 %2.%3").arg(stem).arg(n).arg(suffix);
        used.insert(name.toLower());
        files.insert(name, attachment.contents);
        return name;
    };
    files.insert(TextFileName, RtfWriter::write(text, documentAttributes, namer));
    return files;
}

bool RtfdPackage::readFromFolder(const QString& path, AttributedString* text, QVariantMap* documentAttributes,
                                 Error* error)
{
    const QFileInfo package(path);
    if (!package.isDir()) {
        Error failure = readError(path, QStringLiteral("The package does not exist or is not a folder."));
        failure = Error(TextErrorDomain, TextReadNoSuchFileError, failure.userInfo());
        setError(error, failure);
        return false;
    }
    const QString root = package.canonicalFilePath();
    QFile rtfFile(root + QLatin1Char('/') + TextFileName);
    if (!rtfFile.open(QIODevice::ReadOnly)) {
        setError(error, readError(path, rtfFile.errorString()));
        return false;
    }
    const QByteArray rtf = rtfFile.readAll();
    const RtfReader::AttachmentLoader loader = [&](const QString& name) -> std::optional<TextAttachment> {
        // The name is one component, and what it resolves to (after links) is a regular file whose
        // folder is the package itself.
        const QFileInfo file(root + QLatin1Char('/') + name);
        const QString canonical = file.canonicalFilePath();
        if (!isSafeFileName(name) || name == TextFileName || canonical.isEmpty()
            || QFileInfo(canonical).path() != root || !QFileInfo(canonical).isFile()) {
            qWarning("Attachment \"%s\" refused: it names no file inside the package %s", qPrintable(name),
                     qPrintable(path));
            return std::nullopt;
        }
        QFile attachment(canonical);
        if (!attachment.open(QIODevice::ReadOnly)) {
            qWarning("Attachment \"%s\" of %s could not be read: %s", qPrintable(name), qPrintable(path),
                     qPrintable(attachment.errorString()));
            return std::nullopt;
        }
        return TextAttachment{name, attachment.readAll(), {}};
    };
    return readPackageText(rtf, loader, text, documentAttributes, error);
}

bool RtfdPackage::writeToFolder(const AttributedString& text, const QVariantMap& documentAttributes,
                                const QString& path, Error* error)
{
    return writeFilesToFolder(write(text, documentAttributes), path, error);
}

bool RtfdPackage::writeFilesToFolder(const Files& files, const QString& path, Error* error)
{
    const QFileInfo target(path);
    QDir parent = target.absoluteDir();
    if (!parent.exists()) {
        setError(error, writeError(path, QStringLiteral("The folder it belongs in does not exist.")));
        return false;
    }
    // Built beside the target, so the final rename stays on one file system.
    QTemporaryDir staging(parent.filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!staging.isValid()) {
        setError(error, writeError(path, staging.errorString()));
        return false;
    }
    QFile::setPermissions(staging.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!isSafeFileName(it.key())) {
            setError(error, writeError(path, QStringLiteral("\u201C%1\u201D is not a valid file name.").arg(it.key())));
            return false;
        }
        QSaveFile file(staging.path() + QLatin1Char('/') + it.key());
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size() || !file.commit()) {
            setError(error, writeError(path, file.errorString()));
            return false;
        }
    }

    // The new package takes the old one's place in one step (an exchange of the two names), so a reader
    // sees either the whole old package or the whole new one; the old one then goes with the staging folder.
    const QByteArray from = QFile::encodeName(staging.path());
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    const bool exists = target.exists() || target.isSymLink();
    const int result = exists ? ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE)
                              : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (result != 0) {
        setError(error, writeError(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}

} // namespace platform
