#pragma once

#include "platform/core/Error.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/MergePolicy.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/SqlSchema.h"
#include "platform/store/SqliteDatabase.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

// The coordinator between a model, one SQLite store file and the contexts that share them. It owns the
// connection and serialises every use of it with one mutex, so contexts on different threads may share
// it. Several coordinators may open the same file (write-ahead logging lets readers and one writer work
// at once; a closed store is a single file again).
//
// The store is in WAL mode once written and a single file at rest (an existing file keeps its journal until the
// first write, so that opening and reading it write nothing); copies go through SQLite's backup API. Each
// root entity has one table with an entity column; to-ones are foreign-key columns, many-to-many and ordered
// relationships join tables. Object-ID URIs are "x-corvale-store://<store UUID>/<Entity>/p<key>" and survive
// migrations because keys are kept. Store metadata is a binary property list.
//
// Opening reads the file's header and metadata; the whole file is checked (SQLite's quick check) only with
// IntegrityCheckOption (the library manager sets it after an unclean shutdown: a crash or a lock file left
// behind) or when a write-ahead log with pages was left beside it, which SQLite replays rather than the file
// being refused as truncated; with BackgroundIntegrityCheckOption the same check runs beside the open store
// and every write waits for it. Damaged or foreign-version files are refused untouched, and a store found
// damaged once open takes no more writes (see isDamaged).
//
// With the automatic-migration option a file written with an earlier version is migrated on open (into a new
// file that then takes its place) when a model file matching it and a mapping model to the current one lie in
// the current model's folder. The migrated file takes the store's place in one rename (a log left with pages
// is first written into the store, a killed migration's partial ".migrating-" file is removed by the next
// one), so a kill at any moment leaves the old store or the new one.
//
// Rows, keys and save requests are the coordinator's private interface to its contexts (and the migration
// manager); a save adds a join row only while both of its objects exist.
class PersistentStoreCoordinator {
public:
    static inline const QString SQLiteStoreType = QStringLiteral("SQLite");

    // Options of addPersistentStore.
    static inline const QString ReadOnlyOption = QStringLiteral("NSReadOnlyPersistentStoreOption");
    static inline const QString SQLitePragmasOption = QStringLiteral("NSSQLitePragmasOption");
    static inline const QString MigratePersistentStoresAutomaticallyOption =
        QStringLiteral("NSMigratePersistentStoresAutomaticallyOption");
    static inline const QString InferMappingModelAutomaticallyOption =
        QStringLiteral("NSInferMappingModelAutomaticallyOption");

    // Checks every page of an existing file before it is opened (SQLite's quick check). Opening checks
    // only the file's header and size otherwise, except for a file left with a write-ahead log.
    static inline const QString IntegrityCheckOption = QStringLiteral("CVStoreIntegrityCheckOption");

    // Checks every page of an existing file after it is opened, on a thread of its own (SQLite's quick
    // check), so that a clean open does not wait for it: every write (a save, key assignments) first waits
    // for its result, and damage it finds makes the store damaged before anything was written to the file.
    // Removing the store interrupts it.
    static inline const QString BackgroundIntegrityCheckOption = QStringLiteral("CVStoreBackgroundIntegrityCheckOption");

    // The store UUID a newly created store takes (a migration keeps the source's); ignored for existing files.
    static inline const QString StoreUUIDOnCreationOption = QStringLiteral("CVStoreUUIDOnCreationOption");

    // Metadata keys the store keeps itself.
    static inline const QString StoreUUIDKey = QStringLiteral("NSStoreUUID");
    static inline const QString StoreTypeKey = QStringLiteral("NSStoreType");
    static inline const QString StoreModelVersionHashesKey = QStringLiteral("NSStoreModelVersionHashes");
    static inline const QString StoreModelVersionIdentifiersKey = QStringLiteral("NSStoreModelVersionIdentifiers");

    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    const ManagedObjectModel& managedObjectModel() const { return *m_model; }
    const std::shared_ptr<const ManagedObjectModel>& sharedModel() const { return m_model; }
    const SqlSchema& schema() const { return m_schema; }

    // Opens (or creates) the store file. A file that is not a complete store, or that was written with
    // another model, is refused with an error and left exactly as it was. One store per coordinator.
    // With MigratePersistentStoresAutomaticallyOption, a file written with another version of the model
    // is migrated first when a model file and a mapping model for it lie in the folder the coordinator's
    // model was loaded from; without them it is refused as before.
    PersistentStore* addPersistentStore(const QString& type, const QString& configuration, const QString& path,
                                        const QVariantMap& options, Error* error = nullptr);
    bool removePersistentStore(PersistentStore* store, Error* error = nullptr);
    QList<PersistentStore*> persistentStores() const;
    PersistentStore* persistentStoreForIdentifier(const QString& identifier) const;

    // Metadata of an open store; what is set here is written with the next save of a context.
    QVariantMap metadataForPersistentStore(const PersistentStore* store) const;
    void setMetadata(const QVariantMap& metadata, PersistentStore* store);
    // Metadata of a store file that is not open as a store.
    static QVariantMap metadataForPersistentStoreOfType(const QString& type, const QString& path,
                                                        Error* error = nullptr);
    static bool setMetadataForPersistentStoreOfType(const QVariantMap& metadata, const QString& type,
                                                    const QString& path, Error* error = nullptr);

    // A consistent copy of the open store at destinationPath (SQLite's online backup), a single file.
    bool copyPersistentStore(const PersistentStore* store, const QString& destinationPath, Error* error = nullptr);
    // Goes on with the store in the file at path, a copy of it (or the file a relocation left): the
    // connection is opened there and later saves write into it; the file it leaves is left as it is. A
    // file holding another store is refused, and the store stays where it was.
    bool setPersistentStoreFile(PersistentStore* store, const QString& path, Error* error = nullptr);
    // copyPersistentStore and setPersistentStoreFile in one step, so that no save comes between them.
    bool relocatePersistentStore(PersistentStore* store, const QString& destinationPath, Error* error = nullptr);

    // The ID a permanent URI names in this coordinator's store; null for a URI of another store, an
    // unknown entity or anything malformed.
    ManagedObjectID managedObjectIDForURIRepresentation(const QUrl& uri) const;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool tryLock() { return m_mutex.try_lock(); }

    // Metadata set on the open store and not yet written.
    bool hasUnsavedMetadata() const { std::lock_guard lock(m_mutex); return m_metadataDirty; }

    // -- Damage. Once a statement meets damage in the file (SQLite's SQLITE_CORRUPT or SQLITE_NOTADB, on any
    //    thread, from any fetch or save) or a check found it (markDamaged), the store is damaged until it is
    //    removed: nothing is written to the file again (saves, key allocations and metadata fail with
    //    damageError()), and closing leaves the file and its log exactly as they are, for a backup or a
    //    recovery to take over. The handler hears of it once, on the thread that found it, and must not block.
    //    A log removed from outside while the store is open refuses saves as well (their commits would go
    //    with the removed log); that is no damage of the file.
    static inline const QString StoreDamagedKey = QStringLiteral("CVStoreDamaged");
    // Whether the background check is running; waiting for it on the main thread serves its calls.
    bool isCheckingIntegrity() const { return m_checkRunning.load(); }
    void waitForIntegrityCheck() const;
    bool isDamaged() const;
    Error damageError() const;
    void markDamaged(const QString& reason);
    void setDamageHandler(std::function<void(const Error& error)> handler);
    // Whether error (or its underlying error) says the store file is damaged.
    static bool isDamageError(const Error& error);

    // What can still be read of a damaged store file of model, copied into a new store at recoveredPath
    // (which must not exist): row by row through bound statements, stepping past what does not read, with
    // the store's UUID, primary keys and metadata kept so object IDs stay valid; references to rows that
    // were lost are cleared. damagedPath and its log are left byte for byte as they were. False when
    // nothing of the store could be read (no new file is left then).
    struct RecoveryResult {
        qint64 rowsRecovered = 0;
        bool complete = true; // every table read to its end without damage
    };
    static bool recoverStore(const std::shared_ptr<const ManagedObjectModel>& model, const QString& damagedPath,
                             const QString& recoveredPath, RecoveryResult* result, Error* error = nullptr);

private:
    // What the contexts (and the migration manager) read and write through: rows, keys and the save
    // request. SQL and key allocation stay inside the store, so callers go through contexts and fetch
    // requests, whose values are always bound parameters.
    friend class ManagedObjectContext;
    friend class MigrationManager;

    struct StoreRow {
        qint64 primaryKey = 0;
        const EntityDescription* entity = nullptr;
        qint64 version = 0;
        // By property index: attribute values, and for to-ones kept as foreign keys the destination's
        // primary key (qint64) or an invalid value.
        std::vector<QVariant> values;
    };
    // A WHERE clause over alias t0 of the root table, with its bound values.
    struct SqlQuery {
        QString where;
        QVariantList bindings;
        QString orderBy;
        int limit = 0;
        int offset = 0;
    };
    bool fetchRows(const EntityDescription* entity, bool includeSubentities, const SqlQuery& query,
                   std::vector<StoreRow>* rows, Error* error = nullptr);
    bool fetchKeys(const EntityDescription* entity, bool includeSubentities, const SqlQuery& query,
                   std::vector<std::pair<qint64, const EntityDescription*>>* keys, Error* error = nullptr);
    // -1 on failure.
    qint64 countRows(const EntityDescription* entity, bool includeSubentities, const SqlQuery& query,
                     Error* error = nullptr);
    // False with a null error when the row does not exist.
    bool loadRow(const EntityDescription* entity, qint64 primaryKey, StoreRow* row, Error* error = nullptr);
    // Primary keys (and entities) of the objects a relationship of the object with primaryKey leads to.
    bool relatedKeys(const RelationshipDescription* relationship, qint64 primaryKey,
                     std::vector<std::pair<qint64, const EntityDescription*>>* keys, Error* error = nullptr);
    struct RelatedKey {
        qint64 source = 0;
        qint64 key = 0;
        const EntityDescription* entity = nullptr;
    };
    // The same for many sources in one query, grouped by source in member order.
    bool relatedKeysOfSources(const RelationshipDescription* relationship, const std::vector<qint64>& sources,
                              std::vector<RelatedKey>* keys, Error* error = nullptr);
    // Keys bound as one parameter, for "IN (SELECT value FROM json_each(?))".
    static QString keyListBinding(const std::vector<qint64>& keys);
    // count fresh primary keys of root's table, the first returned.
    qint64 allocatePrimaryKeys(const EntityDescription* root, qint64 count, Error* error = nullptr);
    // Makes sure later allocations of root's keys come after throughKey.
    bool reservePrimaryKeys(const EntityDescription* root, qint64 throughKey, Error* error = nullptr);
    const EntityDescription* entityForRow(const EntityDescription* root, qint64 primaryKey);

    struct InsertRow {
        const EntityDescription* entity = nullptr;
        qint64 primaryKey = 0;
        // Attribute values by property index (the object's own storage, read during the save), and the
        // destination keys of to-ones kept as foreign keys.
        const std::vector<QVariant>* attributes = nullptr;
        std::vector<std::pair<int, QVariant>> keys;
    };
    struct UpdateRow {
        const EntityDescription* entity = nullptr;
        qint64 primaryKey = 0;
        qint64 version = 0; // the version the context read
        std::vector<int> properties;        // changed stored properties
        std::vector<QVariant> values;       // their new values
        std::vector<QVariant> originals;    // their values when read
        std::vector<QVariant> allValues;    // every stored property (Overwrite), by property index
        bool relationshipsOnly = false;     // only join rows change
    };
    struct DeleteRow {
        const EntityDescription* entity = nullptr;
        qint64 primaryKey = 0;
        qint64 version = 0;
    };
    struct JoinChange {
        const RelationshipDescription* relationship = nullptr; // the side the change was made on
        qint64 source = 0;
        qint64 destination = 0;
        bool insert = true;
        // An added row is written only while both objects exist; false when the same save inserts both.
        bool checkExists = true;
    };
    // The whole ordered list of an ordered to-many.
    struct OrderedJoin {
        const RelationshipDescription* relationship = nullptr;
        qint64 source = 0;
        std::vector<qint64> destinations;
    };
    struct SaveRequest {
        std::vector<InsertRow> inserts;
        std::vector<UpdateRow> updates;
        std::vector<DeleteRow> deletes;
        std::vector<JoinChange> joins;
        std::vector<OrderedJoin> orderedJoins;
        MergePolicy mergePolicy = MergePolicy::Error;
        std::optional<QVariantMap> metadata;
    };
    struct SaveResult {
        // (root entity, primary key) -> version after the save, for inserted and updated rows.
        QHash<QPair<const EntityDescription*, qint64>, qint64> versions;
        // Updated rows another save had changed: their unchanged properties should be read again.
        QList<QPair<const EntityDescription*, qint64>> conflicts;
        // Rows the context updated that another save had deleted.
        QList<QPair<const EntityDescription*, qint64>> vanished;
    };
    bool save(const SaveRequest& request, SaveResult* result, Error* error = nullptr);

    // An existing file (deferLog) keeps its journal until the first write switches it to the write-ahead
    // log, so that opening and reading a store writes nothing to it.
    bool openFile(const QString& path, const QVariantMap& options, bool readOnly, Error* error, bool deferLog = false);
    bool ensureWriteAheadLog(Error* error);
    void startIntegrityCheck(const QString& path);
    void stopIntegrityCheck();
    bool setPersistentStoreFileLocked(PersistentStore* store, const QString& path, Error* error);
    // For a store written with another model: when a model file beside this coordinator's model matches
    // the store and a mapping model leads from it to this one, migrates the file in place (through a new
    // file, so a failure leaves it as it was) and sets *migrated. False only when a migration failed.
    bool migrateAutomatically(const QString& path, const QVariantMap& metadata, const QVariantMap& options,
                              bool* migrated, Error* error);
    bool queryRelatedKeys(const RelationshipDescription* relationship, const QVariant& sources, bool sourceList,
                          std::vector<RelatedKey>* keys, Error* error);
    bool createSchema(const QString& uuid, Error* error);
    bool readMetadata(SqliteDatabase& db, QVariantMap* metadata, Error* error) const;
    bool writeMetadata(SqliteDatabase& db, const QVariantMap& metadata, Error* error) const;
    void decodeRow(const SqliteStatement& statement, StoreRow* row, const EntityDescription* root) const;
    // A transformable value that cannot be archived gives null and fills error (when it is still empty).
    QVariant encodeValue(const PropertyDescription* property, const QVariant& value, Error* error = nullptr) const;
    QString entityFilter(const EntityDescription* entity, bool includeSubentities) const;
    // " WHERE ..." for the entity (and its sub-entities) and the query's condition, or nothing.
    QString whereClause(const EntityDescription* entity, bool includeSubentities, const SqlQuery& query) const;
    static QString orderAndLimitClause(const SqlQuery& query);
    bool saveLocked(const SaveRequest& request, SaveResult* result, Error* error);
    // The steps of a save, in the order they run inside its transaction.
    bool insertRows(const std::vector<InsertRow>& inserts, SaveResult* result, Error* error);
    bool updateRow(const UpdateRow& update, MergePolicy mergePolicy, SaveResult* result, Error* error);
    bool mergeConflict(const UpdateRow& update, MergePolicy mergePolicy, std::vector<int>* properties,
                       std::vector<QVariant>* values, Error* error);
    bool deleteRow(const DeleteRow& deletion, MergePolicy mergePolicy, Error* error);
    bool removeJoinRowsNaming(const EntityDescription* root, qint64 primaryKey, Error* error);
    bool saveJoinChanges(const std::vector<JoinChange>& joins, Error* error);
    bool saveOrderedJoins(const std::vector<OrderedJoin>& orderedJoins, Error* error);

    std::shared_ptr<const ManagedObjectModel> m_model;
    SqlSchema m_schema;
    mutable std::recursive_mutex m_mutex;
    SqliteDatabase m_db;
    std::unique_ptr<PersistentStore> m_store;
    QVariantMap m_metadata;
    bool m_metadataDirty = false;
    void reportDamage();
    // Refuses a write: damage, or a log removed from outside.
    bool refuseWrite(Error* error) const;
    bool copyReadableRows(SqliteDatabase& source, RecoveryResult* result, Error* error);
    bool m_logPending = false;
    std::thread m_checkThread;
    std::atomic<bool> m_checkRunning{false};
    std::mutex m_checkMutex; // the handle below
    sqlite3* m_checkHandle = nullptr;
    std::atomic<bool> m_marked{false};
    mutable std::mutex m_damageMutex; // the two below
    QString m_markedReason;
    std::function<void(const Error&)> m_damageHandler;
};

} // namespace platform
