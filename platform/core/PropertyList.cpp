/*
 * Converts property lists between QVariant values and bytes or files, leaving the encoding itself
 * to PropertyListBinary and PropertyListXml. Reading picks the parser from the leading bytes, so
 * callers learn the format afterwards through formatRead rather than naming it. The file functions
 * wrap the byte functions: fromFile loads the bytes and passes them to fromData, and writeToFile
 * finishes toData before it touches the target. An invalid QVariant, an empty byte array or false
 * signals failure, with the details in error.
 */
#include "platform/core/PropertyList.h"

#include "platform/core/PropertyListBinary.h"
#include "platform/core/PropertyListXml.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {

// Runs during static initialisation, so the UID type is registered with Qt's meta-type system
// without a call from users of the class.
const int UidMetaTypeRegistration = qRegisterMetaType<PropertyListUid>();

Error fileError(qint64 code, const QString& description, const QString& reason, const QString& path)
{
    Error error = Error::make(PropertyList::ErrorDomain, code, description, reason);
    error.setFilePath(path);
    return error;
}

// Maps the state of a failed QFile to an error code. An open failure is split by checking whether
// path exists at this moment; failures while reading fall through to the unknown code.
Error readError(const QFile& file, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    switch (file.error()) {
    case QFileDevice::OpenError:
        if (!QFileInfo::exists(path))
            return fileError(PropertyList::FileReadNoSuchFileError,
                             QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because there is no such file.").arg(name),
                             file.errorString(), path);
        return fileError(PropertyList::FileReadNoPermissionError,
                         QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened.").arg(name), file.errorString(), path);
    default:
        return fileError(PropertyList::FileReadUnknownError,
                         QStringLiteral("The file \u201c%1\u201d couldn\u2019t be read.").arg(name), file.errorString(), path);
    }
}

} // namespace

QVariant PropertyList::fromData(const QByteArray& data, PropertyListFormat* formatRead, Error* error)
{
    Q_UNUSED(UidMetaTypeRegistration);
    if (PropertyListBinary::isBinary(data)) {
        QVariant result = PropertyListBinary::read(data, error);
        // The format is reported only on success, so after a failure the caller's variable keeps
        // its old value.
        if (formatRead && result.isValid())
            *formatRead = PropertyListFormat::Binary;
        return result;
    }
    QVariant result = PropertyListXml::read(data, error);
    if (formatRead && result.isValid())
        *formatRead = PropertyListFormat::Xml;
    return result;
}

QVariant PropertyList::fromFile(const QString& path, PropertyListFormat* formatRead, Error* error, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, readError(file, path));
        return {};
    }
    QByteArray data;
    if (maxBytes >= 0) {
        // Read one byte past the limit, so a file that grows while it is read is still caught.
        data = file.read(maxBytes + 1);
        // With maxBytes 100, up to 101 bytes are requested: a file of exactly 100 passes, and a
        // 101st byte refuses it.
        if (data.size() > maxBytes) {
            setError(error, fileError(FileReadTooLargeError,
                                      QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because it is too large.")
                                          .arg(QFileInfo(path).fileName()),
                                      QStringLiteral("The file is larger than %1 bytes.").arg(maxBytes), path));
            return {};
        }
    } else {
        data = file.readAll();
    }
    if (file.error() != QFileDevice::NoError) {
        setError(error, readError(file, path));
        return {};
    }
    // fromData knows nothing of files, so its error is collected locally and given the path before
    // it reaches the caller.
    Error parseError;
    QVariant result = fromData(data, formatRead, &parseError);
    if (!result.isValid()) {
        parseError.setFilePath(path);
        setError(error, parseError);
    }
    return result;
}

QByteArray PropertyList::toData(const QVariant& plist, PropertyListFormat format, Error* error)
{
    return format == PropertyListFormat::Binary ? PropertyListBinary::write(plist, error)
                                                : PropertyListXml::write(plist, error);
}

bool PropertyList::writeToFile(const QVariant& plist, const QString& path, PropertyListFormat format, bool atomically,
                               Error* error)
{
    const QByteArray data = toData(plist, format, error);
    // toData has been given error already, so returning here leaves both its report and any
    // existing file untouched.
    if (data.isEmpty())
        return false;
    const QString name = QFileInfo(path).fileName();
    auto writeFailed = [&](const QFileDevice& file) {
        const qint64 code = file.error() == QFileDevice::OpenError && !QFileInfo(QFileInfo(path).path()).isWritable()
            ? FileWriteNoPermissionError
            : FileWriteUnknownError;
        setError(error, fileError(code, QStringLiteral("The file \u201c%1\u201d couldn\u2019t be saved.").arg(name),
                                  file.errorString(), path));
        return false;
    };
    if (atomically) {
        // QSaveFile writes to a temporary file and replaces the target in commit(), so a failure
        // before that keeps the old contents.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return writeFailed(file);
        if (file.write(data) != data.size() || !file.flush()) {
            file.cancelWriting();
            return writeFailed(file);
        }
        if (!file.commit())
            return writeFailed(file);
        return true;
    }
    QFile file(path);
    // Opening truncates the target at once, so a later write failure leaves it empty or partial;
    // pass atomically to avoid that.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return writeFailed(file);
    if (file.write(data) != data.size() || !file.flush())
        return writeFailed(file);
    file.close();
    return true;
}

} // namespace platform
