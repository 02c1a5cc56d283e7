#pragma once

#include "platform/core/Error.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class CVAlertPresenter;
class CVApplicationTerminator;

// The one process-wide owner of the open library: its model, and every path of the library folder and of
// the program-wide folders that belong to libraries.
//
// A library is a folder holding the store file (its name with the extension "cvlibrary"), one folder per
// item type, "Folders" (the user's folder tree), "Trash", a lock file while open, and "Support" with the
// library's private data. The store file's path is the library's identity for the manager.
//
// The manager and its objects are used on the main thread; the path operations only read the file name
// (guarded) and may be called from background jobs.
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

    // Where alerts go and how the program is asked to end; not owned, set by the shell (and by tests).
    // Without a presenter an alert is logged and answered with its first button.
    void setAlertPresenter(CVAlertPresenter* presenter) { m_alertPresenter = presenter; }
    CVAlertPresenter* alertPresenter() const { return m_alertPresenter; }
    void setApplicationTerminator(CVApplicationTerminator* terminator) { m_terminator = terminator; }
    CVApplicationTerminator* applicationTerminator() const { return m_terminator; }

    // The library model, loaded on first use; null with an error when it cannot be read.
    std::shared_ptr<const platform::ManagedObjectModel> managedObjectModel(platform::Error* error = nullptr);

    // The library version every store carries once it has been opened by this program.
    static constexpr int CurrentLibraryVersion = 245;

    // The coordinator of the open store, made on first call: the folders are made, an existing store's
    // metadata is read, the store is added and its metadata brought up to date (written with the next
    // save). Null after the problem was shown; the next call starts again. A store written by an older
    // model version is refused until the upgrade chain exists.
    std::shared_ptr<platform::PersistentStoreCoordinator> persistentStoreCoordinator();
    // The main-thread context over the coordinator; null while no coordinator can be had.
    platform::ManagedObjectContext* managedObjectContext();
    platform::PersistentStore* persistentStore() const;
    // Repair flags set while the coordinator is made; the load carries them out and clears them.
    bool updateFolderFilenames() const { return m_updateFolderFilenames; }
    bool updateItemFilenames() const { return m_updateItemFilenames; }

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
    // Settles a lock file left at the library before it is opened. After a crash of the previous run it is
    // removed without asking; otherwise an existing one raises the "may be already in use" question:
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

private:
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

    mutable std::mutex m_filenameMutex;
    QString m_libraryFilename;
    std::shared_ptr<const platform::ManagedObjectModel> m_managedObjectModel;
    CVAlertPresenter* m_alertPresenter = nullptr;
    CVApplicationTerminator* m_terminator = nullptr;
    int m_lockDescriptor = -1;
    std::shared_ptr<platform::PersistentStoreCoordinator> m_persistentStoreCoordinator;
    std::unique_ptr<platform::ManagedObjectContext> m_managedObjectContext;
    bool m_updateFolderFilenames = false;
    bool m_updateItemFilenames = false;
};
