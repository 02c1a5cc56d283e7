#include "util/FileManagerExtensions.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/Uuid.h"
#include "platform/data/ApplicationFolders.h"
#include "platform/data/ExtendedAttributes.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileTypes.h"
#include "platform/data/LinkRecord.h"
#include "platform/data/Packages.h"
#include "platform/data/Trash.h"
#include "util/LogLine.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace HSExtensions {

namespace {

using platform::Error;
using platform::FileManager;

// Comments longer than this are not read: a file manager writes a few lines at most.
constexpr qint64 MaximumCommentBytes = 64 * 1024;
// Chains of links longer than this are taken for loops.
constexpr int MaximumLinkHops = 32;

bool lstatPath(const QString& path, struct stat* info)
{
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

bool existsWithoutFollowing(const QString& path)
{
    struct stat info;
    return lstatPath(path, &info);
}

bool isSingleName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Comments belong to what a symbolic link leads to, as they do in the file manager.
QString commentTarget(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return info.canonicalFilePath();
    return path;
}

// The space one item takes by itself (what is inside a folder not counted), or nullopt.
std::optional<quint64> ownSize(const QString& path)
{
    struct stat info;
    if (!lstatPath(path, &info))
        return std::nullopt;
    if (S_ISLNK(info.st_mode))
        return quint64(info.st_size);
    if (S_ISDIR(info.st_mode))
        return 0;
    // The data's own length: what a size column shows, so a 30-byte note reads "30 bytes", not the
    // block the file system rounds it up to (there are no resource forks on Linux).
    return quint64(info.st_size);
}

// Where one link step leads: a symbolic link's target, or a link file's resolved target.
QString nextLinkTarget(const QString& path, bool* isLink)
{
    const QFileInfo info(path);
    *isLink = false;
    if (info.isSymLink()) {
        *isLink = true;
        return info.symLinkTarget();
    }
    if (info.isFile() && platform::LinkRecord::isLinkFile(path)) {
        *isLink = true;
        const std::optional<platform::LinkRecord> record = platform::LinkRecord::readFromFile(path);
        return record ? record->resolve() : QString();
    }
    return path;
}

} // namespace

bool isDirectoryAtPath(const QString& path)
{
    bool directory = false;
    return FileManager::defaultManager().fileExists(path, &directory) && directory && !platform::Packages::isPackage(path);
}

bool setExtensionHidden(bool hidden, const QString& path)
{
    platform::FileAttributes attributes;
    attributes.extensionHidden = hidden;
    return FileManager::defaultManager().setAttributes(attributes, path);
}

bool isHiddenFileAtPath(const QString& path)
{
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        return true;
    // Only the invisible flag is read (the walk of an import asks this of every entry). A symbolic link
    // carries no user attributes, so its flag is never set, as attributesOfItem tells it.
    const std::optional<QByteArray> flag =
        platform::ExtendedAttributes::value(path, platform::FileAttributes::InvisibleAttribute, nullptr, 256);
    return flag && *flag == "1";
}

bool isAliasAtPath(const QString& path)
{
    if (!FileManager::defaultManager().fileExists(path))
        return false;
    return QFileInfo(path).isSymLink() || platform::LinkRecord::isLinkFile(path);
}

QString originalPathForAliasAtPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString start = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString current = start;
    for (int hop = 0; hop < MaximumLinkHops; ++hop) {
        bool isLink = false;
        QString next = nextLinkTarget(current, &isLink);
        if (!isLink) {
            if (hop == 0 || current == start || !existsWithoutFollowing(current))
                return {};
            return current;
        }
        if (next.isEmpty())
            return {};
        if (QFileInfo(next).isRelative())
            next = QFileInfo(current).absolutePath() + QLatin1Char('/') + next;
        current = QDir::cleanPath(next);
    }
    return {};
}

bool pathsNameSameItem(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

bool isPathInTrash(const QString& path)
{
    return platform::Trash::isInTrash(path);
}

QString kindStringForExtension(const QString& extension)
{
    if (extension.isEmpty())
        return {};
    const QString kind = extension.contains(QLatin1Char('\''))
        ? platform::FileTypes::kindDescription(extension)
        : platform::FileTypes::kindDescription(platform::FileTypes::identifierForExtension(extension));
    return kind.isEmpty() ? QString() : kind;
}

bool renameFile(const QString& oldName, const QString& folderPath, const QString& newName, platform::Error* error)
{
    const auto failed = [&](const Error& failure) {
        util::logLine(platform::formatString("Error renaming filename %@ at path %@ to file %@: %@", oldName, folderPath,
                                             newName, failure.description()));
        platform::setError(error, failure);
        return false;
    };
    if (!isSingleName(oldName) || !isSingleName(newName)) {
        Error invalid = FileManager::errorForPosix(EINVAL, folderPath + QLatin1Char('/') + newName, true);
        invalid = Error::make(FileManager::ErrorDomain, FileManager::WriteInvalidFileNameError,
                              invalid.localizedDescription(),
                              platform::localizedString("A file name must be one name, without \"/\"."));
        return failed(invalid);
    }

    FileManager& manager = FileManager::defaultManager();
    const QString source = folderPath + QLatin1Char('/') + oldName;
    const QString destination = folderPath + QLatin1Char('/') + newName;
    Error moveError;
    if (oldName == newName) {
        if (existsWithoutFollowing(source))
            return true;
        return failed(FileManager::errorForPosix(ENOENT, source, false));
    }
    if (oldName.compare(newName, Qt::CaseInsensitive) != 0) {
        if (!manager.moveItem(source, destination, &moveError))
            return failed(moveError);
        return true;
    }

    // A name only the case of which changes: through a hidden name of the same folder (same file
    // system, so each step is one rename, and the folder watcher skips hidden names).
    const QString temporary = folderPath + QLatin1Char('/') + QStringLiteral(".") + platform::Uuid::createString()
        + QStringLiteral(".rename");
    if (!manager.moveItem(source, temporary, &moveError))
        return failed(moveError);
    if (!manager.moveItem(temporary, destination, &moveError)) {
        manager.moveItem(temporary, source);
        return failed(moveError);
    }
    return true;
}

QString temporaryDirectoryForApplication()
{
    // Where the folder is meant to be; a file standing there is reported, and the private folder made
    // in its place elsewhere is answered.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString intended = runtime.isEmpty()
        ? QString()
        : QDir::cleanPath(runtime) + QLatin1Char('/') + platform::ApplicationFolders::ApplicationName;
    struct stat info;
    if (!intended.isEmpty() && lstatPath(intended, &info) && !S_ISDIR(info.st_mode)) {
        util::logLine(platform::formatString(
            "Failed to create directory \"%@\" because a file already exists with the same name.", intended));
    }
    const QString folder = platform::ApplicationFolders::temporary();
    if (folder.isEmpty()) {
        const int code = errno;
        util::logLine(platform::formatString("Failed to create directory \"%@\": %@",
                                             intended.isEmpty() ? QDir::tempPath() : intended,
                                             QString::fromLocal8Bit(std::strerror(code))));
    }
    return folder;
}

void setComment(const QString& comment, const QString& path)
{
    if (!FileManager::defaultManager().fileExists(path))
        return;
    Error failure;
    if (!platform::ExtendedAttributes::setValue(commentTarget(path), CommentAttribute, comment.toUtf8(), &failure)) {
        util::logLine(platform::formatString("Unable to set comment for file %@ (setxattr() returns %d)", path,
                                             int(failure.code())));
    }
}

QString commentForPath(const QString& path)
{
    if (!FileManager::defaultManager().fileExists(path))
        return {};
    Error failure;
    const std::optional<QByteArray> value =
        platform::ExtendedAttributes::value(commentTarget(path), CommentAttribute, &failure, MaximumCommentBytes);
    if (!value) {
        if (failure.code() != platform::ExtendedAttributes::NoSuchAttribute) {
            util::logLine(platform::formatString("Unable to get comment for file %@ (getxattr() returns %d)", path,
                                                 int(failure.code())));
        }
        return {};
    }
    return QString::fromUtf8(*value);
}

bool itemIsBusyAtPath(const QString& path)
{
    const std::optional<platform::FileAttributes> attributes = FileManager::defaultManager().attributesOfItem(path);
    return attributes && attributes->busy.value_or(false);
}

std::optional<quint64> sizeForFileAtPath(const QString& path)
{
    FileManager& manager = FileManager::defaultManager();
    if (!manager.fileExists(path))
        return 0;
    if (!platform::Packages::isPackage(path))
        return ownSize(path);

    // Every entry at every depth once: a package inside the package is counted by its entries, which
    // the deep listing holds already.
    const QString root = QFileInfo(path).canonicalFilePath();
    const std::optional<QStringList> subpaths = manager.subpathsOfDirectory(root);
    if (!subpaths)
        return std::nullopt;
    quint64 total = 0;
    for (const QString& subpath : *subpaths) {
        if (const std::optional<quint64> size = ownSize(root + QLatin1Char('/') + subpath))
            total += *size;
    }
    return total;
}

bool moveItemAtPathToTrash(const QString& path, platform::Error* error)
{
    if (!existsWithoutFollowing(path)) {
        Error missing = Error::make(
            FileManager::ErrorDomain, -1,
            platform::localizedString("An error occurred trying to get the refererence for the file."));
        missing.setFilePath(path);
        platform::setError(error, missing);
        return false;
    }
    return platform::Trash::moveToTrash(path, nullptr, error);
}

namespace {

// The creation date attributesOfItem tells (the one kept in the attribute, else the file system's
// birth time, else the modification time), without reading the item's other attributes: an import
// asks it of every file it copies.
std::optional<std::optional<QDateTime>> creationDateOfItem(const QString& path, platform::Error* error)
{
    struct statx info;
    if (path.isEmpty()
        || ::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
                   &info)
            != 0) {
        platform::setError(error, FileManager::errorForPosix(path.isEmpty() ? ENOENT : errno, path, false));
        return std::nullopt;
    }
    if (!S_ISLNK(info.stx_mode)) {
        const std::optional<QByteArray> kept =
            platform::ExtendedAttributes::value(path, platform::FileAttributes::CreationDateAttribute, nullptr, 256);
        if (kept) {
            const QDateTime created = QDateTime::fromString(QString::fromLatin1(*kept), Qt::ISODateWithMs);
            if (created.isValid())
                return std::optional<QDateTime>(created.toUTC());
        }
    }
    const statx_timestamp& time = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return std::optional<QDateTime>(
        QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000, Qt::UTC));
}

} // namespace

bool workaroundCopyItemAtPath(const QString& sourcePath, const QString& destinationPath, platform::Error* error)
{
    FileManager& manager = FileManager::defaultManager();
    const std::optional<std::optional<QDateTime>> creationDate = creationDateOfItem(sourcePath, error);
    if (!creationDate)
        return false;
    if (!manager.copyItem(sourcePath, destinationPath, error))
        return false;
    if (!*creationDate) {
        util::logLine(platform::formatString("No original creation date for file at path %@", sourcePath));
        return true;
    }
    platform::FileAttributes creation;
    creation.creationDate = *creationDate;
    Error failure;
    if (!manager.setAttributes(creation, destinationPath, &failure)) {
        util::logLine(platform::formatString("Unable to set attributes of item at path %@ because an error occurred: %@",
                                             destinationPath, failure.description()));
    }
    return true;
}

namespace {

// The contents of in copied to out from the current offsets to the end of in: in the kernel where the
// file systems allow it, else through a buffer. 0, or the errno of the failure.
int copyContents(int in, int out, quint64* copied)
{
    *copied = 0;
    bool inKernel = true;
    for (;;) {
        if (inKernel) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n > 0) {
                *copied += quint64(n);
                continue;
            }
            if (n == 0)
                return 0;
            if (errno == EINTR)
                continue;
            // Not between these file systems (or not at all here): the same bytes by read and write.
            if (*copied == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
                                 || errno == EBADF || errno == EPERM)) {
                inKernel = false;
                continue;
            }
            return errno;
        }
        char buffer[1 << 16];
        const ssize_t read = ::read(in, buffer, sizeof buffer);
        if (read == 0)
            return 0;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t written = 0; written < read;) {
            const ssize_t n = ::write(out, buffer + written, size_t(read - written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += n;
        }
        *copied += quint64(read);
    }
}

// The user attributes of the file open at descriptor, by name.
QList<std::pair<QByteArray, QByteArray>> userAttributes(int descriptor)
{
    QList<std::pair<QByteArray, QByteArray>> attributes;
    QByteArray names(1024, Qt::Uninitialized);
    ssize_t length = ::flistxattr(descriptor, names.data(), size_t(names.size()));
    if (length < 0 && errno == ERANGE) {
        length = ::flistxattr(descriptor, nullptr, 0);
        if (length > 0) {
            names.resize(length);
            length = ::flistxattr(descriptor, names.data(), size_t(names.size()));
        }
    }
    for (qsizetype start = 0; length > 0 && start < qsizetype(length);) {
        const QByteArray name(names.constData() + start);
        start += name.size() + 1;
        if (!name.startsWith("user."))
            continue;
        QByteArray value(256, Qt::Uninitialized);
        ssize_t size = ::fgetxattr(descriptor, name.constData(), value.data(), size_t(value.size()));
        if (size < 0 && errno == ERANGE) {
            size = ::fgetxattr(descriptor, name.constData(), nullptr, 0);
            if (size >= 0) {
                value.resize(size);
                size = ::fgetxattr(descriptor, name.constData(), value.data(), size_t(value.size()));
            }
        }
        if (size >= 0)
            attributes.append({name, value.left(size)});
    }
    return attributes;
}

} // namespace

RegularFileCopy copyRegularFileAtPath(const QString& sourcePath, const QString& destinationPath, quint64* size,
                                      platform::Error* error)
{
    const QByteArray from = QFile::encodeName(sourcePath);
    const QByteArray to = QFile::encodeName(destinationPath);
    if (from.isEmpty() || to.isEmpty())
        return RegularFileCopy::NotRegular;
    // Never a link, never waiting for a writer: anything but a plain readable file goes the general way.
    const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return RegularFileCopy::NotRegular;
    struct statx info;
    if (::statx(in, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0 || !S_ISREG(info.stx_mode)) {
        ::close(in);
        return RegularFileCopy::NotRegular;
    }
    // The creation date the file manager tells: the one kept in the attribute, else the file system's
    // birth time, else the modification time.
    QList<std::pair<QByteArray, QByteArray>> attributes = userAttributes(in);
    const QByteArray creationName = platform::FileAttributes::CreationDateAttribute.toLatin1();
    QDateTime created;
    for (qsizetype i = 0; i < attributes.size(); ++i) {
        if (attributes.at(i).first != creationName)
            continue;
        created = QDateTime::fromString(QString::fromLatin1(attributes.at(i).second), Qt::ISODateWithMs);
        attributes.removeAt(i);
        break;
    }
    if (created.isValid()) {
        created = created.toUTC();
    } else {
        const statx_timestamp& time = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
        created = QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000, Qt::UTC);
    }
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        platform::setError(error, FileManager::errorForPosix(errno, destinationPath, true));
        ::close(in);
        return RegularFileCopy::Failed;
    }
    quint64 copied = 0;
    int failure = copyContents(in, out, &copied);
    if (failure == 0) {
        // The attributes before the permissions: a read-only copy could take none.
        for (const auto& [name, value] : attributes) {
            if (::fsetxattr(out, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
                qWarning().noquote() << QStringLiteral("Unable to copy the attribute %1 to %2: %3")
                                            .arg(QString::fromLatin1(name), destinationPath,
                                                 QString::fromLocal8Bit(std::strerror(errno)));
        }
        const QByteArray text = created.toString(Qt::ISODateWithMs).toLatin1();
        if (::fsetxattr(out, creationName.constData(), text.constData(), size_t(text.size()), 0) != 0)
            util::logLine(platform::formatString("Unable to set attributes of item at path %@ because an error occurred: %@",
                                                 destinationPath, QString::fromLocal8Bit(std::strerror(errno))));
        if (::fchmod(out, info.stx_mode & 07777) != 0)
            failure = errno;
    }
    if (failure == 0) {
        const struct timespec times[2] = {{time_t(info.stx_atime.tv_sec), long(info.stx_atime.tv_nsec)},
                                          {time_t(info.stx_mtime.tv_sec), long(info.stx_mtime.tv_nsec)}};
        ::futimens(out, times);
    }
    if (::close(out) != 0 && failure == 0)
        failure = errno;
    ::close(in);
    if (failure != 0) {
        ::unlink(to.constData());
        platform::setError(error, FileManager::errorForPosix(failure, destinationPath, true));
        return RegularFileCopy::Failed;
    }
    if (size)
        *size = copied;
    return RegularFileCopy::Copied;
}

} // namespace HSExtensions
