/*
 * Stores and reads the files of a sync folder through plain file system calls, with every relative
 * name checked and joined to the root by resolve before the disk is touched. Writing goes through
 * one routine that fills a temporary file, flushes it and then gives it its final name without
 * replacing an existing file. The flush of the folder that holds the name happens at once or is
 * collected in a set until syncWritten, so a caller that defers names has to call syncWritten
 * before relying on them after a crash.
 */
#include "platform/sync/LocalSyncFolder.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

Error folderError(int code, const QString& description, const QString& path)
{
    Error error = Error::make(SyncTransport::ErrorDomain, code, description);
    error.setFilePath(path);
    return error;
}

// A new name lives in its directory, not in the file, so flushing the file alone does not make the
// name survive a power cut. The directory has to be opened and flushed on its own.
bool syncDirectory(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

LocalSyncFolder::LocalSyncFolder(const QString& rootPath)
    : m_root(QDir::cleanPath(rootPath))
{
}

bool LocalSyncFolder::resolve(const QString& relative, QString* absolute, Error* error) const
{
    if (!isSafeRelativePath(relative)) {
        setError(error, folderError(BadNameError, formatString(localizedString(QStringLiteral("The name \"%@\" cannot be used in the sync folder.")), relative), relative));
        return false;
    }
    *absolute = m_root + QLatin1Char('/') + relative;
    return true;
}

bool LocalSyncFolder::list(const QString& folder, QStringList* names, Error* error)
{
    names->clear();
    QString path;
    if (!resolve(folder, &path, error))
        return false;
    QDir dir(path);
    if (!dir.exists()) {
        // A missing subfolder counts as an empty one, as when nothing has been written there yet,
        // but a missing root is an error. Otherwise an unmounted folder would look like one from
        // which everything has gone.
        if (!QFileInfo::exists(m_root)) {
            setError(error, folderError(UnreachableError, localizedString(QStringLiteral("The sync folder cannot be found.")), m_root));
            return false;
        }
        return true;
    }
    const QStringList entries = dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& entry : entries) {
        if (!entry.startsWith(TemporaryPrefix))
            names->append(entry);
    }
    return true;
}

bool LocalSyncFolder::read(const QString& relative, qint64 maximumBytes, QByteArray* data, Error* error)
{
    QString path;
    if (!resolve(relative, &path, error))
        return false;
    QFile file(path);
    if (!file.exists()) {
        setError(error, folderError(NotFoundError, localizedString(QStringLiteral("A file of the sync folder is missing.")), path));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, folderError(ReadError, file.errorString(), path));
        return false;
    }
    // Checking the size first avoids loading a huge file. A negative limit means no limit, and a
    // file of exactly the limit is accepted.
    if (maximumBytes >= 0 && file.size() > maximumBytes) {
        setError(error, folderError(TooLargeError, localizedString(QStringLiteral("A file of the sync folder is too large.")), path));
        return false;
    }
    *data = file.readAll();
    // The file may have grown between the size check and the read, so the bytes actually read are
    // measured again.
    if (maximumBytes >= 0 && data->size() > maximumBytes) {
        data->clear();
        setError(error, folderError(TooLargeError, localizedString(QStringLiteral("A file of the sync folder is too large.")), path));
        return false;
    }
    return true;
}

// The return value tells whether the question could be asked; the answer itself is in the output
// argument.
bool LocalSyncFolder::exists(const QString& relative, bool* exists, Error* error)
{
    QString path;
    if (!resolve(relative, &path, error))
        return false;
    *exists = QFileInfo::exists(path);
    return true;
}

bool LocalSyncFolder::makeFolder(const QString& folder, Error* error)
{
    QString path;
    if (!resolve(folder, &path, error))
        return false;
    // mkpath would create the root as well, so without this check an absent sync folder would be
    // replaced by a new empty one at the same place.
    if (!QFileInfo::exists(m_root)) {
        setError(error, folderError(UnreachableError, localizedString(QStringLiteral("The sync folder cannot be found.")), m_root));
        return false;
    }
    if (!QDir().mkpath(path)) {
        setError(error, folderError(WriteError, localizedString(QStringLiteral("A folder cannot be made in the sync folder.")), path));
        return false;
    }
    return true;
}

bool LocalSyncFolder::writeOnce(const QString& relative, const QByteArray& data, Error* error)
{
    return write(relative, data, false, error);
}

bool LocalSyncFolder::writeOnceDeferringName(const QString& relative, const QByteArray& data, Error* error)
{
    return write(relative, data, true, error);
}

bool LocalSyncFolder::syncWritten(Error* error)
{
    // A folder leaves the set only after its flush succeeded, so after a failure that folder and
    // those not yet reached wait for the next call. Several files written to one folder cost a
    // single flush.
    for (auto it = m_unsyncedFolders.begin(); it != m_unsyncedFolders.end();) {
        if (!syncDirectory(*it)) {
            setError(error, folderError(WriteError, QString::fromLocal8Bit(strerror(errno)), *it));
            return false;
        }
        it = m_unsyncedFolders.erase(it);
    }
    return true;
}

bool LocalSyncFolder::write(const QString& relative, const QByteArray& data, bool deferName, Error* error)
{
    QString path;
    if (!resolve(relative, &path, error))
        return false;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (QFileInfo::exists(path)) {
        setError(error, folderError(AlreadyExistsError, localizedString(QStringLiteral("A file of that name is already in the sync folder.")), path));
        return false;
    }
    // The temporary file sits in the target folder because neither a hard link nor a rename can
    // cross file systems.
    const QString temporary = folder + QLatin1Char('/') + TemporaryPrefix + Uuid::createString();
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        setError(error, folderError(errno == ENOENT ? UnreachableError : WriteError, QString::fromLocal8Bit(strerror(errno)), path));
        return false;
    }
    qint64 written = 0;
    bool ok = true;
    while (written < data.size()) {
        // One call may take only part of the data: if 4096 of 10000 bytes are written, the next
        // round starts at 4096 and asks for 5904.
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        written += n;
    }
    const int writeErrno = errno;
    // The contents reach the disk before the final name exists, so a crash cannot leave that name
    // on a half-written file.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(temporaryName.constData());
        setError(error, folderError(WriteError, QString::fromLocal8Bit(strerror(writeErrno)), path));
        return false;
    }
    // A hard link fails when the name exists, so a file already there is never replaced; where the file
    // system has no links, the name is checked just before the rename.
    const QByteArray finalName = QFile::encodeName(path);
    int rc = ::link(temporaryName.constData(), finalName.constData());
    int linkErrno = errno;
    if (rc != 0 && (linkErrno == EPERM || linkErrno == ENOTSUP || linkErrno == EOPNOTSUPP || linkErrno == EMLINK)) {
        if (QFileInfo::exists(path)) {
            linkErrno = EEXIST;
        } else {
            rc = ::rename(temporaryName.constData(), finalName.constData());
            linkErrno = errno;
        }
    }
    ::unlink(temporaryName.constData());
    // Both ways of naming end here: after a link the temporary name was an extra one and is gone,
    // after a rename it had already moved. A name that another writer took in between is reported
    // like one found at the start.
    if (rc != 0) {
        if (linkErrno == EEXIST) {
            setError(error, folderError(AlreadyExistsError, localizedString(QStringLiteral("A file of that name is already in the sync folder.")), path));
        } else {
            setError(error, folderError(WriteError, QString::fromLocal8Bit(strerror(linkErrno)), path));
        }
        return false;
    }
    // The contents were flushed before the name was given; the name is flushed now, or with the others
    // at syncWritten.
    if (deferName)
        m_unsyncedFolders.insert(folder);
    else
        syncDirectory(folder);
    return true;
}

} // namespace platform
