/*
 * Keeps link files to libraries in one folder, with a dictionary file that maps store UUIDs to
 * link file names. Registering and renaming deal with the link file first and then update the
 * dictionary, which is read, changed and written back whole. Finding a library by its path does
 * not use the dictionary but resolves the link files in turn. Nothing is held in memory except the
 * folder path, so each lookup reads the disk again.
 */
#include "model/CVKnownLibraries.h"

#include "platform/core/Format.h"
#include "platform/core/PropertyList.h"
#include "platform/data/FileManager.h"
#include "platform/data/LinkRecord.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

CVKnownLibraries::CVKnownLibraries(const QString& librariesFolder)
    : m_folder(librariesFolder)
{
}

// An empty folder gives an empty path rather than a bare file name, which would point into the
// current directory.
QString CVKnownLibraries::librariesFilePath() const
{
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(LibrariesFileName);
}

QVariantMap CVKnownLibraries::entries() const
{
    const QString path = librariesFilePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    const QVariant root = platform::PropertyList::fromFile(path);
    // A property list with another kind of root, such as an array, counts as empty. Unlike
    // entriesForChange, this lookup leaves such a file where it is.
    return root.metaType().id() == QMetaType::QVariantMap ? root.toMap() : QVariantMap();
}

QString CVKnownLibraries::aliasFileNameForStoreUUID(const QString& storeUUID) const
{
    return entries().value(storeUUID).toString();
}

QVariantMap CVKnownLibraries::entriesForChange() const
{
    const QString path = librariesFilePath();
    // exists() follows symbolic links and answers false for one whose target is gone. The second
    // test catches that case, so a dangling link is treated as unreadable rather than as a missing
    // file.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return {};
    platform::Error error;
    const QVariant root = platform::PropertyList::fromFile(path, nullptr, &error);
    if (root.metaType().id() == QMetaType::QVariantMap)
        return root.toMap();
    // Another program's file, a half-written one or a damaged disk: keep it for the user to look at.
    const QString aside = HSExtensions::makeFilenameUniqueInDirectory(LibrariesFileName + QLatin1Char('.') + UnreadableExtension, m_folder);
    // The name was made unique in the folder, so an earlier file kept aside is not replaced.
    const QString asidePath = QDir(m_folder).filePath(aside);
    const bool moved = QFile::rename(path, asidePath);
    util::logLine(platform::formatString(QStringLiteral("Unable to read %@ (%@); %@"), path, error.localizedDescription(),
                                         moved ? QStringLiteral("kept it as ") + asidePath : QStringLiteral("left it in place")));
    return {};
}

bool CVKnownLibraries::writeEntries(const QVariantMap& entries, platform::Error* error) const
{
    const QString path = librariesFilePath();
    if (path.isEmpty())
        return false;
    // The unreadable file was moved aside by entriesForChange; if that failed, it must not be replaced.
    if (QFileInfo::exists(path)) {
        // Read again because entriesForChange returns an empty dictionary both for a missing file
        // and for one it failed to move. Without this test, the second case would overwrite the
        // user's file with little more than the new entry.
        const QVariant root = platform::PropertyList::fromFile(path);
        if (root.metaType().id() != QMetaType::QVariantMap) {
            platform::setError(error, platform::Error::make(platform::PropertyList::ErrorDomain,
                                                            platform::PropertyList::FileWriteNoPermissionError,
                                                            platform::formatString(QStringLiteral("%@ cannot be read and was left in place."), path)));
            return false;
        }
    }
    // The folder may not exist before the first write, so it is created on demand.
    if (!platform::FileManager::defaultManager().fileExists(m_folder)
        && !platform::FileManager::defaultManager().createDirectory(m_folder, true, error))
        return false;
    return platform::PropertyList::writeToFile(entries, path, platform::PropertyListFormat::Xml, true, error);
}

// Changes one entry and carries the others over. An empty name removes the entry, which is how
// removeEntryForStoreUUID works; an empty UUID is refused before the file is touched.
bool CVKnownLibraries::setAliasFileNameForStoreUUID(const QString& aliasFileName, const QString& storeUUID,
                                                    platform::Error* error)
{
    if (storeUUID.isEmpty())
        return false;
    QVariantMap map = entriesForChange();
    if (aliasFileName.isEmpty())
        map.remove(storeUUID);
    else
        map.insert(storeUUID, aliasFileName);
    return writeEntries(map, error);
}

bool CVKnownLibraries::removeEntryForStoreUUID(const QString& storeUUID, platform::Error* error)
{
    return setAliasFileNameForStoreUUID(QString(), storeUUID, error);
}

QStringList CVKnownLibraries::aliasFilePaths() const
{
    QStringList paths;
    if (m_folder.isEmpty())
        return paths;
    const std::optional<QStringList> names = platform::FileManager::defaultManager().contentsOfDirectory(m_folder);
    if (!names)
        return paths;
    for (const QString& name : *names) {
        // Skips the dictionary and its relatives by name, for example "Libraries.plist.unreadable"
        // or a name that goes on with a space and a number. What remains must still prove to be a
        // link file, so stray files are left out.
        if (name == LibrariesFileName || name.startsWith(LibrariesFileName + QLatin1Char('.'))
            || name.startsWith(LibrariesFileName + QLatin1Char(' ')))
            continue;
        const QString path = QDir(m_folder).filePath(name);
        if (platform::LinkRecord::isLinkFile(path))
            paths << path;
    }
    return paths;
}

QString CVKnownLibraries::resolvedLibraryPath(const QString& aliasFilePath)
{
    const std::optional<platform::LinkRecord> record = platform::LinkRecord::readFromFile(aliasFilePath);
    return record ? record->resolve() : QString();
}

// Reads and resolves link files until one matches, so the cost grows with the number of known
// libraries. It also finds libraries that have no entry in the dictionary.
QString CVKnownLibraries::aliasFilePathForLibrary(const QString& storePath) const
{
    for (const QString& path : aliasFilePaths())
        if (HSExtensions::pathsNameSameItem(resolvedLibraryPath(path), storePath))
            return path;
    return QString();
}

QString CVKnownLibraries::registerLibrary(const QString& storePath, const QString& storeUUID, QByteArray* linkData,
                                          platform::Error* error)
{
    // The search goes by store path, not by UUID, so registering the same library again reuses its
    // link file instead of adding a second one.
    QString aliasPath = aliasFilePathForLibrary(storePath);
    std::optional<platform::LinkRecord> record;
    if (!aliasPath.isEmpty()) {
        record = platform::LinkRecord::readFromFile(aliasPath, error);
    } else {
        if (!platform::FileManager::defaultManager().fileExists(m_folder)
            && !platform::FileManager::defaultManager().createDirectory(m_folder, true, error))
            return QString();
        // Two libraries in different places can share a file name, so the name is made unique
        // after sanitising, which could itself make two names equal.
        const QString name = HSExtensions::makeFilenameUniqueInDirectory(
            HSExtensions::stringSanitizedForFileName(QFileInfo(storePath).fileName()), m_folder);
        if (name.isEmpty())
            return QString();
        // The record is created before anything is written, so a failure here leaves no link file
        // behind.
        record = platform::LinkRecord::create(storePath, m_folder, error);
        if (!record)
            return QString();
        aliasPath = QDir(m_folder).filePath(name);
        if (!record->writeToFile(aliasPath, error))
            return QString();
    }
    // Reached without a record only when an existing link file could not be read this time.
    if (!record)
        return QString();
    if (linkData)
        *linkData = record->data();
    // The result is not checked: the link file is in place by now, and its path is returned even
    // if the dictionary could not be written.
    if (!storeUUID.isEmpty())
        setAliasFileNameForStoreUUID(QFileInfo(aliasPath).fileName(), storeUUID, nullptr);
    return aliasPath;
}

QString CVKnownLibraries::renameAliasFile(const QString& aliasFilePath, const QString& newStoreFileName,
                                          const QString& storeUUID, platform::Error* error)
{
    const QString name = HSExtensions::makeFilenameUniqueInDirectory(
        HSExtensions::stringSanitizedForFileName(newStoreFileName), m_folder);
    if (name.isEmpty())
        return QString();
    const QString newPath = QDir(m_folder).filePath(name);
    // The file moves before the dictionary changes, so a failed move leaves the entry naming the
    // old file, which is still there.
    if (!platform::FileManager::defaultManager().moveItem(aliasFilePath, newPath, error))
        return QString();
    if (!storeUUID.isEmpty())
        setAliasFileNameForStoreUUID(name, storeUUID, nullptr);
    return newPath;
}

QString CVKnownLibraries::storeUUIDForLibraryAtPath(const QString& storePath, platform::Error* error)
{
    // Asks for the store's metadata only. Metadata without a UUID gives an empty string, which
    // registerLibrary takes as a request to leave the dictionary alone.
    const QVariantMap metadata = platform::PersistentStoreCoordinator::metadataForPersistentStoreOfType(
        platform::PersistentStoreCoordinator::SQLiteStoreType, storePath, error);
    return metadata.value(platform::PersistentStoreCoordinator::StoreUUIDKey).toString();
}
