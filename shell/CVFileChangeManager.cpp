/*
 * Keeps the library in step with its folders on disk. A watcher reports changed directories, each
 * becomes a scan operation on a serial queue, and the scan's result updates the stored records,
 * renames items and imports new files and folders. A snapshot operation builds the records anew
 * when no usable saved state exists. Changes made by the program itself arrive as notifications
 * and are entered in the same records, so that scans do not take them for outside changes. The
 * list m_pathsToWatch governs all this: directories outside it are not scanned. Taking up a
 * library must precede this work, and closing it clears the state.
 */
#include "shell/CVFileChangeManager.h"

#include "exchange/CVFileChangeOperations.h"
#include "exchange/CVFileChangeStore.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVItemFileStatus.h"
#include "model/CVItemContentService.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/Format.h"
#include "platform/core/MainThread.h"
#include "platform/core/Notification.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/Timer.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/desktop/FileChangeWatcher.h"
#include "platform/ui/app/Application.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "shell/CVAppController.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

using HSExtensions::fileSystemRepresentationString;
using HSExtensions::isPathInsideFolder;
using HSExtensions::makeFilenameUniqueInDirectory;
using HSExtensions::pathHasPrefix;

namespace {

// cleanPath also resolves "..", so a name containing it can lead out of the directory. The import
// methods therefore compare the file name and test the result with isPathInsideFolder.
QString directoryPath(const QString& directory, const QString& name)
{
    return QDir::cleanPath(directory + QLatin1Char('/') + name);
}

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

// Entries that are null or of another class are left out, so callers can use the pointers without
// a test.
template <typename T>
QList<T*> objectsOfClass(const QVariant& value)
{
    QList<T*> objects;
    for (const QVariant& entry : value.toList())
        if (auto* object = dynamic_cast<T*>(platform::toObject(entry)))
            objects << object;
    return objects;
}

QVariantList variantList(const QList<platform::Object*>& objects)
{
    QVariantList list;
    for (platform::Object* object : objects)
        list << platform::fromObject(object);
    return list;
}

} // namespace

// The instance is created at the first call and is not deleted. takeUpLibrary runs while the
// static is still being initialised, so nothing it calls directly may call sharedManager() again:
// C++ leaves such re-entry undefined.
CVFileChangeManager* CVFileChangeManager::sharedManager()
{
    static CVFileChangeManager* instance = [] {
        auto* manager = new CVFileChangeManager;
        manager->takeUpLibrary();
        return manager;
    }();
    return instance;
}

CVFileChangeManager::CVFileChangeManager()
    : m_watcher(std::make_unique<platform::FileChangeWatcher>())
    , m_receiver(std::make_unique<QObject>())
    , m_operationQueue(std::make_unique<platform::OperationQueue>())
{
    m_operationQueue->setName(QStringLiteral("CVFileChangeManager"));
    // One operation at a time. Scans and snapshots thus end in the order they were queued, which
    // performFullRescan counts on.
    m_operationQueue->setMaxConcurrentOperationCount(1);
    m_watcher->setLatency(CVFileChangeFSEventsLatency);
    // m_receiver is the context object of both connections: they end when it is destroyed, so the
    // watcher cannot call a manager that is gone.
    QObject::connect(m_watcher.get(), &platform::FileChangeWatcher::directoriesChanged, m_receiver.get(),
                     [this](const QStringList& directories) { directoriesChanged(directories); });
    QObject::connect(m_watcher.get(), &platform::FileChangeWatcher::watchLimitReached, m_receiver.get(),
                     [this] { watchLimitReached(); });
    CVFileChangeService::setShared(this);

    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, CVAppController::CVActiveLibraryWillChangeNotification, nullptr,
                       [this](const platform::Notification&) { activeLibraryWillSwitch(); });
    center.addObserver(this, CVAppController::CVActiveLibraryDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { activeLibraryDidSwitch(); });
    center.addObserver(this, CVFileImportJob::CVFileImportJobDidImportItemNotification, nullptr,
                       [this](const platform::Notification& n) { fileImportDidImportItem(n); });
    center.addObserver(this, CVItem::CVItemFilenameDidChangeNotification, nullptr,
                       [this](const platform::Notification& n) { itemFilenameDidChange(n); });
    // The three notifications share one handler, which works out the old and new path from
    // whatever names the notification carries.
    for (const QString& name : {CVFolder::CVFolderParentDidChangeNotification, CVGroup::CVGroupNameDidChangeNotification,
                                CVFolder::CVFolderNameWillChangeNotification})
        center.addObserver(this, name, nullptr, [this](const platform::Notification& n) { folderDidChange(n); });
    defaults().addObserver(this, AutoImportFilesKey);
    // Coming to the front is one of the two occasions for scanning when the watch is incomplete;
    // the timer set in watchLimitReached is the other.
    center.addObserver(this, platform::Application::DidBecomeActiveNotification, nullptr,
                       [this](const platform::Notification&) { scanWithoutWatch(); });
}

// The observers registered in the constructor hold this object's address, so they have to go
// before it does.
CVFileChangeManager::~CVFileChangeManager()
{
    defaults().removeObserver(this);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    CVFileChangeService::setShared(nullptr);
}

// Answers null unless the library taken up is still the one that is open, so callers have to test
// it. The store is created at the first use after a library was taken up and is kept until the
// library closes.
CVFileChangeStore* CVFileChangeManager::store()
{
    // A library closed without the switch being announced (its state stays unsaved) is no longer ours.
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.library() || m_libraryFolder.isEmpty() || manager.libraryFolderPath() != m_libraryFolder)
        return nullptr;
    if (!m_store)
        m_store = std::make_unique<CVFileChangeStore>(CVLibraryManager::sharedManager().libraryFileChangeFolderPath());
    return m_store.get();
}

// -- The watch

bool CVFileChangeManager::isWatching() const { return m_watcher->isRunning(); }

// Does nothing while the watch runs, while checks are suspended or without a library, so callers
// need not test for these. A failed start is only logged, and isWatching() then keeps answering
// false.
void CVFileChangeManager::startEventStream()
{
    if (m_watcher->isRunning() || isSuspended() || m_libraryFolder.isEmpty())
        return;
    m_watcher->setPaths({}, m_pathsToWatch);
    platform::Error error;
    if (!m_watcher->start(&error))
        util::logLine(platform::formatString("Unable to watch the library's folders for changes: %@", error.localizedDescription()));
}

void CVFileChangeManager::stopEventStream()
{
    if (m_watcher->isRunning())
        m_watcher->stop();
}

// While checks are suspended the watch is stopped and startEventStream refuses to start it. A
// changed list then just waits in m_pathsToWatch for the last unsuspend.
void CVFileChangeManager::restartEventStream()
{
    // The running watch takes the new list in place: only directories new to it are reported.
    if (m_watcher->isRunning())
        m_watcher->setPaths({}, m_pathsToWatch);
    else
        startEventStream();
}

// Suspensions are counted so that they can be nested. After two calls the first unsuspend only
// lowers the count from 2 to 1, and the second one starts the watch again.
void CVFileChangeManager::suspendFileChangeChecks()
{
    if (m_suspensions++ > 0)
        return;
    m_operationQueue->setSuspended(true);
    stopEventStream();
}

void CVFileChangeManager::unsuspendFileChangeChecks()
{
    // A call without a matching suspension is ignored; the count must not fall below 0, or the
    // next suspension would not take effect.
    if (m_suspensions == 0)
        return;
    if (--m_suspensions > 0)
        return;
    m_operationQueue->setSuspended(false);
    // The new watch reports every directory: what changed meanwhile is scanned then.
    startEventStream();
}

void CVFileChangeManager::setWatchLimit(int count) { m_watcher->setWatchLimit(count); }

void CVFileChangeManager::watchLimitReached()
{
    // The watcher may report the limit many times; the log line appears once for the life of this
    // object.
    if (!m_limitLogged) {
        m_limitLogged = true;
        util::logLine(QStringLiteral("Unable to watch every folder of the library for changes: the limit of watched folders "
                                     "(fs.inotify.max_user_watches) is reached. The folders are scanned when the program "
                                     "becomes active and every minute instead."));
    }
    // One repeating timer is enough. It keeps running after the limit no longer applies, and
    // scanWithoutWatch decides at each tick whether there is work.
    if (!m_fallbackTimer)
        m_fallbackTimer = platform::Timer::scheduledTimer(60.0, true, [this](platform::Timer&) { scanWithoutWatch(); });
}

void CVFileChangeManager::scanWithoutWatch()
{
    // Only while some folders go unwatched for want of watches.
    if (m_watcher->isRunning() && m_watcher->isWatchLimitReached())
        rescanDirectories();
}

// The paths are compared after cleaning, so "/a/b/" and "/a/b" in one report lead to a single
// scan. Hidden directories are left out.
void CVFileChangeManager::directoriesChanged(const QStringList& directories)
{
    QSet<QString> seen;
    for (const QString& reported : directories) {
        if (HSExtensions::isHiddenFileAtPath(reported))
            continue;
        const QString directory = fileSystemRepresentationString(QDir::cleanPath(reported));
        if (seen.contains(directory))
            continue;
        seen.insert(directory);
        if (!hasScanOperationForDirectory(directory))
            scanDirectory(directory);
    }
}

// Builds the list from the library as it is now: the type folders, the root folder, its
// subfolders, the imports folder and the directories of alias targets. Without a library it is
// empty.
QStringList CVFileChangeManager::allPathsToWatch() const
{
    QStringList paths;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    CVLibrary* library = manager.library();
    if (!library)
        return paths;
    for (const QString& folder : manager.libraryFolderPathsForAllItemTypes())
        paths << fileSystemRepresentationString(folder);
    paths << fileSystemRepresentationString(manager.rootFolderPath());
    if (CVRootFolder* root = library->rootFolder())
        for (CVFolder* folder : root->allSubfolders())
            if (const QString directory = folder->absoluteFilename(); !directory.isEmpty())
                paths << fileSystemRepresentationString(directory);
    paths << fileSystemRepresentationString(manager.libraryImportsFolderPath());
    // A set has no fixed order, so the alias directories are sorted to give the same list each
    // time.
    QStringList aliases(m_aliasFileDirectories.cbegin(), m_aliasFileDirectories.cend());
    aliases.sort();
    paths << aliases;
    // An alias may point to a file in a directory that is already listed, for example inside the
    // library itself.
    paths.removeDuplicates();
    return paths;
}

// m_scans holds weak pointers, so an entry alone proves nothing: the operation may be gone, or
// finished but not yet released. Both count as no scan.
bool CVFileChangeManager::hasScanOperationForDirectory(const QString& path) const
{
    const auto it = m_scans.constFind(fileSystemRepresentationString(path));
    if (it == m_scans.cend())
        return false;
    const auto operation = it->lock();
    return operation && !operation->isFinished();
}

// A queued operation counts as busy just like a running one, since neither is finished.
bool CVFileChangeManager::isBusy() const
{
    if (const auto snapshot = m_snapshot.lock(); snapshot && !snapshot->isFinished())
        return true;
    for (const auto& pending : m_scans)
        if (const auto scan = pending.lock(); scan && !scan->isFinished())
            return true;
    return false;
}

void CVFileChangeManager::scanDirectory(const QString& path)
{
    const QString directory = fileSystemRepresentationString(QDir::cleanPath(path));
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.library() || !store())
        return;
    // Promised files are awaited elsewhere; the Imports folder itself brings no items.
    if (pathHasPrefix(directory, fileSystemRepresentationString(manager.libraryImportsFolderPath())))
        return;
    // A directory has to be in m_pathsToWatch before it can be scanned. The second test keeps a
    // directory from being queued twice while its scan is waiting or running.
    if (!m_pathsToWatch.contains(directory) || hasScanOperationForDirectory(directory))
        return;
    // Operations that were destroyed without reporting back leave expired entries, which are
    // cleared out before a new one is added.
    for (auto it = m_scans.begin(); it != m_scans.end();)
        it = it->expired() ? m_scans.erase(it) : std::next(it);
    auto operation = std::make_shared<CVFileChangeDirectoryScanOperation>(
        directory, CVFileChangeLibraryPaths::current(), store()->persistentStoreCoordinator(),
        [this](CVFileChangeDirectoryScanOperation* scan) { scanOperationDidEnd(scan); });
    // Only a weak pointer is kept here; the queue keeps the operation alive until it is done.
    m_scans.insert(directory, operation);
    m_operationQueue->addOperation(operation);
}

void CVFileChangeManager::rescanDirectories()
{
    for (const QString& directory : allPathsToWatch()) {
        // A folder the library has but the list lacks is passed over. After a full rescan was
        // requested, such folders are covered when the snapshot brings a new list.
        if (!m_pathsToWatch.contains(directory))
            continue;
        if (!hasScanOperationForDirectory(directory))
            scanDirectory(directory);
    }
}

// Answers true only if the directory was new to the list. The watch itself is not told: a caller
// that gets true has to call restartEventStream, and can do so once after adding several
// directories.
bool CVFileChangeManager::addDirectoryToWatch(const QString& path)
{
    const QString directory = fileSystemRepresentationString(QDir::cleanPath(path));
    if (directory.isEmpty() || m_pathsToWatch.contains(directory))
        return false;
    // Added before the scan is asked for, because scanDirectory refuses directories that are not
    // in the list.
    m_pathsToWatch << directory;
    scanDirectory(directory);
    return true;
}

// -- The saved state

void CVFileChangeManager::saveFileChangeMetadata()
{
    // Without an open store for the library there is nowhere to save, and the call has no effect.
    if (m_libraryFolder.isEmpty() || !store())
        return;
    CVFileChangeStore::SavedInfo info;
    info.libraryDirectory = m_libraryFolder;
    // The watch keeps no event history; a saved position says that the watch ran to this save, so the
    // next start may scan the directories against their records instead of taking a new snapshot.
    info.sinceWhen = m_watcher->isRunning() ? quint64(QDateTime::currentMSecsSinceEpoch()) : 0;
    info.pathsToWatch = m_pathsToWatch;
    info.aliasFileDirectories = m_aliasFileDirectories;
    store()->setSavedInfo(info);
}

// Answers false when the saved state cannot be used, and takeUpLibrary then starts a full rescan.
// On true the watch has been asked to start with the existing records.
bool CVFileChangeManager::loadFileChangeMetadata()
{
    if (!store())
        return false;
    const CVFileChangeStore::SavedInfo info = store()->savedInfo();
    // A position of 0 means that the last save was made while no watch was running, so the records
    // may have missed changes.
    if (info.sinceWhen == 0)
        return false;
    // The records hold full paths, so they do not fit a library that has been moved to another
    // folder.
    if (info.libraryDirectory != m_libraryFolder)
        return false;
    if (info.hasAliasFileDirectories) {
        m_aliasFileDirectories = info.aliasFileDirectories;
    } else {
        // A saved state without the alias directories has them rebuilt from the items: an alias to
        // "/docs/a.pdf" adds "/docs".
        m_aliasFileDirectories.clear();
        if (CVLibrary* library = CVLibraryManager::sharedManager().library())
            for (CVItem* item : library->libraryGroup()->items())
                if (item->isAlias())
                    if (const QString target = item->aliasAbsoluteFilename(); !target.isEmpty())
                        m_aliasFileDirectories.insert(fileSystemRepresentationString(QFileInfo(target).path()));
    }
    // The list comes from the library and not from the saved state, so folders added or removed
    // since then are right. The saved list is only tested for being empty.
    m_pathsToWatch = allPathsToWatch();
    if (info.pathsToWatch.isEmpty())
        return false;
    // Starting the watch reports every directory of the list: each is scanned against its records, which
    // finds what changed while the program was not running.
    startEventStream();
    return true;
}

void CVFileChangeManager::queueSnapshot()
{
    if (!CVLibraryManager::sharedManager().library())
        return;
    auto snapshot = std::make_shared<CVFileChangeSnapshotOperation>(
        CVFileChangeLibraryPaths::current(), [this](CVFileChangeSnapshotOperation* done) { snapshotOperationDidEnd(done); });
    // Remembers the latest snapshot. snapshotOperationDidEnd compares against it and drops the
    // result of an earlier one.
    m_snapshot = snapshot;
    m_operationQueue->addOperation(snapshot);
}

void CVFileChangeManager::performFullRescan()
{
    if (!CVLibraryManager::sharedManager().library() || !store())
        return;
    // What is queued goes; an operation still running delivers nothing once cancelled, and the queue is
    // serial: the records are replaced when the new snapshot arrives, after it. Nothing waits here, so no
    // other work is served on the main thread in the middle of the caller's.
    m_operationQueue->cancelAllOperations();
    m_scans.clear();
    // The old records stay in place until the new snapshot is delivered, and this flag tells
    // snapshotOperationDidEnd to delete them then.
    m_replaceRecords = true;
    queueSnapshot();
}

void CVFileChangeManager::snapshotOperationDidEnd(CVFileChangeSnapshotOperation* operation)
{
    // Ends here if the library has closed meanwhile or if a newer snapshot has been queued since;
    // the newer one will deliver its own result.
    if (!store() || operation != m_snapshot.lock().get())
        return;
    m_snapshot.reset();
    if (m_replaceRecords) {
        m_replaceRecords = false;
        // Has to come before the new records are written below, or they would be deleted as well.
        store()->deleteAllDirectories();
    }
    m_pathsToWatch = operation->pathsToWatch();
    m_aliasFileDirectories = operation->aliasFileDirectories();
    platform::ManagedObjectContext* context = store()->managedObjectContext();
    if (context)
        for (auto it = operation->pathInformation().cbegin(); it != operation->pathInformation().cend(); ++it)
            CVFileChangeDirectory::directoryWithPath(it.key(), it.value(), context);
    ++m_completedSnapshots;
    // The new watch reports every directory, and each is scanned against the snapshot just stored.
    startEventStream();
    // Saved after the start of the watch, because only a running watch gives a position other than
    // 0. Saved earlier, the next launch would take a whole new snapshot.
    saveFileChangeMetadata();
    // If the watch was already running, startEventStream above did nothing, and this call hands it
    // the new list.
    restartEventStream();
    // A watch that was already running reports only directories new to it, so the others are
    // scanned explicitly. Directories with a pending scan are skipped.
    rescanDirectories();
}

// -- Scan results

void CVFileChangeManager::scanOperationDidEnd(CVFileChangeDirectoryScanOperation* operation)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    CVLibrary* library = manager.library();
    const QString directory = operation->directoryToScan();
    // The entry is removed only if it still belongs to this operation. A scan queued later for the
    // same directory keeps its own.
    if (const auto found = m_scans.constFind(directory); found != m_scans.cend() && found->lock().get() == operation)
        m_scans.erase(found);
    // The library may have closed or the folder may have left the list while the scan ran. The
    // result is dropped but still counted as completed.
    if (!library || !store() || !m_pathsToWatch.contains(directory)) {
        ++m_completedScans;
        return;
    }
    platform::ManagedObjectContext* changeContext = store()->managedObjectContext();
    if (changeContext) {
        CVFileChangeDirectory* record = CVFileChangeDirectory::directoryWithPath(directory, changeContext);
        // If the scan has nothing for the directory, this is an empty dictionary and no record
        // changes.
        const CVFileChangeDirectory::FilesDictionary changes = operation->pathInformation().value(directory);
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            record->recordFile(it.key(), it.value());
        // Renamed outside the program: the item takes the new name, its record goes with it.
        for (auto it = operation->renamedItems().cbegin(); it != operation->renamedItems().cend(); ++it) {
            // The scan names items by their IDs, and an item may have been deleted since, so it is
            // looked up again and skipped if it is gone.
            CVItem* item = dynamic_cast<CVItem*>(manager.managedObjectContext()->existingObjectWithID(it.key()));
            if (!item || item->isDeleted())
                continue;
            // The old record is searched for before setFilename, since item->filename() gives the
            // new name afterwards and the old record would no longer be found.
            if (CVFileChangeFile* old = record->fileWithFilename(item->filename()))
                changeContext->deleteObject(old);
            item->setFilename(it.value());
            item->updateAbsoluteFilename();
        }
        store()->save();
    }
    // Files of the directory may have gone too, which the scan names no item for: every item's kept file
    // status is read again when next asked (only the rows drawn ask), and the items named are told at once.
    CVItemFileStatus::invalidateAll();
    // The renamed items are added to the list because their path has changed, and with it what is
    // known of their file.
    QList<platform::ManagedObjectID> refreshed(operation->itemObjectIDs().cbegin(), operation->itemObjectIDs().cend());
    refreshed << operation->renamedItems().keys();
    for (const platform::ManagedObjectID& id : refreshed) {
        CVItem* item = dynamic_cast<CVItem*>(manager.managedObjectContext()->existingObjectWithID(id));
        if (!item || item->isDeleted())
            continue;
        CVItemFileStatus::invalidate(item);
        // If the file cannot be read, there are no attributes and the item keeps those it had; the
        // icon is updated in both cases.
        if (const auto attributes = platform::FileManager::defaultManager().attributesOfItem(item->absoluteFilename()))
            item->setFileAttributes(attributes->toMap());
        item->updateIconImage();
    }
    // Import needs a running watch as well as the setting, so a scan that ends while checks are
    // suspended updates records but creates no items.
    if (m_watcher->isRunning() && defaults().boolForKey(AutoImportFilesKey)) {
        importFiles(operation);
        importFolders(operation);
    }
    // The interval is divided by 1000 because the timer takes seconds. The timer copies the
    // directory path, as the operation may be gone when it fires, and it fires once; a file that
    // is still busy then leads to another timer.
    if (!operation->busyFiles().isEmpty()) {
        // Files still being written: looked at again when they are likely complete.
        platform::Timer::scheduledTimer(CVFileChangeManagerRescanTimeInterval / 1000.0, false,
                                        [this, directory](platform::Timer&) {
                                            if (!hasScanOperationForDirectory(directory))
                                                scanDirectory(directory);
                                        });
    }
    // The pending changes are processed first so that they have reached the undo manager when it
    // is emptied. In the other order, the changes made by this scan could turn up as steps to
    // undo. Emptying also drops the steps that were there before.
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    context->processPendingChanges();
    if (platform::UndoManager* undo = context->undoManager())
        undo->removeAllActions();
    ++m_completedScans;
}

// Turns new files into items. A file stays where it is if it lies in a library folder or in the
// type folder of its own type; elsewhere in the library it is only moved, and the scan of its new
// place creates the item.
void CVFileChangeManager::importFiles(CVFileChangeDirectoryScanOperation* operation)
{
    if (operation->filesToImport().isEmpty())
        return;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    CVLibrary* library = manager.library();
    const QString directory = operation->directoryToScan();
    const QString libraryFolder = fileSystemRepresentationString(manager.libraryFolderPath());
    const QString rootDirectory = fileSystemRepresentationString(manager.rootFolderPath());
    // Directories of alias targets are watched too but can lie outside the library. Their files
    // are not imported.
    if (!pathHasPrefix(directory, libraryFolder))
        return;
    CVRootFolder* root = library->rootFolder();
    CVFolder* folder = nullptr;
    // folder stays null for a type folder and for the root directory itself, which leads to
    // different tests below.
    if (root && pathHasPrefix(directory, rootDirectory) && directory != rootDirectory) {
        folder = root->folderWithPath(directory);
        if (folder == root)
            folder = nullptr;
    }
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    QStringList names(operation->filesToImport().cbegin(), operation->filesToImport().cend());
    // Sorted so that the items are created in the same order whatever order the set has.
    names.sort();
    QList<CVItem*> stayed;
    for (const QString& name : names) {
        const QString path = directoryPath(directory, name);
        // Time has passed since the scan, so the file has to exist still. Comparing the file name
        // catches a name that cleanPath has changed, for example one containing a path separator.
        if (QFileInfo(path).fileName() != name || !QFileInfo::exists(path) || !isPathInsideFolder(path, libraryFolder))
            continue;
        bool known = false;
        for (CVItem* item : folder ? folder->items() : QList<CVItem*>{})
            known = known || item->filename() == name;
        // Items without a folder are searched for by name across the types. The same name can
        // occur in several type folders, so the item's directory has to match too before the file
        // counts as known.
        if (!folder) {
            platform::FetchRequest request(QStringLiteral("Item"), platform::Predicate::predicateWithFormat(
                                                                      QStringLiteral("folder == nil AND filename == %@"), {name}));
            for (platform::ManagedObject* object : context->executeFetchRequest(request))
                if (auto* item = dynamic_cast<CVItem*>(object))
                    known = known || fileSystemRepresentationString(item->libraryDirectory()) == directory;
        }
        if (known)
            continue;
        const int type = CVItemContentService::shared().itemTypeForFileAtPath(path);
        const QString typeFolder = fileSystemRepresentationString(manager.libraryFolderPathForType(type));
        // A folder accepts files of all types, so the type is compared with the directory only
        // when there is no folder.
        if (folder || directory == typeFolder) {
            CVItem* item = CVItem::itemWithItemType(type, name, context);
            if (!item)
                continue;
            if (folder)
                folder->addItemsObject(item);
            stayed << item;
            continue;
        }
        // Dropped into the type folder of another type, or straight into "Folders": the file moves to
        // its own type folder, whose scan then imports it.
        const QString target = directoryPath(typeFolder, makeFilenameUniqueInDirectory(name, typeFolder));
        // If the target is not inside the library no move is tried, and the log line then carries
        // an empty error text. The name was made unique beforehand so that a file already in the
        // type folder is not replaced.
        platform::Error error;
        if (!isPathInsideFolder(target, libraryFolder)
            || !platform::FileManager::defaultManager().moveItem(path, target, &error))
            util::logLine(platform::formatString("Unable to move auto-detected item at path %@ to path %@. Error: %@", path,
                                                 target, error.localizedDescription()));
    }
    // Files that were only moved are not in this list, so a pass that merely moves files creates
    // no import group and posts nothing.
    if (stayed.isEmpty())
        return;
    // New objects have temporary IDs until they are saved. They get permanent ones before the
    // group and the observers see them, so that an ID kept there stays valid.
    context->obtainPermanentIDsForObjects(QList<platform::ManagedObject*>(stayed.cbegin(), stayed.cend()));
    library->libraryGroup()->addItems(stayed);
    CVImportGroup::importGroupWithDataType(CVFileChangeAutomaticImportDataType, stayed);
    QList<platform::Object*> objects(stayed.cbegin(), stayed.cend());
    platform::NotificationCenter::defaultCenter().postNotificationName(
        CVItemsAutomaticallyImportedNotification, nullptr,
        {{QStringLiteral("items"), variantList(objects)}, {QStringLiteral("count"), qulonglong(stayed.size())}});
}

// Does for folders what importFiles does for files: a directory below the root directory becomes a
// Folder under its parent, while one found elsewhere in the library is moved under the root
// directory for a later scan to pick up.
void CVFileChangeManager::importFolders(CVFileChangeDirectoryScanOperation* operation)
{
    if (operation->foldersToImport().isEmpty())
        return;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    CVLibrary* library = manager.library();
    CVRootFolder* root = library->rootFolder();
    if (!root)
        return;
    const QString directory = operation->directoryToScan();
    const QString libraryFolder = fileSystemRepresentationString(manager.libraryFolderPath());
    const QString rootDirectory = fileSystemRepresentationString(manager.rootFolderPath());
    QStringList names(operation->foldersToImport().cbegin(), operation->foldersToImport().cend());
    names.sort();
    QList<CVFolder*> created;
    for (const QString& name : names) {
        const QString path = directoryPath(directory, name);
        // A directory that is still being filled is left alone here, as are those that vanished
        // since the scan.
        if (QFileInfo(path).fileName() != name || !HSExtensions::isDirectoryAtPath(path) || HSExtensions::itemIsBusyAtPath(path)
            || !isPathInsideFolder(path, libraryFolder))
            continue;
        // A directory that already belongs to a folder of the library is not imported again.
        if (CVFolder* existing = root->folderWithPath(path); existing && existing != root && existing->folderExists())
            continue;
        if (pathHasPrefix(path, rootDirectory)) {
            // The parent is found by the path of the containing directory. If the library does not
            // know that one, the folder is skipped with a log line, as it would have no place in
            // the tree.
            CVFolder* parent = root->folderWithPath(QFileInfo(path).path());
            if (!parent) {
                util::logLine(platform::formatString("Unable to find parent folder for %@", path));
                continue;
            }
            auto* folder = dynamic_cast<CVFolder*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
            if (!folder)
                continue;
            folder->setName(name);
            parent->addFoldersObject(folder);
            created << folder;
            continue;
        }
        // A folder made in a type folder becomes a top-level folder under "Folders".
        const QString target = directoryPath(rootDirectory, makeFilenameUniqueInDirectory(name, rootDirectory));
        // As with files, a target outside the library is not moved to, and the logged error text
        // is then empty.
        platform::Error error;
        if (!isPathInsideFolder(target, libraryFolder) || !platform::FileManager::defaultManager().moveItem(path, target, &error))
            util::logLine(platform::formatString("Unable to move folder at path %@ to path %@: %@", path, target,
                                                 error.localizedDescription()));
    }
    if (created.isEmpty())
        return;
    // addDirectoryToWatch stands on the left of the "or" on purpose: on the right it would no
    // longer be called once one folder had changed the list. It also queues a scan, which finds
    // what the new folder contains.
    bool listChanged = false;
    for (CVFolder* folder : created)
        listChanged = addDirectoryToWatch(folder->absoluteFilename()) || listChanged;
    // A watch that is not running picks up m_pathsToWatch when it starts, so the restart is needed
    // only for a running one.
    if (listChanged && m_watcher->isRunning()) {
        saveFileChangeMetadata();
        restartEventStream();
    }
    QList<platform::Object*> objects(created.cbegin(), created.cend());
    platform::NotificationCenter::defaultCenter().postNotificationName(
        CVFoldersAutomaticallyImportedNotification, nullptr,
        {{QStringLiteral("folders"), variantList(objects)}, {QStringLiteral("count"), qulonglong(created.size())}});
}

// -- The library's own changes

void CVFileChangeManager::observeMainContext(platform::ManagedObjectContext* context)
{
    // One context is observed at a time. The old one is let go first, and a null context just ends
    // the observation.
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    if (m_observedContext)
        center.removeObserver(this, platform::ManagedObjectContext::ObjectsDidChangeNotification, m_observedContext);
    m_observedContext = context;
    if (context)
        center.addObserver(this, platform::ManagedObjectContext::ObjectsDidChangeNotification, context,
                           [this](const platform::Notification& n) { managedObjectContextObjectsDidChange(n); });
}

// Follows insertions and deletions in the main context, whoever made them. New folders and aliases
// extend the list of watched directories, while deleted items and folders lose their records. The
// records are saved and the watch restarted at most once per notification.
void CVFileChangeManager::managedObjectContextObjectsDidChange(const platform::Notification& notification)
{
    if (m_libraryFolder.isEmpty())
        return;
    bool listChanged = false;
    for (platform::ManagedObject* object : objectsOfClass<platform::ManagedObject>(
             notification.userInfo.value(platform::ManagedObjectContext::InsertedObjectsKey))) {
        if (auto* folder = dynamic_cast<CVFolder*>(object)) {
            // The root folder's directory is part of the list that allPathsToWatch builds, so it
            // is not added here.
            if (dynamic_cast<CVRootFolder*>(folder))
                continue;
            if (const QString directory = folder->absoluteFilename(); !directory.isEmpty())
                listChanged = addDirectoryToWatch(directory) || listChanged;
        } else if (auto* item = dynamic_cast<CVItem*>(object); item && item->isAlias()) {
            const QString target = item->aliasAbsoluteFilename();
            if (target.isEmpty())
                continue;
            // What is watched for an alias is the directory of its target, not the file:
            // "/docs/a.pdf" leads to "/docs".
            const QString directory = fileSystemRepresentationString(QFileInfo(target).path());
            m_aliasFileDirectories.insert(directory);
            listChanged = addDirectoryToWatch(directory) || listChanged;
        }
    }
    CVFileChangeStore* changeStore = store();
    platform::ManagedObjectContext* changeContext = changeStore ? changeStore->managedObjectContext() : nullptr;
    bool recordsChanged = false;
    for (platform::ManagedObject* object : objectsOfClass<platform::ManagedObject>(
             notification.userInfo.value(platform::ManagedObjectContext::DeletedObjectsKey))) {
        // Without an open store there is no record to delete, so items are passed over; folders
        // below still have to leave the watch list.
        if (auto* item = dynamic_cast<CVItem*>(object); item && changeContext) {
            const QString directory = item->libraryDirectory();
            if (directory.isEmpty() || item->filename().isEmpty())
                continue;
            CVFileChangeDirectory* record =
                CVFileChangeDirectory::directoryWithPath(fileSystemRepresentationString(directory), changeContext);
            // The file's record goes with the item, so no state is kept for an item that no longer
            // exists.
            if (CVFileChangeFile* file = record->fileWithFilename(item->filename())) {
                changeContext->deleteObject(file);
                recordsChanged = true;
            }
        } else if (auto* folder = dynamic_cast<CVFolder*>(object)) {
            const QString directory = fileSystemRepresentationString(folder->absoluteFilename());
            if (directory.isEmpty())
                continue;
            if (changeContext) {
                changeContext->deleteObject(CVFileChangeDirectory::directoryWithPath(directory, changeContext));
                recordsChanged = true;
            }
            // The removal comes first in the expression so that it is carried out even if
            // listChanged is already true.
            listChanged = m_pathsToWatch.removeAll(directory) > 0 || listChanged;
        }
    }
    if (recordsChanged)
        changeStore->save();
    if (listChanged && m_watcher->isRunning()) {
        saveFileChangeMetadata();
        restartEventStream();
    }
}

// Enters a file brought in by an import job into the records and makes sure its directory is
// watched.
void CVFileChangeManager::fileImportDidImportItem(const platform::Notification& notification)
{
    auto* item = dynamic_cast<CVItem*>(notification.object);
    if (!item || m_libraryFolder.isEmpty() || !store() || !store()->managedObjectContext())
        return;
    const QVariantMap attributes = item->fileAttributes();
    const QString path = item->absoluteFilename();
    // Without attributes or a path there is no file state to record, and the item is left to a
    // later scan.
    if (attributes.isEmpty() || path.isEmpty())
        return;
    // The imported file is known from now on: no scan imports it a second time.
    const QString directory = fileSystemRepresentationString(QFileInfo(item->libraryAbsoluteFilename()).path());
    CVFileChangeDirectory::FileState state;
    // If the state cannot be read from the file, the modification date from the item's attributes
    // takes its place, or an invalid date if that is missing too.
    if (!CVFileChangeStateOfFile(item->libraryAbsoluteFilename(), &state))
        state.dateModified = platform::FileAttributes::fromMap(attributes).modificationDate.value_or(QDateTime());
    CVFileChangeDirectory::directoryWithPath(directory, store()->managedObjectContext())->recordFile(item->filename(), state);
    store()->save();
    // An alias has two directories: the record belongs to the one inside the library, while the
    // watch has to cover the one its target lies in.
    QString watched = directory;
    if (item->isAlias()) {
        watched = fileSystemRepresentationString(QFileInfo(path).path());
        m_aliasFileDirectories.insert(watched);
    }
    // Added directly and not through addDirectoryToWatch, so no scan is queued here; the imported
    // file has just been recorded.
    if (!m_pathsToWatch.contains(watched)) {
        m_pathsToWatch << watched;
        restartEventStream();
    }
}

void CVFileChangeManager::itemFilenameDidChange(const platform::Notification& notification)
{
    auto* item = dynamic_cast<CVItem*>(notification.object);
    const QString oldName = notification.userInfo.value(CVItem::CVItemOldFilenameKey).toString();
    if (!item || oldName.isEmpty() || !store() || !store()->managedObjectContext())
        return;
    // The record keeps its state and only takes the new name. Without this the next scan would
    // find a recorded file missing and an unrecorded one in its place.
    CVFileChangeDirectory* record = CVFileChangeDirectory::directoryWithPath(
        fileSystemRepresentationString(item->libraryDirectory()), store()->managedObjectContext());
    if (CVFileChangeFile* file = record->fileWithFilename(oldName))
        file->setFilename(item->filename());
    store()->save();
}

void CVFileChangeManager::folderDidChange(const platform::Notification& notification)
{
    auto* folder = dynamic_cast<CVFolder*>(notification.object);
    // The root folder has no parent and is left out, as is a folder without a directory on disk.
    if (!folder || !folder->parent() || !folder->folderExists() || !store() || !store()->managedObjectContext())
        return;
    // A notification that carries the new name is taken at its word, because the folder itself may
    // still have the old one. Without it, the folder's current name counts.
    const QString given = notification.userInfo.value(CVGroup::CVGroupNewNameKey).toString();
    const QString newName = given.isEmpty() ? folder->name() : given;
    const QString parentDirectory = folder->parent()->absoluteFilename();
    const QString oldName = notification.userInfo.value(CVGroup::CVGroupOldNameKey).toString();
    // A notification without an old name ends here: no old path could be formed from it.
    if (oldName.isEmpty() || parentDirectory.isEmpty() || newName.isEmpty())
        return;
    // Both paths are built on the present parent. With the parent "/L/A", the old name "x" and the
    // new name "y", the list entry "/L/A/x" becomes "/L/A/y".
    const QString newPath = fileSystemRepresentationString(directoryPath(parentDirectory, newName));
    const QString oldPath = fileSystemRepresentationString(directoryPath(parentDirectory, oldName));
    if (newPath == oldPath)
        return;
    m_pathsToWatch.removeAll(oldPath);
    if (!m_pathsToWatch.contains(newPath))
        m_pathsToWatch << newPath;
    // The directory record is moved to the new path instead of being deleted, so its file records
    // stay and the files are not taken for new ones.
    CVFileChangeDirectory::directoryWithPath(oldPath, store()->managedObjectContext())->setPath(newPath);
    saveFileChangeMetadata();
    restartEventStream();
}

void CVFileChangeManager::observeValueForKeyPath(const QString& keyPath, platform::Object*, const platform::KeyValueChange&, void*)
{
    // Files that arrived while automatic import was off are looked for as soon as it is switched
    // on. Switching it off needs no action, since scanOperationDidEnd reads the setting each time.
    if (keyPath == AutoImportFilesKey && defaults().boolForKey(AutoImportFilesKey))
        rescanDirectories();
}

// -- Library switch

void CVFileChangeManager::takeUpLibrary()
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    // Without an open library the manager stays idle: m_libraryFolder remains empty, and the
    // methods that need a library return early.
    if (!manager.library())
        return;
    // Has to be set first. store() answers null while the folder is empty, so both
    // loadFileChangeMetadata and performFullRescan would give up.
    m_libraryFolder = manager.libraryFolderPath();
    observeMainContext(manager.managedObjectContext());
    if (!loadFileChangeMetadata())
        performFullRescan();
}

void CVFileChangeManager::activeLibraryWillSwitch()
{
    // Saved only while the watch runs, because a save without it would store the position 0 and
    // force a full rescan at the next opening. It also has to precede libraryWillClose, which
    // drops the store and the folder.
    if (m_watcher->isRunning())
        saveFileChangeMetadata();
    libraryWillClose();
}

void CVFileChangeManager::libraryWillClose()
{
    m_operationQueue->cancelAllOperations();
    // Results already handed to the main thread but not yet delivered are dropped here, so none of
    // them arrives for the next library.
    platform::MainThread::cancelPendingCalls(this);
    stopEventStream();
    // A cancelled operation hands nothing over, and the library manager waits for the one running before
    // the library closes; the change store it reads stays open for it until it ends.
    m_replaceRecords = false;
    m_scans.clear();
    m_snapshot.reset();
    m_store.reset();
    m_pathsToWatch.clear();
    m_aliasFileDirectories.clear();
    // From here on store() answers null, so a call that still comes in finds no store to write to.
    m_libraryFolder.clear();
    observeMainContext(nullptr);
}

// Uses the same path as the first start, so a newly opened library either resumes from its saved
// state or gets a full rescan.
void CVFileChangeManager::activeLibraryDidSwitch()
{
    takeUpLibrary();
}
