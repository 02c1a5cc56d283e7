#include "exchange/CVCopyFolder.h"

#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "platform/data/FileManager.h"
#include "platform/data/Packages.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/FileManagerExtensions.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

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

void CVCopyFolder::addFile(const std::shared_ptr<CVCopyFile>& file)
{
    file->setParentFolder(this);
    m_files.append(file);
}

void CVCopyFolder::removeFile(const std::shared_ptr<CVCopyFile>& file)
{
    m_files.removeAll(file);
}

void CVCopyFolder::addFolder(const std::shared_ptr<CVCopyFolder>& folder)
{
    folder->setParentFolder(this);
    m_folders.append(folder);
}

void CVCopyFolder::removeFolder(const std::shared_ptr<CVCopyFolder>& folder)
{
    m_folders.removeAll(folder);
}

void CVCopyFolder::populateFilesAndFolders()
{
    const QString path = absoluteFilename();
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString entryPath = entries.next();
        const QFileInfo info = entries.fileInfo();
        if (HSExtensions::isHiddenFileAtPath(entryPath))
            continue;
        if (info.isDir() && !platform::Packages::isPackage(entryPath)) {
            auto folder = std::make_shared<CVCopyFolder>(info.fileName(), this);
            m_folders.append(folder);
            folder->populateFilesAndFolders();
        } else {
            m_files.append(std::make_shared<CVCopyFile>(info.fileName(), this));
        }
    }
}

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

bool CVCopyFolder::copyToPath(const QString& directory, platform::Error* error)
{
    platform::FileManager& files = platform::FileManager::defaultManager();
    if (destinationFilename().isEmpty())
        setDestinationFilename(
            QDir(directory).filePath(HSExtensions::stringSanitizedForFileName(QFileInfo(filename()).fileName())));
    if (isReplacingOriginal() && files.fileExists(destinationFilename()) &&
        !files.removeItem(destinationFilename(), error))
        return false;
    if (QDir().mkdir(destinationFilename()))
        return true;
    if (error)
        *error = platform::FileManager::errorForPosix(EEXIST, destinationFilename(), true);
    return false;
}

void CVCopyFolder::removePlaceholderItems(platform::ManagedObjectContext* context)
{
    if (objectID().isNull() || !context)
        return;
    for (const auto& file : m_files)
        file->removePlaceholderItems(context);
    for (const auto& folder : m_folders)
        folder->removePlaceholderItems(context);
}
