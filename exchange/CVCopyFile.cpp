/*
 * Copies or links one file or package into a library group, to a given path or into a plain
 * directory. copyToGroup and linkToGroup work out the destination with destinationFilenameInGroup
 * and hand it on. Copies are made under a temporary name beside the destination and put in place
 * by installCopy, where a taken name is refused or replaced as m_isReplacingOriginal says.
 * detectImportConflicts belongs before that: it marks the nodes whose names are taken, while
 * replacing can still be decided. The destination stays in m_destinationFilename even when the
 * copy fails.
 */
#include "exchange/CVCopyFile.h"

#include "exchange/CVCopyFolder.h"
#include "framework/FileManagerExtensions.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVItemContentService.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/LinkRecord.h"
#include "platform/data/Packages.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/FileManagerExtensions.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString lastComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

// QDir keeps an absolute name as it is: "/a" with "b" gives "/a/b", but "/a" with "/c/d" gives
// "/c/d".
QString joined(const QString& directory, const QString& name)
{
    return QDir(directory).filePath(name);
}

// Moves source to destination only when nothing stands there.
bool renameNoReplace(const QString& source, const QString& destination, platform::Error* error)
{
    // RENAME_NOREPLACE makes the check and the move one step in the kernel. A separate test for
    // existence would leave a gap in which another process could create the destination and then
    // lose it.
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (error)
        *error = platform::FileManager::errorForPosix(errno, destination, true);
    return false;
}

} // namespace

std::shared_ptr<CVCopyFile> CVCopyFile::fileWithFilename(const QString& filename, CVCopyFolder* parentFolder)
{
    return std::make_shared<CVCopyFile>(filename, parentFolder);
}

CVCopyFile::CVCopyFile(const QString& filename, CVCopyFolder* parentFolder)
    : m_filename(filename)
    , m_parentFolder(parentFolder)
{
}

QString CVCopyFile::preferredFilename() const
{
    return m_preferredFilename.isEmpty() ? lastComponent(m_filename) : m_preferredFilename;
}

// A parent with an empty path leaves the name as it is. An absolute m_filename also stays
// unchanged, because joined ignores the directory then.
QString CVCopyFile::absoluteFilename() const
{
    if (m_parentFolder) {
        const QString parentPath = m_parentFolder->absoluteFilename();
        if (!parentPath.isEmpty())
            return joined(parentPath, m_filename);
    }
    return m_filename;
}

int CVCopyFile::itemType() const
{
    // Asked once and kept, so destinationFilenameInGroup and detectImportConflicts work with the
    // same type folder even if the file changes between them.
    if (!m_itemType)
        m_itemType = CVItemContentService::shared().itemTypeForFileAtPath(absoluteFilename());
    return *m_itemType;
}

QString CVCopyFile::displayName() const
{
    if (!m_displayName) {
        const QFileInfo info(m_filename);
        if (info.suffix() == CVLibrary::CVNoteFileExtension)
            m_displayName = info.completeBaseName() + QLatin1Char('.') + CVItem::CVDraggedNoteFileExtension;
        else if (m_walkedExtensionHidden)
            m_displayName = platform::FileManager::defaultManager().displayName(absoluteFilename(), *m_walkedExtensionHidden);
        else
            m_displayName = platform::FileManager::defaultManager().displayName(absoluteFilename());
    }
    return *m_displayName;
}

std::optional<quint64> CVCopyFile::size() const
{
    return HSExtensions::sizeForFileAtPath(absoluteFilename());
}

QString CVCopyFile::destinationFilenameInGroup(CVGroup* destination) const
{
    QString name = m_filename;
    if (!m_preferredFilename.isEmpty())
        name = joined(QFileInfo(m_filename).path(), m_preferredFilename);
    // Sanitizing comes after the directory part is cut off, so it sees a single name and not a
    // path. A name with nothing left becomes "Untitled".
    name = HSExtensions::stringSanitizedForFileName(lastComponent(name));
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    // In a folder the name is used as it stands, even when taken: installCopy then fails unless
    // m_isReplacingOriginal is set. In a type folder a free name is found instead, except when
    // replacing, where a unique name would put a second file beside the original.
    if (auto* folder = dynamic_cast<CVFolder*>(destination))
        return joined(folder->absoluteFilename(), name);
    const QString typeFolder = CVLibraryManager::sharedManager().libraryFolderPathForType(itemType());
    if (typeFolder.isEmpty())
        return {};
    if (m_isReplacingOriginal)
        return joined(typeFolder, name);
    return joined(typeFolder, HSExtensions::makeFilenameUniqueInDirectory(name, typeFolder));
}

// lstat describes the entry itself, so a symbolic link has its own identity and not its target's.
// Device and inode are needed together, as inode numbers repeat across file systems.
std::optional<CVCopyFile::Identity> CVCopyFile::identityOfEntry(const QString& path)
{
    struct stat info;
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Identity{quint64(info.st_dev), quint64(info.st_ino)};
}

// With no identity recorded there is nothing to compare and the answer is true. An entry that is
// gone yields no identity and so differs from a recorded one.
bool CVCopyFile::isStillWalkedEntry() const
{
    return !m_identity || identityOfEntry(absoluteFilename()) == m_identity;
}

// The partial lies in the destination's own directory because a rename cannot cross file systems.
// The random part keeps two copies to the same name apart.
QString CVCopyFile::partialPathFor(const QString& destination)
{
    const QFileInfo destinationInfo(destination);
    // At most 180 bytes of the name, cut at a character: with the prefix and suffix the name stays
    // within the 255 bytes a file name may have.
    QString name = destinationInfo.fileName();
    // With the dots, 32 hex digits and ".partial" the longest result is 1 + 32 + 1 + 180 + 8 = 222
    // bytes. In UTF-8 a name of 100 "é" takes 200 bytes and is cut to 90 characters. A surrogate
    // pair goes as a whole, since half of one cannot be encoded.
    while (!name.isEmpty() && QFile::encodeName(name).size() > 180)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return joined(destinationInfo.path(),
                  QStringLiteral(".%1.%2.partial").arg(QUuid::createUuid().toString(QUuid::Id128), name));
}

bool CVCopyFile::installCopy(const QString& partial, const QString& destination, bool replacing,
                             platform::Error* error)
{
    if (!replacing)
        return renameNoReplace(partial, destination, error);
    const QByteArray from = QFile::encodeName(partial);
    const QByteArray to = QFile::encodeName(destination);
    platform::FileManager& files = platform::FileManager::defaultManager();
    // The exchange is one step, so at no moment is the destination name missing or only partly
    // written.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        // The old file now stands at the partial name; the new one is in place.
        files.removeItem(partial);
        return true;
    }
    // An exchange needs both names to exist, so ENOENT normally means there is nothing to replace
    // and a plain move will do. Should the partial be the missing one, that move fails as well and
    // reports it.
    if (errno == ENOENT)
        return renameNoReplace(partial, destination, error);
    // A file system that cannot exchange: a file is replaced by one rename; a directory is moved aside
    // first and put back when the new one cannot take its place.
    struct stat info;
    // lstat keeps a symbolic link to a directory on the file branch: the link itself is replaced,
    // not what it points to.
    if (::lstat(to.constData(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        if (::rename(from.constData(), to.constData()) == 0)
            return true;
        if (error)
            *error = platform::FileManager::errorForPosix(errno, destination, true);
        return false;
    }
    const QString aside = partialPathFor(destination);
    const QByteArray asideName = QFile::encodeName(aside);
    if (::rename(to.constData(), asideName.constData()) != 0) {
        if (error)
            *error = platform::FileManager::errorForPosix(errno, destination, true);
        return false;
    }
    if (!renameNoReplace(partial, destination, error)) {
        ::rename(asideName.constData(), to.constData());
        return false;
    }
    files.removeItem(aside);
    return true;
}

bool CVCopyFile::copyToGroup(CVGroup* destination, platform::Error* error)
{
    return copyToDestination(destinationFilenameInGroup(destination), error);
}

bool CVCopyFile::copyToDestination(const QString& destination, platform::Error* error)
{
    m_destinationFilename = destination;
    if (m_destinationFilename.isEmpty()) {
        if (error)
            *error = platform::FileManager::errorForPosix(ENOENT, absoluteFilename(), true);
        return false;
    }
    // The copy is made under a hidden name beside its destination and takes its name only when
    // complete; a file it replaces stays whole until then.
    const QString partial = partialPathFor(m_destinationFilename);
    // A plain file is copied through the descriptors it is opened on; a package, or anything that
    // cannot be opened as a plain file, the general way (which tells why it cannot be copied).
    quint64 copiedSize = 0;
    const HSExtensions::RegularFileCopy copy = HSExtensions::copyRegularFileAtPath(sourcePath(), partial, &copiedSize, error);
    if (copy == HSExtensions::RegularFileCopy::Failed)
        return false;
    if (copy == HSExtensions::RegularFileCopy::NotRegular
        && !HSExtensions::workaroundCopyItemAtPath(sourcePath(), partial, error)) {
        platform::FileManager::defaultManager().removeItem(partial);
        return false;
    }
    if (!installCopy(partial, m_destinationFilename, m_isReplacingOriginal, error)) {
        platform::FileManager::defaultManager().removeItem(partial);
        return false;
    }
    // The size of a plain file is the count of bytes copied; otherwise the installed copy is
    // measured.
    m_fileSize = copy == HSExtensions::RegularFileCopy::Copied ? std::optional<quint64>(copiedSize)
                                                               : HSExtensions::sizeForFileAtPath(m_destinationFilename);
    return true;
}

bool CVCopyFile::linkToGroup(CVGroup* destination, platform::Error* error)
{
    return linkToDestination(destinationFilenameInGroup(destination), error);
}

bool CVCopyFile::linkToDestination(const QString& destination, platform::Error* error)
{
    m_fileSize.reset();
    m_destinationFilename = destination;
    // The link file is written beside its destination and renamed over it when complete, so a file it
    // replaces stays whole until then. Only a file is replaced so; anything else is refused.
    bool isDirectory = false;
    platform::FileManager& files = platform::FileManager::defaultManager();
    if (!m_destinationFilename.isEmpty() && files.fileExists(m_destinationFilename, &isDirectory)) {
        // A directory is refused even when replacing, and without m_isReplacingOriginal so is a
        // file. Both report EEXIST before anything is written.
        if (!m_isReplacingOriginal || isDirectory) {
            if (error)
                *error = platform::FileManager::errorForPosix(EEXIST, m_destinationFilename, true);
            return false;
        }
    }
    if (m_destinationFilename.isEmpty() || !platform::LinkRecord::writeLink(sourcePath(), m_destinationFilename)) {
        if (error)
            *error = platform::Error::make(CVCopyFileErrorDomain, AliasNotCreatedError,
                                           QStringLiteral("The alias file could not be created."));
        return false;
    }
    // The link stands in for its source, so a hidden extension is carried over to it. Missing
    // attributes or an unset flag count as not hidden.
    const std::optional<platform::FileAttributes> attributes = files.attributesOfItem(sourcePath());
    if (attributes && attributes->extensionHidden.value_or(false))
        HSExtensions::setExtensionHidden(true, m_destinationFilename);
    return true;
}

bool CVCopyFile::copyToPath(const QString& directory, platform::Error* error)
{
    const QFileInfo source(m_filename);
    QString name = source.fileName();
    // Notes leave under their dragged extension. m_preferredFilename plays no part here and no
    // free name is sought: a taken name makes installCopy fail unless m_isReplacingOriginal is
    // set.
    if (source.suffix() == CVLibrary::CVNoteFileExtension)
        name = source.completeBaseName() + QLatin1Char('.') + CVItem::CVDraggedNoteFileExtension;
    m_destinationFilename = joined(directory, name);
    // As into the library: the copy takes its name only when complete, and what it replaces stays
    // whole until then.
    const QString partial = partialPathFor(m_destinationFilename);
    platform::FileManager& files = platform::FileManager::defaultManager();
    if (!HSExtensions::workaroundCopyItemAtPath(sourcePath(), partial, error)) {
        files.removeItem(partial);
        return false;
    }
    if (!installCopy(partial, m_destinationFilename, m_isReplacingOriginal, error)) {
        files.removeItem(partial);
        return false;
    }
    return true;
}

void CVCopyFile::removePlaceholderItems(platform::ManagedObjectContext* context)
{
    if (m_objectID.isNull() || !context)
        return;
    // The object is looked up again by its ID, and nothing happens when it is gone or is no longer
    // a placeholder, so a real item is not deleted. The deletion is not saved here.
    auto* item = dynamic_cast<CVItem*>(context->existingObjectWithID(m_objectID));
    if (!item || !item->isPlaceholder())
        return;
    item->setFolder(nullptr);
    context->deleteObject(item);
}

QList<std::shared_ptr<CVCopyFile>> CVCopyFile::detectImportConflicts(const QList<std::shared_ptr<CVCopyFile>>& nodes,
                                                                     CVGroup* destination, CVLibrary* library,
                                                                     bool isLinkImport)
{
    QList<std::shared_ptr<CVCopyFile>> conflicts;
    platform::FileManager& files = platform::FileManager::defaultManager();
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    auto* folder = dynamic_cast<CVFolder*>(destination);
    for (const std::shared_ptr<CVCopyFile>& node : nodes) {
        quint64 code = CVFileCopyNoConflict;
        bool isDirectory = false;
        if (folder) {
            const QString path = joined(folder->absoluteFilename(), node->preferredFilename());
            if (files.fileExists(path, &isDirectory)) {
                // A package is a directory on disk but counts as a file here, so an imported file
                // can replace it while an imported folder conflicts with it.
                const bool plainDirectory = isDirectory && !platform::Packages::isPackage(path);
                if (node->isFolder()) {
                    code = plainDirectory ? CVFileCopyConflictExistingDeletable : CVFileCopyConflictFolderOverFile;
                } else if (plainDirectory) {
                    code = CVFileCopyConflictFileOverDirectory;
                } else if (files.isDeletableFile(path)) {
                    code = CVFileCopyConflictExistingDeletable;
                    if (CVItem* original = library ? library->itemWithFilename(path) : nullptr)
                        node->setOriginalObjectID(original->objectID());
                } else {
                    code = CVFileCopyConflictNotDeletable;
                }
            }
        } else if (node->isFolder()) {
            const QString path = joined(manager.rootFolderPath(), lastComponent(node->filename()));
            if (files.fileExists(path, &isDirectory)) {
                if (isDirectory)
                    code = files.isDeletableFile(path) ? CVFileCopyConflictExistingDeletable
                                                       : CVFileCopyConflictNotDeletable;
                else
                    code = CVFileCopyConflictFolderOverFile;
            }
        } else {
            const QString typeFolder = manager.libraryFolderPathForType(node->itemType());
            const QString path = joined(typeFolder, node->preferredFilename());
            // A mere clash of names is no conflict in a type folder, as destinationFilenameInGroup
            // finds a free name. An "a.txt" beside a different "a.txt" passes; beside an identical
            // one it is reported. The test for an empty type folder keeps a path relative to the
            // working directory from being checked.
            if (!typeFolder.isEmpty() && files.fileExists(path)) {
                const std::optional<QByteArray> existing = HVNExtensions::checksumForFileAtPath(path);
                // The first test matters: two checksums that both failed would compare equal and
                // report the same contents.
                if (existing && existing == HVNExtensions::checksumForFileAtPath(node->absoluteFilename())) {
                    code = CVFileCopyConflictSameContents;
                    if (CVItem* original = library ? library->itemWithFilename(path) : nullptr)
                        node->setOriginalObjectID(original->objectID());
                }
            }
        }
        if (code != CVFileCopyNoConflict) {
            node->setConflictType(code);
            conflicts.append(node);
        }
    }
    // A link leaves the file where it is, so the question here is whether the library already has
    // an item for the source path itself, not whether the destination name is taken.
    if (isLinkImport && library) {
        for (const std::shared_ptr<CVCopyFile>& node : nodes) {
            if (library->itemWithFilename(node->absoluteFilename())) {
                node->setConflictType(CVFileCopyConflictAlreadyInLibrary);
                conflicts.append(node);
            }
        }
    }
    return conflicts;
}
