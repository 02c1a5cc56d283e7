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

namespace {

QString lastComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString joined(const QString& directory, const QString& name)
{
    return QDir(directory).filePath(name);
}

// Moves source to destination only when nothing stands there.
bool renameNoReplace(const QString& source, const QString& destination, platform::Error* error)
{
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
    name = HSExtensions::stringSanitizedForFileName(lastComponent(name));
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    if (auto* folder = dynamic_cast<CVFolder*>(destination))
        return joined(folder->absoluteFilename(), name);
    const QString typeFolder = CVLibraryManager::sharedManager().libraryFolderPathForType(itemType());
    if (typeFolder.isEmpty())
        return {};
    if (m_isReplacingOriginal)
        return joined(typeFolder, name);
    return joined(typeFolder, HSExtensions::makeFilenameUniqueInDirectory(name, typeFolder));
}

bool CVCopyFile::removeDestinationIfReplacing(platform::Error* error)
{
    if (!m_isReplacingOriginal)
        return true;
    return platform::FileManager::defaultManager().removeItem(m_destinationFilename, error);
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
    if (!removeDestinationIfReplacing(error))
        return false;
    // A hidden temporary name beside the destination: the folder scan skips it, and the rename that
    // completes the copy stays on one file system.
    const QFileInfo destinationInfo(m_destinationFilename);
    const QString partial = joined(destinationInfo.path(), QStringLiteral(".%1.%2.partial")
                                                               .arg(QUuid::createUuid().toString(QUuid::Id128),
                                                                    destinationInfo.fileName().left(180)));
    if (!HSExtensions::workaroundCopyItemAtPath(absoluteFilename(), partial, error)) {
        platform::FileManager::defaultManager().removeItem(partial);
        return false;
    }
    if (!renameNoReplace(partial, m_destinationFilename, error)) {
        platform::FileManager::defaultManager().removeItem(partial);
        return false;
    }
    m_fileSize = HSExtensions::sizeForFileAtPath(m_destinationFilename);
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
    if (!removeDestinationIfReplacing(error))
        return false;
    if (m_destinationFilename.isEmpty() || !platform::LinkRecord::writeLink(absoluteFilename(), m_destinationFilename)) {
        if (error)
            *error = platform::Error::make(CVCopyFileErrorDomain, AliasNotCreatedError,
                                           QStringLiteral("The alias file could not be created."));
        return false;
    }
    const std::optional<platform::FileAttributes> attributes =
        platform::FileManager::defaultManager().attributesOfItem(absoluteFilename());
    if (attributes && attributes->extensionHidden.value_or(false))
        HSExtensions::setExtensionHidden(true, m_destinationFilename);
    return true;
}

bool CVCopyFile::copyToPath(const QString& directory, platform::Error* error)
{
    const QFileInfo source(m_filename);
    QString name = source.fileName();
    if (source.suffix() == CVLibrary::CVNoteFileExtension)
        name = source.completeBaseName() + QLatin1Char('.') + CVItem::CVDraggedNoteFileExtension;
    m_destinationFilename = joined(directory, name);
    platform::FileManager& files = platform::FileManager::defaultManager();
    if (m_isReplacingOriginal && files.fileExists(m_destinationFilename) && !files.removeItem(m_destinationFilename, error))
        return false;
    return HSExtensions::workaroundCopyItemAtPath(originalFilename(), m_destinationFilename, error);
}

void CVCopyFile::removePlaceholderItems(platform::ManagedObjectContext* context)
{
    if (m_objectID.isNull() || !context)
        return;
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
            if (!typeFolder.isEmpty() && files.fileExists(path)) {
                const std::optional<QByteArray> existing = HVNExtensions::checksumForFileAtPath(path);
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
