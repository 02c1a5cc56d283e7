#pragma once

#include "model/CVFileChangeService.h"
#include "platform/core/Object.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {
class FileChangeWatcher;
class ManagedObjectContext;
class OperationQueue;
class Timer;
class Operation;
class PersistentStoreCoordinator;
struct Notification;
} // namespace platform

class CVFileChangeDirectoryScanOperation;
class CVFileChangeSnapshotOperation;
class CVFileChangeStore;

// Keeps the open library's folders under watch: the type folders, "Folders" and every folder's directory
// below it, the Imports folder and the directories outside the library that hold linked items' files.
// Each directory in which something changed is scanned in the background against the library's change
// store; the result keeps the records and the items in step with their files, imports new files and
// folders and moves what was dropped in the wrong place to the right one ("AutoImportFiles").
//
// The watch itself (FileChangeWatcher, on inotify) keeps no history: starting it reports every watched
// directory, so each is scanned against what the store recorded, which finds what changed while the
// program was not running or the watch was suspended. Changes are batched over one second; a directory
// whose scan is pending is not scanned again until it ran. A new file still being written is taken once
// complete (a scan after it is closed, or five seconds later).
//
// Bulk importers and the sync session suspend the watch while they work: the suspensions are counted,
// and the watch resumes when the last one ends. Main thread only; the scans and the snapshot run on the
// manager's serial queue.
class CVFileChangeManager : public CVFileChangeService, public platform::KeyValueObserver {
public:
    static constexpr int CVFileChangeFSEventsLatency = 1000;            // ms
    static constexpr int CVFileChangeManagerRescanTimeInterval = 5000;  // ms, after a busy file
    static constexpr int CVFileChangeAutomaticImportDataType = 13;
    static inline const QString CVItemsAutomaticallyImportedNotification = QStringLiteral("CVItemsAutomaticallyImportedNotification");
    static inline const QString CVFoldersAutomaticallyImportedNotification = QStringLiteral("CVFoldersAutomaticallyImportedNotification");
    static inline const QString AutoImportFilesKey = QStringLiteral("AutoImportFiles");

    // The one instance, made on first use; it takes up the library open then.
    static CVFileChangeManager* sharedManager();
    ~CVFileChangeManager() override;

    // Counted: the watch stops at the first and starts again when as many resumes followed.
    void suspendFileChangeChecks() override;
    void unsuspendFileChangeChecks() override;
    bool isSuspended() const { return m_suspensions > 0; }
    bool isWatching() const;

    // Forgets the recorded folder state and takes a new snapshot of every watched folder.
    void performFullRescan();
    // Stores the watcher's state and the watched paths with the library's change store.
    void saveFileChangeMetadata();
    // Takes up the saved state; false when it is missing or stale (then a snapshot is needed).
    bool loadFileChangeMetadata();

    QSet<QString> aliasFileDirectories() const override { return m_aliasFileDirectories; }
    QStringList pathsToWatch() const { return m_pathsToWatch; }
    // The watch list as the open library makes it now.
    QStringList allPathsToWatch() const;

    // Scans one directory of the watch list (anything else is ignored).
    void scanDirectory(const QString& path);
    // Scans every directory of a freshly computed watch list that has no scan pending.
    void rescanDirectories();
    bool hasScanOperationForDirectory(const QString& path) const;
    // Scans and snapshots finished (their results applied) since the manager was made: lets a caller wait
    // for the watcher to have looked.
    quint64 completedScanCount() const { return m_completedScans; }
    quint64 completedSnapshotCount() const { return m_completedSnapshots; }
    // Whether a scan or snapshot is queued or running.
    bool isBusy() const;

    // Below the system's limit of watches, so that the fallback can be tried (negative: the system's).
    void setWatchLimit(int count);

    // The library switch, as the application delegate announces it.
    void activeLibraryWillSwitch();
    void activeLibraryDidSwitch();
    // The library closes (the program quits): the watch ends and no scan or snapshot runs on into the
    // closing library. Call saveFileChangeMetadata first to keep the watch's state.
    void libraryWillClose();

    void observeValueForKeyPath(const QString& keyPath, platform::Object* object, const platform::KeyValueChange& change,
                                void* context) override;

private:
    CVFileChangeManager();
    CVFileChangeStore* store();
    void takeUpLibrary();
    void startEventStream();
    void stopEventStream();
    void restartEventStream();
    void directoriesChanged(const QStringList& directories);
    void watchLimitReached();
    void scanWithoutWatch();
    void queueSnapshot();
    void snapshotOperationDidEnd(CVFileChangeSnapshotOperation* operation);
    void scanOperationDidEnd(CVFileChangeDirectoryScanOperation* operation);
    void importFiles(CVFileChangeDirectoryScanOperation* operation);
    void importFolders(CVFileChangeDirectoryScanOperation* operation);
    bool addDirectoryToWatch(const QString& directory);
    void observeMainContext(platform::ManagedObjectContext* context);
    void managedObjectContextObjectsDidChange(const platform::Notification& notification);
    void fileImportDidImportItem(const platform::Notification& notification);
    void itemFilenameDidChange(const platform::Notification& notification);
    void folderDidChange(const platform::Notification& notification);

    std::unique_ptr<platform::FileChangeWatcher> m_watcher;
    std::unique_ptr<QObject> m_receiver;
    std::unique_ptr<platform::OperationQueue> m_operationQueue;
    std::unique_ptr<CVFileChangeStore> m_store;
    QStringList m_pathsToWatch;
    QSet<QString> m_aliasFileDirectories;
    // Pending operations, held by the queue until they finish (a finished one would hold the library's
    // coordinator, so none is kept here).
    QHash<QString, std::weak_ptr<CVFileChangeDirectoryScanOperation>> m_scans;
    std::weak_ptr<CVFileChangeSnapshotOperation> m_snapshot;
    platform::ManagedObjectContext* m_observedContext = nullptr;
    QString m_libraryFolder;
    std::shared_ptr<platform::Timer> m_fallbackTimer;
    bool m_limitLogged = false;
    int m_suspensions = 0;
    // A full rescan asked for: the records are replaced by the next snapshot.
    bool m_replaceRecords = false;
    quint64 m_completedScans = 0;
    quint64 m_completedSnapshots = 0;
};
