#pragma once

#include "model/CVAlertPresenter.h"
#include "platform/core/Error.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include <QString>
#include <QStringList>

#include <QSet>

#include <QDateTime>
#include <QList>

#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class Clock;
class OperationQueue;
class Timer;
struct Notification;
} // namespace platform

class CVApplicationServices;
class CVApplicationTerminator;
class CVLibrary;
class CVLibraryOperation;
class CVLibraryUpgrade;

// The one process-wide owner of the open library: its model, and every path of the library folder and of
// the program-wide folders that belong to libraries.
//
// A library is a folder holding the store file (its name with the extension "cvlibrary"), one folder per
// item type, "Folders" (the user's folder tree), "Trash", a lock file while open, and "Support" with the
// library's private data. The store file's path is the library's identity for the manager.
//
// The manager and its objects are used on the main thread; the path operations only read the file name
// (guarded) and may be called from background jobs.
//
// Loading (loadLibraryAtPath): lock, folder tree, store, root object fetched and repaired or made, repairs, the
// replay of the journals of imports the last run left unfinished (CVImportJournal), a save (after which a
// replayed move removes its originals), every item brought into the main context, group upgrades, registration, lock file, smart-group
// timers. saveLibrary saves the main context; autosave saves 0.5 s after the first change that follows a
// save. A failed save cancels sync and asks, with "Retry", "Save Elsewhere" (a copy of the library with
// the changes, in a folder the user chooses) and "Quit" (while it is up nothing is saved again); unless a
// retry saved, background work and jobs are cancelled and waited for, context and coordinator are let go
// and termination is requested.
//
// saveAndCloseLibrary first cancels and waits for the background work (queues registered with
// addOperationQueue, every running CVLibraryOperation, the file-copy and download services) with the main
// thread's serving wait, then saves, removes the lock file and lets root object, context and coordinator go;
// item notifications of its groups still queued in that pass are dropped with them; a close holds the
// registered queues while it cancels them, so no waiting job starts in a stopped one's place. A closed
// library (or one whose save failed) is not opened again on demand: the coordinator and context answer null
// until the next load (or another file name). Operations read the coordinator through
// openPersistentStoreCoordinator, and computed groups the context through openManagedObjectContext, which
// never make one.
//
// A library object finds the manager of its library through managerForContext (the manager whose main context
// holds it; the shared one for any other context), so a manager made in a test is self-contained. The model
// shows alerts only through CVAlertPresenter and ends the program only through
// CVApplicationTerminator::requestTermination; the shell sets both on sharedManager(), tests use scripted
// ones. While a library is open the process holds a shared flock on its lock file, so a lock left by a crash
// is told apart from one held by a running program: after a crash the lock file goes without a question only
// when no running process holds it. cleanupTags and cleanupPlaceholderItems (items whose "isPlaceholder" is
// set) delete without saving; the quit sequence saves.
//
// The daily smart-group update is a one-shot timer dated one second after the next local midnight, dated anew
// after each firing, re-dated at once when the clock changes (Clock change handlers) and checked every ten
// minutes for time-zone changes; a second update runs 5 s after each load. isPathInsideLibraryFolder counts
// an entry as inside when its folder resolves inside; checked folders are remembered until
// forgetCheckedFolders. A library found at a new place re-derives its items' paths and folder names at load.
// "Support/Imports", "Support/Cache" and the program's "Temp" folder carry a CACHEDIR.TAG, so backup tools
// skip them.
class CVLibraryManager {
public:
    static inline const QString CVLibraryFileType = QStringLiteral("cvlibrary");
    static inline const QString CVLibraryXMLFileType = QStringLiteral("cvlibxml");
    static inline const QString CVLibraryManagerErrorDomain = QStringLiteral("Library Manager");
    static constexpr int CVLibrarySaveErrorCode = 10001;
    static constexpr int CVLibraryMigrationFailureCode = 10002;
    static inline const QString CVLibraryVersionKey = QStringLiteral("LibraryVersion");
    static inline const QString CVLibraryBuildVersionKey = QStringLiteral("LibraryBuildVersion");
    static inline const QString CVLastLibraryLocationKey = QStringLiteral("LastLibraryLocation");
    static inline const QString CVLibraryUpgradeGroupsOnStartupKey = QStringLiteral("LibraryUpgradeGroupsOnStartup");

    CVLibraryManager();
    ~CVLibraryManager();
    CVLibraryManager(const CVLibraryManager&) = delete;
    CVLibraryManager& operator=(const CVLibraryManager&) = delete;

    // The manager of the process, created on first call.
    static CVLibraryManager& sharedManager();
    // The manager whose main context context is; the shared manager for any other context (an
    // operation's, or one made without a manager). Library objects find their library's folder through it.
    static CVLibraryManager& managerForContext(const platform::ManagedObjectContext* context);

    // Where alerts go and how the program is asked to end; not owned, set by the shell (and by tests).
    // Without a presenter an alert is logged and answered with its first button.
    void setAlertPresenter(CVAlertPresenter* presenter) { m_alertPresenter = presenter; }
    CVAlertPresenter* alertPresenter() const { return m_alertPresenter; }
    void setApplicationTerminator(CVApplicationTerminator* terminator) { m_terminator = terminator; }
    CVApplicationTerminator* applicationTerminator() const { return m_terminator; }
    // The application delegate's answers (the crash flag); without one, a clean launch.
    void setApplicationServices(CVApplicationServices* services) { m_applicationServices = services; }
    CVApplicationServices* applicationServices() const { return m_applicationServices; }
    // Shows the alert through the presenter and answers its button; without a presenter the alert is
    // logged and answered with its first button.
    int runModalAlert(const CVAlertPresenter::Alert& alert);
    // Shows the error through the presenter; without one it is logged.
    void presentError(const platform::Error& error);

    // -- Opening, saving and closing.
    // Makes the store file at path the open library, in this order: settles the lock file, checks the
    // folder tree, opens (or creates) the store, fetches or creates the root object and repairs the system
    // objects, runs the repairs the store asked for, finishes or undoes the imports the last run left
    // unfinished, saves, brings every item into the main context, carries
    // out the group upgrades, registers the library among the known libraries, writes the lock file and
    // schedules the smart-group updates. False when the store or its root object could not be had (the
    // problem was shown); a folder problem or "Quit" at the lock question also asks the program to end.
    bool loadLibraryAtPath(const QString& path);
    // The root object of the open library; null before a load and after a failed one.
    CVLibrary* library() const { return m_library; }
    // Saves the main context. A failure cancels sync and shows the alert with "Retry", "Save Elsewhere"
    // and "Quit" (while it is up nothing else is saved): "Retry" saves again, as often as asked, and a save
    // that then succeeds answers true. "Save Elsewhere" asks for a folder and saves a copy of the library
    // with its unsaved changes there (saveCopyInFolder); the copy becomes the library the next start
    // opens, and the program ends as after "Quit" (a folder not chosen, or a copy that failed, asks
    // again). "Quit" cancels and waits for the background operations and jobs, lets context and
    // coordinator go and asks the program to end; answers false.
    bool saveLibrary();
    // A copy of the open library in a new folder inside folder, named as the library's folder: its files
    // and support data as they are, and the store with the main context's unsaved changes saved into it.
    // The open store goes on in the copy; a failure removes what was copied, leaves the store where it
    // was with the changes unsaved, and says why. copyPath is the copy's store file.
    bool saveCopyInFolder(const QString& folder, QString* copyPath, platform::Error* error);
    // Closes the open library for a switch: cancels and waits for the background operations, saves,
    // removes the lock file and lets context and coordinator go. False when the save failed (the lock file
    // then stays; the program is ending).
    bool saveAndCloseLibrary();
    // Saves the main context, ignoring any failure (no alert): metadata set on the store gets written.
    void saveLibraryMetadata();
    // What a failed save logs (the error with its user info, and the detailed list of several validation
    // errors) and the alert it shows: the error's description and failure reason, or the general texts.
    static void logSaveFailure(const platform::Error& error);
    static CVAlertPresenter::Alert saveFailureAlert(const platform::Error& error);
    // Re-reads the root object and the computed groups after another context saved into the store.
    void refreshLibrary();
    // Deletes every tag without items, and every placeholder item, from the main context (not saved).
    void cleanupTags();
    void cleanupPlaceholderItems();

    // Autosave: the first change after a save schedules a save 0.5 s later; later changes join it.
    void managedObjectsDidChange(const platform::Notification& notification);
    void timedSaveLibrary();
    static constexpr double AutosaveDelay = 0.5;
    // The pending autosave, or null.
    platform::Timer* saveTimer() const { return m_saveTimer.get(); }
    // While a change made a slice at a time over turns of the event loop is under way (a move of many
    // items to the trash), the autosave waits: each hold is let go once, and an autosave due meanwhile
    // comes AutosaveDelay after the last is let go. An explicit save is never held.
    void holdAutosave();
    void releaseAutosave();

    // -- Smart groups whose rules use relative dates are evaluated again at the start of every local day:
    //    just after midnight (CVLibraryManager::DailyUpdateDelay seconds into the day, so "today" is the new
    //    day), and once SmartGroupStartupDelay seconds after a load. The daily timer is re-dated when the
    //    clock or the time zone changes, and checked every TimeCheckInterval seconds for changes no one
    //    announces.
    static constexpr double SmartGroupStartupDelay = 5.0;
    static constexpr int DailyUpdateDelay = 1;
    static constexpr double TimeCheckInterval = 600.0;
    platform::Timer* smartGroupTimer() const { return m_smartGroupTimer.get(); }
    // When the next daily update is due, from the current clock and time zone.
    static QDateTime nextDailyUpdateDate();
    // Re-dates the daily timer after a change of the clock or the time zone (a due firing is left to run).
    void rescheduleSmartGroupTimer();
    // Runs the relative-date smart-group update; counts the runs.
    void updateSmartGroups();
    int smartGroupUpdateCount() const { return m_smartGroupUpdateCount; }

    // -- Background work on the open library. Queues that run library operations are registered here
    //    (the service owning one registers it while it exists), and every library operation tells the
    //    manager while it runs, so closing can cancel them and wait.
    void addOperationQueue(platform::OperationQueue* queue);
    void removeOperationQueue(platform::OperationQueue* queue);
    void libraryOperationWillStart(CVLibraryOperation* operation);
    void libraryOperationDidFinish(CVLibraryOperation* operation);
    // Cancels sync, the registered queues, the running library operations, the file copy jobs and the
    // downloads, and waits for all of them; on the main thread the wait keeps serving their hand-over
    // calls.
    void cancelBackgroundWork();

    // The library model, loaded on first use; null with an error when it cannot be read.
    std::shared_ptr<const platform::ManagedObjectModel> managedObjectModel(platform::Error* error = nullptr);

    // The library version every store carries once it has been opened by this program.
    static constexpr int CurrentLibraryVersion = 245;

    // The coordinator of the open store, made on first call: the folders are made, an existing store's
    // metadata is read, the store is added and its metadata brought up to date (written with the next
    // save). Null after the problem was shown; the next call starts again. A store written by an older
    // model version is refused until the upgrade chain exists. Once the library was closed (or its save
    // failed) null until it is loaded again, or another file name is set.
    std::shared_ptr<platform::PersistentStoreCoordinator> persistentStoreCoordinator();
    // The coordinator while a library is open, never making one; safe from any thread.
    std::shared_ptr<platform::PersistentStoreCoordinator> openPersistentStoreCoordinator() const;
    // The main-thread context over the coordinator; null while no coordinator can be had.
    platform::ManagedObjectContext* managedObjectContext();
    // The main context while a library is open, never opening one (main thread).
    platform::ManagedObjectContext* openManagedObjectContext() const { return m_managedObjectContext.get(); }
    platform::PersistentStore* persistentStore() const;
    // Repair flags set while the coordinator is made; the load carries them out and clears them.
    bool updateFolderFilenames() const { return m_updateFolderFilenames; }
    bool updateItemFilenames() const { return m_updateItemFilenames; }

    // Whether path, its existing part resolved, lies inside the library folder (or is it); false while no
    // library file name is set. Every write, move or removal at a path built from a name checks it first.
    // The folders found inside are remembered until forgetCheckedFolders (called whenever the folder
    // tree changes on disk) or another library file name.
    bool isPathInsideLibraryFolder(const QString& path) const;
    void forgetCheckedFolders() const;
    // Full path of the open store file.
    QString libraryFilename() const;
    void setLibraryFilename(const QString& filename);

    // -- The library folder. Every path below is empty while no library file name is set, and then
    //    nothing is created.
    // The directory of the store file, in the file system's form.
    QString libraryFolderPath() const;
    // The store file's name without its extension, with the extension "lock".
    QString libraryLockFilePath() const;
    // The type folder of item type 1 to 7; empty for any other code.
    QString libraryFolderPathForType(int itemType) const;
    QString rootFolderPath() const;
    QString trashFolderPath() const;
    // "Support", created with intermediate folders when nothing stands there (a failure is logged and the
    // path answered all the same).
    QString supportFolderPath() const;
    // "Support/Backup", created when missing (failures ignored).
    QString backupFolderPath() const;
    QString libraryFileChangeFolderPath() const;
    QString libraryIndexesFolderPath() const;
    QString libraryLastViewedFilePath() const;
    // "Support/Text Analysis", created when missing; empty after a logged failure, and so are the two
    // auto-tagging paths.
    QString textAnalysisDirectory() const;
    QString autoTaggingTagsDictionaryFilePath() const;
    QString autoTaggingMapFilePath() const;
    // "Support/Sync/FastSyncInfo" beside any store file (open or not), creating "Sync" when missing.
    QString fastSyncFilePathForLibraryFileAtPath(const QString& libraryFilePath) const;
    QString syncFilePath() const;
    // The cache folders below are marked as excluded from backups with a CACHEDIR.TAG file in each.
    static inline const QString CacheDirectoryTagName = QStringLiteral("CACHEDIR.TAG");
    // "Support/Imports", created when missing (a failure is logged).
    QString libraryImportsFolderPath() const;
    // "Support/Cache", created when missing.
    QString libraryCacheFolderPath() const;

    // The seven type folders in the order Notes, Documents, Images, Movies, Sounds, Bookmarks, Web Pages.
    QStringList libraryFolderPathsForAllItemTypes() const;
    // Those, then "Folders", "Trash" and "Support": the folders inside which the library's files may move.
    QStringList allLibraryFolderPaths() const;

    // -- Program-wide folders.
    QString librariesPath() const;
    QString librariesFilePath() const;
    // Created when missing (failures ignored).
    QString tempFolderPath() const;
    // Created when missing (a failure is logged).
    QString importScriptsPath() const;
    QString defaultLibraryPath() const;
    // The open store's folder in the metadata cache (named by the store UUID); not created. Empty while
    // no store is open.
    QString metadataCacheFolderPath() const;

    // Whether the open store file bears the default library's file name, wherever it lies.
    bool defaultLibraryLoaded() const;
    // The display name of the store file, without its extension.
    QString libraryDisplayName() const;

    // Checks the library folder and its type, root and trash folders before a store is opened, creating
    // what is missing. A problem shows an alert whose one answer is "Quit", asks the program to end and
    // answers false; nothing is repaired or retried.
    bool checkLibraryFolder();

    // -- The lock file of the open library: one line, the store path, a space and the date.
    // Settles a lock file left at the library before it is opened. After a crash of the previous run, or
    // when no running process holds its advisory lock (a killed run's), it is removed without asking (the
    // latter with a log line); otherwise an existing one raises the "may be already in use" question:
    // "Quit" asks the program to end and answers false, "Continue" removes it and answers true.
    bool settleLockFile(bool appDidCrashLastTime);
    // Writes the lock file and holds an advisory lock on it while the library is open, so that a lock
    // left by a crashed run can be told from one of a library open in a running process. A failed write is
    // logged and the load goes on.
    void writeLockFile();
    // Releases the advisory lock and removes the lock file (a failure is logged).
    void removeLockFile();
    // Whether a running process (this one included) holds the advisory lock on the lock file.
    bool lockFileIsHeldByRunningProcess() const;

    // -- Damage. The store of an existing library is checked in full after an unclean shutdown, while it
    //    opens; otherwise SQLite's quick check runs in the background once it is open, and every write waits
    //    for its result. Damage found by that check, by the full check, or by any statement of any fetch or
    //    save stops every write to the store at once: the file (and its log) stay as they are, and the user is
    //    told, with the offer to put the newest good backup in its place or to recover what can still be read
    //    into a new store (the damaged file is kept in "Support/Backup" in either case). A damaged library
    //    never opens for writing: found while opening it does not open unless the user chose one of them;
    //    found once open it is read-only until the program ends or the library is opened again restored.
    bool libraryIsDamaged() const { return m_damaged; }

    // -- Backups: copies of the store made with SQLite's online backup, in "Support/Backup", listed in
    //    "Backups.plist" there; one before every upgrade of the store, and one at a clean close when the
    //    newest is a day old or more. The KeptBackupCount newest are kept.
    static constexpr int KeptBackupCount = 2;
    static constexpr qint64 BackupIntervalSeconds = 24 * 3600;
    static inline const QString BackupsListName = QStringLiteral("Backups.plist");
    struct Backup {
        QString path;
        QDateTime date;
    };
    // The backups of this library that still exist, newest first.
    QList<Backup> backups() const;
    // A backup of the open store, or of the store file when none is open; older ones beyond KeptBackupCount
    // go. False with the error (nothing is listed then).
    bool makeBackup(platform::Error* error = nullptr);
    // The newest backup that passes SQLite's full check.
    std::optional<Backup> newestGoodBackup() const;
    // With the store closed: the damaged store file (and its log) moved to "Support/Backup" under a name
    // that says so, and the newest good backup, or what recoverStore could read, put in its place. A failure
    // leaves the damaged file where it was. rowsRecovered and complete tell what the recovery read.
    bool restoreNewestBackup(platform::Error* error);
    bool recoverDamagedStore(qint64* rowsRecovered, bool* complete, platform::Error* error);
    // Where the damaged store was put aside by the last restore or recovery.
    QString damagedStoreKeptAt() const { return m_damagedStoreKeptAt; }

private:
    // What the user chose for a damaged store.
    enum class DamageAnswer { RestoreBackup, Recover, Decline };
    DamageAnswer askAboutDamage(const QString& messageText, const QString& problem, const QString& declineTitle);
    // Carries out a restore or a recovery the user chose, with its messages; true when the store in place
    // can be opened.
    bool repairDamagedStore(DamageAnswer answer);
    // Main thread: damage was found in the open store (by coordinator): saves stop, the user is asked, and
    // the library closes; a restored or recovered library is opened again through the application.
    void libraryDamageFound(const platform::Error& error, const platform::PersistentStoreCoordinator* coordinator);
    void scheduleDamageHandling(const platform::Error& error, const platform::PersistentStoreCoordinator* coordinator);
    // Lets context and coordinator go, keeping the context's objects for whatever still shows them.
    void releaseContextAndCoordinatorKeepingObjects();
    std::shared_ptr<platform::Timer> m_damageTimer;
    bool loadLibraryAtPathOnce(const QString& path);
    bool m_loading = false;
    bool m_repairedDuringLoad = false;
    bool m_damaged = false;
    bool m_damageHandled = false;
    bool m_closedAfterDamage = false;
    QString m_damagedStoreKeptAt;
    QString backupsListPath() const;
    bool writeBackupsList(const QList<Backup>& backups) const;
    QList<Backup> listedBackups() const;
    QString moveDamagedStoreAside(platform::Error* error);
    void makeDailyBackup();

    static QString defaultLibraryFilename();
    static QString defaultLibraryFolder();
    static QString libraryFolderForType(int itemType);
    QString pathInLibraryFolder(const QString& relative) const;
    QString pathInSupportFolder(const QString& relative) const;
    bool checkAndCreateLibraryFolderForItemType(int itemType);
    bool checkAndCreateRootFolder();
    bool checkAndCreateTrashFolder();
    bool checkAndCreateFolderOfFolders(const QString& path);
    void quitWithAlert(const QString& messageText, const QString& informativeText);
    // Lets the main context and the coordinator go.
    void releaseContextAndCoordinator();
    // Lets the main context go, with what still refers to its objects.
    void releaseContext();
    void failSave(const platform::Error& error);
    void registerLibrary();
    void scheduleSmartGroupTimers();
    void scheduleDailySmartGroupTimer();
    void loadAllItems();
    void runRepairs();
    // The version chain for a store whose metadata says version and build: the upgrade steps of the
    // older model versions and the clean-ups that go with them. The steps are one upgrade: a failure
    // anywhere leaves the store and its files as they were. False when a step failed or the user chose
    // not to upgrade (reported).
    bool runVersionChain(int version, qlonglong build, const QVariantMap& options);
    // One upgrade step of the store file between two model resources, within upgrade: asks once per load,
    // makes a backup in Support/Backup before the first step, and migrates with the step's metadata
    // changes. A failure is reported and answers false (the caller rolls back).
    bool migrateLibrary(CVLibraryUpgrade& upgrade, const QString& sourceModelPath, const QString& destinationModelPath,
                        const QVariantMap& options, const QVariantMap& metadataChanges);

    mutable std::mutex m_filenameMutex; // the file name and whether its store was closed
    mutable std::mutex m_checkedFoldersMutex;
    mutable QString m_checkedLibraryFolder;
    mutable QSet<QString> m_checkedFolders;
    QString m_libraryFilename;
    QString m_libraryFolderPath;
    bool m_storeClosed = false;
    std::shared_ptr<const platform::ManagedObjectModel> m_managedObjectModel;
    CVAlertPresenter* m_alertPresenter = nullptr;
    CVApplicationTerminator* m_terminator = nullptr;
    int m_lockDescriptor = -1;
    CVApplicationServices* m_applicationServices = nullptr;
    mutable std::mutex m_coordinatorMutex; // the coordinator pointer, read by background operations
    std::shared_ptr<platform::PersistentStoreCoordinator> m_persistentStoreCoordinator;
    bool m_checkStoreIntegrity = false; // the library was not closed last time
    std::unique_ptr<platform::ManagedObjectContext> m_managedObjectContext;
    CVLibrary* m_library = nullptr;
    std::shared_ptr<platform::Timer> m_saveTimer;
    std::shared_ptr<platform::Timer> m_smartGroupTimer;
    std::shared_ptr<platform::Timer> m_startupTimer;
    std::shared_ptr<platform::Timer> m_timeCheckTimer;
    quint64 m_clockChangeHandler = 0;
    platform::Clock* m_observedClock = nullptr;
    int m_smartGroupUpdateCount = 0;
    // The local day and offset from UTC the relative-date groups were last judged in.
    QDate m_smartGroupDay;
    int m_smartGroupUtcOffset = 0;
    bool m_migrationMessageDisplayed = false;
    bool m_migrationDeclined = false; // "Quit" was the answer this load: no later request upgrades either
    bool m_updateFolderFilenames = false;
    bool m_updateItemFilenames = false;
    bool m_cleanupSmartGroups = false;
    bool m_updateItemTypeGroups = false;
    bool m_updateSystemTagBundles = false;
    bool m_saving = false;
    int m_autosaveHolds = 0;
    bool m_autosaveHeld = false;
    bool m_failingSave = false; // from a failed save until context and coordinator are gone

    mutable std::mutex m_operationsMutex; // the two sets below
    QSet<platform::OperationQueue*> m_operationQueues;
    QSet<CVLibraryOperation*> m_runningOperations;
};
