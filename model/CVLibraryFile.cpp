/*
 * Stands for one library store on disk, reached through an alias file or a plain path, and
 * publishes its state to key-value observers. Name, directory, trash state and sync matching all
 * start from path(), which resolves the alias when needed and otherwise gives the stored path. The
 * sync flag is a copy of the one the sync service holds: the setter passes changes on to the
 * service, and the service's notification brings changes back.
 */
#include "model/CVLibraryFile.h"

#include "model/CVLibraryManager.h"
#include "model/CVSyncService.h"
#include "platform/core/Accessors.h"
#include "platform/core/NotificationCenter.h"
#include "util/FileManagerExtensions.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

std::unique_ptr<CVLibraryFile> CVLibraryFile::libraryFileWithAliasFilePath(const QString& aliasFilePath)
{
    std::unique_ptr<CVLibraryFile> file(new CVLibraryFile);
    file->m_aliasFilePath = aliasFilePath;
    // Must come before the sync lookup, because path() needs the alias record. If no record could
    // be read, path() falls back to the library file path, which is still empty here.
    file->m_aliasFile = platform::LinkRecord::readFromFile(aliasFilePath);
    file->m_syncEnabled = CVSyncService::shared().syncEnabledForLibraryAtPath(file->path());
    file->startObservingSyncStatus();
    return file;
}

std::unique_ptr<CVLibraryFile> CVLibraryFile::libraryFileWithLibraryFilePath(const QString& libraryFilePath)
{
    std::unique_ptr<CVLibraryFile> file(new CVLibraryFile);
    file->m_libraryFilePath = libraryFilePath;
    file->m_syncEnabled = CVSyncService::shared().syncEnabledForLibraryAtPath(libraryFilePath);
    file->startObservingSyncStatus();
    return file;
}

QString CVLibraryFile::libraryFilePathForLibraryFolder(const QString& folder)
{
    // cleanPath drops a trailing slash, which would otherwise leave fileName() empty. The
    // sanitized name serves for both folder and file, so "/a/Work/" gives "/a/Work/Work." plus the
    // library file type.
    const QFileInfo chosen(QDir::cleanPath(folder));
    const QString name = HSExtensions::stringSanitizedForFileName(chosen.fileName());
    if (name.isEmpty())
        return QString();
    return QDir(QDir(chosen.path()).filePath(name)).filePath(name + QLatin1Char('.') + CVLibraryManager::CVLibraryFileType);
}

CVLibraryFile::~CVLibraryFile()
{
    // The registered callback captures this, so it must not outlive the object.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void CVLibraryFile::startObservingSyncStatus()
{
    platform::NotificationCenter::defaultCenter().addObserver(
        this, CVSyncService::CVLibrarySyncStatusChangedNotification, nullptr,
        [this](const platform::Notification& notification) { librarySyncPreferencesChanged(notification.userInfo); });
}

QString CVLibraryFile::path() const
{
    if (!m_aliasFile)
        return m_libraryFilePath;
    // The last resolved path is reused while something exists there; after a move or deletion the
    // alias is resolved again. An empty result is retried on the next call.
    if (m_resolvedPath.isEmpty() || !QFileInfo::exists(m_resolvedPath))
        m_resolvedPath = m_aliasFile->resolve();
    return m_resolvedPath;
}

QString CVLibraryFile::name() const
{
    // Taken once, since every path() call may touch the disk. Only the last suffix is dropped, so
    // a dot inside a library's name survives.
    const QString storePath = path();
    return storePath.isEmpty() ? QString() : QFileInfo(storePath).completeBaseName();
}

QString CVLibraryFile::directoryPath() const
{
    const QString storePath = path();
    return storePath.isEmpty() ? QString() : QFileInfo(storePath).path();
}

bool CVLibraryFile::isInTrash() const
{
    const QString storePath = path();
    return !storePath.isEmpty() && HSExtensions::isPathInTrash(storePath);
}

bool CVLibraryFile::isLibraryAtPath(const QString& storePath) const
{
    return HSExtensions::pathsNameSameItem(path(), storePath);
}

void CVLibraryFile::setSyncEnabled(bool enabled)
{
    if (enabled == m_syncEnabled)
        return;
    willChangeValueForKey(QStringLiteral("syncEnabled"));
    m_syncEnabled = enabled;
    didChangeValueForKey(QStringLiteral("syncEnabled"));
    // Called after the field is set, so a status notification arriving during this call finds the
    // new value already in place.
    CVSyncService::shared().enableSync(enabled, path());
}

void CVLibraryFile::setIsCurrent(bool current)
{
    changeValue(m_isCurrent, current, QStringLiteral("isCurrent"));
}

void CVLibraryFile::setAliasFilePath(const QString& aliasFilePath)
{
    if (aliasFilePath == m_aliasFilePath)
        return;
    willChangeValueForKey(QStringLiteral("aliasFilePath"));
    m_aliasFilePath = aliasFilePath;
    // An empty path drops the alias, and path() then answers the library file path.
    m_aliasFile = aliasFilePath.isEmpty() ? std::nullopt : platform::LinkRecord::readFromFile(aliasFilePath);
    // The cached path belongs to the previous alias and would keep being returned while that file
    // exists. It is cleared before observers are told, so they read the new path.
    m_resolvedPath.clear();
    didChangeValueForKey(QStringLiteral("aliasFilePath"));
}

void CVLibraryFile::setLibraryFilePath(const QString& libraryFilePath)
{
    changeValue(m_libraryFilePath, libraryFilePath, QStringLiteral("libraryFilePath"));
}

void CVLibraryFile::librarySyncPreferencesChanged(const QVariantMap& userInfo)
{
    // The empty check matters when the alias does not resolve: path() is then empty too and would
    // equal a missing store path.
    const QString storePath = userInfo.value(CVSyncService::StorePathKey).toString();
    if (storePath.isEmpty() || storePath != path())
        return;
    // The service already holds the flag: only the row's copy changes.
    const bool enabled = userInfo.value(CVSyncService::CVISyncEnabledKey).toBool();
    changeValue(m_syncEnabled, enabled, QStringLiteral("syncEnabled"));
}

// These four values are computed from the two stored paths and have no setters, so their observers
// are notified through changes to those paths.
QStringList CVLibraryFile::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("path") || key == QLatin1String("name") || key == QLatin1String("directoryPath")
        || key == QLatin1String("isInTrash"))
        return { QStringLiteral("aliasFilePath"), QStringLiteral("libraryFilePath") };
    return Object::keyPathsForValuesAffectingValueForKey(key);
}

const platform::KeyValueAccessors* CVLibraryFile::accessors() const
{
    // Built on the first call and shared by all instances, extending the base class's table.
    static const platform::Accessors<CVLibraryFile> table =
        platform::Accessors<CVLibraryFile>(Object::accessors())
            .property("path", &CVLibraryFile::path)
            .property("name", &CVLibraryFile::name)
            .property("directoryPath", &CVLibraryFile::directoryPath)
            .property("isInTrash", &CVLibraryFile::isInTrash)
            .property("syncEnabled", &CVLibraryFile::syncEnabled, &CVLibraryFile::setSyncEnabled)
            .property("isCurrent", &CVLibraryFile::isCurrent, &CVLibraryFile::setIsCurrent)
            .property("aliasFilePath", &CVLibraryFile::aliasFilePath, &CVLibraryFile::setAliasFilePath)
            .property("libraryFilePath", &CVLibraryFile::libraryFilePath, &CVLibraryFile::setLibraryFilePath);
    return &table;
}
