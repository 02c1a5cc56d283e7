/*
 * Moves items into a trash folder on their own file system and tells by path whether something
 * already lies in one. A move resolves the item's folder, compares devices to choose between the
 * home trash and one at the mount point, then writes the info record before renaming the item. The
 * record's exclusive creation is what claims a name, so that order must stay. The only state is on
 * disk, shared with other programs that use the same folders.
 */
#include "platform/data/Trash.h"

#include "platform/data/FileManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray encode(const QString& path)
{
    return QFile::encodeName(path);
}

// On failure errno is left from lstat, and moveToTrash() builds its error from it. A link is
// measured itself, not its target, so a dangling link can still be trashed.
bool deviceOf(const QString& path, dev_t* device)
{
    struct stat info;
    if (::lstat(encode(path).constData(), &info) != 0)
        return false;
    *device = info.st_dev;
    return true;
}

// A folder we may use for a trash: made 0700 when missing, a real directory (not a link) when found.
bool ensureFolder(const QString& path)
{
    // EEXIST is no failure yet: the lstat below decides whether what is there is a real directory.
    if (::mkdir(encode(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    return ::lstat(encode(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ensureTrash(const QString& trash)
{
    return ensureFolder(trash) && ensureFolder(trash + QStringLiteral("/files")) && ensureFolder(trash + QStringLiteral("/info"));
}

// The mount point of the file system holding path: the last ancestor on the same device.
QString topDirectory(const QString& absolutePath, dev_t device)
{
    QString top = absolutePath;
    for (;;) {
        const QString parent = QFileInfo(top).path();
        dev_t parentDevice = 0;
        // Stops at the root, whose parent is itself, or where the device changes. With a file
        // system mounted at /mnt/usb, /mnt/usb/docs/a.txt climbs to /mnt/usb and stays there,
        // because /mnt is on another device.
        if (parent == top || !deviceOf(parent, &parentDevice) || parentDevice != device)
            return top;
        top = parent;
    }
}

// Components compared whole: "/a/b" holds "/a/b/c" but not "/a/bc".
bool isInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

// Gives an absolute path with links in the folder part resolved. If the folder does not exist, the
// cleaned absolute path comes back unresolved.
QString canonical(const QString& path)
{
    // The item itself may be a link or gone; only its folder is resolved.
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    if (folder.isEmpty())
        return info.filePath();
    if (folder == QLatin1String("/"))
        return QString(folder + info.fileName());
    return QString(folder + QLatin1Char('/') + info.fileName());
}

QString uidString()
{
    return QString::number(::getuid());
}

} // namespace

QString Trash::homeTrash()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative XDG_DATA_HOME falls back to ~/.local/share, as the base directory
    // specification asks.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data) + QStringLiteral("/Trash");
}

bool Trash::moveToTrash(const QString& path, QString* resultPath, Error* error)
{
    const QString item = canonical(path);
    dev_t itemDevice = 0;
    if (path.isEmpty() || !deviceOf(item, &itemDevice)) {
        setError(error, FileManager::errorForPosix(path.isEmpty() ? ENOENT : errno, path, false));
        return false;
    }
    const QString home = homeTrash();
    QString trash;
    QString recordedPath = item;
    // The data folder must exist before its device is read; otherwise a first use would fail the
    // comparison and bypass the home trash.
    QDir().mkpath(QFileInfo(home).path());
    dev_t homeDevice = 0;
    if (deviceOf(QFileInfo(home).path(), &homeDevice) && homeDevice == itemDevice) {
        trash = home;
    } else {
        const QString top = topDirectory(item, itemDevice);
        const QString shared = top + QStringLiteral("/.Trash");
        struct stat info;
        // The shared .Trash counts only when it is a real, sticky directory, as the desktop trash rules require.
        if (::lstat(encode(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX))
            trash = shared + QLatin1Char('/') + uidString();
        // Falls back to the per-user folder when the shared one is unusable or its $uid folder
        // cannot be made.
        if (trash.isEmpty() || !ensureTrash(trash))
            trash = top + QStringLiteral("/.Trash-") + uidString();
        // Top-directory trashes record the path relative to the mount point, so it holds wherever
        // the volume is mounted: /mnt/usb/docs/a.txt under /mnt/usb becomes docs/a.txt. The root
        // already ends in its slash, so only one character is cut there.
        recordedPath = top == QLatin1String("/") ? item.mid(1) : item.mid(top.size() + 1);
    }
    if (!ensureTrash(trash)) {
        Error failure = FileManager::errorForPosix(errno ? errno : EACCES, trash, true);
        failure.setLocalizedDescription(
            QStringLiteral("\u201c%1\u201d couldn\u2019t be moved to the trash.").arg(QFileInfo(path).fileName()));
        setError(error, failure);
        return false;
    }

    // Reserve a name by creating its info record exclusively, then move the item under that name.
    const QFileInfo itemInfo(item);
    const QString name = itemInfo.fileName();
    const QString suffix = itemInfo.isDir() ? QString() : itemInfo.suffix();
    // The number goes before the last suffix: "a.tar.gz" has base "a.tar" and becomes
    // "a.tar.2.gz". For ".bashrc" the suffix is all but the dot, so the whole name is the base and
    // gives ".bashrc.2". Directories are numbered at the end too.
    const QString base = suffix.isEmpty() || suffix.size() + 1 >= name.size() ? name : name.left(name.size() - suffix.size() - 1);
    // Slashes stay unescaped in Path; other reserved characters are percent-encoded, so a line
    // break in a name cannot split the record. The date is local time.
    const QByteArray record = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recordedPath, "/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
    for (int number = 1; number < 100000; ++number) {
        QString candidate = name;
        if (number > 1)
            candidate = suffix.isEmpty() || base == name ? QStringLiteral("%1.%2").arg(name).arg(number)
                                                         : QStringLiteral("%1.%2.%3").arg(base).arg(number).arg(suffix);
        const QString infoPath = trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
        const QString filesPath = trash + QStringLiteral("/files/") + candidate;
        // O_EXCL makes creation fail if the record exists, so two programs trashing the same name
        // at once cannot both claim it.
        const int fd = ::open(encode(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            setError(error, FileManager::errorForPosix(errno, infoPath, true));
            return false;
        }
        const bool written = ::write(fd, record.constData(), size_t(record.size())) == ssize_t(record.size());
        ::close(fd);
        if (!written) {
            ::unlink(encode(infoPath).constData());
            setError(error, FileManager::errorForPosix(ENOSPC, infoPath, true));
            return false;
        }
        // RENAME_NOREPLACE keeps an existing file under that name from being overwritten. On
        // failure the record is removed again, so no entry without an item remains.
        if (::renameat2(AT_FDCWD, encode(item).constData(), AT_FDCWD, encode(filesPath).constData(), RENAME_NOREPLACE) != 0) {
            // Saved first, since the unlink may change errno.
            const int failure = errno;
            ::unlink(encode(infoPath).constData());
            if (failure == EEXIST)
                continue; // a stray file without a record
            Error moveError = FileManager::errorForPosix(failure, path, true);
            moveError.setLocalizedDescription(
                QStringLiteral("\u201c%1\u201d couldn\u2019t be moved to the trash.").arg(QFileInfo(path).fileName()));
            setError(error, moveError);
            return false;
        }
        if (resultPath)
            *resultPath = filesPath;
        return true;
    }
    setError(error, FileManager::errorForPosix(EEXIST, path, true));
    return false;
}

bool Trash::isInTrash(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString item = canonical(path);
    // Resolved like the item's folder, since a linked data folder would otherwise make the
    // prefixes differ.
    const QString homeFiles = QFileInfo(homeTrash() + QStringLiteral("/files")).canonicalFilePath();
    if (!homeFiles.isEmpty() && isInside(item, homeFiles))
        return true;
    // Top-directory trashes: a component ".Trash-$uid/files" or ".Trash/$uid/files" on the way.
    const QStringList parts = item.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString uid = uidString();
    // The bounds require a component after "files", so the "files" folder itself does not count.
    // This part goes by names alone and does not look at the disk.
    for (qsizetype i = 0; i + 2 < parts.size(); ++i) {
        if (parts.at(i) == QStringLiteral(".Trash-") + uid && parts.at(i + 1) == QLatin1String("files"))
            return true;
        if (i + 3 < parts.size() && parts.at(i) == QLatin1String(".Trash") && parts.at(i + 1) == uid
            && parts.at(i + 2) == QLatin1String("files"))
            return true;
    }
    return false;
}

} // namespace platform
