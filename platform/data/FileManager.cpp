/*
 * Carries out file operations on paths with Linux system calls and turns a failing errno into an
 * Error. The helpers in the unnamed namespace do the raw work and report through a return value
 * plus errno, or through a failure number and the path it belongs to. The FileManager methods
 * check their arguments, ask the delegate before a move or removal, run a helper and convert its
 * failure with errorForPosix. Properties the inode has no field for are written by setAttributes
 * as extended attributes and read back by attributesFrom. errno has to be picked up before another
 * call can replace it.
 */
#include "platform/data/FileManager.h"

#include "platform/data/ExtendedAttributes.h"
#include "platform/data/FileManagerDelegate.h"
#include "platform/data/Packages.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The names in a directory, without "." and ".."; false (with errno set) when it cannot be opened.
bool readDirectory(const QByteArray& name, QStringList* children)
{
    DIR* dir = ::opendir(name.constData());
    if (!dir)
        return false;
    // readdir gives no particular order, so callers that show or return the names sort them.
    while (struct dirent* entry = ::readdir(dir)) {
        // Letting "." through would make the recursive walks enter the same directory again
        // without end, and ".." would lead them out of the tree.
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // decodeName makes a copy, which is needed because the entry's memory may be overwritten
        // by the next readdir.
        children->append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return true;
}

// Where the result is used as encode(path).constData() inside a call, the temporary lives until
// that full expression ends. Keeping the pointer any longer would leave it dangling, so code that
// needs the bytes twice stores the QByteArray first.
QByteArray encode(const QString& path)
{
    return QFile::encodeName(path);
}

// Describes a symbolic link itself by default, which keeps the copying and listing code from
// wandering through links. Asking for STATX_BTIME does not guarantee a birth time: check stx_mask
// before using stx_btime. On false, errno holds the reason and info must not be read.
bool statItem(const QString& path, struct statx* info, bool followLinks = false)
{
    return ::statx(AT_FDCWD, encode(path).constData(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW,
                   STATX_BASIC_STATS | STATX_BTIME, info)
        == 0;
}

QDateTime dateFrom(const struct statx_timestamp& time)
{
    // tv_nsec counts forward from tv_sec even before 1970, so plain addition is right for negative
    // times: -1 s and 500000000 ns give -1000 + 500 = -500 ms. Anything finer than a millisecond
    // is dropped.
    return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000, Qt::UTC);
}

// Values in our attributes are short; a missing attribute (or a file system without them) is no value.
std::optional<QByteArray> attributeValue(const QString& path, const QString& name)
{
    return ExtendedAttributes::value(path, name, nullptr, 256);
}

// Reads four bytes, most significant first, the layout setCodeAttribute writes. A value of any
// other length counts as no value.
std::optional<quint32> codeAttribute(const QString& path, const QString& name)
{
    const auto value = attributeValue(path, name);
    if (!value || value->size() != 4)
        return std::nullopt;
    // Read as unsigned bytes, since a signed char of 0xFF would widen to 0xFFFFFFFF and spoil the
    // other three. The bytes 54 45 58 54 give 0x54455854.
    const uchar* b = reinterpret_cast<const uchar*>(value->constData());
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// Just the exact text "1" means true; a missing attribute and any other content both read as
// false.
bool flagAttribute(const QString& path, const QString& name)
{
    const auto value = attributeValue(path, name);
    return value && *value == "1";
}

// False is stored by removing the attribute, so a cleared flag and one that was never set look the
// same to flagAttribute.
bool setFlagAttribute(const QString& path, const QString& name, bool flag, Error* error)
{
    return flag ? ExtendedAttributes::setValue(path, name, "1", error) : ExtendedAttributes::remove(path, name, error);
}

// Zero is stored as absence, matching attributesFrom, which reports 0 when the attribute is not
// there.
bool setCodeAttribute(const QString& path, const QString& name, quint32 code, Error* error)
{
    if (code == 0)
        return ExtendedAttributes::remove(path, name, error);
    // Shifts fix the byte order regardless of the processor, so the value reads the same on
    // another machine: 0x54455854 is written as 54 45 58 54.
    const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return ExtendedAttributes::setValue(path, name, QByteArray(bytes, 4), error);
}

// Builds the full attribute set from a statx result the caller already has, adding what is kept in
// extended attributes. info must describe path itself and not a link's target, because its type
// decides whether extended attributes are looked up at all.
FileAttributes attributesFrom(const QString& path, const struct statx& info)
{
    FileAttributes attributes;
    const mode_t mode = info.stx_mode;
    attributes.type = S_ISREG(mode) ? FileAttributes::Type::Regular
        : S_ISDIR(mode)             ? FileAttributes::Type::Directory
        : S_ISLNK(mode)             ? FileAttributes::Type::SymbolicLink
                                    : FileAttributes::Type::Other;
    // Packs both device numbers into one value, major in the upper half: major 8, minor 1 becomes
    // 0x0000000800000001. An inode number identifies a file only together with its device.
    attributes.device = (quint64(info.stx_dev_major) << 32) | info.stx_dev_minor;
    attributes.inode = info.stx_ino;
    attributes.size = info.stx_size;
    // The mask drops the file type bits and keeps the permissions with set-user-ID, set-group-ID
    // and sticky: 0100644 becomes 0644.
    attributes.posixPermissions = mode & 07777;
    attributes.modificationDate = dateFrom(info.stx_mtime);
    attributes.package = attributes.type == FileAttributes::Type::Directory
        && Packages::isPackageExtension(QFileInfo(path).suffix());

    // Kept in extended attributes; symbolic links cannot carry user attributes on Linux.
    const bool canCarry = attributes.type != FileAttributes::Type::SymbolicLink;
    // One listing tells which of them the file has; only those are read. A file system without user
    // attributes (or a listing that fails) has none.
    const QStringList present = canCarry ? ExtendedAttributes::names(path).value_or(QStringList()) : QStringList();
    // A binary search finds names reliably only in a sorted list, so this depends on names()
    // returning them in ascending order.
    const auto has = [&present](const QString& name) { return std::binary_search(present.cbegin(), present.cend(), name); };
    const auto creation = has(FileAttributes::CreationDateAttribute) ? attributeValue(path, FileAttributes::CreationDateAttribute) : std::nullopt;
    QDateTime created;
    if (creation)
        created = QDateTime::fromString(QString::fromLatin1(*creation), Qt::ISODateWithMs);
    // The creation date comes from the first source that has one: the stored attribute, then the
    // file system's birth time, then the modification date. Text that does not parse gives an
    // invalid date and falls through to the next source like a missing attribute.
    if (created.isValid())
        attributes.creationDate = created.toUTC();
    else if (info.stx_mask & STATX_BTIME)
        attributes.creationDate = dateFrom(info.stx_btime);
    else
        attributes.creationDate = attributes.modificationDate;
    attributes.extensionHidden = has(FileAttributes::ExtensionHiddenAttribute) && flagAttribute(path, FileAttributes::ExtensionHiddenAttribute);
    attributes.busy = has(FileAttributes::BusyAttribute) && flagAttribute(path, FileAttributes::BusyAttribute);
    // A leading dot hides the item whatever the attribute says, so clearing the attribute does not
    // make a dot file visible.
    attributes.invisible = QFileInfo(path).fileName().startsWith(QLatin1Char('.'))
        || (has(FileAttributes::InvisibleAttribute) && flagAttribute(path, FileAttributes::InvisibleAttribute));
    attributes.hfsTypeCode = has(FileAttributes::TypeCodeAttribute) ? codeAttribute(path, FileAttributes::TypeCodeAttribute).value_or(0) : 0;
    attributes.hfsCreatorCode = has(FileAttributes::CreatorCodeAttribute) ? codeAttribute(path, FileAttributes::CreatorCodeAttribute).value_or(0) : 0;
    return attributes;
}

// Copies the attributes of the "user." namespace one by one. A failure is logged and the rest
// still go over; copyTree ignores the result, so a lost attribute does not fail a copy. A source
// whose attributes cannot be listed counts as having none.
bool copyUserAttributes(const QString& source, const QString& destination)
{
    const auto names = ExtendedAttributes::names(source);
    if (!names)
        return true;
    bool complete = true;
    for (const QString& name : *names) {
        if (!name.startsWith(QLatin1String("user.")))
            continue;
        const auto value = ExtendedAttributes::value(source, name);
        Error error;
        // A value that cannot be read, for example because the attribute went away after the
        // listing, is skipped without a warning.
        if (value && !ExtendedAttributes::setValue(destination, name, *value, &error)) {
            qWarning().noquote() << QStringLiteral("Unable to copy the attribute %1 to %2: %3")
                                        .arg(name, destination, error.localizedDescription());
            complete = false;
        }
    }
    return complete;
}

// Sets access and modification time to the nanosecond. AT_SYMLINK_NOFOLLOW puts them on a copied
// link itself and leaves its target alone. The result is not checked, so a copy whose dates cannot
// be set still counts as made.
void copyTimes(const QByteArray& destination, const struct statx& info)
{
    const struct timespec times[2] = {{time_t(info.stx_atime.tv_sec), long(info.stx_atime.tv_nsec)},
                                      {time_t(info.stx_mtime.tv_sec), long(info.stx_mtime.tv_nsec)}};
    ::utimensat(AT_FDCWD, destination.constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Copies the bytes of one regular file into a file it must create itself. On false, failure holds
// the first errno, and a partly written destination may remain; copyNewTree removes it.
bool copyFileContents(const QByteArray& source, const QByteArray& destination, mode_t mode, int* failure)
{
    // copyTree has already found a regular file here. O_NOFOLLOW makes the open fail if a symbolic
    // link has taken its place since.
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        *failure = errno;
        return false;
    }
    // O_EXCL refuses an existing file instead of overwriting it. The mode stays 0600 while the
    // contents are incomplete, so other users cannot open the copy before it gets its real
    // permissions.
    const int out = ::open(destination.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        *failure = errno;
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t read = ::read(in, buffer, sizeof buffer);
        if (read == 0)
            break;
        if (read < 0) {
            // A signal arrived before any data was read; nothing is lost, so the read is repeated.
            if (errno == EINTR)
                continue;
            *failure = errno;
            ok = false;
            break;
        }
        // write may take less than it was given, so the loop goes on from where it stopped: of
        // 65536 bytes, a first call taking 40000 leaves 25536 for the next.
        for (ssize_t written = 0; written < read;) {
            const ssize_t n = ::write(out, buffer + written, size_t(read - written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                *failure = errno;
                ok = false;
                break;
            }
            written += n;
        }
        // The break in the inner loop leaves just that loop; this one ends the copy.
        if (!ok)
            break;
    }
    // fchmod sets the exact permissions, whereas a mode passed to open would be reduced by the
    // umask.
    if (ok && ::fchmod(out, mode & 07777) != 0) {
        *failure = errno;
        ok = false;
    }
    // Some file systems report a failed write only on close, so its result counts. An earlier
    // failure keeps its own errno.
    if (::close(out) != 0 && ok) {
        *failure = errno;
        ok = false;
    }
    ::close(in);
    return ok;
}

// Removes a tree without asking anyone; used for removals already allowed and for undoing a copy.
bool removeTree(const QString& path, int* failure, QString* failedPath)
{
    struct stat info;
    const QByteArray name = encode(path);
    // lstat makes a symbolic link to a directory look like a link, so it is unlinked below and the
    // directory it points to is left untouched.
    if (::lstat(name.constData(), &info) != 0) {
        *failure = errno;
        *failedPath = path;
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        QStringList children;
        if (!readDirectory(name, &children)) {
            *failure = errno;
            *failedPath = path;
            return false;
        }
        // Children go first because rmdir accepts only an empty directory. The first failure ends
        // the whole removal; what was removed before it stays removed.
        for (const QString& child : children) {
            if (!removeTree(path + QLatin1Char('/') + child, failure, failedPath))
                return false;
        }
        if (::rmdir(name.constData()) != 0) {
            *failure = errno;
            *failedPath = path;
            return false;
        }
        return true;
    }
    if (::unlink(name.constData()) != 0) {
        *failure = errno;
        *failedPath = path;
        return false;
    }
    return true;
}

// Copies one item and, for a directory, everything below it by calling itself. Links are
// recreated, not followed. It stops at the first failure with failedPath naming the item, and
// leaves what it has made so far; copyNewTree does the cleaning up.
bool copyTree(const QString& source, const QString& destination, int* failure, QString* failedPath)
{
    struct statx info;
    if (!statItem(source, &info)) {
        *failure = errno;
        *failedPath = source;
        return false;
    }
    const QByteArray from = encode(source);
    const QByteArray to = encode(destination);
    const mode_t mode = info.stx_mode;
    if (S_ISLNK(mode)) {
        // readlink does not add a terminating zero, so the returned length is what bounds the
        // text. For the target "a/b" the size is 3, the buffer 4 and the length 3; left(3) then
        // yields a terminated string for symlink. The text is taken over unchanged, so a relative
        // target is resolved from the copy's own folder.
        QByteArray target(qsizetype(info.stx_size) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(from.constData(), target.data(), size_t(target.size()));
        if (length < 0 || ::symlink(target.left(qsizetype(length)).constData(), to.constData()) != 0) {
            *failure = errno;
            *failedPath = length < 0 ? source : destination;
            return false;
        }
        copyTimes(to, info);
        return true;
    }
    if (S_ISDIR(mode)) {
        // The owner gets full access while the directory is being filled. With the source's mode
        // set at once, a read-only directory such as 0555 would refuse its own children.
        if (::mkdir(to.constData(), 0700) != 0) {
            *failure = errno;
            *failedPath = destination;
            return false;
        }
        QStringList children;
        if (!readDirectory(from, &children)) {
            *failure = errno;
            *failedPath = source;
            return false;
        }
        for (const QString& child : children) {
            if (!copyTree(source + QLatin1Char('/') + child, destination + QLatin1Char('/') + child, failure,
                          failedPath))
                return false;
        }
        copyUserAttributes(source, destination);
        ::chmod(to.constData(), mode & 07777);
        // The times come after the children, since creating an entry in a directory updates its
        // modification time.
        copyTimes(to, info);
        return true;
    }
    if (S_ISREG(mode)) {
        if (!copyFileContents(from, to, mode, failure)) {
            *failedPath = destination;
            return false;
        }
        copyUserAttributes(source, destination);
        // Set after the contents, because writing them moves the modification time to now.
        copyTimes(to, info);
        return true;
    }
    if (S_ISFIFO(mode)) {
        if (::mkfifo(to.constData(), mode & 07777) != 0) {
            *failure = errno;
            *failedPath = destination;
            return false;
        }
        return true;
    }
    // Sockets and devices cannot be copied as files.
    *failure = ENOTSUP;
    *failedPath = source;
    return false;
}

// A copy at a destination that did not exist. When it fails, only what the copy itself made is removed:
// a file that appeared at the destination meanwhile (EEXIST at the top) belongs to someone else.
bool copyNewTree(const QString& source, const QString& destination, int* failure, QString* failedPath)
{
    if (copyTree(source, destination, failure, failedPath))
        return true;
    // EEXIST deeper in the tree still leads to removal, because the top directory was then made by
    // this copy. The cleanup reports into its own variables so that the caller sees why the copy
    // failed and not how the cleanup went.
    if (!(*failure == EEXIST && *failedPath == destination)) {
        int ignored = 0;
        QString ignoredPath;
        removeTree(destination, &ignored, &ignoredPath);
    }
    return false;
}

// Puts the last path component in curly quotes for messages: "/data/notes.txt" is shown as
// “notes.txt”.
QString quoted(const QString& path)
{
    return QStringLiteral("\u201c%1\u201d").arg(QFileInfo(path).fileName());
}

} // namespace

FileManager& FileManager::defaultManager()
{
    // Built on the first call; the language guarantees that simultaneous first calls from several
    // threads construct it once.
    static FileManager manager;
    return manager;
}

// Maps an errno to one of this manager's codes and a readable sentence. writing selects between
// the read and write variants: ENOENT gives ReadNoSuchFileError (260) when reading and
// NoSuchFileError (4) when writing. A taken name, a full disk and a read-only volume have just a
// write code, used either way. An errno without a case keeps the unknown-error code, and the raw
// number stays available in the underlying error.
Error FileManager::errorForPosix(int posixError, const QString& path, bool writing)
{
    qint64 code = writing ? WriteUnknownError : ReadUnknownError;
    QString description = writing ? QStringLiteral("The file %1 couldn\u2019t be saved.").arg(quoted(path))
                                  : QStringLiteral("The file %1 couldn\u2019t be opened.").arg(quoted(path));
    switch (posixError) {
    case ENOENT:
    case ENOTDIR:
        code = writing ? NoSuchFileError : ReadNoSuchFileError;
        description = QStringLiteral("The file %1 doesn\u2019t exist.").arg(quoted(path));
        break;
    case EEXIST:
    case ENOTEMPTY:
        code = WriteFileExistsError;
        description = QStringLiteral("The file %1 couldn\u2019t be saved because a file with the same name already exists.")
                          .arg(quoted(path));
        break;
    case EACCES:
    case EPERM:
        code = writing ? WriteNoPermissionError : ReadNoPermissionError;
        description = QStringLiteral("You don\u2019t have permission to access %1.").arg(quoted(path));
        break;
    case ENOSPC:
    case EDQUOT:
        code = WriteOutOfSpaceError;
        description = QStringLiteral("The file %1 couldn\u2019t be saved because there isn\u2019t enough space.").arg(quoted(path));
        break;
    case EROFS:
        code = WriteVolumeReadOnlyError;
        description = QStringLiteral("The file %1 couldn\u2019t be saved because the volume is read only.").arg(quoted(path));
        break;
    case ENAMETOOLONG:
    case EILSEQ:
        code = writing ? WriteInvalidFileNameError : ReadInvalidFileNameError;
        description = QStringLiteral("The file name %1 is invalid.").arg(quoted(path));
        break;
    default:
        break;
    }
    Error error = Error::make(ErrorDomain, code, description, QString::fromLocal8Bit(std::strerror(posixError)));
    error.setFilePath(path);
    error.setUnderlyingError(Error::make(ExtendedAttributes::ErrorDomain, posixError,
                                         QString::fromLocal8Bit(std::strerror(posixError))));
    return error;
}

bool FileManager::fileExists(const QString& path, bool* isDirectory) const
{
    struct stat info;
    // stat follows links, so a link to a folder reports a directory. isDirectory is written only
    // when the result is true; otherwise it keeps the caller's value.
    if (path.isEmpty() || ::stat(encode(path).constData(), &info) != 0)
        return false;
    if (isDirectory)
        *isDirectory = S_ISDIR(info.st_mode);
    return true;
}

bool FileManager::isDeletableFile(const QString& path) const
{
    struct stat item;
    const QString parent = QFileInfo(path).absolutePath();
    struct stat folder;
    // The item is examined without following it, so a dangling link can be deletable. Its folder
    // is followed, because removal changes the real directory behind the path.
    if (::lstat(encode(path).constData(), &item) != 0 || ::stat(encode(parent).constData(), &folder) != 0)
        return false;
    if (::access(encode(parent).constData(), W_OK | X_OK) != 0)
        return false;
    const uid_t me = ::geteuid();
    // In a sticky folder, such as one with mode 1777, write access is not enough: the user must
    // own the item or the folder, or be root.
    if ((folder.st_mode & S_ISVTX) && me != 0 && item.st_uid != me && folder.st_uid != me)
        return false;
    return true;
}

// With intermediate directories it works from the top down by calling itself for the parent, and
// an existing directory is a success that still receives the attributes. Without them, an existing
// directory fails with EEXIST. The attributes go to the last directory; parents made on the way
// get the defaults.
bool FileManager::createDirectory(const QString& path, bool withIntermediateDirectories, Error* error,
                                  const FileAttributes& attributes)
{
    if (path.isEmpty()) {
        setError(error, errorForPosix(ENOENT, path, true));
        return false;
    }
    // Cleaning removes a trailing slash, which matters for finding the parent: "a/b/" would
    // otherwise give "a/b" itself instead of "a".
    const QString clean = QDir::cleanPath(path);
    if (withIntermediateDirectories) {
        bool isDirectory = false;
        if (fileExists(clean, &isDirectory)) {
            if (isDirectory)
                return setAttributes(attributes, clean, error);
            setError(error, errorForPosix(EEXIST, clean, true));
            return false;
        }
        const QString parent = QFileInfo(clean).path();
        // The root is its own parent, so parent != clean ends the recursion there. For /x/y/z with
        // just /x present, /x/y is made first and then /x/y/z.
        if (parent != clean && !fileExists(parent) && !createDirectory(parent, true, error))
            return false;
    }
    // mkdir lowers this mode by the umask: 0777 under umask 022 becomes 0755. Permissions given by
    // the caller are set exactly by setAttributes afterwards.
    const mode_t mode = attributes.posixPermissions ? mode_t(*attributes.posixPermissions) : 0777;
    if (::mkdir(encode(clean).constData(), mode) != 0) {
        // Another thread or process may have made it meanwhile; that is what was asked for.
        if (!(withIntermediateDirectories && errno == EEXIST && fileExists(clean))) {
            setError(error, errorForPosix(errno, clean, true));
            return false;
        }
    }
    return setAttributes(attributes, clean, error);
}

bool FileManager::createFile(const QString& path, const QByteArray& contents, Error* error,
                             const FileAttributes& attributes)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it on commit, so until then an existing
    // file keeps its old contents. The conditions run in order and the first failure skips the
    // rest.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit()) {
        Error failure = errorForPosix(errno ? errno : EIO, path, true);
        failure.setLocalizedFailureReason(file.errorString());
        setError(error, failure);
        return false;
    }
    // The contents are already in place here, so a false result from this line means the
    // attributes failed, not the write.
    return setAttributes(attributes, path, error);
}

// Without a delegate each move is allowed. With one, only a true answer lets it proceed: allowed
// starts as false, so an exception ends as a refusal and its text becomes the failure reason.
bool FileManager::askDelegateToMove(const QString& sourcePath, const QString& destinationPath, Error* error)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread sets
    // a different delegate in between.
    FileManagerDelegate* guard = delegate();
    if (!guard)
        return true;
    QString reason;
    bool allowed = false;
    try {
        allowed = guard->shouldMoveItem(*this, sourcePath, destinationPath);
    } catch (const std::exception& exception) {
        reason = QString::fromUtf8(exception.what());
    } catch (...) {
        reason = QStringLiteral("unknown exception");
    }
    if (allowed)
        return true;
    qWarning().noquote() << QStringLiteral("Refused to move %1 to %2%3")
                                .arg(sourcePath, destinationPath, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    Error refused = Error::make(ErrorDomain, OperationRefusedError,
                                QStringLiteral("%1 couldn\u2019t be moved because the operation was refused.").arg(quoted(sourcePath)),
                                reason);
    refused.setFilePath(sourcePath);
    setError(error, refused);
    return false;
}

// Works like askDelegateToMove. It is asked once for the item handed to removeItem, not for each
// child of a folder.
bool FileManager::askDelegateToRemove(const QString& path, Error* error)
{
    FileManagerDelegate* guard = delegate();
    if (!guard)
        return true;
    QString reason;
    bool allowed = false;
    try {
        allowed = guard->shouldRemoveItem(*this, path);
    } catch (const std::exception& exception) {
        reason = QString::fromUtf8(exception.what());
    } catch (...) {
        reason = QStringLiteral("unknown exception");
    }
    if (allowed)
        return true;
    qWarning().noquote() << QStringLiteral("Refused to remove %1%2")
                                .arg(path, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    Error refused = Error::make(ErrorDomain, OperationRefusedError,
                                QStringLiteral("%1 couldn\u2019t be removed because the operation was refused.").arg(quoted(path)),
                                reason);
    refused.setFilePath(path);
    setError(error, refused);
    return false;
}

// Tries an atomic rename first and falls back step by step: test and rename where the flag is not
// supported, copy and remove across file systems. The delegate is asked once before any of this,
// and the removal that ends a cross-device move does not ask again.
bool FileManager::moveItem(const QString& sourcePath, const QString& destinationPath, Error* error)
{
    if (sourcePath.isEmpty()) {
        setError(error, errorForPosix(ENOENT, sourcePath, false));
        return false;
    }
    if (!askDelegateToMove(sourcePath, destinationPath, error))
        return false;
    const QByteArray source = encode(sourcePath);
    const QByteArray destination = encode(destinationPath);
    // RENAME_NOREPLACE refuses an existing destination in the same step as the rename, so no check
    // comes before it and nothing can slip in between.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) == 0)
        return true;
    int failure = errno;
    struct stat info;
    // EINVAL also comes from moving a folder into itself. The plain rename then fails with EINVAL
    // again, and the error names the source.
    if (failure == EINVAL || failure == ENOSYS) {
        // A file system without RENAME_NOREPLACE: test, then rename.
        if (::lstat(destination.constData(), &info) == 0) {
            setError(error, errorForPosix(EEXIST, destinationPath, true));
            return false;
        }
        if (::rename(source.constData(), destination.constData()) == 0)
            return true;
        failure = errno;
    }
    // ENOENT can mean a missing source or a missing destination folder. Looking at the source
    // tells them apart; if it exists, the destination is blamed below.
    if (failure == ENOENT && ::lstat(source.constData(), &info) != 0) {
        setError(error, errorForPosix(errno, sourcePath, false));
        return false;
    }
    // Only EXDEV, a rename between file systems, can be solved by copying. Other failures end
    // here, blamed on the path the errno points to.
    if (failure != EXDEV) {
        const bool destinationFailed = failure == ENOENT || failure == EEXIST || failure == ENOTEMPTY;
        setError(error, errorForPosix(failure, destinationFailed ? destinationPath : sourcePath, true));
        return false;
    }
    // Across file systems: a copy, which refuses an existing destination, then the source goes once
    // the copy is whole.
    QString failedPath;
    if (!copyNewTree(sourcePath, destinationPath, &failure, &failedPath)) {
        setError(error, errorForPosix(failure, failedPath, failedPath != sourcePath));
        return false;
    }
    // If removal fails, the move reports failure while the finished copy stays at the destination.
    // It must not be undone here, since part of the source may already be gone.
    if (!removeTree(sourcePath, &failure, &failedPath)) {
        setError(error, errorForPosix(failure, failedPath, true));
        return false;
    }
    return true;
}

// Does not ask the delegate, as a copy takes nothing away. lstat lets a dangling link be copied
// like any other item.
bool FileManager::copyItem(const QString& sourcePath, const QString& destinationPath, Error* error)
{
    struct stat info;
    if (sourcePath.isEmpty() || ::lstat(encode(sourcePath).constData(), &info) != 0) {
        setError(error, errorForPosix(sourcePath.isEmpty() ? ENOENT : errno, sourcePath, false));
        return false;
    }
    // Gives an early, clear error. A destination that appears after this test is still refused by
    // the exclusive creation in copyTree.
    if (::lstat(encode(destinationPath).constData(), &info) == 0) {
        setError(error, errorForPosix(EEXIST, destinationPath, true));
        return false;
    }
    const QString source = QDir::cleanPath(QFileInfo(sourcePath).absoluteFilePath());
    const QString destination = QDir::cleanPath(QFileInfo(destinationPath).absoluteFilePath());
    // Copying /a to /a/b would create /a/b, find it while listing /a, copy it to /a/b/b, and so on
    // without end. The added slash keeps a sibling apart: /a/bc is not inside /a/b. The comparison
    // is on the path text, with links unresolved.
    if (destination.startsWith(source + QLatin1Char('/'))) {
        Error inside = errorForPosix(EINVAL, destinationPath, true);
        inside.setLocalizedDescription(QStringLiteral("%1 couldn\u2019t be copied into itself.").arg(quoted(sourcePath)));
        setError(error, inside);
        return false;
    }
    int failure = 0;
    QString failedPath;
    if (!copyNewTree(sourcePath, destinationPath, &failure, &failedPath)) {
        // A failure at the source itself is worded as a read error; one at another path is worded
        // as a write error.
        setError(error, errorForPosix(failure, failedPath, failedPath != sourcePath));
        return false;
    }
    return true;
}

bool FileManager::removeItem(const QString& path, Error* error)
{
    struct stat info;
    // Existence is tested before the delegate is asked, so it is not consulted about a missing
    // item. lstat lets a dangling link be removed.
    if (path.isEmpty() || ::lstat(encode(path).constData(), &info) != 0) {
        setError(error, errorForPosix(path.isEmpty() ? ENOENT : errno, path, true));
        return false;
    }
    if (!askDelegateToRemove(path, error))
        return false;
    int failure = 0;
    QString failedPath;
    if (!removeTree(path, &failure, &failedPath)) {
        setError(error, errorForPosix(failure, failedPath, true));
        return false;
    }
    return true;
}

bool FileManager::createSymbolicLink(const QString& path, const QString& destination, Error* error)
{
    // symlink takes the target first and the new link second, the reverse of this method's
    // parameters. The target text is stored as given and need not exist; a path that is already
    // taken fails.
    if (::symlink(encode(destination).constData(), encode(path).constData()) != 0) {
        setError(error, errorForPosix(errno, path, true));
        return false;
    }
    return true;
}

// Lists a folder through a lambda that calls itself for subfolders. One unreadable subfolder fails
// the whole listing, and the entries gathered so far are dropped.
std::optional<QList<FileManager::DirectoryEntry>> FileManager::entriesOfDirectory(const QString& path, bool deep,
                                                                                  Error* error) const
{
    QList<DirectoryEntry> entries;
    // Folders still to list, relative to path; depth first, each folder's entries in name order.
    std::function<bool(const QString&)> list = [&](const QString& relative) {
        const QString folder = relative.isEmpty() ? path : path + QLatin1Char('/') + relative;
        const QByteArray name = encode(folder);
        QStringList children;
        if (!readDirectory(name, &children)) {
            setError(error, errorForPosix(errno, folder, false));
            return false;
        }
        // Sorting per folder keeps a folder's contents right behind it: "b", "b/x", "b.txt".
        // Sorting the finished paths as text would put "b.txt" before "b/x", since '.' sorts
        // before '/'.
        std::sort(children.begin(), children.end());
        for (const QString& child : children) {
            const QString childRelative = relative.isEmpty() ? child : relative + QLatin1Char('/') + child;
            const QString childPath = folder + QLatin1Char('/') + child;
            struct statx info;
            if (!statItem(childPath, &info))
                continue; // removed while listing
            entries.append(DirectoryEntry{childRelative, attributesFrom(childPath, info)});
            // info describes the entry itself, so a link to a directory is listed but not entered;
            // a link pointing back up the tree cannot cause a loop.
            if (deep && S_ISDIR(info.stx_mode) && !list(childRelative))
                return false;
        }
        return true;
    };
    if (!list(QString()))
        return std::nullopt;
    return entries;
}

std::optional<QStringList> FileManager::contentsOfDirectory(const QString& path, Error* error) const
{
    const QByteArray name = encode(path);
    QStringList children;
    if (!readDirectory(name, &children)) {
        setError(error, errorForPosix(errno, path, false));
        return std::nullopt;
    }
    // Compares character codes, not the user's language: "Z" comes before "a".
    std::sort(children.begin(), children.end());
    return children;
}

std::optional<QStringList> FileManager::subpathsOfDirectory(const QString& path, Error* error) const
{
    // Uses the same walk as entriesOfDirectory and so the same order and failure rules; the
    // attributes it reads for each entry are discarded.
    const auto entries = entriesOfDirectory(path, true, error);
    if (!entries)
        return std::nullopt;
    QStringList paths;
    paths.reserve(entries->size());
    for (const DirectoryEntry& entry : *entries)
        paths.append(entry.path);
    return paths;
}

std::optional<FileAttributes> FileManager::attributesOfItem(const QString& path, Error* error) const
{
    struct statx info;
    if (path.isEmpty() || !statItem(path, &info)) {
        setError(error, errorForPosix(path.isEmpty() ? ENOENT : errno, path, false));
        return std::nullopt;
    }
    return attributesFrom(path, info);
}

// Writes the fields that hold a value, one after another, and stops at the first failure; fields
// written before it stay changed. Type, size, device, inode and package are ignored. The empty
// attributes that createFile and createDirectory use by default change nothing, but the item must
// still exist.
bool FileManager::setAttributes(const FileAttributes& attributes, const QString& path, Error* error)
{
    const QByteArray name = encode(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0) {
        setError(error, errorForPosix(errno, path, true));
        return false;
    }
    // chmod follows symbolic links and would change the target's permissions, so links are left
    // out and the request is passed over without an error.
    if (attributes.posixPermissions && !S_ISLNK(info.st_mode)
        && ::chmod(name.constData(), mode_t(*attributes.posixPermissions & 07777)) != 0) {
        setError(error, errorForPosix(errno, path, true));
        return false;
    }
    if (attributes.creationDate) {
        // Stored in UTC as ISO text with milliseconds, the format attributesFrom parses. A change
        // to one side needs the same change to the other.
        const QByteArray text = attributes.creationDate->toUTC().toString(Qt::ISODateWithMs).toLatin1();
        if (!ExtendedAttributes::setValue(path, FileAttributes::CreationDateAttribute, text, error))
            return false;
    }
    if (attributes.extensionHidden
        && !setFlagAttribute(path, FileAttributes::ExtensionHiddenAttribute, *attributes.extensionHidden, error))
        return false;
    if (attributes.busy && !setFlagAttribute(path, FileAttributes::BusyAttribute, *attributes.busy, error))
        return false;
    if (attributes.invisible && !setFlagAttribute(path, FileAttributes::InvisibleAttribute, *attributes.invisible, error))
        return false;
    if (attributes.hfsTypeCode && !setCodeAttribute(path, FileAttributes::TypeCodeAttribute, *attributes.hfsTypeCode, error))
        return false;
    if (attributes.hfsCreatorCode
        && !setCodeAttribute(path, FileAttributes::CreatorCodeAttribute, *attributes.hfsCreatorCode, error))
        return false;
    // Last: writing the attributes above does not touch the modification time, but keep it that way.
    if (attributes.modificationDate) {
        // C++ division rounds toward zero, while a timespec needs nanoseconds of zero or more, so
        // negative remainders are shifted by one second. For -1500 ms: -1 - 1 = -2 s, and (-500 +
        // 1000) % 1000 = 500 gives 500000000 ns, together -1.5 s. For -2000 the remainder is 0 and
        // the result is -2 s and 0 ns.
        const qint64 msecs = attributes.modificationDate->toMSecsSinceEpoch();
        // UTIME_OMIT leaves the access time as it is.
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {time_t(msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0)),
                                           long(((msecs % 1000) + 1000) % 1000) * 1000000L}};
        if (::utimensat(AT_FDCWD, name.constData(), times, AT_SYMLINK_NOFOLLOW) != 0) {
            setError(error, errorForPosix(errno, path, true));
            return false;
        }
    }
    return true;
}

namespace {

// The name without its extension when it has one to hide; hidden() is asked only then.
template <class Hidden>
QString displayNameOf(const QString& path, Hidden hidden)
{
    if (path.isEmpty())
        return {};
    const QString clean = QDir::cleanPath(path);
    // The root has no last component, so it is shown as "/" instead of an empty name.
    if (clean == QLatin1String("/"))
        return clean;
    const QFileInfo info(clean);
    const QString name = info.fileName();
    const QString suffix = info.suffix();
    // The size test demands at least one character before the dot. ".bashrc" has the suffix
    // "bashrc", 6 < 7 - 1 is false, and the name stays whole; for "a.txt", 3 < 4 holds and left(5
    // - 3 - 1) gives "a". Only the last extension goes: "archive.tar.gz" becomes "archive.tar".
    // hidden() stands last so that the attribute is not read for names with nothing to hide.
    if (!suffix.isEmpty() && suffix.size() < name.size() - 1 && hidden(clean))
        return name.left(name.size() - suffix.size() - 1);
    return name;
}

} // namespace

QString FileManager::displayName(const QString& path) const
{
    return displayNameOf(path, [](const QString& clean) { return flagAttribute(clean, FileAttributes::ExtensionHiddenAttribute); });
}

QString FileManager::displayName(const QString& path, bool extensionHidden) const
{
    return displayNameOf(path, [extensionHidden](const QString&) { return extensionHidden; });
}

QByteArray FileManager::fileSystemRepresentation(const QString& path) const
{
    // System calls end a path at the first NUL, so "a", NUL, "b" would quietly name the file "a".
    // An empty result prevents that, and callers have to check for it.
    if (path.contains(QChar(0)))
        return {};
    return encode(path);
}

QString FileManager::stringWithFileSystemRepresentation(const QByteArray& bytes) const
{
    return QFile::decodeName(bytes);
}

} // namespace platform
