/*
 * Reads a directory tree from disk into memory, sorting the entries of each directory into files,
 * links taken as files, packages, subfolders and entries left out with a reason. A subfolder gets
 * its parent before it is walked, because its path and the root that links are checked against are
 * both found through the parent chain. Each node keeps its own list of left-out entries, and size,
 * item count and that list are gathered by recursion over the finished tree. Writing outside the
 * library makes one directory per call, so a parent must be made before its children.
 */
#include "exchange/CVCopyFolder.h"

#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "platform/data/ExtendedAttributes.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/Packages.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/FileManagerExtensions.h"
#include "util/StringExtensions.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::localizedString;

// The constructor leaves the node empty, so the walk runs here before the node is handed out. A
// directory that cannot be opened still gives a node, without children and with one left-out
// entry.
std::shared_ptr<CVCopyFolder> CVCopyFolder::folderWithFilename(const QString& filename, CVCopyFolder* parentFolder)
{
    auto folder = std::make_shared<CVCopyFolder>(filename, parentFolder);
    folder->populateFilesAndFolders();
    return folder;
}

CVCopyFolder::CVCopyFolder(const QString& filename, CVCopyFolder* parentFolder)
    : CVCopyFile(filename, parentFolder)
{
}

// The child's name is resolved against this folder from now on, so it should be an entry name and
// not a full path. The parent is held as a raw pointer, so this folder must outlive any use of the
// child's path.
void CVCopyFolder::addFile(const std::shared_ptr<CVCopyFile>& file)
{
    file->setParentFolder(this);
    m_files.append(file);
}

// The node keeps its parent pointer, so a caller that still holds it gets the same path as before.
void CVCopyFolder::removeFile(const std::shared_ptr<CVCopyFile>& file)
{
    m_files.removeAll(file);
}

// Only attaches the node and does not read the disk. Once it has a parent, its link checks use the
// root of the top folder.
void CVCopyFolder::addFolder(const std::shared_ptr<CVCopyFolder>& folder)
{
    folder->setParentFolder(this);
    m_folders.append(folder);
}

void CVCopyFolder::removeFolder(const std::shared_ptr<CVCopyFolder>& folder)
{
    m_folders.removeAll(folder);
}

namespace {

QString quotedName(const QString& name)
{
    return QStringLiteral("\u201c%1\u201d").arg(name);
}

// Whether the regular file name in the directory open as directoryFD (or at a path, with AT_FDCWD) may
// be read by this process, a last link not followed: what the copy needs first. Asked without opening
// the file, in one call.
// What the walk needs of a plain file's attributes, from one listing of their names: whether the file is
// invisible and whether its extension is hidden. A value is read only for a name the listing holds, so a
// file without attributes costs one call; a file system without them has none.
struct EntryFlags {
    bool invisible = false;
    bool extensionHidden = false;
};

EntryFlags entryFlags(const QString& path)
{
    EntryFlags flags;
    const std::optional<QStringList> names = platform::ExtendedAttributes::names(path);
    if (!names || names->isEmpty())
        return flags;
    // The binary search needs the names in sorted order. Only the exact value "1" sets a flag; an
    // absent or unreadable value counts as not set.
    const auto flagSet = [&](const QString& name) {
        if (!std::binary_search(names->cbegin(), names->cend(), name))
            return false;
        const std::optional<QByteArray> value = platform::ExtendedAttributes::value(path, name, nullptr, 256);
        return value && *value == "1";
    };
    flags.invisible = flagSet(platform::FileAttributes::InvisibleAttribute);
    flags.extensionHidden = flagSet(platform::FileAttributes::ExtensionHiddenAttribute);
    return flags;
}

// AT_EACCESS asks with the effective user and group, the ones an actual open would use. With an
// absolute path the directory descriptor is ignored.
bool isReadableFile(int directoryFD, const QByteArray& name)
{
    return ::faccessat(directoryFD, name.constData(), R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

QString CVCopyFolder::walkRoot() const
{
    if (parentFolder())
        return parentFolder()->walkRoot();
    // Worked out once, on the top node. If the path cannot be resolved, the cleaned path stands
    // in. With a top folder /home/a/pics that is a link to /data/pics the root is /data/pics,
    // which matches the resolved link targets it is compared with.
    if (m_walkRoot.isEmpty()) {
        const QString canonical = QFileInfo(absoluteFilename()).canonicalFilePath();
        m_walkRoot = canonical.isEmpty() ? QDir::cleanPath(absoluteFilename()) : canonical;
    }
    return m_walkRoot;
}

void CVCopyFolder::leaveOut(const QString& path, const QString& reason)
{
    m_leftOut.append({path, reason});
}

// This folder's own entries come first and then each subfolder's whole list, even where a
// subfolder was walked before some of those entries were seen.
QList<CVCopyFolder::LeftOutEntry> CVCopyFolder::leftOutEntries() const
{
    QList<LeftOutEntry> entries = m_leftOut;
    for (const auto& folder : m_folders)
        entries.append(folder->leftOutEntries());
    return entries;
}

void CVCopyFolder::clearLeftOutEntries()
{
    m_leftOut.clear();
    for (const auto& folder : m_folders)
        folder->clearLeftOutEntries();
}

// Adds to the lists without emptying them, so it is meant to run once per node; a second run would
// enter the children twice.
void CVCopyFolder::populateFilesAndFolders()
{
    const QString path = absoluteFilename();
    const QByteArray encodedPath = QFile::encodeName(path);
    DIR* directory = ::opendir(encodedPath.constData());
    // Only this folder is affected: it stays empty, notes itself in its own list, and the walk of
    // its parent goes on.
    if (!directory) {
        leaveOut(path, platform::formatString(localizedString("The contents of the folder %@ cannot be read."),
                                              quotedName(QFileInfo(path).fileName())));
        return;
    }
    const QString root = walkRoot();
    // The descriptor belongs to the directory stream and is closed with it, so it must not be
    // closed separately. Looking entries up through it stays with the directory that was opened,
    // even if its path is renamed meanwhile.
    const int directoryFD = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        const QByteArray rawName(entry->d_name);
        if (rawName == "." || rawName == "..")
            continue;
        const QString name = QFile::decodeName(rawName);
        const QString entryPath = QDir(path).filePath(name);
        const QString quoted = quotedName(name);
        // Hidden entries are left out without a word, as always.
        if (name.startsWith(QLatin1Char('.')))
            continue;
        // A name the program cannot hold as text could only ever be reopened as some other name.
        if (QFile::encodeName(name) != rawName) {
            // Under UTF-8 a lone byte FF decodes to U+FFFD, which encodes as the three bytes EF BF
            // BD, so the two names differ.
            leaveOut(entryPath, platform::formatString(
                                    localizedString("The name of %@ is not valid text; the file was left out."), quoted));
            continue;
        }
        // Describes the entry itself, so a link shows up as a link here. The call can fail when
        // the entry vanishes after its name was read.
        struct stat info;
        if (::fstatat(directoryFD, rawName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            leaveOut(entryPath, platform::formatString(localizedString("The file %@ no longer exists."), quoted));
            continue;
        }
        const CVCopyFile::Identity identity{quint64(info.st_dev), quint64(info.st_ino)};
        // Whole milliseconds, the rest cut off: 5 s and 250999999 ns give 5250.
        const CVCopyFile::WalkedState state{qint64(info.st_size),
                                            qint64(info.st_mtim.tv_sec) * 1000 + qint64(info.st_mtim.tv_nsec / 1000000)};
        const QByteArray encodedEntry = QFile::encodeName(entryPath);
        if (S_ISLNK(info.st_mode)) {
            struct stat target;
            // This call follows the link to its end. A loop gets its own message; other failures
            // are reported as a missing target.
            if (::stat(encodedEntry.constData(), &target) != 0) {
                leaveOut(entryPath, errno == ELOOP
                                        ? platform::formatString(localizedString("%@ is a link that leads round in a loop; it was left out."), quoted)
                                        : platform::formatString(localizedString("%@ is a link to a file that does not exist; it was left out."), quoted));
                continue;
            }
            // Comes before the package test below, so a link to a package is left out as well.
            if (S_ISDIR(target.st_mode)) {
                leaveOut(entryPath, platform::formatString(localizedString("%@ is a link to a folder; links to folders are not followed."), quoted));
                continue;
            }
            if (!S_ISREG(target.st_mode)) {
                leaveOut(entryPath, platform::formatString(localizedString("%@ is not a file or folder and was left out."), quoted));
                continue;
            }
            // Resolves each link on the way, so a link in /a/b that names ../c is compared as /a/c
            // and falls outside the root /a/b. The result is empty if the target vanished since
            // the check above.
            const QString targetPath = QFileInfo(entryPath).canonicalFilePath();
            if (targetPath.isEmpty() || !HSExtensions::pathHasPrefix(targetPath, root) || targetPath == root) {
                leaveOut(entryPath, platform::formatString(localizedString("%@ is a link to a file outside the folder; it was left out."), quoted));
                continue;
            }
            if (!isReadableFile(AT_FDCWD, QFile::encodeName(targetPath))) {
                leaveOut(entryPath, platform::formatString(localizedString("The file %@ cannot be read."), quoted));
                continue;
            }
            // The node keeps the link's name but reads from the target. A link and its target in
            // the same tree can therefore become two nodes.
            auto file = std::make_shared<CVCopyFile>(name, this);
            file->setSourcePath(targetPath);
            file->setIsSymbolicLink(true);
            file->setIdentity(identity);
            file->setWalkedState(state);
            m_files.append(file);
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (HSExtensions::isHiddenFileAtPath(entryPath))
                continue;
            // Tested on the part after the last dot. A package's contents are not walked, so
            // nothing inside it can appear among the left-out entries.
            if (platform::Packages::isPackageExtension(QFileInfo(name).suffix())) {
                auto file = std::make_shared<CVCopyFile>(name, this);
                file->setIdentity(identity);
                m_files.append(file);
                continue;
            }
            auto folder = std::make_shared<CVCopyFolder>(name, this);
            folder->setIdentity(identity);
            m_folders.append(folder);
            // Must follow the construction with this folder as parent, since the subfolder's path
            // is built from it.
            folder->populateFilesAndFolders();
            continue;
        }
        if (!S_ISREG(info.st_mode)) {
            // Pipes, sockets and devices are never opened: reading a pipe would wait for a writer.
            leaveOut(entryPath, platform::formatString(localizedString("%@ is not a file or folder and was left out."), quoted));
            continue;
        }
        // (A name with a leading dot was left out above.)
        const EntryFlags flags = entryFlags(entryPath);
        // Skipped silently like a dot name, and before the read test, so an unreadable invisible
        // file is not reported.
        if (flags.invisible)
            continue;
        if (!isReadableFile(directoryFD, rawName)) {
            leaveOut(entryPath, platform::formatString(localizedString("The file %@ cannot be read."), quoted));
            continue;
        }
        auto file = std::make_shared<CVCopyFile>(name, this);
        file->setIdentity(identity);
        file->setWalkedState(state);
        file->setWalkedExtensionHidden(flags.extensionHidden);
        m_files.append(file);
    }
    ::closedir(directory);
}

// One child of unknown size makes the whole sum unknown rather than too small; an empty folder
// gives 0.
std::optional<quint64> CVCopyFolder::size() const
{
    quint64 total = 0;
    for (const auto& file : m_files) {
        const std::optional<quint64> size = file->size();
        if (!size)
            return std::nullopt;
        total += *size;
    }
    for (const auto& folder : m_folders) {
        const std::optional<quint64> size = folder->size();
        if (!size)
            return std::nullopt;
        total += *size;
    }
    return total;
}

// The folder itself is not counted: two files and a subfolder holding three files give 2 + (1 + 3)
// = 6.
int CVCopyFolder::itemCount() const
{
    int count = int(m_files.size());
    for (const auto& folder : m_folders)
        count += 1 + folder->itemCount();
    return count;
}

bool CVCopyFolder::copyToGroup(CVGroup*, platform::Error*)
{
    return false;
}

// A destination set beforehand wins, and directory is then not used. Otherwise the name chosen
// here is stored on the node, where it stays even if the call fails.
bool CVCopyFolder::copyToPath(const QString& directory, platform::Error* error)
{
    platform::FileManager& files = platform::FileManager::defaultManager();
    if (destinationFilename().isEmpty())
        setDestinationFilename(
            QDir(directory).filePath(HSExtensions::stringSanitizedForFileName(QFileInfo(filename()).fileName())));
    // The old entry has to go first, because mkdir fails on a name that is taken.
    if (isReplacingOriginal() && files.fileExists(destinationFilename()) &&
        !files.removeItem(destinationFilename(), error))
        return false;
    if (QDir().mkdir(destinationFilename()))
        return true;
    if (error)
        *error = platform::FileManager::errorForPosix(EEXIST, destinationFilename(), true);
    return false;
}

// A folder without an object ID ends the recursion for its whole branch. The folder's own object
// is not deleted here, only its contents are visited.
void CVCopyFolder::removePlaceholderItems(platform::ManagedObjectContext* context)
{
    if (objectID().isNull() || !context)
        return;
    for (const auto& file : m_files)
        file->removePlaceholderItems(context);
    for (const auto& folder : m_folders)
        folder->removePlaceholderItems(context);
}
