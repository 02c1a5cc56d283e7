/*
 * Reads, writes, removes and lists extended attributes through the l-variants of the Linux calls,
 * which act on a link itself and not on its target. Paths go through Qt's file name encoding and
 * attribute names through UTF-8. A failing call's errno is turned into an Error by posixError, and
 * the result is then nullopt or false. Reads of unknown length measure first and then fetch,
 * repeating when the data grew in between.
 */
#include "platform/data/ExtendedAttributes.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace platform {

const int ExtendedAttributes::NoSuchAttribute = ENODATA;
const int ExtendedAttributes::NotSupported = ENOTSUP;

// The code is kept unchanged in the error, so callers can compare it with NoSuchAttribute or
// NotSupported whatever the wording says. The description names only the last path component; the
// full path travels separately in the error.
Error ExtendedAttributes::posixError(int code, const QString& path, const QString& name)
{
    const QString file = QFileInfo(path).fileName();
    QString description;
    switch (code) {
    case ENOTSUP:
        description = QStringLiteral("The file system of \u201c%1\u201d does not support extended attributes.").arg(file);
        break;
    case ENODATA:
        description = QStringLiteral("\u201c%1\u201d has no attribute \u201c%2\u201d.").arg(file, name);
        break;
    // ERANGE also comes from value() itself, when a value exceeds the caller's maxBytes or keeps
    // growing between calls.
    case ERANGE:
    case E2BIG:
        description = QStringLiteral("The attribute \u201c%1\u201d of \u201c%2\u201d is too large.").arg(name, file);
        break;
    case ENOSPC:
        description = QStringLiteral("There is no room for the attribute \u201c%1\u201d of \u201c%2\u201d.").arg(name, file);
        break;
    case ENOENT:
        description = QStringLiteral("The file \u201c%1\u201d doesn\u2019t exist.").arg(file);
        break;
    case EACCES:
    case EPERM:
        description = QStringLiteral("You don\u2019t have permission to change the attributes of \u201c%1\u201d.").arg(file);
        break;
    default:
        description = QStringLiteral("The attributes of \u201c%1\u201d couldn\u2019t be accessed.").arg(file);
    }
    Error error = Error::make(ErrorDomain, code, description, QString::fromLocal8Bit(std::strerror(code)));
    error.setFilePath(path);
    return error;
}

std::optional<QByteArray> ExtendedAttributes::value(const QString& path, const QString& name, Error* error,
                                                    qint64 maxBytes)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray key = name.toUtf8();
    // Described only for a caller who wants the error: "no such attribute" is the everyday answer.
    const auto fail = [&](int code) -> std::optional<QByteArray> {
        if (error)
            *error = posixError(code, path, name);
        return std::nullopt;
    };
    // A short value (a flag, a code, a date) is read in one step; a larger one fails with ERANGE.
    if (maxBytes > 0 && maxBytes <= 256) {
        QByteArray buffer(qsizetype(maxBytes), Qt::Uninitialized);
        const ssize_t read = ::lgetxattr(file.constData(), key.constData(), buffer.data(), size_t(buffer.size()));
        if (read < 0)
            return fail(errno);
        // The buffer was allocated at the limit and is cut to what arrived: a 4-byte value read
        // with maxBytes 256 returns 4 bytes.
        buffer.resize(qsizetype(read));
        return buffer;
    }
    // The size can change between asking and reading; try again a few times when it grew.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::lgetxattr(file.constData(), key.constData(), nullptr, 0);
        if (size < 0)
            return fail(errno);
        // Tested on every attempt, because a value that grew since the last one may now be over
        // the limit. A negative maxBytes means no limit.
        if (maxBytes >= 0 && size > maxBytes)
            return fail(ERANGE);
        QByteArray buffer(qsizetype(size), Qt::Uninitialized);
        const ssize_t read = ::lgetxattr(file.constData(), key.constData(), buffer.data(), size_t(buffer.size()));
        if (read >= 0) {
            buffer.resize(qsizetype(read));
            return buffer;
        }
        // Only ERANGE is worth another attempt. If 300 bytes were measured and the value is 400 by
        // the time it is read, the next round measures 400.
        if (errno != ERANGE)
            return fail(errno);
    }
    return fail(ERANGE);
}

bool ExtendedAttributes::setValue(const QString& path, const QString& name, const QByteArray& value, Error* error)
{
    // Flags of 0 create the attribute or replace an existing one, so callers need not know whether
    // it is there.
    if (::lsetxattr(QFile::encodeName(path).constData(), name.toUtf8().constData(), value.constData(),
                    size_t(value.size()), 0)
        != 0) {
        setError(error, posixError(errno, path, name));
        return false;
    }
    return true;
}

bool ExtendedAttributes::remove(const QString& path, const QString& name, Error* error)
{
    // ENODATA counts as success because the wanted state already holds. A missing file still
    // fails, with ENOENT.
    if (::lremovexattr(QFile::encodeName(path).constData(), name.toUtf8().constData()) != 0 && errno != ENODATA) {
        setError(error, posixError(errno, path, name));
        return false;
    }
    return true;
}

std::optional<QStringList> ExtendedAttributes::names(const QString& path, Error* error)
{
    const QByteArray file = QFile::encodeName(path);
    const auto listed = [](const char* names, ssize_t length) {
        QStringList list;
        // The kernel returns the names back to back, each ended by a zero byte. "user.a\0user.b\0"
        // splits into two names and an empty last piece, which is dropped; an empty list yields no
        // names.
        for (const QByteArray& entry : QByteArray(names, qsizetype(length)).split('\0')) {
            if (!entry.isEmpty())
                list.append(QString::fromUtf8(entry));
        }
        // The kernel promises no order, so sorting gives callers a stable one.
        std::sort(list.begin(), list.end());
        return list;
    };
    // Most files have few attributes or none: one call into a small buffer lists them; a longer list
    // is measured first.
    char small[512];
    const ssize_t first = ::llistxattr(file.constData(), small, sizeof small);
    if (first >= 0)
        return listed(small, first);
    // ERANGE here only says that the names need more than the small buffer, so it leads on to
    // measuring; other codes are final.
    if (errno != ERANGE) {
        setError(error, posixError(errno, path));
        return std::nullopt;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::llistxattr(file.constData(), nullptr, 0);
        if (size < 0) {
            setError(error, posixError(errno, path));
            return std::nullopt;
        }
        QByteArray buffer(qsizetype(size), Qt::Uninitialized);
        // If the names vanished since the first call, the read is skipped: with a zero size it
        // would return a length again and not the names.
        const ssize_t read = size == 0 ? 0 : ::llistxattr(file.constData(), buffer.data(), size_t(buffer.size()));
        if (read < 0) {
            if (errno == ERANGE)
                continue;
            setError(error, posixError(errno, path));
            return std::nullopt;
        }
        return listed(buffer.constData(), read);
    }
    setError(error, posixError(ERANGE, path));
    return std::nullopt;
}

bool ExtendedAttributes::isSupported(const QString& path)
{
    // Reading a name nobody uses tells "no such attribute" (supported) from "not supported".
    const ssize_t size = ::lgetxattr(QFile::encodeName(path).constData(), "user.corvale.probe", nullptr, 0);
    // No buffer is passed, so a result of zero or more means the probe name exists. Other
    // failures, such as a missing file, count as unsupported.
    return size >= 0 || errno == ENODATA || errno == ERANGE;
}

} // namespace platform
