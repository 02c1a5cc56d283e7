#pragma once

#include "exchange/CVSyncOperationSource.h"
#include "model/CVSyncService.h"
#include "platform/core/Error.h"
#include "platform/store/SqliteDatabase.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {
class Operation;
class SyncEngine;
class SyncSchema;
class ManagedObjectModel;
}

class CVISyncHandlerThread;

// The process-wide coordinator of library synchronisation. It keeps each library's sync switch in the
// store's metadata, the fast-sync store of the open library (the anchors of each synced entity), the sync
// engine of the open library (its state file beside the fast-sync store, its truth in the sync folder the
// user chose), the sync thread that runs the sessions, and the running session.
//
// Made on first use (sharedManager), which puts it in the place of CVSyncService::shared(). Used on the
// main thread, apart from syncEnabledForLibraryAtPath and syncEnabledForCurrentLibrary, which only read a
// store file's metadata.
class CVISyncManager : public CVSyncService, public CVSyncOperationSource {
public:
    static inline const QString CVAppSyncClientIdentifier = QStringLiteral("com.halvern.Corvale");
    static inline const QString CVISyncAskedToSyncKey = QStringLiteral("CViSyncAskedToSyncKey");
    static inline const QString CVISyncAtStartupKey = QStringLiteral("CVISyncAtStartup");
    static inline const QString CViSyncManagerErrorDomain = QStringLiteral("CViSyncManagerErrorDomain");
    // The sync folder: a local folder that a file-sync tool carries between the user's computers.
    static inline const QString CVSyncFolderPathKey = QStringLiteral("CVSyncFolderPath");
    // Or a WebDAV collection on a server the user runs: its address and user name; the password is kept
    // in the keychain (service "Corvale Sync: <address>", account the user name), never in a file.
    static inline const QString CVSyncServerURLKey = QStringLiteral("CVSyncServerURL");
    static inline const QString CVSyncServerUserKey = QStringLiteral("CVSyncServerUser");
    // Posted on the main thread when the sync folder setting changed.
    static inline const QString CVSyncFolderDidChangeNotification = QStringLiteral("CVSyncFolderDidChangeNotification");

    static CVISyncManager& sharedManager();
    CVISyncManager();
    ~CVISyncManager() override;

    // CVSyncOperationSource, CVSyncService.
    std::shared_ptr<platform::Operation> currentOperation() const override { return m_currentOperation; }
    void cancelSync() override;
    bool syncEnabledForLibraryAtPath(const QString& storePath) override;
    void enableSync(bool enabled, const QString& storePath) override;

    bool syncEnabledForCurrentLibrary();
    // Whether a sync folder is set that the engine can use: the sync service's switch.
    bool isSyncServiceEnabled() const;
    bool shouldAskToSync();
    bool syncServicesRegisteredAndEnabled();

    QString syncFolderPath() const;
    void setSyncFolderPath(const QString& path);
    // The server in place of the folder (an empty address goes back to the folder). The password goes
    // into the keychain; false (with its error) when the keychain does not take it.
    bool setSyncServer(const QString& url, const QString& user, const QString& password, platform::Error* error = nullptr);
    QString syncServerURL() const;
    static QString keychainServiceForServer(const QString& url);

    // Anchors of the fast-sync store (main thread).
    QString lastAnchorForEntityName(const QString& entityName);
    QString nextAnchorForEntityName(const QString& entityName);
    std::optional<QDateTime> anchorDateForEntity(const QString& entityName);
    bool saveSyncFile();

    // Session bookkeeping, on the main thread.
    void syncOperationDidStart(const std::shared_ptr<platform::Operation>& operation);
    void syncOperationDidFinish(const std::shared_ptr<platform::Operation>& operation);
    void syncOperationDidCancel(const std::shared_ptr<platform::Operation>& operation);

    void activeLibraryWillChange();
    void activeLibraryDidChange();

    // The engine of the open library, opened on first use with the client registered; null (error set)
    // without a sync folder or when its state cannot be opened. Used by the session on the sync thread.
    platform::SyncEngine* engineForCurrentLibrary(platform::Error* error = nullptr);
    // The same, shared: a session or the sync thread's check keeps the engine alive while it uses it,
    // even when a library switch lets the manager's hold go.
    std::shared_ptr<platform::SyncEngine> sharedEngineForCurrentLibrary(platform::Error* error = nullptr);
    // The 22 synced entities, by their sync entity names, in their fixed order.
    static QStringList syncEntityNames();
    static QString syncEntityNameForLibraryEntityName(const QString& entityName);
    static QString libraryEntityNameForSyncEntityName(const QString& syncEntityName);
    // The engine's schema, from the library model's syncable properties.
    static platform::SyncSchema schemaForModel(const platform::ManagedObjectModel& model);

    CVISyncHandlerThread* syncHandlerThread() const { return m_syncHandlerThread.get(); }
    // Sync Now: asks the sync thread for a session, which starts at once, or once the file copies and
    // downloads under way have ended.
    void syncNow();
    // Whether Sync Now can do anything: a sync folder or server is chosen, the open library syncs and no
    // session runs or waits to run.
    bool canSyncNow();

private:
    void setupSyncForCurrentLibrary();
    bool openSyncStore();
    void closeSyncStore();
    void closeEngine();

    std::unique_ptr<CVISyncHandlerThread> m_syncHandlerThread;
    std::shared_ptr<platform::Operation> m_currentOperation;
    // The fast-sync store: one row per entity name, its anchor date (none for a new row).
    platform::SqliteDatabase m_syncStore;
    bool m_syncStoreOpened = false;
    QString m_syncStorePath;
    QHash<QString, std::optional<QDateTime>> m_anchorRows;
    std::shared_ptr<platform::SyncEngine> m_engine;
    QString m_engineLibrary;
};
