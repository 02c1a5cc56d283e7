#include "model/CVLibraryManager.h"

#include "model/CVAlertPresenter.h"
#include "model/CVApplicationServices.h"
#include "model/CVApplicationTerminator.h"
#include "model/CVBackgroundJobService.h"
#include "model/CVGroup.h"
#include "model/CVImportJournal.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVItemFileStatus.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVKnownLibraries.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryUpgrade.h"
#include "model/CVLibraryModel.h"
#include "model/CVLibraryOperation.h"
#include "model/CVRatingGroup.h"
#include "model/CVRootFolder.h"
#include "model/CVSmartGroup.h"
#include "model/CVSyncService.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVTagBundle.h"
#include "model/CVUntaggedGroup.h"
#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/Timer.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Predicate.h"
#include "platform/store/StoreError.h"
#include "util/ApplicationExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QFileInfo>

#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The folder each manager's library was opened from last, while the library found at a new place has its
// item paths to update (managers may open libraries on threads of their own).
std::mutex movedLibraryFoldersMutex;
QHash<const CVLibraryManager*, QString> movedLibraryFolderTable;

void setMovedLibraryFolder(const CVLibraryManager* manager, const QString& folder)
{
    const std::lock_guard lock(movedLibraryFoldersMutex);
    movedLibraryFolderTable.insert(manager, folder);
}

QString takeMovedLibraryFolder(const CVLibraryManager* manager)
{
    const std::lock_guard lock(movedLibraryFoldersMutex);
    return movedLibraryFolderTable.take(manager);
}

QString joined(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return QString();
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

enum class Existing { Nothing, Folder, File };

Existing existingAt(const QString& path)
{
    bool isDirectory = false;
    if (!platform::FileManager::defaultManager().fileExists(path, &isDirectory))
        return Existing::Nothing;
    return isDirectory ? Existing::Folder : Existing::File;
}

// Backup tools skip a folder that holds a cache directory tag (the signature line is what they test).
void markExcludedFromBackups(const QString& folder)
{
    const QString tagPath = joined(folder, CVLibraryManager::CacheDirectoryTagName);
    if (QFileInfo::exists(tagPath))
        return;
    const QByteArray tag = "Signature: 8a477f597d28d172789f06886806bc55\n"
                           "# This file is a cache directory tag created by Corvale.\n"
                           "# For information about cache directory tags, see https://bford.info/cachedir/\n";
    platform::Error error;
    if (!platform::FileManager::defaultManager().createFile(tagPath, tag, &error))
        util::logLine(platform::formatString(QStringLiteral("Unable to mark folder %@ as a cache: %@"), folder,
                                             error.localizedDescription()));
}

// Creates the folder when nothing stands at path; answers false with an error when that fails.
bool createIfMissing(const QString& path, bool withIntermediates, platform::Error* error)
{
    if (path.isEmpty() || existingAt(path) != Existing::Nothing)
        return true;
    return platform::FileManager::defaultManager().createDirectory(path, withIntermediates, error);
}

QString tr(const char* text)
{
    return platform::localizedString(QString::fromUtf8(text));
}

// Which manager each main context belongs to. Never destroyed: the process's manager asks it while it
// goes, after the statics made later than itself.
std::mutex contextsMutex;

// Main contexts let go after a failed save, by manager: kept until their manager loads a library again or
// ends. The library window still shows (and may draw, and select in) their objects until the program has
// ended, and after a failed save the event loop runs on before the quit comes: freed, those objects would
// be read by whatever still points at them.
std::unordered_map<const CVLibraryManager*, std::unique_ptr<platform::ManagedObjectContext>>& abandonedContexts()
{
    static std::unordered_map<const CVLibraryManager*, std::unique_ptr<platform::ManagedObjectContext>> contexts;
    return contexts;
}
// The manager whose context being let go goes to abandonedContexts (main thread only).
const CVLibraryManager* keepingReleasedContextOf = nullptr;
QHash<const platform::ManagedObjectContext*, CVLibraryManager*>& managersByContext()
{
    static auto* const managers = new QHash<const platform::ManagedObjectContext*, CVLibraryManager*>();
    return *managers;
}

} // namespace

CVLibraryManager::CVLibraryManager()
{
    // The process's manager goes at exit; what its destructor touches must be made before it, so that it
    // is gone only after it.
    platform::Clock::system();
    platform::NotificationCenter::defaultCenter();
    platform::UserDefaults::standardUserDefaults();
    abandonedContexts();
}
CVLibraryManager::~CVLibraryManager()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::MainThread::cancelPendingCalls(this);
    for (const std::shared_ptr<platform::Timer>& timer : {m_saveTimer, m_smartGroupTimer, m_startupTimer, m_timeCheckTimer, m_damageTimer})
        if (timer)
            timer->invalidate();
    // A clock that is no longer current may be gone already; its registration goes with it.
    if (m_observedClock && m_observedClock == &platform::Clock::current())
        m_observedClock->removeChangeHandler(m_clockChangeHandler);
    releaseContext();
    abandonedContexts().erase(this);
    m_persistentStoreCoordinator.reset();
    if (m_lockDescriptor >= 0)
        ::close(m_lockDescriptor);
}

CVLibraryManager& CVLibraryManager::sharedManager()
{
    static CVLibraryManager manager;
    return manager;
}

CVLibraryManager& CVLibraryManager::managerForContext(const platform::ManagedObjectContext* context)
{
    {
        std::lock_guard lock(contextsMutex);
        if (CVLibraryManager* manager = managersByContext().value(context))
            return *manager;
    }
    return sharedManager();
}

std::shared_ptr<const platform::ManagedObjectModel> CVLibraryManager::managedObjectModel(platform::Error* error)
{
    if (!m_managedObjectModel)
        m_managedObjectModel = CVLibraryModel::currentModel(error);
    return m_managedObjectModel;
}

QString CVLibraryManager::libraryFilename() const
{
    std::lock_guard lock(m_filenameMutex);
    return m_libraryFilename;
}

void CVLibraryManager::setLibraryFilename(const QString& filename)
{
    const QString folder = filename.isEmpty() ? QString()
                                              : HSExtensions::fileSystemRepresentationString(QFileInfo(filename).path());
    std::lock_guard lock(m_filenameMutex);
    m_libraryFilename = filename;
    m_libraryFolderPath = folder;
    m_storeClosed = false;
}

QString CVLibraryManager::libraryFolderPath() const
{
    // Taken from the file name when it is set: item and folder paths ask for it all the time.
    std::lock_guard lock(m_filenameMutex);
    return m_libraryFolderPath;
}

QString CVLibraryManager::pathInLibraryFolder(const QString& relative) const
{
    return joined(libraryFolderPath(), relative);
}

QString CVLibraryManager::pathInSupportFolder(const QString& relative) const
{
    return joined(supportFolderPath(), relative);
}

QString CVLibraryManager::libraryLockFilePath() const
{
    const QString filename = libraryFilename();
    if (filename.isEmpty())
        return QString();
    const QString name = HSExtensions::stringByDeletingPathExtension(QFileInfo(filename).fileName());
    return pathInLibraryFolder(name + QStringLiteral(".lock"));
}

QString CVLibraryManager::libraryFolderForType(int itemType)
{
    return CVTypeFolderNameForItemType(itemType);
}

QString CVLibraryManager::libraryFolderPathForType(int itemType) const
{
    const QString name = libraryFolderForType(itemType);
    return name.isEmpty() ? QString() : pathInLibraryFolder(name);
}

QString CVLibraryManager::rootFolderPath() const
{
    return pathInLibraryFolder(QStringLiteral("Folders"));
}

QString CVLibraryManager::trashFolderPath() const
{
    return pathInLibraryFolder(QStringLiteral("Trash"));
}

QString CVLibraryManager::supportFolderPath() const
{
    const QString path = pathInLibraryFolder(QStringLiteral("Support"));
    platform::Error error;
    if (!createIfMissing(path, true, &error))
        util::logLine(platform::formatString(QStringLiteral("Unable to create support folder at path: %@\n\nError: %@"),
                                             path, error.localizedDescription()));
    return path;
}

QString CVLibraryManager::backupFolderPath() const
{
    const QString path = pathInSupportFolder(QStringLiteral("Backup"));
    createIfMissing(path, false, nullptr);
    return path;
}

QString CVLibraryManager::libraryFileChangeFolderPath() const
{
    return pathInSupportFolder(QStringLiteral("File Changes"));
}

QString CVLibraryManager::libraryIndexesFolderPath() const
{
    return pathInSupportFolder(QStringLiteral("Indexes"));
}

QString CVLibraryManager::libraryLastViewedFilePath() const
{
    return pathInSupportFolder(QStringLiteral("Last Viewed Items"));
}

QString CVLibraryManager::textAnalysisDirectory() const
{
    const QString path = pathInSupportFolder(QStringLiteral("Text Analysis"));
    platform::Error error;
    if (!createIfMissing(path, false, &error)) {
        util::logLine(platform::formatString(QStringLiteral("Error creating auto tagging directory %@: %@"), path,
                                             error.localizedDescription()));
        return QString();
    }
    return path;
}

QString CVLibraryManager::autoTaggingTagsDictionaryFilePath() const
{
    return joined(textAnalysisDirectory(), QStringLiteral("Tags.xref"));
}

QString CVLibraryManager::autoTaggingMapFilePath() const
{
    return joined(textAnalysisDirectory(), QStringLiteral("Tags.map"));
}

QString CVLibraryManager::fastSyncFilePathForLibraryFileAtPath(const QString& libraryFilePath) const
{
    if (libraryFilePath.isEmpty())
        return QString();
    const QString folder = HSExtensions::fileSystemRepresentationString(QFileInfo(libraryFilePath).path());
    const QString syncFolder = joined(folder, QStringLiteral("Support/Sync"));
    createIfMissing(syncFolder, true, nullptr);
    return joined(syncFolder, QStringLiteral("FastSyncInfo"));
}

QString CVLibraryManager::syncFilePath() const
{
    return fastSyncFilePathForLibraryFileAtPath(libraryFilename());
}

QString CVLibraryManager::libraryImportsFolderPath() const
{
    const QString path = pathInSupportFolder(QStringLiteral("Imports"));
    platform::Error error;
    if (!createIfMissing(path, false, &error))
        util::logLine(platform::formatString(QStringLiteral("Unable to create import folder at path %@: %@"), path,
                                             error.localizedDescription()));
    else
        markExcludedFromBackups(path);
    return path;
}

QString CVLibraryManager::libraryCacheFolderPath() const
{
    const QString path = pathInSupportFolder(QStringLiteral("Cache"));
    if (createIfMissing(path, false, nullptr))
        markExcludedFromBackups(path);
    return path;
}

QStringList CVLibraryManager::libraryFolderPathsForAllItemTypes() const
{
    QStringList paths;
    for (int itemType : {CVNoteItemType, CVDocumentItemType, CVImageItemType, CVMovieItemType, CVSoundItemType,
                         CVBookmarkItemType, CVWebPageItemType})
        paths << libraryFolderPathForType(itemType);
    return paths;
}

QStringList CVLibraryManager::allLibraryFolderPaths() const
{
    QStringList paths = libraryFolderPathsForAllItemTypes();
    // The support folder's path without creating it: this list only names folders.
    paths << rootFolderPath() << trashFolderPath() << pathInLibraryFolder(QStringLiteral("Support"));
    return paths;
}

QString CVLibraryManager::librariesPath() const
{
    return joined(HSExtensions::applicationSupportFolder(), QStringLiteral("Libraries"));
}

QString CVLibraryManager::librariesFilePath() const
{
    return joined(librariesPath(), QStringLiteral("Libraries.plist"));
}

QString CVLibraryManager::tempFolderPath() const
{
    const QString path = joined(HSExtensions::applicationSupportFolder(), QStringLiteral("Temp"));
    if (createIfMissing(path, true, nullptr))
        markExcludedFromBackups(path);
    return path;
}

QString CVLibraryManager::importScriptsPath() const
{
    const QString path = joined(HSExtensions::applicationSupportFolder(), QStringLiteral("Import Scripts"));
    platform::Error error;
    if (!createIfMissing(path, true, &error))
        util::logLine(platform::formatString(QStringLiteral("Error creating directory %@: %@"), path,
                                             error.localizedDescription()));
    return path;
}

QString CVLibraryManager::defaultLibraryFilename()
{
    return QStringLiteral("Corvale.") + CVLibraryFileType;
}

QString CVLibraryManager::defaultLibraryFolder()
{
    return joined(HSExtensions::userDocumentsFolder(), QStringLiteral("Default"));
}

QString CVLibraryManager::defaultLibraryPath() const
{
    return joined(defaultLibraryFolder(), defaultLibraryFilename());
}

bool CVLibraryManager::defaultLibraryLoaded() const
{
    const QString filename = libraryFilename();
    return !filename.isEmpty() && QFileInfo(filename).fileName() == defaultLibraryFilename();
}

QString CVLibraryManager::libraryDisplayName() const
{
    const QString filename = libraryFilename();
    if (filename.isEmpty())
        return QString();
    return HSExtensions::stringByDeletingPathExtension(platform::FileManager::defaultManager().displayName(filename));
}

void CVLibraryManager::quitWithAlert(const QString& messageText, const QString& informativeText)
{
    CVAlertPresenter::Alert alert{messageText, informativeText, {tr("Quit")}};
    if (m_alertPresenter)
        m_alertPresenter->runModalAlert(alert);
    else
        util::logLine(messageText + QLatin1Char(' ') + informativeText);
    if (m_terminator)
        m_terminator->requestTermination();
}

bool CVLibraryManager::checkLibraryFolder()
{
    const QString folder = libraryFolderPath();
    if (folder.isEmpty())
        return false; // no store path: nothing to check, and nothing may be created in its place

    switch (existingAt(folder)) {
    case Existing::File:
        quitWithAlert(tr("Corvale cannot create its folder for storing files because a file already exists in that location."),
                      platform::formatString(tr("To correct this problem, rename or move the file located at %@ and start Corvale again."), folder));
        return false;
    case Existing::Nothing: {
        platform::Error error;
        if (!platform::FileManager::defaultManager().createDirectory(folder, true, &error)) {
            quitWithAlert(tr("Corvale cannot create its folder for storing files."), error.localizedDescription());
            return false;
        }
        break;
    }
    case Existing::Folder:
        break;
    }
    for (int itemType = CVMinItemType; itemType <= CVMaxItemType; ++itemType)
        if (!checkAndCreateLibraryFolderForItemType(itemType))
            return false;
    return checkAndCreateRootFolder() && checkAndCreateTrashFolder();
}

bool CVLibraryManager::checkAndCreateLibraryFolderForItemType(int itemType)
{
    const QString path = libraryFolderPathForType(itemType);
    const QString name = CVItem::localizedStringForItemType(itemType).toLower();
    switch (existingAt(path)) {
    case Existing::File:
        quitWithAlert(platform::formatString(tr("Corvale cannot create its folder for storing %@ because a file already exists in that location."), name),
                      platform::formatString(tr("To correct this problem, rename or move the file located at \"%@\" and start Corvale again."), path));
        return false;
    case Existing::Nothing: {
        platform::Error error;
        if (!platform::FileManager::defaultManager().createDirectory(path, false, &error)) {
            quitWithAlert(platform::formatString(tr("Corvale cannot create its folder for storing \"%@\" because an unknown error occurred."), name),
                          error.localizedDescription());
            return false;
        }
        return true;
    }
    case Existing::Folder:
        return true;
    }
    return true;
}

bool CVLibraryManager::checkAndCreateRootFolder()
{
    return checkAndCreateFolderOfFolders(rootFolderPath());
}

bool CVLibraryManager::checkAndCreateTrashFolder()
{
    return checkAndCreateFolderOfFolders(trashFolderPath());
}

// "Folders" and "Trash" check their parent (the library folder) first, then themselves, with one pair of
// messages.
bool CVLibraryManager::checkAndCreateFolderOfFolders(const QString& path)
{
    for (const QString& candidate : {QFileInfo(path).path(), path}) {
        switch (existingAt(candidate)) {
        case Existing::File:
            quitWithAlert(tr("Corvale cannot create its folder for storing folders because a file already exists in that location."),
                          platform::formatString(tr("To correct this problem, rename or move the file located at \"%@\" and start Corvale again."), candidate));
            return false;
        case Existing::Nothing: {
            platform::Error error;
            if (!platform::FileManager::defaultManager().createDirectory(candidate, true, &error)) {
                quitWithAlert(tr("Corvale cannot create its folder for storing folders."), error.localizedDescription());
                return false;
            }
            break;
        }
        case Existing::Folder:
            break;
        }
    }
    return true;
}

namespace {

// Whether nobody holds the advisory lock on the lock file at path: only a lock taken proves it, a file system
// that cannot lock proves nothing.
bool lockFileIsStale(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return false;
    const bool taken = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    ::close(descriptor);
    return taken;
}

} // namespace

bool CVLibraryManager::settleLockFile(bool appDidCrashLastTime)
{
    const QString path = libraryLockFilePath();
    if (path.isEmpty())
        return true;
    // A lock file left behind means the library was not closed: its store is checked in full when it opens.
    m_checkStoreIntegrity = appDidCrashLastTime;
    if (appDidCrashLastTime) {
        platform::FileManager::defaultManager().removeItem(path, nullptr);
        return true;
    }
    if (!platform::FileManager::defaultManager().fileExists(path) && !QFileInfo(path).isSymLink())
        return true;
    m_checkStoreIntegrity = true;
    // The kernel lets go of a running program's lock however the program ends: a lock file nobody holds
    // was left by a run that did not quit (killed, crashed, powered off), and no one is asked about it.
    if (lockFileIsStale(path)) {
        util::logLine(platform::formatString(QStringLiteral("Removing the lock file %@ left by a run that did not quit: no running program holds it."), path));
        platform::FileManager::defaultManager().removeItem(path, nullptr);
        return true;
    }
    const QString filename = libraryFilename();
    const QString name = HSExtensions::stringByDeletingPathExtension(QFileInfo(filename).fileName());
    CVAlertPresenter::Alert alert{
        platform::formatString(tr("The library \"%@\" may be already in use."), name),
        platform::formatString(tr("It appears the library at %@ is already in use, or Corvale did not quit properly.\n\nLoading the library could cause it to become corrupted. Only continue if you are sure the library is not in use anywhere else."), filename),
        {tr("Quit"), tr("Continue")}};
    int answer = CVAlertPresenter::FirstButtonReturn;
    if (m_alertPresenter)
        answer = m_alertPresenter->runModalAlert(alert);
    else
        util::logLine(alert.messageText + QLatin1Char(' ') + alert.informativeText);
    if (answer != CVAlertPresenter::FirstButtonReturn + 1) {
        if (m_terminator)
            m_terminator->requestTermination();
        return false;
    }
    platform::FileManager::defaultManager().removeItem(path, nullptr);
    return true;
}

void CVLibraryManager::writeLockFile()
{
    const QString path = libraryLockFilePath();
    if (path.isEmpty())
        return;
    if (m_lockDescriptor >= 0) {
        ::close(m_lockDescriptor);
        m_lockDescriptor = -1;
    }
    const QByteArray content =
        (libraryFilename() + QLatin1Char(' ') + platform::Dates::defaultDescription(platform::Clock::current().now())).toUtf8();
    const QByteArray nativePath = QFile::encodeName(path);
    // Not through a replacing write: the advisory lock belongs to this very file.
    const int descriptor = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    bool written = descriptor >= 0;
    int failure = written ? 0 : errno;
    if (written) {
        qsizetype offset = 0;
        while (offset < content.size()) {
            const ssize_t n = ::write(descriptor, content.constData() + offset, size_t(content.size() - offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failure = errno;
                written = false;
                break;
            }
            offset += n;
        }
    }
    if (!written) {
        const platform::Error error = platform::FileManager::errorForPosix(failure, path, true);
        util::logLine(platform::formatString(QStringLiteral("Unable to write lock file %@: %@"), path, error.localizedDescription()));
        if (descriptor >= 0)
            ::close(descriptor);
        return;
    }
    // A shared lock: another running copy that opens the library sees it as held, and the lock goes with
    // this process when it ends, however it ends.
    if (::flock(descriptor, LOCK_SH | LOCK_NB) != 0)
        util::logLine(platform::formatString(QStringLiteral("Unable to lock %@: %@"), path, QString::fromLocal8Bit(std::strerror(errno))));
    m_lockDescriptor = descriptor;
}

void CVLibraryManager::removeLockFile()
{
    const QString path = libraryLockFilePath();
    if (m_lockDescriptor >= 0) {
        ::close(m_lockDescriptor);
        m_lockDescriptor = -1;
    }
    if (path.isEmpty())
        return;
    platform::Error error;
    if (!platform::FileManager::defaultManager().removeItem(path, &error))
        util::logLine(platform::formatString(QStringLiteral("Unable to remove lock file %@: %@"), path, error.localizedDescription()));
}

bool CVLibraryManager::lockFileIsHeldByRunningProcess() const
{
    const QString path = libraryLockFilePath();
    if (path.isEmpty())
        return false;
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return false;
    // flock locks belong to open file descriptions, so a probe through a second descriptor conflicts with
    // the shared lock of this process as well as another's.
    const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

int CVLibraryManager::runModalAlert(const CVAlertPresenter::Alert& alert)
{
    if (m_alertPresenter)
        return m_alertPresenter->runModalAlert(alert);
    util::logLine(alert.messageText + QLatin1Char(' ') + alert.informativeText);
    return CVAlertPresenter::FirstButtonReturn;
}

bool CVLibraryManager::isPathInsideLibraryFolder(const QString& path) const
{
    const QString folder = libraryFolderPath();
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString cleaned = QDir::cleanPath(path);
    const QFileInfo info(cleaned);
    const QString name = info.fileName();
    if (cleaned == QDir::cleanPath(folder) || name.isEmpty() || name == QLatin1String(".."))
        return HSExtensions::isPathInsideFolder(cleaned, folder);
    // The entry is inside when its folder is: moves, removals and new folders act on the entry itself,
    // never through a link it may be. Checked folders are remembered, so a thousand moves into one
    // folder resolve it once.
    const QString parent = info.path();
    {
        std::lock_guard lock(m_checkedFoldersMutex);
        if (m_checkedLibraryFolder != folder) {
            m_checkedLibraryFolder = folder;
            m_checkedFolders.clear();
        }
        if (m_checkedFolders.contains(parent))
            return true;
    }
    if (!HSExtensions::isPathInsideFolder(parent, folder))
        return false;
    std::lock_guard lock(m_checkedFoldersMutex);
    if (m_checkedFolders.size() > 1024)
        m_checkedFolders.clear();
    m_checkedFolders.insert(parent);
    return true;
}

void CVLibraryManager::forgetCheckedFolders() const
{
    std::lock_guard lock(m_checkedFoldersMutex);
    m_checkedFolders.clear();
}

void CVLibraryManager::presentError(const platform::Error& error)
{
    if (m_alertPresenter)
        m_alertPresenter->presentError(error);
    else
        util::logLine(error.localizedDescription());
}

std::shared_ptr<platform::PersistentStoreCoordinator> CVLibraryManager::openPersistentStoreCoordinator() const
{
    std::lock_guard lock(m_coordinatorMutex);
    return m_persistentStoreCoordinator;
}

std::shared_ptr<platform::PersistentStoreCoordinator> CVLibraryManager::persistentStoreCoordinator()
{
    if (m_persistentStoreCoordinator)
        return m_persistentStoreCoordinator;
    QString storePath;
    {
        std::lock_guard lock(m_filenameMutex);
        // A closed library (or one whose save failed) stays closed until it is loaded again.
        if (m_storeClosed)
            return nullptr;
        storePath = m_libraryFilename;
    }
    if (storePath.isEmpty())
        return nullptr;

    // 1. The program's data folder, then the library folder.
    for (const QString& folder : {HSExtensions::applicationSupportFolder(), libraryFolderPath()}) {
        platform::Error error;
        if (!createIfMissing(folder, true, &error)) {
            presentError(error);
            return nullptr;
        }
    }
    // 2. Store options.
    QVariantMap options;
    options.insert(platform::PersistentStoreCoordinator::SQLitePragmasOption, QVariantMap());
    options.insert(platform::PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption, true);
    // After an unclean shutdown every page is checked before the store opens; otherwise in the background
    // once it is open, every write waiting for the result.
    if (m_checkStoreIntegrity)
        options.insert(platform::PersistentStoreCoordinator::IntegrityCheckOption, true);
    else
        options.insert(platform::PersistentStoreCoordinator::BackgroundIntegrityCheckOption, true);

    // 3. An upgrade step that the end of the process interrupted is finished or rolled back first; then
    //    an existing store's metadata decides whether it can be opened as it is.
    CVLibraryUpgrade::recoverInterruptedUpgrade(storePath);
    // A damaged store file does not open: the user may have the newest good backup or what can be read of
    // it put in its place, which then opens.
    const auto offerRepair = [this](const platform::Error& error) {
        QString informative = error.localizedDescription();
        if (informative.isEmpty())
            informative = tr("The library file appears to be corrupted.");
        if (error.domain() != platform::StoreError::Domain || error.code() != platform::StoreError::FileReadCorruptFile) {
            runModalAlert({tr("Unable to load the library."), informative, {tr("OK")}});
            return false;
        }
        if (!error.localizedFailureReason().isEmpty())
            informative += QLatin1Char(' ') + error.localizedFailureReason();
        return repairDamagedStore(askAboutDamage(tr("Unable to load the library."), informative, tr("Cancel")));
    };
    while (platform::FileManager::defaultManager().fileExists(storePath)) {
        platform::Error error;
        const QVariantMap metadata = platform::PersistentStoreCoordinator::metadataForPersistentStoreOfType(
            platform::PersistentStoreCoordinator::SQLiteStoreType, storePath, &error);
        if (metadata.isEmpty()) {
            util::logLine(platform::formatString(QStringLiteral("Unable to obtain Source Metadata for %@: %@"), storePath,
                                                 error.localizedDescription()));
            if (offerRepair(error))
                continue;
            return nullptr;
        }
        // A store of the current model needs no step (one never saved has no version yet); an older one
        // goes up the version chain, and a store of the chain's last version (or of a build between it and
        // this one) is carried forward by the coordinator as it is added.
        platform::Error modelError;
        auto model = managedObjectModel(&modelError);
        const bool current = model && model->isCompatibleWithEntityHashes(
                                          metadata.value(platform::PersistentStoreCoordinator::StoreModelVersionHashesKey).toMap());
        if (!current && !runVersionChain(metadata.value(CVLibraryVersionKey).toInt(), metadata.value(CVLibraryBuildVersionKey).toLongLong(),
                                         options))
            return nullptr;
        break;
    }

    // 4. The coordinator with the store.
    platform::Error modelError;
    std::shared_ptr<const platform::ManagedObjectModel> model = managedObjectModel(&modelError);
    if (!model) {
        presentError(modelError);
        return nullptr;
    }
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    platform::PersistentStore* store = nullptr;
    for (;;) {
        coordinator = std::make_shared<platform::PersistentStoreCoordinator>(model);
        platform::Error error;
        store = coordinator->addPersistentStore(platform::PersistentStoreCoordinator::SQLiteStoreType, QString(), storePath, options, &error);
        if (store)
            break;
        // Damage the full check found, after an unclean shutdown.
        if (error.domain() == platform::StoreError::Domain && error.code() == platform::StoreError::FileReadCorruptFile
            && platform::FileManager::defaultManager().fileExists(storePath)) {
            util::logLine(platform::formatString(QStringLiteral("The library %@ is damaged: %@"), storePath, error.localizedFailureReason()));
            if (offerRepair(error))
                continue;
            return nullptr;
        }
        presentError(error);
        return nullptr;
    }
    // Damage found later (by the check in the background, or by any statement) is handled from the event loop.
    const platform::PersistentStoreCoordinator* opened = coordinator.get();
    coordinator->setDamageHandler([this, opened](const platform::Error& damage) { scheduleDamageHandling(damage, opened); });
    if (coordinator->isDamaged())
        scheduleDamageHandling(coordinator->damageError(), opened);

    // 5. Bring the metadata up to date; a library found at another path was moved. Metadata that is
    //    already current is not set, so that opening a library that nothing changes writes nothing to it.
    const QVariantMap original = coordinator->metadataForPersistentStore(store);
    QVariantMap metadata = original;
    metadata.insert(CVLibraryVersionKey, CurrentLibraryVersion);
    bool parsed = false;
    const qlonglong build = HSExtensions::mainBundleInfoDictionary().value(HSExtensions::BundleVersionKey).toString().toLongLong(&parsed);
    if (parsed)
        metadata.insert(CVLibraryBuildVersionKey, build);
    const QVariant lastLocation = metadata.value(CVLastLibraryLocationKey);
    if (lastLocation.isValid() && lastLocation.toString() != storePath) {
        m_updateFolderFilenames = true;
        m_updateItemFilenames = true;
        setMovedLibraryFolder(this, QFileInfo(lastLocation.toString()).absolutePath());
    }
    metadata.insert(CVLastLibraryLocationKey, storePath);
    if (metadata != original)
        coordinator->setMetadata(metadata, store);
    std::lock_guard lock(m_coordinatorMutex);
    m_persistentStoreCoordinator = coordinator;
    return m_persistentStoreCoordinator;
}

platform::ManagedObjectContext* CVLibraryManager::managedObjectContext()
{
    if (!m_managedObjectContext) {
        auto coordinator = persistentStoreCoordinator();
        if (!coordinator)
            return nullptr;
        m_managedObjectContext = std::make_unique<platform::ManagedObjectContext>(coordinator);
        m_managedObjectContext->setMergePolicy(platform::MergePolicy::MergeByPropertyObjectTrump);
        // The main context keeps the undo manager every main-thread context has; operations have none.
        m_managedObjectContext->setUndoManager(std::make_shared<platform::UndoManager>());
        {
            std::lock_guard lock(contextsMutex);
            managersByContext().insert(m_managedObjectContext.get(), this);
        }
        platform::NotificationCenter::defaultCenter().addObserver(
            this, platform::ManagedObjectContext::ObjectsDidChangeNotification, m_managedObjectContext.get(),
            [this](const platform::Notification& notification) { managedObjectsDidChange(notification); });
    }
    return m_managedObjectContext.get();
}

platform::PersistentStore* CVLibraryManager::persistentStore() const
{
    if (!m_persistentStoreCoordinator)
        return nullptr;
    const QList<platform::PersistentStore*> stores = m_persistentStoreCoordinator->persistentStores();
    return stores.isEmpty() ? nullptr : stores.first();
}

QString CVLibraryManager::metadataCacheFolderPath() const
{
    const platform::PersistentStore* store = persistentStore();
    if (!store || store->identifier().isEmpty())
        return QString();
    return joined(HSExtensions::metadataCacheFolder(), store->identifier());
}

// -- Opening

namespace {

QList<platform::ManagedObject*> fetchAll(platform::ManagedObjectContext* context, const QString& entityName,
                                        const platform::PredicatePtr& predicate = nullptr,
                                        const QStringList& prefetch = {}, bool asFaults = true)
{
    platform::FetchRequest request(entityName, predicate);
    request.setReturnsObjectsAsFaults(asFaults);
    if (!prefetch.isEmpty())
        request.setRelationshipKeyPathsForPrefetching(prefetch);
    return context->executeFetchRequest(request); // a failed fetch answers nothing, which changes nothing
}

template <class T>
QList<T*> fetchAllOf(platform::ManagedObjectContext* context, const QString& entityName)
{
    QList<T*> objects;
    for (platform::ManagedObject* object : fetchAll(context, entityName))
        if (T* typed = dynamic_cast<T*>(object))
            objects << typed;
    return objects;
}

QList<CVItem*> libraryGroupItems(CVLibrary* library)
{
    CVLibraryGroup* group = library ? library->libraryGroup() : nullptr;
    return group ? group->items() : QList<CVItem*>();
}

} // namespace

bool CVLibraryManager::loadLibraryAtPath(const QString& path)
{
    // Damage found while the library loads (by the check beside the store, whose result the load's save
    // waits for, or by a fetch) is put to the user at once; a store restored or recovered then is loaded
    // in its place.
    for (int attempt = 0;; ++attempt) {
        m_repairedDuringLoad = false;
        m_loading = true;
        const bool loaded = loadLibraryAtPathOnce(path);
        m_loading = false;
        if (loaded)
            return true;
        const auto coordinator = openPersistentStoreCoordinator();
        if (!m_damageHandled && coordinator && coordinator->isDamaged()) {
            m_loading = true;
            libraryDamageFound(coordinator->damageError(), coordinator.get());
            m_loading = false;
        }
        if (!m_repairedDuringLoad || attempt > 0)
            return false;
    }
}

bool CVLibraryManager::loadLibraryAtPathOnce(const QString& path)
{
    // Another library still open is closed first, so nothing of it is lost.
    if (openPersistentStoreCoordinator() && path != libraryFilename() && !saveAndCloseLibrary())
        return false;

    // 1. The path. Whatever showed the objects of a library whose save failed is gone by now.
    abandonedContexts().erase(this);
    m_migrationMessageDisplayed = false;
    m_migrationDeclined = false;
    m_damaged = false;
    m_damageHandled = false;
    m_closedAfterDamage = false;
    setLibraryFilename(path);

    // 2. The lock. After a crash the lock file of the crashed run goes without a question, unless a
    //    running program holds it.
    const bool crashed = m_applicationServices && m_applicationServices->appDidCrashLastTime();
    if (!settleLockFile(crashed && !lockFileIsHeldByRunningProcess()))
        return false;

    // 3. The folder tree.
    if (!checkLibraryFolder())
        return false;

    // 4.-5. The store.
    m_library = nullptr;
    if (!persistentStoreCoordinator())
        return false;
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return false;

    // 6. The root object, fetched and repaired, or made with everything a new library holds.
    platform::Error error;
    const QList<platform::ManagedObject*> libraries =
        context->executeFetchRequest(platform::FetchRequest(QStringLiteral("Library")), &error);
    if (error) {
        presentError(error);
        return false;
    }
    if (!libraries.isEmpty()) {
        m_library = dynamic_cast<CVLibrary*>(libraries.first());
        if (m_library)
            m_library->checkSystemGroups();
    } else {
        m_library = dynamic_cast<CVLibrary*>(context->insertNewObjectForEntityForName(QStringLiteral("Library"), &error));
        m_updateSystemTagBundles = true;
    }
    if (!m_library) {
        presentError(error ? error : platform::Error::make(CVLibraryManagerErrorDomain, CVLibrarySaveErrorCode,
                                                           tr("Unable to load the library.")));
        return false;
    }

    // 7.-8. Repairs, then a save. An import the last run left unfinished is finished or undone first (its
    //    journal tells what it had copied or moved); the originals of a move go only after the save.
    runRepairs();
    const CVImportJournal::Recovery recovery = CVImportJournal::recoverInterruptedImports(*this);
    if (!saveLibrary())
        return false;
    if (!recovery.isEmpty())
        CVImportJournal::finishRecovery(recovery);

    // 9. Every item registered in the main context before the window opens.
    loadAllItems();

    // 10.-12. Group upgrades.
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(CVLibraryUpgradeGroupsOnStartupKey)) {
        m_library->checkSystemGroups();
        m_library->updateGroups();
        m_updateItemTypeGroups = false;
        m_updateSystemTagBundles = false;
        defaults.setBool(false, CVLibraryUpgradeGroupsOnStartupKey);
    }
    if (m_updateItemTypeGroups) {
        const QList<CVItem*> items = libraryGroupItems(m_library);
        for (CVItemTypeGroup* group : fetchAllOf<CVItemTypeGroup>(context, QStringLiteral("ItemTypeGroup")))
            group->updateItems(items);
        m_updateItemTypeGroups = false;
    }
    if (m_updateSystemTagBundles) {
        for (CVSystemTagBundle* bundle : fetchAllOf<CVSystemTagBundle>(context, QStringLiteral("SystemTagBundle")))
            bundle->updateAllGroups();
        m_updateSystemTagBundles = false;
    }

    // 13.-15.
    registerLibrary();
    writeLockFile();
    scheduleSmartGroupTimers();
    return true;
}

void CVLibraryManager::runRepairs()
{
    platform::ManagedObjectContext* context = m_managedObjectContext.get();
    // A moved library re-derives its folders' directory names and its items' paths from the new place.
    if (m_updateFolderFilenames) {
        platform::FetchRequest request(QStringLiteral("Folder"));
        request.setReturnsObjectsAsFaults(false);
        for (platform::ManagedObject* object : context->executeFetchRequest(request))
            if (auto* folder = dynamic_cast<CVFolder*>(object))
                folder->updateFilename();
        m_updateFolderFilenames = false;
    }
    if (m_updateItemFilenames) {
        // A file of the library lies where its folder now puts it, which needs no look at the disk (and
        // a look at each item's file, with its link test, took a read of every file of a large
        // library). A path outside the folder the library came from is a linked item's target, which
        // stays; any other item is worked out as before.
        const QString previous = takeMovedLibraryFolder(this);
        const QString previousPrefix = previous.isEmpty() ? QString() : previous + QLatin1Char('/');
        const QString absoluteKey = QStringLiteral("absoluteFilename");
        platform::FetchRequest request(QStringLiteral("Item"));
        request.setReturnsObjectsAsFaults(false);
        for (platform::ManagedObject* object : context->executeFetchRequest(request)) {
            auto* item = dynamic_cast<CVItem*>(object);
            if (!item)
                continue;
            const QString stored = item->primitiveValueForKey(absoluteKey).toString();
            const QString current = item->libraryAbsoluteFilename();
            if (previousPrefix.isEmpty() || stored.isEmpty() || current.isEmpty()) {
                item->updateAbsoluteFilename();
            } else if (stored.startsWith(previousPrefix)) {
                if (stored != current)
                    item->setPrimitiveValueForKey(current, absoluteKey);
            }
        }
        CVItemFileStatus::invalidateAll();
        m_updateItemFilenames = false;
    }
    if (m_cleanupSmartGroups) {
        for (platform::ManagedObject* ruleSet : fetchAll(context, QStringLiteral("RuleSet"),
                                                         platform::Predicate::predicateWithFormat(QStringLiteral("smartGroup == nil"))))
            context->deleteObject(ruleSet);
        m_cleanupSmartGroups = false;
    }
}

void CVLibraryManager::loadAllItems()
{
    platform::ManagedObjectContext* context = m_managedObjectContext.get();
    const QList<platform::ManagedObjectID> ids =
        context->executeFetchRequestForObjectIDs(platform::FetchRequest(QStringLiteral("Item")));
    if (ids.isEmpty())
        return;
    QVariantList wanted;
    wanted.reserve(ids.size());
    for (const platform::ManagedObjectID& id : ids)
        wanted << QVariant::fromValue(id);
    platform::FetchRequest request(QStringLiteral("Item"),
                                   platform::Predicate::predicateWithFormat(QStringLiteral("self IN %@"), {QVariant(wanted)}));
    request.setReturnsObjectsAsFaults(false);
    context->executeFetchRequest(request);
    // The members of the computed and smart groups too: the first result a group applies after a save
    // would else load them on the main thread, tens of milliseconds for a large library.
    for (const QString& entity : {QStringLiteral("ItemTypeGroup"), QStringLiteral("RatingGroup"), QStringLiteral("UntaggedGroup"),
                                  QStringLiteral("SmartGroup")}) {
        platform::FetchRequest groups(entity);
        groups.setReturnsObjectsAsFaults(false);
        groups.setRelationshipKeyPathsForPrefetching({QStringLiteral("items")});
        context->executeFetchRequest(groups);
    }
}

void CVLibraryManager::registerLibrary()
{
    const platform::PersistentStore* store = persistentStore();
    CVKnownLibraries known(librariesPath());
    QByteArray linkData;
    known.registerLibrary(libraryFilename(), store ? store->identifier() : QString(), &linkData);
    if (!linkData.isEmpty())
        platform::UserDefaults::standardUserDefaults().setObject(linkData, CVLastLibraryLocationKey);
}

void CVLibraryManager::refreshLibrary()
{
    platform::ManagedObjectContext* context = m_managedObjectContext.get();
    if (!context || !m_library)
        return;
    // 1. The root object, the root folder and the library group.
    context->refreshObject(m_library, true);
    CVLibraryGroup* libraryGroup = m_library->libraryGroup();
    if (CVRootFolder* rootFolder = m_library->rootFolder())
        context->refreshObject(rootFolder, true);
    if (libraryGroup)
        context->refreshObject(libraryGroup, true);
    const QList<CVItem*> items = libraryGroup ? libraryGroup->items() : QList<CVItem*>();

    // 2. The other top-level groups; the computed ones recompute over the library group's items.
    for (CVGroup* group : m_library->groups()) {
        if (group == libraryGroup)
            continue;
        context->refreshObject(group, true);
        if (auto* itemTypeGroup = dynamic_cast<CVItemTypeGroup*>(group))
            itemTypeGroup->updateItems(items);
    }
    // 3. The rating groups, then the untagged group.
    for (CVRatingGroup* group : m_library->ratingGroups()) {
        context->refreshObject(group, true);
        group->updateItems(items);
    }
    if (CVUntaggedGroup* untagged = m_library->untaggedGroup())
        untagged->updateItems(items);
    // 4. The smart groups recompute over every item.
    for (platform::ManagedObject* object : fetchAll(context, QStringLiteral("SmartGroup"), nullptr, {QStringLiteral("ruleSet")}))
        if (auto* smartGroup = dynamic_cast<CVSmartGroup*>(object)) {
            context->refreshObject(smartGroup, true);
            smartGroup->updateItems();
        }
    // 5. The tag bundles.
    for (CVTagBundle* bundle : m_library->tagBundles()) {
        context->refreshObject(bundle, true);
        if (auto* systemBundle = dynamic_cast<CVSystemTagBundle*>(bundle))
            systemBundle->updateAllGroups();
    }
}

// -- Smart-group timers

QDateTime CVLibraryManager::nextDailyUpdateDate()
{
    return platform::Dates::startOfNextDay(platform::Clock::current().now()).addSecs(DailyUpdateDelay);
}

void CVLibraryManager::scheduleDailySmartGroupTimer()
{
    if (m_smartGroupTimer)
        m_smartGroupTimer->invalidate();
    // One firing per day, each dated anew from the local calendar, so days of 23 or 25 hours keep it at
    // midnight.
    m_smartGroupTimer = platform::Timer::create(nextDailyUpdateDate(), 0, false, [this](platform::Timer& timer) {
        updateSmartGroups();
        if (m_smartGroupTimer.get() == &timer)
            scheduleDailySmartGroupTimer();
    });
    m_smartGroupTimer->schedule();
}

void CVLibraryManager::scheduleSmartGroupTimers()
{
    scheduleDailySmartGroupTimer();
    const QDateTime local = platform::Clock::current().now().toLocalTime();
    m_smartGroupDay = local.date();
    m_smartGroupUtcOffset = local.offsetFromUtc();

    if (m_startupTimer)
        m_startupTimer->invalidate();
    m_startupTimer = platform::Timer::scheduledTimer(SmartGroupStartupDelay, false,
                                                     [this](platform::Timer&) { updateSmartGroups(); });

    // Changes of the clock re-date the daily timer at once; time-zone changes are found by the check.
    platform::Clock& clock = platform::Clock::current();
    if (m_observedClock != &clock) {
        if (m_observedClock && m_observedClock == &platform::Clock::current())
            m_observedClock->removeChangeHandler(m_clockChangeHandler);
        m_observedClock = &clock;
        m_clockChangeHandler = clock.addChangeHandler([this] {
            if (platform::MainThread::isMainThread())
                rescheduleSmartGroupTimer();
            else
                platform::MainThread::performLater([this] { rescheduleSmartGroupTimer(); }, this);
        });
    }
    if (!m_timeCheckTimer || !m_timeCheckTimer->isValid() || &m_timeCheckTimer->clock() != &clock) {
        if (m_timeCheckTimer)
            m_timeCheckTimer->invalidate();
        m_timeCheckTimer = platform::Timer::scheduledTimer(TimeCheckInterval, true,
                                                           [this](platform::Timer&) { rescheduleSmartGroupTimer(); });
    }
}

void CVLibraryManager::rescheduleSmartGroupTimer()
{
    if (!m_smartGroupTimer || !m_smartGroupTimer->isValid())
        return;
    const QDateTime now = platform::Clock::current().now();
    if (m_smartGroupTimer->fireDate() <= now)
        return; // due: it fires, and the next one is dated from then
    const QDateTime next = nextDailyUpdateDate();
    if (next != m_smartGroupTimer->fireDate())
        m_smartGroupTimer->setFireDate(next);
    // A clock set to another day or a new time zone moves "today": the relative-date groups are judged
    // again at once.
    const QDateTime local = now.toLocalTime();
    if (m_smartGroupDay.isValid() && (local.date() != m_smartGroupDay || local.offsetFromUtc() != m_smartGroupUtcOffset))
        updateSmartGroups();
}

void CVLibraryManager::updateSmartGroups()
{
    ++m_smartGroupUpdateCount;
    const QDateTime local = platform::Clock::current().now().toLocalTime();
    m_smartGroupDay = local.date();
    m_smartGroupUtcOffset = local.offsetFromUtc();
    platform::ManagedObjectContext* context = m_managedObjectContext.get();
    if (!context)
        return;
    // Every smart group with its rule set and rules in one fetch; the groups whose rules use relative
    // dates evaluate themselves again (the others follow their own changes).
    for (platform::ManagedObject* object :
         fetchAll(context, QStringLiteral("SmartGroup"), nullptr, {QStringLiteral("ruleSet"), QStringLiteral("ruleSet.ruleValues")}))
        if (auto* group = dynamic_cast<CVSmartGroup*>(object); group && group->usesRelativeDates())
            group->updateItems();
}

// -- Saving and closing

void CVLibraryManager::managedObjectsDidChange(const platform::Notification&)
{
    if (m_saving || m_failingSave || (m_saveTimer && m_saveTimer->isValid()))
        return;
    m_saveTimer = platform::Timer::scheduledTimer(AutosaveDelay, false, [this](platform::Timer&) { timedSaveLibrary(); });
}

void CVLibraryManager::timedSaveLibrary()
{
    if (m_autosaveHolds > 0) {
        // Saved once the change under way has ended.
        m_autosaveHeld = true;
        if (m_saveTimer) {
            m_saveTimer->invalidate();
            m_saveTimer.reset();
        }
        return;
    }
    saveLibrary();
}

void CVLibraryManager::holdAutosave()
{
    ++m_autosaveHolds;
}

void CVLibraryManager::releaseAutosave()
{
    if (m_autosaveHolds <= 0 || --m_autosaveHolds > 0 || !m_autosaveHeld)
        return;
    m_autosaveHeld = false;
    if (m_managedObjectContext && !m_saving && !m_failingSave && !(m_saveTimer && m_saveTimer->isValid()))
        m_saveTimer = platform::Timer::scheduledTimer(AutosaveDelay, false, [this](platform::Timer&) { timedSaveLibrary(); });
}

namespace {

// One save of the main context under its lock; an exception is the save error. saving is set meanwhile.
bool saveContext(platform::ManagedObjectContext* context, platform::Error* error, bool& saving)
{
    bool saved = false;
    saving = true;
    context->lock();
    try {
        saved = context->save(error);
    } catch (const std::exception& exception) {
        *error = platform::Error::make(CVLibraryManager::CVLibraryManagerErrorDomain, CVLibraryManager::CVLibrarySaveErrorCode,
                                       tr("An error occurred saving the library"), QString::fromUtf8(exception.what()));
        util::logLine(platform::formatString(QStringLiteral("Exception saving the library: %@"), QString::fromUtf8(exception.what())));
    }
    context->unlock();
    saving = false;
    return saved;
}

} // namespace

bool CVLibraryManager::saveLibrary()
{
    // A save that failed is being reported: nothing is saved again, and its alert is not shown twice. A
    // damaged store is never written again.
    if (m_failingSave || m_damaged)
        return false;
    platform::ManagedObjectContext* context = m_managedObjectContext.get();
    if (context) {
        // The changes so far are announced now, so they do not arm another autosave after this save.
        m_saving = true;
        context->processPendingChanges();
        m_saving = false;
    }
    if (m_saveTimer) {
        m_saveTimer->invalidate();
        m_saveTimer.reset();
    }
    if (!context)
        return false; // closed, or gone after a failed save: nothing to save, nothing more to tell

    platform::Error error;
    if (saveContext(context, &error, m_saving))
        return true;
    if (platform::PersistentStoreCoordinator::isDamageError(error)) {
        libraryDamageFound(error, openPersistentStoreCoordinator().get());
        return false;
    }
    failSave(error);
    // A retry that saved keeps the library open; "Quit" let the context go.
    return m_managedObjectContext != nullptr;
}

void CVLibraryManager::logSaveFailure(const platform::Error& error)
{
    util::logLine(platform::formatString(QStringLiteral("%@\n%@"), error.description(), platform::describe(error.userInfo())));
    if (error.domain() == platform::StoreError::Domain && error.code() == platform::StoreError::ValidationMultipleErrors)
        util::logLine(platform::formatString(QStringLiteral("Detailed Errors: %@"),
                                             platform::describe(error.userInfo().value(platform::StoreError::DetailedErrorsKey))));
}

CVAlertPresenter::Alert CVLibraryManager::saveFailureAlert(const platform::Error& error)
{
    QString message = error.userInfo().value(platform::Error::LocalizedDescriptionKey).toString();
    if (message.isEmpty())
        message = tr("An error occurred saving the library.");
    QString informative = error.localizedFailureReason();
    if (informative.isEmpty())
        informative = tr("An unknown error occurred.");
    return {message, informative, {tr("Retry"), tr("Save Elsewhere"), tr("Quit")}};
}

bool CVLibraryManager::saveCopyInFolder(const QString& folder, QString* copyPath, platform::Error* error)
{
    const auto failed = [&](const QString& reason) {
        *error = platform::Error::make(CVLibraryManagerErrorDomain, CVLibrarySaveErrorCode,
                                       tr("The library could not be saved in the folder you chose."), reason);
        return false;
    };
    const auto reasonOf = [](const platform::Error& underlying) {
        const QString reason = underlying.localizedFailureReason();
        return reason.isEmpty() ? underlying.localizedDescription() : reason;
    };
    platform::ManagedObjectContext* context = m_managedObjectContext.get();
    platform::PersistentStore* store = persistentStore();
    const auto coordinator = openPersistentStoreCoordinator();
    if (!context || !store || !coordinator)
        return failed(tr("The library is closed."));
    const QString source = libraryFolderPath();
    if (!QFileInfo(folder).isDir())
        return failed(tr("The folder does not exist."));
    if (isPathInsideLibraryFolder(folder))
        return failed(tr("A copy of the library cannot be saved inside the library."));

    // A new library folder of the same name, beside whatever the chosen folder holds.
    platform::FileManager& files = platform::FileManager::defaultManager();
    const QString destination = QDir(folder).filePath(HSExtensions::makeFilenameUniqueInDirectory(QFileInfo(source).fileName(), folder));
    platform::Error underlying;
    if (!files.createDirectory(destination, false, &underlying))
        return failed(reasonOf(underlying));
    const auto abandon = [&](const QString& reason) {
        files.removeItem(destination, nullptr);
        return failed(reason);
    };
    // The item files and the library's support data as they are; the store is copied through SQLite and
    // the lock file belongs to the library that is open.
    const QString storeName = QFileInfo(libraryFilename()).fileName();
    const QSet<QString> skipped{storeName, storeName + QStringLiteral("-wal"), storeName + QStringLiteral("-shm"),
                                storeName + QStringLiteral("-journal"), QFileInfo(libraryLockFilePath()).fileName()};
    const std::optional<QStringList> entries = files.contentsOfDirectory(source, &underlying);
    if (!entries)
        return abandon(reasonOf(underlying));
    for (const QString& entry : *entries) {
        if (skipped.contains(entry))
            continue;
        if (!files.copyItem(QDir(source).filePath(entry), QDir(destination).filePath(entry), &underlying))
            return abandon(reasonOf(underlying));
    }
    // The store goes on in the copy, which then takes the unsaved changes; a failure leaves it where it
    // was, the changes still unsaved.
    const QString original = store->path();
    const QString copy = QDir(destination).filePath(storeName);
    if (!coordinator->relocatePersistentStore(store, copy, &underlying))
        return abandon(reasonOf(underlying));
    context->processPendingChanges();
    if (!saveContext(context, &underlying, m_saving)) {
        coordinator->setPersistentStoreFile(store, original, nullptr);
        return abandon(reasonOf(underlying));
    }
    *copyPath = copy;
    return true;
}

void CVLibraryManager::failSave(const platform::Error& failure)
{
    platform::Error error = failure;
    m_failingSave = true;
    CVSyncService::shared().cancelSync();
    // Nothing is lost while the user can make room (a full disk) and try again, or save a copy of the
    // library somewhere else: the changes stay in the context until a save takes them or the user quits.
    enum { RetryAnswer = CVAlertPresenter::FirstButtonReturn, SaveElsewhereAnswer, QuitAnswer };
    QString copy;
    for (;;) {
        logSaveFailure(error);
        const CVAlertPresenter::Alert alert = saveFailureAlert(error);
        int answer = QuitAnswer;
        if (m_alertPresenter)
            answer = m_alertPresenter->runModalAlert(alert);
        else
            util::logLine(alert.messageText + QLatin1Char(' ') + alert.informativeText);
        platform::ManagedObjectContext* context = m_managedObjectContext.get();
        if (!context)
            break;
        if (answer == RetryAnswer) {
            platform::Error again;
            context->processPendingChanges();
            if (saveContext(context, &again, m_saving)) {
                m_failingSave = false;
                return;
            }
            error = again;
        } else if (answer == SaveElsewhereAnswer) {
            const QString folder = m_alertPresenter->chooseFolder(tr("Choose the folder for a copy of the library with its unsaved changes:"),
                                                                  tr("Save Copy"));
            if (folder.isEmpty())
                continue; // asked again, as before
            platform::Error failure;
            if (saveCopyInFolder(folder, &copy, &failure))
                break;
            error = failure;
        } else {
            break;
        }
    }
    // Nothing may go on writing into the store: the jobs stop before context and coordinator go. The
    // context's objects stay in memory (never saved again) while the window may still show them.
    cancelBackgroundWork();
    if (!copy.isEmpty()) {
        // The copy holds everything now: it is the library the next start opens, and the library left
        // behind is no longer in use.
        util::logLine(platform::formatString(QStringLiteral("The library was saved in the copy %@, which opens at the next start."), copy));
        const platform::PersistentStore* store = persistentStore();
        CVKnownLibraries known(librariesPath());
        QByteArray linkData;
        known.registerLibrary(copy, store ? store->identifier() : QString(), &linkData);
        if (!linkData.isEmpty())
            platform::UserDefaults::standardUserDefaults().setObject(linkData, CVLastLibraryLocationKey);
        removeLockFile();
    }
    keepingReleasedContextOf = this;
    releaseContextAndCoordinator();
    keepingReleasedContextOf = nullptr;
    m_failingSave = false;
    if (m_terminator)
        m_terminator->requestTermination();
}

void CVLibraryManager::saveLibraryMetadata()
{
    platform::ManagedObjectContext* context = m_managedObjectContext.get();
    if (!context || m_failingSave)
        return;
    m_saving = true;
    context->processPendingChanges();
    if (m_saveTimer) {
        m_saveTimer->invalidate();
        m_saveTimer.reset();
    }
    context->lock();
    try {
        context->save(nullptr);
    } catch (const std::exception&) {
    }
    context->unlock();
    m_saving = false;
}

bool CVLibraryManager::saveAndCloseLibrary()
{
    // Background work first: it may still hand results to the main context, which this wait serves, and
    // it must not outlive the store it writes into.
    cancelBackgroundWork();
    // Closed already because its store was found damaged, or damaged now: nothing is written, and the
    // library is no longer in use.
    if ((m_closedAfterDamage && !m_managedObjectContext) || (m_damaged && m_managedObjectContext)) {
        if (m_managedObjectContext)
            releaseContextAndCoordinatorKeepingObjects();
        m_closedAfterDamage = false;
        removeLockFile();
        return true;
    }
    if (!saveLibrary())
        return false;
    makeDailyBackup();
    removeLockFile();
    releaseContextAndCoordinator();
    return true;
}

void CVLibraryManager::releaseContextAndCoordinatorKeepingObjects()
{
    keepingReleasedContextOf = this;
    releaseContextAndCoordinator();
    keepingReleasedContextOf = nullptr;
}

void CVLibraryManager::releaseContextAndCoordinator()
{
    if (m_saveTimer) {
        m_saveTimer->invalidate();
        m_saveTimer.reset();
    }
    platform::NotificationCenter::defaultCenter().removeObserver(this, platform::ManagedObjectContext::ObjectsDidChangeNotification);
    releaseContext();
    {
        std::lock_guard lock(m_filenameMutex);
        m_storeClosed = true;
    }
    std::lock_guard lock(m_coordinatorMutex);
    if (m_persistentStoreCoordinator)
        m_persistentStoreCoordinator->setDamageHandler(nullptr);
    m_persistentStoreCoordinator.reset();
}

void CVLibraryManager::releaseContext()
{
    // The root object belongs to the context.
    m_library = nullptr;
    if (!m_managedObjectContext)
        return;
    // Item changes of this pass still queued would reach observers about objects that are gone. (At the
    // end of the process no event loop runs any more, and the queue may be gone already.)
    if (QCoreApplication::instance())
        CVGroup::dequeueItemsNotificationsOfContext(m_managedObjectContext.get());
    {
        std::lock_guard lock(contextsMutex);
        managersByContext().remove(m_managedObjectContext.get());
    }
    if (keepingReleasedContextOf == this)
        abandonedContexts()[this] = std::move(m_managedObjectContext);
    else
        m_managedObjectContext.reset();
    // A change under way in the context ends with it; its holds go too.
    m_autosaveHolds = 0;
    m_autosaveHeld = false;
}

void CVLibraryManager::cleanupTags()
{
    platform::ManagedObjectContext* context = m_managedObjectContext.get();
    if (!context)
        return;
    for (platform::ManagedObject* tag : fetchAll(context, QStringLiteral("Tag"),
                                                 platform::Predicate::predicateWithFormat(QStringLiteral("items.@count == 0")),
                                                 {QStringLiteral("items")}))
        context->deleteObject(tag);
}

void CVLibraryManager::cleanupPlaceholderItems()
{
    platform::ManagedObjectContext* context = m_managedObjectContext.get();
    if (!context)
        return;
    for (platform::ManagedObject* item : fetchAll(context, QStringLiteral("Item"),
                                                  platform::Predicate::predicateWithFormat(QStringLiteral("isPlaceholder == YES"))))
        context->deleteObject(item);
}

// -- Background work

void CVLibraryManager::addOperationQueue(platform::OperationQueue* queue)
{
    std::lock_guard lock(m_operationsMutex);
    m_operationQueues.insert(queue);
}

void CVLibraryManager::removeOperationQueue(platform::OperationQueue* queue)
{
    std::lock_guard lock(m_operationsMutex);
    m_operationQueues.remove(queue);
}

void CVLibraryManager::libraryOperationWillStart(CVLibraryOperation* operation)
{
    std::lock_guard lock(m_operationsMutex);
    m_runningOperations.insert(operation);
}

void CVLibraryManager::libraryOperationDidFinish(CVLibraryOperation* operation)
{
    {
        std::lock_guard lock(m_operationsMutex);
        m_runningOperations.remove(operation);
    }
    platform::MainThread::wakeWaiters();
}

void CVLibraryManager::cancelBackgroundWork()
{
    CVSyncService::shared().cancelSync();
    QList<platform::OperationQueue*> queues;
    {
        std::lock_guard lock(m_operationsMutex);
        queues = m_operationQueues.values();
    }
    // Held while everything is cancelled, so no waiting operation starts in the place of a running one
    // that stops now; cancelled operations then run to their immediate end.
    QList<platform::OperationQueue*> held;
    for (platform::OperationQueue* queue : queues)
        if (!queue->isSuspended()) {
            queue->setSuspended(true);
            held << queue;
        }
    for (platform::OperationQueue* queue : queues)
        queue->cancelAllOperations();
    {
        std::lock_guard lock(m_operationsMutex);
        for (CVLibraryOperation* operation : std::as_const(m_runningOperations))
            operation->cancel();
    }
    CVBackgroundJobService::shared(CVBackgroundJobService::Kind::FileCopies).cancelAllJobs();
    CVBackgroundJobService::shared(CVBackgroundJobService::Kind::Downloads).cancelAllJobs();
    for (platform::OperationQueue* queue : held)
        queue->setSuspended(false);
    for (platform::OperationQueue* queue : queues)
        queue->waitUntilAllOperationsAreFinished();
    platform::MainThread::waitUntil([this] {
        std::lock_guard lock(m_operationsMutex);
        return m_runningOperations.isEmpty();
    });
}
