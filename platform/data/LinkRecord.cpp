/*
 * Remembers a file by path and by file system identity, and finds it again after it has moved.
 * create takes the identity with statx; data and fromData carry the record to and from a property
 * list, and writeToFile and readFromFile wrap that in a small file whose folder serves as the base
 * of the relative path. resolve tries the cheap answers first and turns to searchByIdentity, a
 * bounded walk over directories, only when they fail. matchesIdentity decides in both the relative
 * path check and the search whether a candidate is the recorded file.
 */
#include "platform/data/LinkRecord.h"

#include "platform/core/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQueue>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

// These names are the stored format; changing one makes existing records unreadable or drops that
// field. TypeKey is also the marker that fromData requires to be true.
const QString TypeKey = QStringLiteral("CVLinkRecord");
const QString VersionKey = QStringLiteral("Version");
const QString PathKey = QStringLiteral("Path");
const QString RelativePathKey = QStringLiteral("RelativePath");
const QString BaseFolderKey = QStringLiteral("BaseFolder");
const QString DeviceKey = QStringLiteral("Device");
const QString InodeKey = QStringLiteral("Inode");
const QString BirthTimeKey = QStringLiteral("BirthTime");
const QString DirectoryKey = QStringLiteral("Directory");
// fromData refuses a higher number. A record without a version reads as 0 and is accepted.
constexpr qint64 Version = 1;
// Link files are small; anything bigger is some other file.
constexpr qint64 MaximumLinkFileSize = 16384;

// What stays the same when a file is renamed within its file system. A birth time of 0 means
// unknown.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 birthTimeMsecs = 0;
    bool isDirectory = false;
};

// Returns false and leaves *identity untouched when the path cannot be examined. With followLinks
// false, a symbolic link is described itself, not its destination.
bool identityOf(const QString& path, Identity* identity, bool followLinks = true)
{
    struct statx info;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW,
                STATX_BASIC_STATS | STATX_BTIME, &info)
        != 0)
        return false;
    // Packs both device numbers into one value: major 8, minor 1 gives 8 * 2^32 + 1 = 34359738369.
    // Stored records hold this form, so the packing must not change.
    identity->device = (quint64(info.stx_dev_major) << 32) | info.stx_dev_minor;
    identity->inode = info.stx_ino;
    // The mask says whether the file system supplied a birth time at all. 5 s and 250000000 ns
    // become 5250 ms.
    identity->birthTimeMsecs = (info.stx_mask & STATX_BTIME)
        ? qint64(info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1000000
        : 0;
    identity->isDirectory = S_ISDIR(info.stx_mode);
    return true;
}

Error linkError(qint64 code, const QString& description, const QString& path)
{
    Error error = Error::make(LinkRecord::ErrorDomain, code, description);
    if (!path.isEmpty())
        error.setFilePath(path);
    return error;
}

// Resolves against the current directory and removes "." and ".." by text alone: "/a/b/../c"
// becomes "/a/c". Symbolic links are left in place.
QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

// The identity is that of the file reached through symbolic links, while the path is kept as
// given, made absolute. For a target that is a link, the record thus holds the link's path and its
// destination's inode.
std::optional<LinkRecord> LinkRecord::create(const QString& targetPath, const QString& relativeToFolder, Error* error)
{
    Identity identity;
    if (targetPath.isEmpty() || !identityOf(targetPath, &identity)) {
        setError(error, linkError(NoSuchFileError,
                                  QStringLiteral("The file \u201c%1\u201d doesn\u2019t exist.").arg(QFileInfo(targetPath).fileName()),
                                  targetPath));
        return std::nullopt;
    }
    LinkRecord record;
    record.m_absolutePath = absoluteClean(targetPath);
    if (!relativeToFolder.isEmpty()) {
        record.m_baseFolder = absoluteClean(relativeToFolder);
        // For target /a/x/f and base /a/y this gives "../x/f".
        record.m_relativePath = QDir(record.m_baseFolder).relativeFilePath(record.m_absolutePath);
    }
    record.m_device = identity.device;
    record.m_inode = identity.inode;
    record.m_birthTimeMsecs = identity.birthTimeMsecs;
    record.m_isDirectory = identity.isDirectory;
    return record;
}

QByteArray LinkRecord::data() const
{
    QVariantMap map{
        {TypeKey, true},
        {VersionKey, Version},
        {PathKey, m_absolutePath},
        {DeviceKey, m_device},
        {InodeKey, m_inode},
        {DirectoryKey, m_isDirectory},
    };
    // The relative path is useless without its base, so the two are written together or not at
    // all. Fields left out here read back as empty or 0 in fromData.
    if (!m_relativePath.isEmpty()) {
        map.insert(RelativePathKey, m_relativePath);
        map.insert(BaseFolderKey, m_baseFolder);
    }
    if (m_birthTimeMsecs != 0)
        map.insert(BirthTimeKey, m_birthTimeMsecs);
    return PropertyList::toData(map, PropertyListFormat::Binary);
}

// Only the marker and a nonempty path are required. Other fields fall back to empty, 0 or false;
// an inode of 0 makes searchByIdentity give up at once.
std::optional<LinkRecord> LinkRecord::fromData(const QByteArray& data, Error* error)
{
    Error parseError;
    const QVariant value = PropertyList::fromData(data, nullptr, &parseError);
    const QVariantMap map = value.toMap();
    if (value.typeId() != QMetaType::QVariantMap || !map.value(TypeKey).toBool()
        || map.value(PathKey).typeId() != QMetaType::QString || map.value(PathKey).toString().isEmpty()) {
        Error failure = linkError(ReadCorruptError, QStringLiteral("The link record couldn\u2019t be read."), {});
        // Set only if parsing itself failed; a valid property list of the wrong shape has no
        // underlying error.
        if (!parseError.isNull())
            failure.setUnderlyingError(parseError);
        setError(error, failure);
        return std::nullopt;
    }
    if (map.value(VersionKey).toLongLong() > Version) {
        setError(error, linkError(ReadCorruptError,
                                  QStringLiteral("The link record was made by a newer version of the program."), {}));
        return std::nullopt;
    }
    LinkRecord record;
    record.m_absolutePath = QDir::cleanPath(map.value(PathKey).toString());
    record.m_relativePath = map.value(RelativePathKey).toString();
    record.m_baseFolder = map.value(BaseFolderKey).toString();
    record.m_device = map.value(DeviceKey).toULongLong();
    record.m_inode = map.value(InodeKey).toULongLong();
    record.m_birthTimeMsecs = map.value(BirthTimeKey).toLongLong();
    record.m_isDirectory = map.value(DirectoryKey).toBool();
    return record;
}

std::optional<LinkRecord> LinkRecord::readFromFile(const QString& linkPath, Error* error)
{
    QFile file(linkPath);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, linkError(NoSuchFileError,
                                  QStringLiteral("The link file \u201c%1\u201d couldn\u2019t be opened.").arg(QFileInfo(linkPath).fileName()),
                                  linkPath));
        return std::nullopt;
    }
    // One byte over the limit is enough to recognise a larger file without reading it all; exactly
    // 16384 bytes is still accepted.
    const QByteArray data = file.read(MaximumLinkFileSize + 1);
    if (data.size() > MaximumLinkFileSize) {
        setError(error, linkError(ReadCorruptError,
                                  QStringLiteral("\u201c%1\u201d is not a link file.").arg(QFileInfo(linkPath).fileName()), linkPath));
        return std::nullopt;
    }
    auto record = fromData(data, error);
    if (!record)
        return std::nullopt;
    // A link file moves with its folder: what counts is where it is now.
    const QString folder = QFileInfo(absoluteClean(linkPath)).path();
    // The stored base folder is replaced: a link file written in /a with relative path "t/x" and
    // now lying in /b leads to /b/t/x.
    if (!record->m_relativePath.isEmpty())
        record->m_baseFolder = folder;
    return record;
}

bool LinkRecord::writeToFile(const QString& linkPath, Error* error) const
{
    // Works on a copy, so this record keeps its own base folder and relative path.
    LinkRecord copy = *this;
    copy.m_baseFolder = QFileInfo(absoluteClean(linkPath)).path();
    copy.m_relativePath = QDir(copy.m_baseFolder).relativeFilePath(m_absolutePath);
    const QByteArray bytes = copy.data();
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure at any
    // of the three steps leaves an existing link file as it was.
    QSaveFile file(linkPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        Error failure = linkError(512, QStringLiteral("The link file \u201c%1\u201d couldn\u2019t be saved.")
                                           .arg(QFileInfo(linkPath).fileName()),
                                  linkPath);
        failure.setLocalizedFailureReason(file.errorString());
        setError(error, failure);
        return false;
    }
    return true;
}

// The target must exist, or create fails and nothing is written.
bool LinkRecord::writeLink(const QString& targetPath, const QString& linkPath, Error* error)
{
    const auto record = create(targetPath, QFileInfo(absoluteClean(linkPath)).path(), error);
    return record && record->writeToFile(linkPath, error);
}

bool LinkRecord::isLinkFile(const QString& path)
{
    struct stat info;
    // Checked before opening: opening a pipe, for instance, could block. Symbolic links are
    // followed, so a link to a link file counts.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MaximumLinkFileSize)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.read(MaximumLinkFileSize + 1);
    // Rules out most other files without parsing them. Only the binary form counts, which is what
    // data() writes.
    if (!data.startsWith("bplist00"))
        return false;
    return fromData(data).has_value();
}

// Inode numbers are unique only within one file system, so the device has to agree too. Birth
// times are compared only if both are known.
bool LinkRecord::matchesIdentity(const QString& path) const
{
    Identity identity;
    if (!identityOf(path, &identity) || identity.device != m_device || identity.inode != m_inode)
        return false;
    // Inode numbers are reused after a file is deleted; the birth time tells a newcomer apart.
    return m_birthTimeMsecs == 0 || identity.birthTimeMsecs == 0 || identity.birthTimeMsecs == m_birthTimeMsecs;
}

QString LinkRecord::searchByIdentity() const
{
    // The record carries no identity to look for.
    if (m_inode == 0)
        return {};
    // Breadth first from the deepest folder of the old path that still exists, then from each folder
    // above it, staying on the target's file system and never following links. A target moved nearby
    // is found after few entries; the budget bounds a search for one that is gone.
    QString start = QFileInfo(m_absolutePath).path();
    // For /a/b/c/f with b and c gone, the search starts at /a.
    while (!QFileInfo(start).isDir() && start != QLatin1String("/"))
        start = QFileInfo(start).path();
    QSet<QString> searched;
    // Shared by all starting folders, not renewed for each, so the whole search stays bounded.
    int budget = SearchBudget;
    QString root = start;
    for (;;) {
        QQueue<QString> queue;
        queue.enqueue(root);
        while (!queue.isEmpty() && budget > 0) {
            const QString folder = queue.dequeue();
            // When the root moves up, the previous root turns up again as a child of the new one;
            // this keeps it and its subfolders from being read and charged to the budget twice.
            if (searched.contains(folder))
                continue;
            searched.insert(folder);
            DIR* dir = ::opendir(QFile::encodeName(folder).constData());
            if (!dir)
                continue;
            while (struct dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                // Leaves only the loop over this folder, so that closedir still runs; the
                // exhausted budget then ends the outer loops.
                if (--budget <= 0)
                    break;
                const QString child = (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/')
                    + QFile::decodeName(entry->d_name);
                // The inode from readdir costs nothing extra, so matchesIdentity and its statx
                // call run only for likely entries.
                if (entry->d_ino == m_inode && matchesIdentity(child)) {
                    ::closedir(dir);
                    return child;
                }
                Identity identity;
                // Some file systems report DT_UNKNOWN, so identityOf settles whether this is a
                // folder. Links are not followed, which avoids loops, and a folder on another
                // device is a mount point and is not entered.
                if ((entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) && identityOf(child, &identity, false)
                    && identity.isDirectory && identity.device == m_device)
                    queue.enqueue(child);
            }
            ::closedir(dir);
        }
        const QString parent = QFileInfo(root).path();
        Identity parentIdentity;
        // The path of "/" is "/" itself, which ends the climb at the top. A parent on another
        // device means the root of the target's file system has been reached.
        if (budget <= 0 || parent == root || !identityOf(parent, &parentIdentity) || parentIdentity.device != m_device)
            return {};
        root = parent;
    }
}

QString LinkRecord::resolve(bool* stale, Error* error) const
{
    if (stale)
        *stale = false;
    // The recorded path first, as long as what is there is the same kind of thing.
    QFileInfo atPath(m_absolutePath);
    // Identity is not compared here, so a file that was saved by replacement, and has a new inode,
    // still resolves.
    if (atPath.exists() && atPath.isDir() == m_isDirectory)
        return m_absolutePath;
    // Set before anything is found, so it is also true when resolving fails; callers need to check
    // the returned path first.
    if (stale)
        *stale = true;
    if (!m_relativePath.isEmpty() && !m_baseFolder.isEmpty()) {
        const QString relative = QDir::cleanPath(m_baseFolder + QLatin1Char('/') + m_relativePath);
        // The identity must match at this stage, so that an unrelated file at the relative path
        // does not hide the real target from the search.
        if (matchesIdentity(relative))
            return relative;
    }
    const QString found = searchByIdentity();
    if (!found.isEmpty())
        return found;
    if (!m_relativePath.isEmpty() && !m_baseFolder.isEmpty()) {
        // The whole tree moved to another file system: the relative path is all that is left.
        const QString relative = QDir::cleanPath(m_baseFolder + QLatin1Char('/') + m_relativePath);
        // Device and inode differ after a copy to another file system, so only the kind is
        // compared. This weaker test comes last, after the search has had its chance to find the
        // file itself.
        QFileInfo info(relative);
        if (info.exists() && info.isDir() == m_isDirectory)
            return relative;
    }
    setError(error, linkError(NoSuchFileError,
                              QStringLiteral("The original item for \u201c%1\u201d can\u2019t be found.")
                                  .arg(QFileInfo(m_absolutePath).fileName()),
                              m_absolutePath));
    return {};
}

} // namespace platform
