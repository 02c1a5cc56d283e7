/*
 * Decides whether and where the open library syncs, and keeps what a session needs: the engine,
 * the schema and the anchor dates. The on/off switch lives in each library's store metadata, while
 * the folder or server lives in the user defaults. The engine is built when first asked for and
 * cached for one library; a change of library, folder or server closes it, and the next request
 * builds a new one. Anchors are kept in memory, loaded from a small SQLite file beside the
 * library's sync data and written back when a session finishes. The handler thread is made once
 * and serves whichever library is open.
 */
#include "exchange/CVISyncManager.h"

#include "exchange/CVFileCopyManager.h"
#include "exchange/CVISyncHandlerThread.h"
#include "model/CVFileChangeService.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/EntityDescriptionExtensions.h"
#include "platform/core/Dates.h"
#include "platform/core/Format.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Operation.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/store/AttributeDescription.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/RelationshipDescription.h"
#include "platform/desktop/Keychain.h"
#include "platform/sync/LocalSyncFolder.h"
#include "platform/sync/WebDavSyncFolder.h"
#include "platform/sync/SyncEngine.h"
#include "util/LogLine.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

// Both the entity name list and the schema are built from this table, so they agree on what is
// synced. A name the model lacks is left out of the schema.
const char* const SyncedEntities[] = {
    "Library", "TagBundle", "SystemTagBundle", "Tag", "Favorite", "Label", "LibraryGroup", "RecentImportsGroup",
    "ImportGroup", "SmartGroup", "RuleSet", "RuleValue", "RuleGroupSetting", "UntaggedGroup", "RatingGroup",
    "ItemGroup", "ItemTypeGroup", "RootFolder", "Folder", "TrashFolder", "Note", "Item",
};

const QString ActiveLibraryWillChange = QStringLiteral("CVActiveLibraryWillChangeNotification");
const QString ActiveLibraryDidChange = QStringLiteral("CVActiveLibraryDidChangeNotification");
// Posted by the download manager when a download has gone from its list.
const QString DownloadManagerDidRemoveJob = QStringLiteral("CVDownloadManagerDidRemoveJobNotification");

} // namespace

// The static's initializer runs once even if several threads arrive together. The object is made
// with new and not deleted here, so it is still there while other statics are torn down at exit.
CVISyncManager& CVISyncManager::sharedManager()
{
    static CVISyncManager* manager = [] {
        auto* made = new CVISyncManager();
        CVSyncService::setShared(made);
        return made;
    }();
    return *manager;
}

// Sets up sync at once if the open library has it on; the observers take care of later library
// changes. An exception is logged rather than passed on, so sharedManager() still gets its object.
CVISyncManager::CVISyncManager()
{
    try {
        if (syncEnabledForLibraryAtPath(CVLibraryManager::sharedManager().libraryFilename()))
            setupSyncForCurrentLibrary();
        auto& center = platform::NotificationCenter::defaultCenter();
        center.addObserver(this, ActiveLibraryWillChange, nullptr, [this](const platform::Notification&) { activeLibraryWillChange(); });
        center.addObserver(this, ActiveLibraryDidChange, nullptr, [this](const platform::Notification&) { activeLibraryDidChange(); });
        // A Sync Now that waits for copies and downloads runs when the last of them has gone.
        for (const QString& name : {CVFileCopyManager::CVFileCopyManagerDidRemoveJobNotification, DownloadManagerDidRemoveJob})
            center.addObserver(this, name, nullptr, [this](const platform::Notification&) {
                // Until sync has been set up there is no thread, and so no request that could be
                // waiting.
                if (m_syncHandlerThread)
                    m_syncHandlerThread->jobsDidChange();
            });
    } catch (const std::exception& exception) {
        util::logLine(platform::formatString(QStringLiteral("Exception in CVISyncManager: %@"), QString::fromUtf8(exception.what())));
    }
}

// The thread is stopped before the engine and the sync store close, because its sessions and
// heartbeat use this manager. The shared service is cleared only if it is still this object.
CVISyncManager::~CVISyncManager()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_syncHandlerThread)
        m_syncHandlerThread->stop();
    closeEngine();
    closeSyncStore();
    if (&CVSyncService::shared() == this)
        CVSyncService::setShared(nullptr);
}

QStringList CVISyncManager::syncEntityNames()
{
    QStringList names;
    for (const char* entity : SyncedEntities)
        names.append(syncEntityNameForLibraryEntityName(QString::fromLatin1(entity)));
    return names;
}

// Puts the client identifier and a dot before the name: with the identifier "abc", "Tag" becomes
// "abc.Tag".
QString CVISyncManager::syncEntityNameForLibraryEntityName(const QString& entityName)
{
    return platform::formatString(QStringLiteral("%@.%@"), CVAppSyncClientIdentifier, entityName);
}

// Reverses syncEntityNameForLibraryEntityName: with the identifier "abc", "abc.Tag" gives "Tag".
// Another client's name, or the bare prefix "abc.", gives a null string.
QString CVISyncManager::libraryEntityNameForSyncEntityName(const QString& syncEntityName)
{
    const QString prefix = CVAppSyncClientIdentifier + QLatin1Char('.');
    if (!syncEntityName.startsWith(prefix) || syncEntityName.size() == prefix.size())
        return {};
    return syncEntityName.mid(prefix.size());
}

// Translates the library's model into the engine's terms, entity by entity. Since it follows the
// model, a new attribute or relationship on a listed entity joins the sync unless it is marked
// otherwise.
platform::SyncSchema CVISyncManager::schemaForModel(const platform::ManagedObjectModel& model)
{
    platform::SyncSchema schema;
    for (const char* name : SyncedEntities) {
        const platform::EntityDescription* entity = model.entityNamed(QString::fromLatin1(name));
        if (!entity)
            continue;
        platform::SyncEntity syncEntity{syncEntityNameForLibraryEntityName(entity->name()), {}};
        const auto attributes = HSExtensions::allAttributesByName(entity);
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            // Syncing is the default: just the exact string "NO" keeps a property out, and a
            // missing key or another value lets it through.
            if (it.value()->userInfo().value(CVSyncableKey).toString() == QLatin1String("NO"))
                continue;
            using Type = platform::SyncProperty::Type;
            // An attribute type without a case below keeps Any and is still added.
            Type type = Type::Any;
            switch (it.value()->attributeType()) {
            case platform::AttributeType::String:
                type = Type::String;
                break;
            case platform::AttributeType::Integer16:
            case platform::AttributeType::Integer32:
            case platform::AttributeType::Integer64:
            case platform::AttributeType::Double:
            case platform::AttributeType::Float:
                type = Type::Number;
                break;
            case platform::AttributeType::Boolean:
                type = Type::Boolean;
                break;
            case platform::AttributeType::Date:
                type = Type::Date;
                break;
            case platform::AttributeType::Binary:
                type = Type::Data;
                break;
            default:
                break;
            }
            // Binary attributes get the engine's data limit, the others the library's own limit
            // for a record value.
            const qint64 bound = type == Type::Data ? platform::SyncProperty::DefaultDataLength
                                                    : CVLibraryObject::MaximumRecordValueSize;
            syncEntity.addAttribute(it.key(), type, bound);
        }
        const auto relationships = HSExtensions::allRelationshipsByName(entity);
        for (auto it = relationships.begin(); it != relationships.end(); ++it) {
            if (it.value()->userInfo().value(CVSyncableKey).toString() == QLatin1String("NO"))
                continue;
            if (it.value()->isToMany())
                syncEntity.addToMany(it.key());
            else
                syncEntity.addToOne(it.key());
        }
        schema.addEntity(syncEntity);
    }
    return schema;
}

// Asks the session to end but leaves m_currentOperation in place. The syncOperationDidFinish and
// syncOperationDidCancel callbacks clear it.
void CVISyncManager::cancelSync()
{
    if (m_currentOperation)
        m_currentOperation->cancel();
}

// Reads the switch from the store's metadata. For the open library on the main thread it comes
// from the live coordinator; in other cases it is read from the file, so a library need not be
// open to be asked. An empty path, a missing file or a missing key means off.
bool CVISyncManager::syncEnabledForLibraryAtPath(const QString& storePath)
{
    if (storePath.isEmpty())
        return false;
    if (platform::MainThread::isMainThread()) {
        CVLibraryManager& manager = CVLibraryManager::sharedManager();
        if (storePath == manager.libraryFilename()) {
            if (auto coordinator = manager.openPersistentStoreCoordinator())
                if (platform::PersistentStore* store = manager.persistentStore())
                    return coordinator->metadataForPersistentStore(store).value(CVISyncEnabledKey).toBool();
        }
    }
    if (!QFileInfo::exists(storePath))
        return false;
    return platform::PersistentStoreCoordinator::metadataForPersistentStoreOfType(
               platform::PersistentStoreCoordinator::SQLiteStoreType, storePath)
        .value(CVISyncEnabledKey)
        .toBool();
}

// Can be called from any thread: the library manager is consulted on the main thread, directly if
// already there and through performAndWait otherwise. The sync thread calls it this way before
// each session.
bool CVISyncManager::syncEnabledForCurrentLibrary()
{
    QString path;
    if (platform::MainThread::isMainThread())
        path = CVLibraryManager::sharedManager().libraryFilename();
    else
        platform::MainThread::performAndWait([&] { path = CVLibraryManager::sharedManager().libraryFilename(); });
    bool enabled = false;
    if (platform::MainThread::isMainThread())
        enabled = syncEnabledForLibraryAtPath(path);
    else
        platform::MainThread::performAndWait([&] { enabled = syncEnabledForLibraryAtPath(path); });
    return enabled;
}

// Switches sync for one library and then announces it. An open library is changed through its
// coordinator, and sync is set up or cancelled on the spot. For another library the metadata is
// changed in its file, and the handler thread and anchors are left alone.
void CVISyncManager::enableSync(bool enabled, const QString& storePath)
{
    if (storePath.isEmpty())
        return;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    auto coordinator = storePath == manager.libraryFilename() ? manager.openPersistentStoreCoordinator() : nullptr;
    platform::PersistentStore* store = coordinator ? manager.persistentStore() : nullptr;
    if (store) {
        // The metadata is read, changed and set as a whole, so the store's other keys survive.
        QVariantMap metadata = coordinator->metadataForPersistentStore(store);
        metadata.insert(CVISyncEnabledKey, enabled);
        coordinator->setMetadata(metadata, store);
        manager.saveLibraryMetadata();
        if (enabled) {
            setupSyncForCurrentLibrary();
        } else {
            cancelSync();
            // Every anchor goes, so the next session is a slow sync.
            if (openSyncStore()) {
                // The dates in memory go along with the rows in the table; otherwise the next
                // saveSyncFile would write them back.
                m_anchorRows.clear();
                m_syncStore.exec(QStringLiteral("DELETE FROM SyncEntityData"));
            }
        }
    } else {
        platform::Error error;
        QVariantMap metadata = platform::PersistentStoreCoordinator::metadataForPersistentStoreOfType(
            platform::PersistentStoreCoordinator::SQLiteStoreType, storePath, &error);
        metadata.insert(CVISyncEnabledKey, enabled);
        if (!platform::PersistentStoreCoordinator::setMetadataForPersistentStoreOfType(
                metadata, platform::PersistentStoreCoordinator::SQLiteStoreType, storePath, &error))
            util::logLine(QStringLiteral("Unable to set sync metadata"));
        if (!enabled) {
            // With sync off, the fast sync file belonging to that library is removed if there is
            // one.
            const QString fastSync = manager.fastSyncFilePathForLibraryFileAtPath(storePath);
            if (QFileInfo::exists(fastSync))
                platform::FileManager::defaultManager().removeItem(fastSync, nullptr);
        }
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(
        CVLibrarySyncStatusChangedNotification, nullptr, {{StorePathKey, storePath}, {CVISyncEnabledKey, enabled}});
}

QString CVISyncManager::syncFolderPath() const
{
    return platform::UserDefaults::standardUserDefaults().stringForKey(CVSyncFolderPathKey);
}

// Setting the path already in use does nothing and posts nothing, so a running session is not
// disturbed. An empty path removes the setting.
void CVISyncManager::setSyncFolderPath(const QString& path)
{
    if (path == syncFolderPath())
        return;
    cancelSync();
    // The cached engine was built on the old folder's transport, and the cache is checked by
    // library alone. Without this the old folder would stay in use.
    closeEngine();
    platform::UserDefaults::standardUserDefaults().setObject(path.isEmpty() ? QVariant() : QVariant(path), CVSyncFolderPathKey);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVSyncFolderDidChangeNotification, nullptr, {});
}

QString CVISyncManager::syncServerURL() const
{
    return platform::UserDefaults::standardUserDefaults().stringForKey(CVSyncServerURLKey);
}

// The address is part of the service name, so each server has its own password entry.
QString CVISyncManager::keychainServiceForServer(const QString& url)
{
    return platform::formatString(QStringLiteral("%@: %@"), QStringLiteral("Corvale Sync"), url);
}

// Chooses the server, or with an empty url drops it so that the sync folder counts again. On
// false, error tells why and the stored address and user are unchanged.
bool CVISyncManager::setSyncServer(const QString& url, const QString& user, const QString& password, platform::Error* error)
{
    cancelSync();
    closeEngine();
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    if (url.isEmpty()) {
        defaults.setObject(QVariant(), CVSyncServerURLKey);
        defaults.setObject(QVariant(), CVSyncServerUserKey);
    } else {
        if (!platform::WebDavSyncFolder::isAcceptableUrl(QUrl(url))) {
            platform::setError(error, platform::Error::make(CViSyncManagerErrorDomain, 10002,
                                                            platform::localizedString(QStringLiteral("The sync server's address must start with https://."))));
            return false;
        }
        // An empty password leaves the keychain as it is, so the address or user can be saved
        // without typing it again. The keychain comes before the defaults so that a failure here
        // does not leave a new server set without its password.
        if (!password.isEmpty() && !platform::Keychain::setGenericPassword(keychainServiceForServer(url), user, password, error))
            return false;
        defaults.setObject(url, CVSyncServerURLKey);
        defaults.setObject(user, CVSyncServerUserKey);
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(CVSyncFolderDidChangeNotification, nullptr, {});
    return true;
}

// A server address takes precedence: if one is set, the folder is not considered, even when the
// address is not acceptable. A folder counts only with an absolute path; whether it exists is not
// checked here.
bool CVISyncManager::isSyncServiceEnabled() const
{
    if (!syncServerURL().isEmpty())
        return platform::WebDavSyncFolder::isAcceptableUrl(QUrl(syncServerURL()));
    const QString path = syncFolderPath();
    return !path.isEmpty() && QFileInfo(path).isAbsolute();
}

// The quick checks come first, since the last one may have to open the engine.
bool CVISyncManager::shouldAskToSync()
{
    return isSyncServiceEnabled() && !platform::UserDefaults::standardUserDefaults().boolForKey(CVISyncAskedToSyncKey)
        && !syncServicesRegisteredAndEnabled();
}

// Asking is not free of side effects: engineForCurrentLibrary builds and opens the engine if none
// is cached, and registers the client with it.
bool CVISyncManager::syncServicesRegisteredAndEnabled()
{
    if (!isSyncServiceEnabled())
        return false;
    platform::SyncEngine* engine = engineForCurrentLibrary();
    return engine && engine->isClientRegistered(CVAppSyncClientIdentifier);
}

// The pointer is valid only as long as something holds the engine. Code that works off the main
// thread takes sharedEngineForCurrentLibrary instead.
platform::SyncEngine* CVISyncManager::engineForCurrentLibrary(platform::Error* error)
{
    return sharedEngineForCurrentLibrary(error).get();
}

// Returns the cached engine or builds one: transport, schema, open, client registration. Null
// comes with error set when no folder or server is usable, no library is open, or the keychain
// fails. The result is shared so that a caller can finish with it after closeEngine.
std::shared_ptr<platform::SyncEngine> CVISyncManager::sharedEngineForCurrentLibrary(platform::Error* error)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const QString library = manager.libraryFilename();
    // The cache holds for one library file. After a switch the paths differ, and the old engine is
    // dropped before another is built.
    if (m_engine && m_engineLibrary == library)
        return m_engine;
    closeEngine();
    if (!isSyncServiceEnabled() || library.isEmpty()) {
        platform::setError(error, platform::Error::make(CViSyncManagerErrorDomain, 10001,
                                                        platform::localizedString(QStringLiteral("No sync folder is chosen."))));
        return nullptr;
    }
    auto coordinator = manager.openPersistentStoreCoordinator();
    if (!coordinator) {
        platform::setError(error, platform::Error::make(CViSyncManagerErrorDomain, 10001,
                                                        platform::localizedString(QStringLiteral("No library is open."))));
        return nullptr;
    }
    // The engine's state sits in the same directory as the sync file: for "/a/b/sync" it is
    // "/a/b/EngineState".
    const QString statePath = QFileInfo(manager.syncFilePath()).path() + QStringLiteral("/EngineState");
    std::unique_ptr<platform::SyncTransport> transport;
    if (const QString server = syncServerURL(); !server.isEmpty()) {
        const QString user = platform::UserDefaults::standardUserDefaults().stringForKey(CVSyncServerUserKey);
        platform::Error keychainError;
        const std::optional<QString> password = platform::Keychain::genericPassword(keychainServiceForServer(server), user, &keychainError);
        // A password that was never stored is no failure; the server is then tried with an empty
        // one. Other keychain errors stop here.
        if (!password && keychainError.code() != platform::Keychain::ItemNotFound) {
            platform::setError(error, keychainError);
            return nullptr;
        }
        transport = std::make_unique<platform::WebDavSyncFolder>(QUrl(server), user, password.value_or(QString()));
    } else {
        transport = std::make_unique<platform::LocalSyncFolder>(syncFolderPath());
    }
    auto engine = std::make_shared<platform::SyncEngine>(std::move(transport), statePath);
    engine->registerSchema(schemaForModel(coordinator->managedObjectModel()));
    // Each library's engine keeps its own registration of the program's client.
    if (!engine->open(error) || !engine->registerClient(CVAppSyncClientIdentifier, error))
        return nullptr;
    // Cached only after opening and registering have succeeded, so a failed engine is thrown away
    // and the next call tries afresh.
    m_engine = std::move(engine);
    m_engineLibrary = library;
    return m_engine;
}

// Gives up the manager's own reference. A heartbeat that still holds the engine keeps it alive
// until it is done.
void CVISyncManager::closeEngine()
{
    m_engine.reset();
    m_engineLibrary.clear();
}

// Makes and starts the handler thread after the client is registered. An existing thread is kept
// across library changes, because it asks the manager for the current library each time. If
// registration fails no thread is made, and a later call can try again.
void CVISyncManager::setupSyncForCurrentLibrary()
{
    if (m_syncHandlerThread)
        return;
    platform::SyncEngine* engine = engineForCurrentLibrary();
    if (!engine || !engine->registerClient(CVAppSyncClientIdentifier)) {
        util::logLine(QStringLiteral("Unable to register sync client."));
        return;
    }
    m_syncHandlerThread = std::make_unique<CVISyncHandlerThread>(*this);
    m_syncHandlerThread->start();
}

// Sets up the thread first if need be, then hands the request over and returns without waiting for
// the session. If the setup fails, nothing is requested.
void CVISyncManager::syncNow()
{
    if (!m_syncHandlerThread)
        setupSyncForCurrentLibrary();
    if (m_syncHandlerThread)
        m_syncHandlerThread->requestSync();
}

// False also while a request waits for copies or downloads, so the user cannot stack a second one
// on it. With no thread yet the answer can be true, as syncNow() makes one.
bool CVISyncManager::canSyncNow()
{
    if (!isSyncServiceEnabled() || !syncEnabledForCurrentLibrary() || m_currentOperation)
        return false;
    return !m_syncHandlerThread || (!m_syncHandlerThread->isRunningSession() && !m_syncHandlerThread->isRequestWaiting());
}

// Opens the current library's anchor file, creates the table if needed and loads its rows into
// m_anchorRows. Repeated calls for the same path are cheap, so the anchor methods simply call it
// first.
bool CVISyncManager::openSyncStore()
{
    // Each library has its own: a store left open for another library is closed first.
    const QString path = CVLibraryManager::sharedManager().syncFilePath();
    // A failed open is remembered too: for the same path it is not tried again until
    // closeSyncStore resets the flag.
    if (m_syncStoreOpened && path == m_syncStorePath)
        return m_syncStore.isOpen();
    closeSyncStore();
    m_syncStoreOpened = true;
    m_syncStorePath = path;
    platform::Error error;
    if (path.isEmpty() || !m_syncStore.open(path, platform::SqliteDatabase::OpenMode::Create, &error)
        || !m_syncStore.setPragma(QStringLiteral("synchronous"), QStringLiteral("NORMAL"), &error)
        || !m_syncStore.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS SyncEntityData (name TEXT PRIMARY KEY, anchorDate REAL)"), &error)) {
        util::logLine(platform::formatString(QStringLiteral("Error adding persistent store for sync file: %@"), error.description()));
        m_syncStore.close();
        return false;
    }
    platform::SqliteStatement rows = m_syncStore.prepare(QStringLiteral("SELECT name, anchorDate FROM SyncEntityData"));
    while (rows.isValid() && rows.step() == SQLITE_ROW) {
        std::optional<QDateTime> date;
        // Dates are stored as seconds since 1970 with a fraction, so 1.5 becomes 1500
        // milliseconds. A NULL stays an empty optional, meaning no anchor yet.
        if (!rows.isNull(1))
            date = QDateTime::fromMSecsSinceEpoch(qint64(rows.real(1) * 1000.0));
        m_anchorRows.insert(rows.text(0), date);
    }
    return true;
}

// Drops the anchors in memory as well, including those not yet saved, so that one library's dates
// cannot pass to the next.
void CVISyncManager::closeSyncStore()
{
    m_syncStore.close();
    m_syncStoreOpened = false;
    m_anchorRows.clear();
}

// An entity asked about for the first time gets a row without a date, which saveSyncFile then
// writes as NULL.
std::optional<QDateTime> CVISyncManager::anchorDateForEntity(const QString& entityName)
{
    openSyncStore();
    if (!m_anchorRows.contains(entityName))
        m_anchorRows.insert(entityName, std::nullopt);
    return m_anchorRows.value(entityName);
}

// An empty string means there is no earlier anchor. Ask for it before nextAnchorForEntityName,
// which overwrites the date this reads.
QString CVISyncManager::lastAnchorForEntityName(const QString& entityName)
{
    const std::optional<QDateTime> date = anchorDateForEntity(entityName);
    return date ? platform::Dates::defaultDescription(*date) : QString();
}

// Makes the present time the entity's anchor, in memory only; it reaches the file through
// saveSyncFile. The same moment is stored and returned, so the two agree.
QString CVISyncManager::nextAnchorForEntityName(const QString& entityName)
{
    openSyncStore();
    const QDateTime now = QDateTime::currentDateTime();
    m_anchorRows.insert(entityName, now);
    return platform::Dates::defaultDescription(now);
}

// Writes all anchors in one transaction, so the file holds either the old set or the new one. With
// no store open there is nothing to write, and that counts as success.
bool CVISyncManager::saveSyncFile()
{
    if (!m_syncStoreOpened || !m_syncStore.isOpen())
        return true;
    platform::Error error;
    // IMMEDIATE takes SQLite's write lock at the start, so a busy file shows up here rather than
    // halfway through the rows.
    bool ok = m_syncStore.exec(QStringLiteral("BEGIN IMMEDIATE"), &error);
    for (auto it = m_anchorRows.constBegin(); ok && it != m_anchorRows.constEnd(); ++it) {
        // The name is the primary key, so an existing row is replaced rather than doubled.
        platform::SqliteStatement statement =
            m_syncStore.prepare(QStringLiteral("INSERT OR REPLACE INTO SyncEntityData (name, anchorDate) VALUES (?, ?)"), &error);
        if (!statement.isValid()) {
            ok = false;
            break;
        }
        statement.bindText(1, it.key());
        if (it.value())
            statement.bindDouble(2, double(it.value()->toMSecsSinceEpoch()) / 1000.0);
        else
            statement.bindNull(2);
        ok = statement.execute();
    }
    // Commits only if each row went in. A failed commit also falls through to the rollback below.
    ok = ok && m_syncStore.exec(QStringLiteral("COMMIT"), &error);
    if (!ok) {
        m_syncStore.exec(QStringLiteral("ROLLBACK"));
        util::logLine(platform::formatString(QStringLiteral("%@\n%@"), error.description(), QString()));
    }
    return ok;
}

// Recording the operation is what lets cancelSync reach it and makes canSyncNow answer false. File
// change checks are suspended until the matching finish or cancel.
void CVISyncManager::syncOperationDidStart(const std::shared_ptr<platform::Operation>& operation)
{
    m_currentOperation = operation;
    CVFileChangeService::shared().suspendFileChangeChecks();
}

void CVISyncManager::syncOperationDidFinish(const std::shared_ptr<platform::Operation>& operation)
{
    Q_UNUSED(operation);
    // Checked so that the suspension is lifted once: a second callback finds no operation recorded
    // and leaves the checks alone.
    if (m_currentOperation)
        CVFileChangeService::shared().unsuspendFileChangeChecks();
    saveSyncFile();
    m_currentOperation.reset();
}

// Ends the suspension as a finish does, but does not call saveSyncFile.
void CVISyncManager::syncOperationDidCancel(const std::shared_ptr<platform::Operation>& operation)
{
    Q_UNUSED(operation);
    if (m_currentOperation)
        CVFileChangeService::shared().unsuspendFileChangeChecks();
    m_currentOperation.reset();
}

// Everything tied to the outgoing library is let go while it is still the current one. The handler
// thread stays and finds the next library through the manager.
void CVISyncManager::activeLibraryWillChange()
{
    cancelSync();
    m_currentOperation.reset();
    closeSyncStore();
    closeEngine();
}

// Only a library with sync on gets the setup. If the thread already exists this changes nothing,
// and the engine for the new library is built when it is next asked for.
void CVISyncManager::activeLibraryDidChange()
{
    if (syncEnabledForLibraryAtPath(CVLibraryManager::sharedManager().libraryFilename()))
        setupSyncForCurrentLibrary();
}
