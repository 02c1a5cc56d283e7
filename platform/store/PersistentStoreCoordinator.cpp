/*
 * Keeps the objects of one model in a single SQLite file: opens, creates and migrates it, answers
 * fetches, hands out primary keys, writes saves and salvages damaged files. addPersistentStore
 * comes first, since fetches, key requests and saves run on the connection m_db it leaves open.
 * Reads build SQL from the tables in m_schema and decode columns into values; a save writes its
 * rows, join rows and metadata in one Transaction. m_mutex guards connection, store and metadata,
 * while the damage reason has its own mutex because the check thread sets it too. Once damage is
 * marked, writes are refused.
 */
#include "platform/store/PersistentStoreCoordinator.h"

#include "platform/core/MainThread.h"
#include "platform/core/Uuid.h"
#include "platform/store/MigrationManager.h"
#include "platform/store/SqlFunctions.h"
#include "platform/store/StoreError.h"
#include "platform/store/TransformableCoder.h"

#include "platform/core/PropertyList.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace platform {

namespace {

// Metadata is kept as a binary property list (a dictionary), so it holds what property lists hold.
QByteArray encodeMetadata(const QVariantMap& metadata, Error* error)
{
    // An empty result means failure: even an empty dictionary encodes to some bytes in the binary
    // format, so callers test isEmpty() instead of a separate flag. The property list's own reason
    // is carried over into the save error.
    Error failure;
    QByteArray data = PropertyList::toData(metadata, PropertyListFormat::Binary, &failure);
    if (data.isEmpty())
        setError(error, StoreError::make(StoreError::PersistentStoreSave,
                                         QStringLiteral("The store metadata holds a value that cannot be stored."),
                                         failure.localizedFailureReason()));
    return data;
}

bool decodeMetadata(const QByteArray& data, QVariantMap* metadata)
{
    // Only a binary list with a dictionary at its top counts. A list reported in another format,
    // or one whose top level is an array or a string, gives false, and *metadata is then left
    // untouched.
    PropertyListFormat format = PropertyListFormat::Binary;
    const QVariant plist = PropertyList::fromData(data, &format);
    if (format != PropertyListFormat::Binary || plist.metaType().id() != QMetaType::QVariantMap)
        return false;
    *metadata = plist.toMap();
    return true;
}

Error notAStoreError(const QString& path, const QString& reason)
{
    // The message names the file without its folder, while the full path travels in the error's
    // file path. It serves both a file that lacks the metadata table and one whose metadata row
    // cannot be decoded.
    Error error = StoreError::make(StoreError::FileReadCorruptFile,
                                   QStringLiteral("The file \"%1\" couldn't be opened because it isn't in the correct format.")
                                       .arg(QFileInfo(path).fileName()),
                                   reason);
    error.setFilePath(path);
    return error;
}

// Joins a transaction that is already open on the connection, or else owns a new one. Only the
// owner sends BEGIN, COMMIT and ROLLBACK, so with nested use the outermost object decides the
// outcome. Leaving the scope without a commit rolls an owned transaction back, which lets callers
// return early on any error.
class Transaction {
public:
    explicit Transaction(SqliteDatabase& db)
        : m_db(db)
    {
        // SQLite switches autocommit off while a transaction is open, so a nonzero value means
        // that none has begun yet and this object becomes the owner.
        m_owner = sqlite3_get_autocommit(db.handle()) != 0;
    }
    bool begin(Error* error)
    {
        if (!m_owner)
            return true;
        // IMMEDIATE takes the write lock at once. A plain BEGIN would take it at the first write,
        // where a transaction that has already read can fail as busy because another connection
        // wrote in between.
        m_open = m_db.exec(QStringLiteral("BEGIN IMMEDIATE"), error);
        return m_open;
    }
    bool commit(Error* error)
    {
        if (!m_owner || !m_open)
            return true;
        // Cleared before COMMIT is tried, so that the destructor does not send a second ROLLBACK
        // after the one below.
        m_open = false;
        if (m_db.exec(QStringLiteral("COMMIT"), error))
            return true;
        // A COMMIT that fails, for instance as busy, can leave the transaction open. Without this
        // rollback the connection would stay inside it, and the next Transaction would take itself
        // for a nested one and commit nothing.
        m_db.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    ~Transaction()
    {
        if (m_owner && m_open)
            m_db.exec(QStringLiteral("ROLLBACK"));
    }

private:
    SqliteDatabase& m_db;
    // True when no transaction was open on the connection at construction.
    bool m_owner = false;
    // True from a successful BEGIN until commit() is tried; it stays false for a joined
    // transaction.
    bool m_open = false;
};

QVariant decodeColumn(const SqliteStatement& statement, int column, const PropertyDescription* property)
{
    // NULL becomes an invalid QVariant whatever the declared type, which keeps an unset number
    // apart from 0 and an unset string apart from an empty one.
    if (statement.isNull(column))
        return {};
    // A relationship column holds the primary key of the row it names and comes back as that bare
    // number; the object behind it is not looked up here.
    if (property->isRelationship())
        return QVariant::fromValue<qint64>(statement.int64(column));
    const auto* attribute = static_cast<const AttributeDescription*>(property);
    switch (attribute->attributeType()) {
    // Both narrow integer types come back as int and only the 64-bit one as qint64, so the type of
    // the QVariant follows the attribute's declaration rather than the size of the stored number.
    case AttributeType::Integer16:
    case AttributeType::Integer32:
        return QVariant(int(statement.int64(column)));
    case AttributeType::Integer64:
        return QVariant::fromValue<qint64>(statement.int64(column));
    case AttributeType::Boolean:
        return QVariant(statement.int64(column) != 0);
    case AttributeType::Double:
    case AttributeType::Float:
        return QVariant(statement.real(column));
    case AttributeType::String:
        return QVariant(statement.text(column));
    case AttributeType::Date:
        return QVariant(SqliteStatement::dateFromSeconds(statement.real(column)));
    case AttributeType::Binary:
        return QVariant(statement.blob(column));
    case AttributeType::Transformable: {
        // A value that cannot be decoded is logged, and the row still loads with whatever the
        // coder returned, so one unreadable blob does not fail a whole fetch.
        Error failure;
        QVariant value = TransformableCoder::decode(attribute->valueTransformerName(), statement.blob(column),
                                                    attribute->allowedClassNames(), &failure);
        if (!failure.isNull())
            qWarning().noquote() << QStringLiteral("A stored value of \"%1\" cannot be read: %2")
                                        .arg(attribute->name(), failure.localizedFailureReason());
        return value;
    }
    case AttributeType::Undefined:
        break;
    }
    // Without a declared type the value keeps the type SQLite stored in this very row, which may
    // differ from row to row.
    return statement.value(column);
}

} // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model)
    : m_model(std::move(model))
    , m_schema(*m_model)
{
    // The handler's argument is ignored because reportDamage asks the connection for the reason
    // itself. The lambda holds a bare this, which works because m_db is a member and does not
    // outlive the coordinator.
    m_db.setDamageHandler([this](const QString&) { reportDamage(); });
}

PersistentStoreCoordinator::~PersistentStoreCoordinator()
{
    // The check thread uses members of this object, so it is joined before they go. The join comes
    // before m_mutex is taken: the thread can want that mutex itself, through markDamaged and
    // damageError, and a join under the lock would then never return.
    stopIntegrityCheck();
    std::lock_guard lock(m_mutex);
    // An ordinary close by the last connection makes SQLite write the log back into the store
    // file. On a damaged store that would change the very files recoverStore is to read from
    // later.
    if (isDamaged())
        m_db.closeLeavingFilesAsTheyAre();
    else
        m_db.close();
}

void PersistentStoreCoordinator::startIntegrityCheck(const QString& path)
{
    // Set before the thread starts; otherwise a writer that calls waitForIntegrityCheck right
    // afterwards could find the flag still false and write without waiting.
    m_checkRunning = true;
    // The thread reads through a connection of its own, so fetches on m_db go on during the check.
    // m_checkThread must not be joinable here, since assigning to such a thread ends the program:
    // addPersistentStore starts a check once for a store, and removePersistentStore joins it
    // before another store can be added.
    m_checkThread = std::thread([this, path] {
        SqliteDatabase db;
        bool damaged = false;
        QString result;
        if (db.open(path, SqliteDatabase::OpenMode::ReadOnly, nullptr)) {
            {
                // Publishes the handle so that stopIntegrityCheck can interrupt the check from
                // another thread. It is taken back under the same mutex before db.close(), so that
                // an interrupt cannot reach a closed connection.
                std::lock_guard lock(m_checkMutex);
                m_checkHandle = db.handle();
            }
            // The first row of quick_check is the word ok when nothing was found, and otherwise
            // the description of a fault, so a single step gives the verdict.
            SqliteStatement statement = db.prepare(QStringLiteral("PRAGMA quick_check"));
            // When the statement could not even be prepared there is no step result, and the
            // connection's extended error code takes its place in the tests below.
            const int rc = statement.isValid() ? statement.step() : sqlite3_extended_errcode(db.handle());
            result = rc == SQLITE_ROW ? statement.text(0) : db.errorMessage();
            // Lets go of the statement before db.close(), because SQLite does not fully close a
            // connection that still has statements.
            statement = SqliteStatement();
            // Interrupted, busy or unreadable tells nothing; damage is what the check or a read found.
            damaged = (rc == SQLITE_ROW && result != QLatin1String("ok")) || SqliteDamage::isDamageCode(rc) || db.isDamaged();
            {
                std::lock_guard lock(m_checkMutex);
                m_checkHandle = nullptr;
            }
            db.close();
        }
        // Marked before m_checkRunning turns false, so that a save which waited for the check
        // meets the damage in refuseWrite as soon as it goes on.
        if (damaged)
            markDamaged(QStringLiteral("The integrity check found: %1").arg(result));
        m_checkRunning = false;
        // A writer waiting in waitForIntegrityCheck has to be woken to test the flag again.
        MainThread::wakeWaiters();
    });
}

void PersistentStoreCoordinator::stopIntegrityCheck()
{
    {
        // The interrupt makes a step that is under way return early, with a code that is not
        // counted as damage. With no check started the handle is null and the thread not joinable,
        // so the whole call does nothing.
        std::lock_guard lock(m_checkMutex);
        if (m_checkHandle)
            sqlite3_interrupt(m_checkHandle);
    }
    if (m_checkThread.joinable())
        m_checkThread.join();
}

void PersistentStoreCoordinator::waitForIntegrityCheck() const
{
    // save and the two key methods call this before they lock m_mutex. The check thread may lock
    // that mutex when it reports damage, so waiting with it held could block both for good.
    if (m_checkRunning.load())
        MainThread::waitUntil([this] { return !m_checkRunning.load(); });
}

bool PersistentStoreCoordinator::ensureWriteAheadLog(Error* error)
{
    // openFile leaves the journal mode of an existing store alone and sets m_logPending; the first
    // write then makes the switch here, so a store that is only read keeps its mode. A failure
    // leaves the flag set, and the next write tries again.
    if (!m_logPending)
        return true;
    if (!m_db.setPragma(QStringLiteral("journal_mode"), QStringLiteral("WAL"), error))
        return false;
    m_logPending = false;
    return true;
}

bool PersistentStoreCoordinator::isDamaged() const
{
    // Reads an atomic and takes no lock, so it can be asked with or without the mutexes held.
    return m_marked.load();
}

bool PersistentStoreCoordinator::isDamageError(const Error& error)
{
    // Walks down the chain of underlying errors, since the damage error may have been wrapped on
    // its way up. The flag in the user info decides and not the error code, because notAStoreError
    // uses the same code for files that are merely no store.
    for (const Error* current = &error; current && !current->isNull(); current = current->underlyingError())
        if (current->userInfo().value(StoreDamagedKey).toBool())
            return true;
    return false;
}

Error PersistentStoreCoordinator::damageError() const
{
    QString reason;
    {
        // Callers such as save already hold m_mutex, so this mutex is given back before m_mutex is
        // asked for below. Holding both in the opposite order could deadlock with such a caller.
        std::lock_guard lock(m_damageMutex);
        reason = m_markedReason;
    }
    QString path;
    {
        std::lock_guard lock(m_mutex);
        path = m_store ? m_store->path() : m_db.path();
    }
    // With no reason recorded, the text SQLite itself uses for a malformed file stands in, so the
    // error has a reason in either case.
    Error error = StoreError::make(StoreError::FileReadCorruptFile,
                                   QStringLiteral("The store file \"%1\" is damaged.").arg(QFileInfo(path).fileName()),
                                   reason.isEmpty() ? QStringLiteral("database disk image is malformed") : reason);
    error.setUserInfoValue(StoreDamagedKey, true);
    if (!path.isEmpty())
        error.setFilePath(path);
    return error;
}

void PersistentStoreCoordinator::markDamaged(const QString& reason)
{
    {
        // The first reason given is kept. reportDamage asks the connection for a reason only when
        // none was recorded here.
        std::lock_guard lock(m_damageMutex);
        if (m_markedReason.isEmpty())
            m_markedReason = reason;
    }
    reportDamage();
}

void PersistentStoreCoordinator::reportDamage()
{
    // Logs and calls the handler once per coordinator, although both the connection and the check
    // thread can arrive here: exchange returns the former value, so a second call leaves at that
    // point.
    std::function<void(const Error&)> handler;
    {
        std::lock_guard lock(m_damageMutex);
        if (m_markedReason.isEmpty())
            m_markedReason = m_db.damageReason();
        if (m_marked.exchange(true))
            return;
        // Copied out so that it is called without m_damageMutex held. Its argument comes from
        // damageError(), which locks that mutex, and the handler may itself call back into the
        // coordinator.
        handler = m_damageHandler;
    }
    qWarning().noquote() << QStringLiteral("The store %1 is damaged (%2): nothing more is written to it.")
                                .arg(m_db.path(), m_markedReason);
    if (handler)
        handler(damageError());
}

void PersistentStoreCoordinator::setDamageHandler(std::function<void(const Error&)> handler)
{
    // A handler set after the damage was reported is not called for it; such a caller has to ask
    // isDamaged() itself.
    std::lock_guard lock(m_damageMutex);
    m_damageHandler = std::move(handler);
}

bool PersistentStoreCoordinator::refuseWrite(Error* error) const
{
    // The result is true when the write must not go on, and the error then says why. Each write
    // asks again, because both the damage and the loss of the log can come up while the store is
    // open.
    if (isDamaged()) {
        setError(error, damageError());
        return true;
    }
    // If the log file loses its name while it is open, SQLite can go on writing to it and the
    // commits appear to succeed, yet the next opening finds no log to read them from. Hence the
    // refusal before the write rather than an error after it.
    if (!m_db.logIsIntact()) {
        Error failure = StoreError::make(StoreError::PersistentStoreSave,
                                         QStringLiteral("The store's log file was removed while the store was open."),
                                         QStringLiteral("Changes saved now would be lost when the program ends."));
        failure.setFilePath(m_db.path());
        setError(error, failure);
        return true;
    }
    return false;
}

QList<PersistentStore*> PersistentStoreCoordinator::persistentStores() const
{
    std::lock_guard lock(m_mutex);
    return m_store ? QList<PersistentStore*>{m_store.get()} : QList<PersistentStore*>{};
}

PersistentStore* PersistentStoreCoordinator::persistentStoreForIdentifier(const QString& identifier) const
{
    std::lock_guard lock(m_mutex);
    // UUIDs are compared without regard to case, since the same one may be written either way; a
    // UUID requested at creation is stored in upper case.
    return m_store && m_store->identifier().compare(identifier, Qt::CaseInsensitive) == 0 ? m_store.get() : nullptr;
}

bool PersistentStoreCoordinator::readMetadata(SqliteDatabase& db, QVariantMap* metadata, Error* error) const
{
    // Looking for the table first gives a plain SQLite file of some other program the message that
    // it is no store, in place of an SQL error about a missing table.
    if (!db.tableExists(QStringLiteral("Z_METADATA"))) {
        setError(error, notAStoreError(db.path(), QStringLiteral("The file holds no store metadata.")));
        return false;
    }
    SqliteStatement statement = db.prepare(QStringLiteral("SELECT Z_UUID, Z_PLIST FROM Z_METADATA WHERE Z_VERSION = 1"), error);
    if (!statement.isValid())
        return false;
    if (statement.step() != SQLITE_ROW || !decodeMetadata(statement.blob(1), metadata)) {
        setError(error, notAStoreError(db.path(), QStringLiteral("The store metadata cannot be read.")));
        return false;
    }
    // The Z_UUID column has the last word: it replaces whatever UUID the property list holds.
    metadata->insert(StoreUUIDKey, statement.text(0));
    return true;
}

bool PersistentStoreCoordinator::writeMetadata(SqliteDatabase& db, const QVariantMap& metadata, Error* error) const
{
    // Only the property list is rewritten and the Z_UUID column stays, so the identity that
    // readMetadata reports cannot change here. No transaction is begun: within a save the update
    // commits or rolls back with the rows.
    const QByteArray data = encodeMetadata(metadata, error);
    if (data.isEmpty())
        return false;
    SqliteStatement statement = db.prepare(QStringLiteral("UPDATE Z_METADATA SET Z_PLIST = ? WHERE Z_VERSION = 1"), error);
    if (!statement.isValid())
        return false;
    statement.bindBlob(1, data);
    if (!statement.execute()) {
        setError(error, db.lastError(StoreError::PersistentStoreSave, QStringLiteral("The store metadata could not be written.")));
        return false;
    }
    return true;
}

QVariantMap PersistentStoreCoordinator::metadataForPersistentStoreOfType(const QString& type, const QString& path,
                                                                         Error* error)
{
    // An empty type leaves the kind of store open, and any other than the SQLite type is refused.
    // Failure gives an empty map, while a store that reads yields at least StoreUUIDKey, so
    // isEmpty() tells the two apart.
    if (!type.isEmpty() && type != SQLiteStoreType) {
        setError(error, StoreError::make(StoreError::PersistentStoreInvalidType, QStringLiteral("Unknown store type.")));
        return {};
    }
    if (!SqliteDatabase::checkFile(path, SqliteDatabase::Check::Header, error))
        return {};
    // A log left with pages in it is replayed, which takes a connection that may write.
    SqliteDatabase db;
    const bool replay = SqliteDatabase::logSize(path) > 0;
    if (!db.open(path, replay ? SqliteDatabase::OpenMode::QueryOnly : SqliteDatabase::OpenMode::ReadOnly, error))
        return {};
    QVariantMap metadata;
    if (!db.tableExists(QStringLiteral("Z_METADATA"))) {
        setError(error, notAStoreError(path, QStringLiteral("The file holds no store metadata.")));
        return {};
    }
    SqliteStatement statement = db.prepare(QStringLiteral("SELECT Z_UUID, Z_PLIST FROM Z_METADATA WHERE Z_VERSION = 1"), error);
    if (!statement.isValid())
        return {};
    if (statement.step() != SQLITE_ROW || !decodeMetadata(statement.blob(1), &metadata)) {
        setError(error, notAStoreError(path, QStringLiteral("The store metadata cannot be read.")));
        return {};
    }
    metadata.insert(StoreUUIDKey, statement.text(0));
    return metadata;
}

bool PersistentStoreCoordinator::setMetadataForPersistentStoreOfType(const QVariantMap& metadata, const QString& type,
                                                                     const QString& path, Error* error)
{
    // Read first for two reasons: it proves that the file is a store, and it supplies the three
    // protected keys that are put back over the caller's values.
    const QVariantMap current = metadataForPersistentStoreOfType(type, path, error);
    if (current.isEmpty())
        return false;
    QVariantMap updated = metadata;
    // The store's own identity and schema record cannot be changed from outside.
    for (const QString& key : {StoreUUIDKey, StoreTypeKey, StoreModelVersionHashesKey})
        updated.insert(key, current.value(key));
    const QByteArray data = encodeMetadata(updated, error);
    if (data.isEmpty())
        return false;
    // The change goes through a separate connection to the file. A coordinator that has the same
    // store open keeps the m_metadata it read when the store was added.
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::OpenMode::ReadWrite, error))
        return false;
    Transaction transaction(db);
    if (!transaction.begin(error))
        return false;
    SqliteStatement statement = db.prepare(QStringLiteral("UPDATE Z_METADATA SET Z_PLIST = ? WHERE Z_VERSION = 1"), error);
    if (!statement.isValid())
        return false;
    statement.bindBlob(1, data);
    if (!statement.execute()) {
        setError(error, db.lastError(StoreError::FileWriteUnknown, QStringLiteral("The store metadata could not be written.")));
        return false;
    }
    // Lets go of the statement before COMMIT, which SQLite refuses while a write statement is
    // still under way on the connection.
    statement = SqliteStatement();
    return transaction.commit(error);
}

PersistentStore* PersistentStoreCoordinator::addPersistentStore(const QString& type, const QString& configuration,
                                                               const QString& path, const QVariantMap& options,
                                                               Error* error)
{
    // The configuration has no influence. For an existing file the order is check, metadata,
    // migration, comparison of hashes, opening, and each step relies on the one before. m_store is
    // set at the very end, so a failure leaves the coordinator without a store and another attempt
    // can follow.
    Q_UNUSED(configuration);
    std::lock_guard lock(m_mutex);
    if (type != SQLiteStoreType) {
        setError(error, StoreError::make(StoreError::PersistentStoreInvalidType,
                                         QStringLiteral("The store type \"%1\" is not supported.").arg(type)));
        return nullptr;
    }
    if (m_store) {
        setError(error, StoreError::make(StoreError::PersistentStoreOperation,
                                         QStringLiteral("The coordinator already has a store.")));
        return nullptr;
    }
    const bool readOnly = options.value(ReadOnlyOption).toBool();
    QVariantMap metadata;
    if (QFileInfo::exists(path)) {
        // A closed store is a single file: a log with pages beside it means the last writer did not close
        // it, so the whole file is checked then, as it is when the caller knows of an unclean shutdown.
        const bool check = options.value(IntegrityCheckOption).toBool() || (!readOnly && SqliteDatabase::logSize(path) > 0);
        // Comes before the metadata is read, because that read already replays a log left beside
        // the file.
        if (check && !SqliteDatabase::checkFile(path, SqliteDatabase::Check::Full, error))
            return nullptr;
        metadata = metadataForPersistentStoreOfType(type, path, error);
        if (metadata.isEmpty())
            return nullptr;
        if (metadata.value(StoreTypeKey).toString() != SQLiteStoreType) {
            Error failure = StoreError::make(StoreError::PersistentStoreTypeMismatch,
                                             QStringLiteral("The store is not of the expected type."));
            failure.setFilePath(path);
            setError(error, failure);
            return nullptr;
        }
        // A read-only store is not migrated even when the option asks for it; with hashes that do
        // not match it is refused further down.
        bool migrated = false;
        if (!m_model->isCompatibleWithEntityHashes(metadata.value(StoreModelVersionHashesKey).toMap()) && !readOnly
            && options.value(MigratePersistentStoresAutomaticallyOption).toBool()) {
            if (!migrateAutomatically(path, metadata, options, &migrated, error))
                return nullptr;
            if (migrated) {
                // The path now leads to a different file, with the hashes of the current model, so
                // the metadata read before the migration no longer describes it.
                metadata = metadataForPersistentStoreOfType(type, path, error);
                if (metadata.isEmpty())
                    return nullptr;
            }
        }
        // Tested again because migrateAutomatically also returns true when it found no source
        // model or no mapping. Nothing was migrated then, and the store is refused here.
        if (!m_model->isCompatibleWithEntityHashes(metadata.value(StoreModelVersionHashesKey).toMap())) {
            Error failure = StoreError::make(
                StoreError::PersistentStoreIncompatibleVersionHash,
                QStringLiteral("The model used to open the store is incompatible with the one used to create the store."));
            failure.setFilePath(path);
            setError(error, failure);
            return nullptr;
        }
        // The last argument defers write-ahead logging, so opening a store that already exists
        // does not change its journal mode until something is written.
        if (!openFile(path, options, readOnly, error, true))
            return nullptr;
        // When check is true the full check has just been made, and a second one in the background
        // would repeat it. Read-only stores are left out, as the check serves to hold back writes.
        if (!readOnly && !check && options.value(BackgroundIntegrityCheckOption).toBool())
            startIntegrityCheck(path);
    } else {
        if (readOnly) {
            Error failure = StoreError::make(StoreError::FileNoSuchFile, QStringLiteral("The store file does not exist."));
            failure.setFilePath(path);
            setError(error, failure);
            return nullptr;
        }
        // openFile tests the path for write access and opens it without creating it, so the file
        // has to exist first. This connection is closed again because openFile uses the same m_db.
        if (!m_db.open(path, SqliteDatabase::OpenMode::Create, error))
            return nullptr;
        m_db.close();
        const QString requested = options.value(StoreUUIDOnCreationOption).toString();
        // A requested UUID is taken only if it is well formed; otherwise the store gets a fresh
        // one. If either step fails, the file and its side files go, since a file without its
        // tables would be treated as an existing store at the next attempt and refused.
        if (!openFile(path, options, false, error) || !createSchema(Uuid::isValidString(requested) ? requested.toUpper() : Uuid::createString(), error)) {
            m_db.close();
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-wal"));
            QFile::remove(path + QStringLiteral("-shm"));
            return nullptr;
        }
        // Read back from the file rather than passed on from createSchema, so m_metadata has the
        // same form for a new store as for one that was opened.
        if (!readMetadata(m_db, &metadata, error)) {
            m_db.close();
            return nullptr;
        }
    }
    // std::make_unique could not call the private constructor, which is open to this class as a
    // friend.
    m_store.reset(new PersistentStore);
    m_store->m_identifier = metadata.value(StoreUUIDKey).toString();
    m_store->m_type = type;
    m_store->m_path = path;
    m_store->m_options = options;
    m_store->m_readOnly = readOnly;
    m_store->m_coordinator = this;
    m_metadata = metadata;
    m_metadataDirty = false;
    return m_store.get();
}

bool PersistentStoreCoordinator::migrateAutomatically(const QString& path, const QVariantMap& metadata,
                                                      const QVariantMap& options, bool* migrated, Error* error)
{
    *migrated = false;
    // Returns false only when a step on the way to the migrated file fails. If there is simply no
    // way to migrate, it returns true with *migrated still false and leaves the refusal to the
    // caller. Old models are looked for beside the current one, so a model that came from no file
    // ends the search here.
    if (m_model->path().isEmpty())
        return true;
    const QString folder = QFileInfo(m_model->path()).absolutePath();
    const QVariantMap hashes = metadata.value(StoreModelVersionHashesKey).toMap();
    std::shared_ptr<const ManagedObjectModel> source;
    // Files are tried in order of name, and the first model whose entity hashes match the store's
    // is taken. The current model's own file is passed over, as it is already known not to match.
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        if (info.absoluteFilePath() == QFileInfo(m_model->path()).absoluteFilePath())
            continue;
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A JSON file without "entities" at its top level is no model and is passed over before
        // modelFromFile gets to see it.
        const QByteArray bytes = file.readAll();
        if (!QJsonDocument::fromJson(bytes).object().contains(QLatin1String("entities")))
            continue;
        auto candidate = ManagedObjectModel::modelFromFile(info.absoluteFilePath());
        if (candidate && candidate->isCompatibleWithEntityHashes(hashes)) {
            source = std::move(candidate);
            break;
        }
    }
    if (!source)
        return true;
    auto mapping = MappingModel::findMappingModel(folder, *source, *m_model);
    if (!mapping)
        return true;

    // A log with pages left beside the store is first written into it, so the store is one whole file
    // before a migration reads it and its log can go when the migrated file takes its place.
    if (SqliteDatabase::logSize(path) > 0) {
        // Opening for writing and closing again is enough, since SQLite folds the log into the
        // file when the last connection closes. m_db is free for this because openFile has not run
        // yet.
        if (!m_db.open(path, SqliteDatabase::OpenMode::ReadWrite, error))
            return false;
        m_db.close();
    }
    // Into a new file beside the store, which then takes the store's place; the store stays as it was
    // until the migrated file is complete.
    // A migration killed before it finished left its partial file: it was never the store and goes.
    const QFileInfo storeInfo(path);
    // The pattern must match the way migratedPath is named below. Hidden files are listed too,
    // because the partial file of a store whose name begins with a dot begins with one as well.
    for (const QFileInfo& stale : QDir(storeInfo.absolutePath())
                                      .entryInfoList({storeInfo.fileName() + QStringLiteral(".migrating-*")}, QDir::Files | QDir::Hidden))
        QFile::remove(stale.absoluteFilePath());
    const QString tag = Uuid::createString();
    const QString migratedPath = path + QStringLiteral(".migrating-") + tag;
    QVariantMap destinationOptions = options;
    destinationOptions.remove(MigratePersistentStoresAutomaticallyOption);
    MigrationManager manager(source, m_model);
    if (!manager.migrateStore(path, SQLiteStoreType, {}, *mapping, migratedPath, SQLiteStoreType, destinationOptions, error)) {
        QFile::remove(migratedPath);
        QFile::remove(migratedPath + QStringLiteral("-wal"));
        QFile::remove(migratedPath + QStringLiteral("-shm"));
        return false;
    }
    // One rename puts the migrated file in the store's place: a process killed at any moment leaves
    // either the old store or the new one under the store's name, never neither. The old store was
    // closed whole, so a log left beside it belongs to nothing and must not be replayed into the new file.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    // The system's rename() replaces an existing file in one step, whereas QFile::rename refuses
    // when the target exists and would need the old store deleted first.
    if (::rename(QFile::encodeName(migratedPath).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(migratedPath);
        Error failure = StoreError::make(StoreError::Migration, QStringLiteral("The migrated store could not replace the old one."));
        failure.setFilePath(path);
        setError(error, failure);
        return false;
    }
    *migrated = true;
    return true;
}

bool PersistentStoreCoordinator::openFile(const QString& path, const QVariantMap& options, bool readOnly, Error* error,
                                          bool deferLog)
{
    // A store whose file or folder cannot be written is refused at once, not at the first save.
    if (!readOnly && (::access(QFile::encodeName(path).constData(), W_OK) != 0
                      || ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) != 0)) {
        Error failure = StoreError::make(StoreError::PersistentStoreOpen, QStringLiteral("The store could not be opened."),
                                         QStringLiteral("The store file or its folder cannot be written."));
        failure.setFilePath(path);
        setError(error, failure);
        return false;
    }
    if (!m_db.open(path, readOnly ? SqliteDatabase::OpenMode::QueryOnly : SqliteDatabase::OpenMode::ReadWrite, error))
        return false;
    const QVariantMap pragmas = options.value(SQLitePragmasOption).toMap();
    // Write-ahead logging lets the other coordinators on this file read while one writes; NORMAL
    // synchronisation is safe with it (a power cut loses at most the last transactions, never the file).
    bool ok = true;
    // Set anew at each opening, because setPersistentStoreFileLocked can bring the same
    // coordinator to another file.
    m_logPending = false;
    if (!readOnly) {
        if (!pragmas.contains(QStringLiteral("journal_mode")) && deferLog)
            m_logPending = true;
        else if (!pragmas.contains(QStringLiteral("journal_mode")))
            ok = m_db.setPragma(QStringLiteral("journal_mode"), QStringLiteral("WAL"), error);
        if (ok && !pragmas.contains(QStringLiteral("synchronous")))
            ok = m_db.setPragma(QStringLiteral("synchronous"), QStringLiteral("NORMAL"), error);
    }
    // The connection's page cache grows up to 64 MiB as it is used (SQLite's default is 2 MiB): a save
    // of many join rows and the fetches over a large library otherwise read the same pages from the
    // file again and again.
    if (ok && !pragmas.contains(QStringLiteral("cache_size")))
        ok = m_db.setPragma(QStringLiteral("cache_size"), QStringLiteral("-65536"), error);
    for (auto it = pragmas.constBegin(); ok && it != pragmas.constEnd(); ++it)
        ok = m_db.setPragma(it.key(), it.value().toString(), error);
    if (ok)
        ok = m_db.setPragma(QStringLiteral("foreign_keys"), QStringLiteral("OFF"), error);
    // SQL functions belong to a connection and not to the file, so they are registered again at
    // each opening; a query that uses one could not be prepared without this.
    if (ok)
        ok = SqlFunctions::registerFunctions(m_db.handle(), error);
    if (!ok)
        m_db.close();
    return ok;
}

bool PersistentStoreCoordinator::createSchema(const QString& uuid, Error* error)
{
    // Tables, counters and metadata are made in one transaction, so a process that ends midway
    // does not leave a file with only part of its schema.
    Transaction transaction(m_db);
    if (!transaction.begin(error))
        return false;
    QStringList statements = m_schema.createStatements();
    statements << QStringLiteral("CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID TEXT NOT NULL, Z_PLIST BLOB)");
    statements << QStringLiteral("CREATE TABLE Z_PRIMARYKEY (Z_NAME TEXT PRIMARY KEY, Z_MAX INTEGER NOT NULL)");
    for (const QString& sql : statements) {
        if (!m_db.exec(sql, error))
            return false;
    }
    // Subentities share the table and the key counter of their root, so only roots get a row. It
    // starts at 0, which makes 1 the first key that allocatePrimaryKeys hands out.
    for (const EntityDescription* entity : m_model->entities()) {
        if (entity->superentity())
            continue;
        SqliteStatement insert = m_db.prepare(QStringLiteral("INSERT INTO Z_PRIMARYKEY (Z_NAME, Z_MAX) VALUES (?, 0)"), error);
        insert.bindText(1, entity->name());
        if (!insert.execute()) {
            setError(error, m_db.lastError(StoreError::PersistentStoreSave, QStringLiteral("The store could not be created.")));
            return false;
        }
    }
    QVariantMap metadata;
    metadata.insert(StoreUUIDKey, uuid);
    metadata.insert(StoreTypeKey, SQLiteStoreType);
    // These hashes are what a later opening compares with its model to decide whether the store
    // fits, must be migrated or is refused.
    metadata.insert(StoreModelVersionHashesKey, m_model->entityVersionHashesByName());
    metadata.insert(StoreModelVersionIdentifiersKey, QVariantList{m_model->versionIdentifier()});
    SqliteStatement insert = m_db.prepare(QStringLiteral("INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?, ?)"), error);
    // The UUID is stored twice, in its own column and in the property list; when the two differ,
    // readMetadata goes by the column.
    insert.bindText(1, uuid);
    insert.bindBlob(2, encodeMetadata(metadata, nullptr));
    if (!insert.execute()) {
        setError(error, m_db.lastError(StoreError::PersistentStoreSave, QStringLiteral("The store could not be created.")));
        return false;
    }
    // The statement goes before COMMIT for the same reason as in
    // setMetadataForPersistentStoreOfType.
    insert = SqliteStatement();
    return transaction.commit(error);
}

bool PersistentStoreCoordinator::removePersistentStore(PersistentStore* store, Error* error)
{
    // Done before the lock is taken, as in the destructor, because the check thread may need
    // m_mutex to finish.
    stopIntegrityCheck();
    std::lock_guard lock(m_mutex);
    if (!store || store != m_store.get()) {
        setError(error, StoreError::make(StoreError::PersistentStoreOperation,
                                         QStringLiteral("The store does not belong to this coordinator.")));
        return false;
    }
    if (isDamaged())
        m_db.closeLeavingFilesAsTheyAre();
    else
        m_db.close();
    // Pointers to the store held by callers end here. The damage mark is not cleared, so a
    // coordinator that was marked goes on refusing writes to a store added later.
    m_store.reset();
    m_metadata.clear();
    m_metadataDirty = false;
    return true;
}

QVariantMap PersistentStoreCoordinator::metadataForPersistentStore(const PersistentStore* store) const
{
    std::lock_guard lock(m_mutex);
    // Includes changes made by setMetadata that no save has written yet. A store that is not this
    // coordinator's gives an empty map.
    return store && store == m_store.get() ? m_metadata : QVariantMap();
}

void PersistentStoreCoordinator::setMetadata(const QVariantMap& metadata, PersistentStore* store)
{
    std::lock_guard lock(m_mutex);
    if (!store || store != m_store.get())
        return;
    // The whole dictionary is replaced: a key missing from the new one is dropped, apart from the
    // three copied over below. Only memory changes here, and the dirty flag makes the next save
    // write the result together with its rows.
    QVariantMap updated = metadata;
    for (const QString& key : {StoreUUIDKey, StoreTypeKey, StoreModelVersionHashesKey})
        updated.insert(key, m_metadata.value(key));
    m_metadata = updated;
    m_metadataDirty = true;
}

bool PersistentStoreCoordinator::copyPersistentStore(const PersistentStore* store, const QString& destinationPath,
                                                     Error* error)
{
    std::lock_guard lock(m_mutex);
    if (!store || store != m_store.get()) {
        setError(error, StoreError::make(StoreError::PersistentStoreOperation,
                                         QStringLiteral("The store does not belong to this coordinator.")));
        return false;
    }
    // Runs on the open connection with m_mutex held, so no save of this coordinator can fall into
    // the middle of the copy.
    return m_db.backupTo(destinationPath, error);
}

bool PersistentStoreCoordinator::setPersistentStoreFile(PersistentStore* store, const QString& path, Error* error)
{
    std::lock_guard lock(m_mutex);
    if (!store || store != m_store.get()) {
        setError(error, StoreError::make(StoreError::PersistentStoreOperation,
                                         QStringLiteral("The store does not belong to this coordinator.")));
        return false;
    }
    return setPersistentStoreFileLocked(store, path, error);
}

bool PersistentStoreCoordinator::relocatePersistentStore(PersistentStore* store, const QString& destinationPath, Error* error)
{
    std::lock_guard lock(m_mutex);
    if (!store || store != m_store.get()) {
        setError(error, StoreError::make(StoreError::PersistentStoreOperation,
                                         QStringLiteral("The store does not belong to this coordinator.")));
        return false;
    }
    // Copying and switching happen under one lock; between two separate calls a save could still
    // reach the old file and be missing from the new one. The old file is not removed here, nor is
    // the copy if the switch fails.
    if (!m_db.backupTo(destinationPath, error))
        return false;
    return setPersistentStoreFileLocked(store, destinationPath, error);
}

bool PersistentStoreCoordinator::setPersistentStoreFileLocked(PersistentStore* store, const QString& path, Error* error)
{
    // The caller holds m_mutex. Naming the path already in use succeeds without closing anything.
    if (path == store->m_path)
        return true;
    // Only a copy of this store may take its place: its rows, keys and metadata are what this coordinator
    // and its contexts know.
    const QVariantMap metadata = metadataForPersistentStoreOfType(store->m_type, path, error);
    if (metadata.isEmpty())
        return false;
    if (metadata.value(StoreUUIDKey).toString() != store->m_identifier) {
        Error failure = StoreError::make(StoreError::PersistentStoreOperation, QStringLiteral("The file holds another store."));
        failure.setFilePath(path);
        setError(error, failure);
        return false;
    }
    // The old file has to be closed first, because both openings use m_db. If the new file does
    // not open, the old one is opened again with its own options; that call gets no error to fill,
    // so the caller sees the reason the new file failed.
    m_db.close();
    if (!openFile(path, store->m_options, store->m_readOnly, error)) {
        openFile(store->m_path, store->m_options, store->m_readOnly, nullptr);
        return false;
    }
    // Only the path changes. The PersistentStore object and its identifier stay, so object IDs
    // made from that identifier still match.
    store->m_path = path;
    return true;
}

ManagedObjectID PersistentStoreCoordinator::managedObjectIDForURIRepresentation(const QUrl& uri) const
{
    QString storeId;
    QString entityName;
    qint64 key = 0;
    // An empty ID comes back for a text that does not parse, for another store's UUID and for an
    // entity the model does not have. Whether a row with this key exists is not looked up.
    if (!ManagedObjectID::parseURI(uri, &storeId, &entityName, &key))
        return {};
    std::lock_guard lock(m_mutex);
    if (!m_store || m_store->identifier().compare(storeId, Qt::CaseInsensitive) != 0)
        return {};
    const EntityDescription* entity = m_model->entityNamed(entityName);
    if (!entity)
        return {};
    return ManagedObjectID::permanent(entity, m_store->identifier(), key);
}

QString PersistentStoreCoordinator::whereClause(const EntityDescription* entity, bool includeSubentities,
                                               const SqlQuery& query) const
{
    // The conditions name the table by the alias t0, which each query using them has to give it.
    // The query's own condition goes in parentheses because AND binds tighter than OR: without
    // them "t0.Z_ENT = 3 AND a OR b" would let in rows of other entities that satisfy b.
    QStringList conditions;
    const QString filter = entityFilter(entity, includeSubentities);
    if (!filter.isEmpty())
        conditions << filter;
    if (!query.where.isEmpty())
        conditions << QLatin1Char('(') + query.where + QLatin1Char(')');
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

QString PersistentStoreCoordinator::orderAndLimitClause(const SqlQuery& query)
{
    QString clause;
    if (!query.orderBy.isEmpty())
        clause += QStringLiteral(" ORDER BY ") + query.orderBy;
    // SQLite takes OFFSET only after a LIMIT and reads a negative limit as none: limit 0 with
    // offset 20 gives "LIMIT -1 OFFSET 20", and limit 10 alone gives "LIMIT 10 OFFSET 0". A limit
    // of 0 thus means all rows, not no rows.
    if (query.limit > 0 || query.offset > 0)
        clause += QStringLiteral(" LIMIT %1 OFFSET %2").arg(query.limit > 0 ? query.limit : -1).arg(query.offset);
    return clause;
}

QString PersistentStoreCoordinator::entityFilter(const EntityDescription* entity, bool includeSubentities) const
{
    // A root together with its subentities is everything its table holds, so no condition is
    // needed.
    if (includeSubentities && !entity->superentity())
        return {};
    QStringList numbers;
    const QList<const EntityDescription*> entities =
        includeSubentities ? entity->selfAndAllSubentities() : QList<const EntityDescription*>{entity};
    for (const EntityDescription* member : entities)
        numbers << QString::number(member->entityNumber());
    // For a subentity numbered 5 with one subentity numbered 6, the filter is "t0.Z_ENT IN (5,6)"
    // when subentities count and "t0.Z_ENT = 5" when they do not.
    if (numbers.size() == 1)
        return QStringLiteral("t0.Z_ENT = ") + numbers.first();
    return QStringLiteral("t0.Z_ENT IN (") + numbers.join(QLatin1Char(',')) + QLatin1Char(')');
}

void PersistentStoreCoordinator::decodeRow(const SqliteStatement& statement, StoreRow* row,
                                           const EntityDescription* root) const
{
    // Relies on the select list beginning with key, entity number and version, in that order.
    row->primaryKey = statement.int64(0);
    row->entity = m_model->entityWithNumber(int(statement.int64(1)));
    // An entity number the model does not know, or one from another tree, is read as the root, so
    // that the columns are decoded with properties that belong to this table.
    if (!row->entity || row->entity->rootEntity() != root)
        row->entity = root;
    row->version = statement.int64(2);
    const SqlSchema::EntityTable& table = m_schema.entityTable(row->entity);
    const auto& properties = row->entity->properties();
    // The values are indexed like the entity's properties. One without a column in the select
    // list, marked by a negative index, keeps an invalid value.
    row->values.assign(properties.size(), QVariant());
    for (size_t i = 0; i < properties.size(); ++i) {
        const int column = table.selectIndex[i];
        if (column >= 0)
            row->values[i] = decodeColumn(statement, column, properties[i]);
    }
}

QVariant PersistentStoreCoordinator::encodeValue(const PropertyDescription* property, const QVariant& value,
                                                 Error* error) const
{
    // Invalid and null values both become an invalid QVariant, the form decodeColumn gives to
    // NULL, so that mergeConflict finds the two equal.
    if (!value.isValid() || value.isNull())
        return {};
    if (property->isAttribute()) {
        const auto* attribute = static_cast<const AttributeDescription*>(property);
        if (attribute->attributeType() == AttributeType::Transformable) {
            // Transformable attributes are the only ones converted here; other values pass through
            // as they are. The error is written only while it is still null, so updateRow, which
            // shares one Error among all its values, reports the first failure. The return value
            // does not show a failure, so the caller has to look at the error.
            Error failure;
            QByteArray data = TransformableCoder::encode(attribute->valueTransformerName(), value, &failure);
            if (!failure.isNull() && error && error->isNull()) {
                *error = StoreError::make(StoreError::PersistentStoreSave,
                                          QStringLiteral("The value of \"%1\" cannot be stored.").arg(attribute->name()),
                                          failure.localizedFailureReason());
            }
            return data;
        }
    }
    return value;
}

bool PersistentStoreCoordinator::fetchRows(const EntityDescription* entity, bool includeSubentities,
                                           const SqlQuery& query, std::vector<StoreRow>* rows, Error* error)
{
    std::lock_guard lock(m_mutex);
    if (!m_db.isOpen()) {
        setError(error, StoreError::make(StoreError::PersistentStoreOperation, QStringLiteral("The store is not open.")));
        return false;
    }
    // Rows of all entities in a tree lie in the root's table, so the query reads that table and
    // whereClause narrows it to the entity. Rows are appended, and what the vector already holds
    // stays.
    const EntityDescription* root = entity->rootEntity();
    QString sql = QStringLiteral("SELECT ") + m_schema.selectList(root, QStringLiteral("t0")) + QStringLiteral(" FROM ")
                  + SqlSchema::quote(m_schema.tableForEntity(root)) + QStringLiteral(" t0");
    sql += whereClause(entity, includeSubentities, query) + orderAndLimitClause(query);
    // The statement belongs to the connection and serves later calls with the same SQL. It must be
    // reset on the way out, since one left in the middle of its rows would keep its read
    // transaction open.
    SqliteStatement* statement = m_db.cached(sql, error);
    if (!statement)
        return false;
    statement->bindAll(query.bindings);
    int rc;
    while ((rc = statement->step()) == SQLITE_ROW) {
        rows->emplace_back();
        decodeRow(*statement, &rows->back(), root);
    }
    // The loop also ends on an error, and only SQLITE_DONE means that the rows are complete. Rows
    // decoded before a failure stay in the vector, so callers must go by the result.
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        setError(error, m_db.lastError(StoreError::PersistentStoreOperation, QStringLiteral("The fetch failed.")));
    statement->reset();
    return ok;
}

bool PersistentStoreCoordinator::fetchKeys(const EntityDescription* entity, bool includeSubentities,
                                           const SqlQuery& query,
                                           std::vector<std::pair<qint64, const EntityDescription*>>* keys, Error* error)
{
    std::lock_guard lock(m_mutex);
    if (!m_db.isOpen()) {
        setError(error, StoreError::make(StoreError::PersistentStoreOperation, QStringLiteral("The store is not open.")));
        return false;
    }
    // Uses the filter and the order of fetchRows but reads just key and entity, which spares the
    // decoding of properties. Keys are appended, and a row with an unknown entity number is given
    // the root.
    const EntityDescription* root = entity->rootEntity();
    QString sql = QStringLiteral("SELECT t0.Z_PK, t0.Z_ENT FROM ") + SqlSchema::quote(m_schema.tableForEntity(root))
                  + QStringLiteral(" t0");
    sql += whereClause(entity, includeSubentities, query) + orderAndLimitClause(query);
    SqliteStatement* statement = m_db.cached(sql, error);
    if (!statement)
        return false;
    statement->bindAll(query.bindings);
    int rc;
    while ((rc = statement->step()) == SQLITE_ROW) {
        const EntityDescription* rowEntity = m_model->entityWithNumber(int(statement->int64(1)));
        keys->emplace_back(statement->int64(0), rowEntity ? rowEntity : root);
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        setError(error, m_db.lastError(StoreError::PersistentStoreOperation, QStringLiteral("The fetch failed.")));
    statement->reset();
    return ok;
}

qint64 PersistentStoreCoordinator::countRows(const EntityDescription* entity, bool includeSubentities,
                                             const SqlQuery& query, Error* error)
{
    std::lock_guard lock(m_mutex);
    if (!m_db.isOpen()) {
        setError(error, StoreError::make(StoreError::PersistentStoreOperation, QStringLiteral("The store is not open.")));
        return -1;
    }
    const EntityDescription* root = entity->rootEntity();
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + SqlSchema::quote(m_schema.tableForEntity(root))
                  + QStringLiteral(" t0");
    // Limit and offset of the query are left out: COUNT(*) returns a single row, which an offset
    // would skip. The result is the number of all matching rows.
    sql += whereClause(entity, includeSubentities, query);
    SqliteStatement* statement = m_db.cached(sql, error);
    if (!statement)
        return -1;
    statement->bindAll(query.bindings);
    // -1 stands for failure, so that 0 remains a real count.
    qint64 count = -1;
    if (statement->step() == SQLITE_ROW)
        count = statement->int64(0);
    else
        setError(error, m_db.lastError(StoreError::PersistentStoreOperation, QStringLiteral("The fetch failed.")));
    statement->reset();
    return count;
}

bool PersistentStoreCoordinator::loadRow(const EntityDescription* entity, qint64 primaryKey, StoreRow* row, Error* error)
{
    // Keys are unique within a root's table. Asking for the root with its subentities drops the
    // entity filter, so the row is found even when it belongs to another entity of the tree than
    // the one passed in.
    SqlQuery query;
    query.where = QStringLiteral("t0.Z_PK = ?");
    query.bindings << primaryKey;
    std::vector<StoreRow> rows;
    if (!fetchRows(entity->rootEntity(), true, query, &rows, error))
        return false;
    if (rows.empty()) {
        // A missing row also returns false, but with an empty Error, which lets the caller tell it
        // from a read that failed.
        setError(error, Error());
        return false;
    }
    *row = std::move(rows.front());
    return true;
}

const EntityDescription* PersistentStoreCoordinator::entityForRow(const EntityDescription* root, qint64 primaryKey)
{
    // A null result covers a closed store, a failed query, a missing row and an entity number the
    // model does not know. Unlike fetchKeys, this does not fall back to the root, so the caller
    // can notice.
    std::lock_guard lock(m_mutex);
    if (!m_db.isOpen())
        return nullptr;
    SqliteStatement* statement = m_db.cached(QStringLiteral("SELECT Z_ENT FROM ") + SqlSchema::quote(m_schema.tableForEntity(root))
                                             + QStringLiteral(" WHERE Z_PK = ?"));
    if (!statement)
        return nullptr;
    statement->bindInt64(1, primaryKey);
    const EntityDescription* entity = nullptr;
    if (statement->step() == SQLITE_ROW)
        entity = m_model->entityWithNumber(int(statement->int64(0)));
    statement->reset();
    return entity;
}

bool PersistentStoreCoordinator::relatedKeys(const RelationshipDescription* relationship, qint64 primaryKey,
                                             std::vector<std::pair<qint64, const EntityDescription*>>* keys, Error* error)
{
    // With a single source, the source key in each result says nothing new and is dropped. The
    // pairs are appended to keys in the order of the query.
    std::vector<RelatedKey> related;
    if (!queryRelatedKeys(relationship, QVariant::fromValue(primaryKey), false, &related, error))
        return false;
    keys->reserve(keys->size() + related.size());
    for (const RelatedKey& key : related)
        keys->emplace_back(key.key, key.entity);
    return true;
}

bool PersistentStoreCoordinator::relatedKeysOfSources(const RelationshipDescription* relationship,
                                                      const std::vector<qint64>& sources, std::vector<RelatedKey>* keys,
                                                      Error* error)
{
    // Answers for many sources with one query instead of one for each. The source key stays in
    // each result so that the caller can assign the rows to their objects; a source without
    // members has no row at all.
    if (sources.empty())
        return true;
    return queryRelatedKeys(relationship, keyListBinding(sources), true, keys, error);
}

QString PersistentStoreCoordinator::keyListBinding(const std::vector<qint64>& keys)
{
    // The keys 3, 8 and 12 become the text [3,8,12], which is bound as one parameter and unpacked
    // by json_each. The SQL is therefore the same for any number of keys: one cached statement
    // serves them all, and the limit on bound parameters does not apply.
    QJsonArray array;
    for (qint64 key : keys)
        array.append(key);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool PersistentStoreCoordinator::queryRelatedKeys(const RelationshipDescription* relationship, const QVariant& sources,
                                                  bool sourceList, std::vector<RelatedKey>* keys, Error* error)
{
    std::lock_guard lock(m_mutex);
    if (!m_db.isOpen()) {
        setError(error, StoreError::make(StoreError::PersistentStoreOperation, QStringLiteral("The store is not open.")));
        return false;
    }
    // Where the schema keeps the relationship decides the query. All four forms return source key,
    // destination key and the destination's entity number in these columns, so one loop reads them
    // all.
    const SqlSchema::RelationshipStorage& storage = m_schema.storageFor(relationship);
    const QString source = SqlSchema::quote(m_schema.tableForEntity(relationship->entity()->rootEntity()));
    const QString destination = SqlSchema::quote(m_schema.tableForEntity(relationship->destinationEntity()->rootEntity()));
    // The source key (bound alone, or a JSON list of them), each source's members in their order.
    const QString match = sourceList ? QStringLiteral("IN (SELECT value FROM json_each(?))") : QStringLiteral("= ?");
    QString sql;
    switch (storage.kind) {
    case SqlSchema::RelationshipKind::ForeignKey:
        // The source row itself holds the key. Joining the destination table leaves out a key
        // whose row no longer exists, so such a reference reads as empty.
        sql = QStringLiteral("SELECT s.Z_PK, d.Z_PK, d.Z_ENT FROM %1 s JOIN %2 d ON d.Z_PK = s.%3 WHERE s.Z_PK %4")
                  .arg(source, destination, SqlSchema::quote(storage.column), match);
        break;
    case SqlSchema::RelationshipKind::InverseForeignKey:
        // The members are the destination rows whose column names the source. No order is stored
        // for them, so key order makes the result repeatable.
        sql = QStringLiteral("SELECT d.%2, d.Z_PK, d.Z_ENT FROM %1 d WHERE d.%2 %3 ORDER BY d.%2, d.Z_PK")
                  .arg(destination, SqlSchema::quote(storage.column), match);
        break;
    case SqlSchema::RelationshipKind::Join:
        // Z_ORDER puts ordered relationships in sequence. Rows added by saveJoinChanges have 0
        // there, so among themselves they come in key order.
        sql = QStringLiteral("SELECT j.Z_SRC, d.Z_PK, d.Z_ENT FROM %1 j JOIN %2 d ON d.Z_PK = j.Z_DST WHERE j.Z_SRC %3 "
                             "ORDER BY j.Z_SRC, j.Z_ORDER, d.Z_PK")
                  .arg(SqlSchema::quote(storage.table), destination, match);
        break;
    case SqlSchema::RelationshipKind::InverseJoin:
        // The same kind of table read from its other end, with Z_DST as the source. Z_ORDER is not
        // used, because it counts positions among the rows of one Z_SRC.
        sql = QStringLiteral("SELECT j.Z_DST, d.Z_PK, d.Z_ENT FROM %1 j JOIN %2 d ON d.Z_PK = j.Z_SRC WHERE j.Z_DST %3 "
                             "ORDER BY j.Z_DST, d.Z_PK")
                  .arg(SqlSchema::quote(storage.table), destination, match);
        break;
    }
    SqliteStatement* statement = m_db.cached(sql, error);
    if (!statement)
        return false;
    statement->bindAll({sources});
    int rc;
    while ((rc = statement->step()) == SQLITE_ROW) {
        const EntityDescription* entity = m_model->entityWithNumber(int(statement->int64(2)));
        keys->push_back({statement->int64(0), statement->int64(1), entity ? entity : relationship->destinationEntity()});
    }
    statement->reset();
    if (rc != SQLITE_DONE) {
        setError(error, m_db.lastError(StoreError::PersistentStoreOperation, QStringLiteral("The fetch failed.")));
        return false;
    }
    return true;
}

bool PersistentStoreCoordinator::reservePrimaryKeys(const EntityDescription* root, qint64 throughKey, Error* error)
{
    waitForIntegrityCheck();
    std::lock_guard lock(m_mutex);
    if (!m_db.isOpen() || refuseWrite(error) || !ensureWriteAheadLog(error))
        return false;
    // MAX lets the counter only rise: from 40, a throughKey of 25 leaves 40 and one of 60 makes it
    // 60. Rows can thus come in with keys of their own, and later allocations start above them.
    SqliteStatement* update = m_db.cached(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = MAX(Z_MAX, ?) WHERE Z_NAME = ?"), error);
    if (!update)
        return false;
    update->bindInt64(1, throughKey);
    update->bindText(2, root->name());
    if (!update->execute()) {
        setError(error, m_db.lastError(StoreError::PersistentStoreSave, QStringLiteral("Primary keys could not be reserved.")));
        return false;
    }
    return true;
}

qint64 PersistentStoreCoordinator::allocatePrimaryKeys(const EntityDescription* root, qint64 count, Error* error)
{
    waitForIntegrityCheck();
    std::lock_guard lock(m_mutex);
    // 0 can stand for failure because the counters start at 0 and the first key handed out is 1.
    if (!m_db.isOpen() || (m_store && m_store->isReadOnly())) {
        setError(error, StoreError::make(StoreError::PersistentStoreSave, QStringLiteral("The store cannot be written.")));
        return 0;
    }
    if (refuseWrite(error) || !ensureWriteAheadLog(error))
        return 0;
    // The update and the select below must see the same counter. If another connection allocated
    // between them, the maximum read back would cover its keys too, and both would use the same
    // ones.
    Transaction transaction(m_db);
    if (!transaction.begin(error))
        return 0;
    SqliteStatement* update = m_db.cached(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = Z_MAX + ? WHERE Z_NAME = ?"), error);
    if (!update)
        return 0;
    update->bindInt64(1, count);
    update->bindText(2, root->name());
    // An UPDATE that matches no row still succeeds, so the number of changed rows tells whether
    // this root has a counter at all.
    if (!update->execute() || m_db.changes() != 1) {
        setError(error, m_db.lastError(StoreError::PersistentStoreSave, QStringLiteral("Primary keys could not be assigned.")));
        return 0;
    }
    SqliteStatement* select = m_db.cached(QStringLiteral("SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_NAME = ?"), error);
    if (!select)
        return 0;
    select->bindText(1, root->name());
    if (select->step() != SQLITE_ROW)
        return 0;
    const qint64 last = select->int64(0);
    // Reset before the commit, so that the statement is no longer reading when the transaction
    // ends.
    select->reset();
    if (!transaction.commit(error))
        return 0;
    // With Z_MAX at 40, a count of 5 raises it to 45; the caller owns 41 to 45, and 45 - 5 + 1 =
    // 41 is returned. Keys that are not used are not given back, so gaps are normal.
    return last - count + 1;
}

bool PersistentStoreCoordinator::save(const SaveRequest& request, SaveResult* result, Error* error)
{
    waitForIntegrityCheck();
    std::lock_guard lock(m_mutex);
    if (!m_db.isOpen() || !m_store) {
        setError(error, StoreError::make(StoreError::PersistentStoreSave, QStringLiteral("The store is not open.")));
        return false;
    }
    if (m_store->isReadOnly()) {
        setError(error, StoreError::make(StoreError::PersistentStoreSave, QStringLiteral("The store is read-only.")));
        return false;
    }
    // Both come before the transaction: a refused write should touch nothing, and SQLite cannot
    // change to write-ahead logging inside a transaction.
    if (refuseWrite(error) || !ensureWriteAheadLog(error))
        return false;
    // A save that meets damage stops there: its transaction is rolled back, and the error says the file is
    // damaged whatever statement met it.
    const auto failed = [&] {
        if (isDamaged()) {
            // The damage error goes on the outside, where its flag is found at once, and the
            // statement's own error is kept beneath it for the details.
            Error damage = damageError();
            if (error && !error->isNull())
                damage.setUnderlyingError(*error);
            setError(error, damage);
        }
        return false;
    };
    Transaction transaction(m_db);
    if (!transaction.begin(error))
        return failed();
    // Gathered in a local and handed over after the commit, so a failed save leaves the caller's
    // result untouched.
    SaveResult local;
    if (!saveLocked(request, &local, error))
        return failed();
    if (!transaction.commit(error))
        return failed();
    m_db.noteLogIdentity();
    // The copy in memory changes only now that the commit has succeeded; after a failure the dirty
    // flag is still set and the next save tries again. Metadata in the request takes the place of
    // a pending setMetadata.
    if (request.metadata) {
        m_metadata = *request.metadata;
        m_metadataDirty = false;
    } else if (m_metadataDirty) {
        m_metadataDirty = false;
    }
    if (result)
        *result = std::move(local);
    return true;
}

bool PersistentStoreCoordinator::saveLocked(const SaveRequest& request, SaveResult* result, Error* error)
{
    // Runs within the transaction of save, which undoes everything when this returns false.
    // Inserts and deletes both come before the join rows, because the existence tests there must
    // find the new objects and no longer find the deleted ones.
    if (!insertRows(request.inserts, result, error))
        return false;
    for (const UpdateRow& update : request.updates) {
        if (!updateRow(update, request.mergePolicy, result, error))
            return false;
    }
    for (const DeleteRow& deletion : request.deletes) {
        if (!deleteRow(deletion, request.mergePolicy, error))
            return false;
    }
    if (!saveJoinChanges(request.joins, error) || !saveOrderedJoins(request.orderedJoins, error))
        return false;
    // Metadata is written only when the request brings some or setMetadata left a change, so an
    // ordinary save does not rewrite the property list.
    const bool writeMeta = request.metadata.has_value() || m_metadataDirty;
    return !writeMeta || writeMetadata(m_db, request.metadata ? *request.metadata : m_metadata, error);
}

// One prepared statement per entity, reused for all its rows.
bool PersistentStoreCoordinator::insertRows(const std::vector<InsertRow>& inserts, SaveResult* result, Error* error)
{
    auto fail = [&](const QString& what) {
        setError(error, m_db.lastError(StoreError::PersistentStoreSave, what));
        return false;
    };
    // One plan per entity: the statement, and the positions of the properties that have a column,
    // in the order of their parameters.
    struct InsertPlan {
        SqliteStatement* statement = nullptr;
        std::vector<int> indexes;
    };
    QHash<const EntityDescription*, InsertPlan> plans;
    for (const InsertRow& insert : inserts) {
        const EntityDescription* root = insert.entity->rootEntity();
        auto plan = plans.find(insert.entity);
        if (plan == plans.end()) {
            const SqlSchema::EntityTable& table = m_schema.entityTable(insert.entity);
            QString columns = QStringLiteral("Z_PK, Z_ENT, Z_OPT");
            // A new row starts at version 1, written as a constant. Key and entity number are
            // parameters 1 and 2 and the columns follow from 3 on; with two columns the list is
            // (?, ?, 1, ?, ?).
            QString marks = QStringLiteral("?, ?, 1");
            InsertPlan made;
            for (size_t i = 0; i < table.columns.size(); ++i) {
                if (table.columns[i].isEmpty())
                    continue;
                columns += QStringLiteral(", ") + SqlSchema::quote(table.columns[i]);
                marks += QStringLiteral(", ?");
                made.indexes.push_back(int(i));
            }
            made.statement = m_db.cached(QStringLiteral("INSERT INTO ") + SqlSchema::quote(table.table) + QStringLiteral(" (") + columns
                                             + QStringLiteral(") VALUES (") + marks + QLatin1Char(')'),
                                         error);
            if (!made.statement)
                return false;
            plan = plans.insert(insert.entity, std::move(made));
        }
        SqliteStatement* statement = plan->statement;
        const std::vector<int>& indexes = plan->indexes;
        // The same statement serves row after row, and SQLite accepts new bindings only after a
        // statement that was stepped has been reset.
        statement->reset();
        statement->bindInt64(1, insert.primaryKey);
        statement->bindInt64(2, insert.entity->entityNumber());
        int parameter = 3;
        const auto& properties = insert.entity->properties();
        for (int index : indexes) {
            const PropertyDescription* property = properties[size_t(index)];
            if (property->isAttribute()) {
                // Attribute values are indexed like the entity's properties, so the list must
                // reach as far as the last attribute that has a column.
                const QVariant& value = (*insert.attributes)[size_t(index)];
                if (static_cast<const AttributeDescription*>(property)->attributeType() == AttributeType::Transformable) {
                    Error failure;
                    statement->bind(parameter++, encodeValue(property, value, &failure));
                    // A value that cannot be encoded stops the save before its row is written. The
                    // coder's error is passed on directly, because the connection has no failure
                    // of its own to report.
                    if (!failure.isNull()) {
                        setError(error, failure);
                        return false;
                    }
                } else
                    statement->bind(parameter++, value);
                continue;
            }
            // Foreign keys arrive as pairs of property index and key. One that is not listed stays
            // an invalid QVariant, the form of an unset value; of two pairs for the same index the
            // later one counts.
            QVariant key;
            for (const auto& [keyIndex, keyValue] : insert.keys) {
                if (keyIndex == index)
                    key = keyValue;
            }
            statement->bind(parameter++, key);
        }
        if (!statement->execute())
            return fail(QStringLiteral("The object could not be saved."));
        // The 1 repeats the constant in the statement. Entries go by root and key, since keys are
        // unique within a root's table and not within an entity.
        result->versions.insert({root, insert.primaryKey}, 1);
    }
    return true;
}

// Checks the version the context read against the stored one; a row changed since is merged by the policy.
bool PersistentStoreCoordinator::updateRow(const UpdateRow& update, MergePolicy mergePolicy, SaveResult* result, Error* error)
{
    auto fail = [&](const QString& what) {
        setError(error, m_db.lastError(StoreError::PersistentStoreSave, what));
        return false;
    };

    const EntityDescription* root = update.entity->rootEntity();
    const SqlSchema::EntityTable& table = m_schema.entityTable(update.entity);
    const QString quotedTable = SqlSchema::quote(table.table);
    // The stored version is read inside the save's transaction, which holds the write lock, so no
    // other connection can change the row between this check and the update.
    SqliteStatement* current = m_db.cached(QStringLiteral("SELECT Z_OPT FROM ") + quotedTable + QStringLiteral(" WHERE Z_PK = ?"), error);
    if (!current)
        return false;
    current->bindInt64(1, update.primaryKey);
    if (current->step() != SQLITE_ROW) {
        current->reset();
        // The row is gone. The Error policy fails the save; with the others the update is dropped
        // and the object listed in vanished, and the rest of the save goes on.
        if (mergePolicy == MergePolicy::Error) {
            Error failure = StoreError::make(StoreError::ManagedObjectMerge, QStringLiteral("Could not merge changes."),
                                             QStringLiteral("An object was deleted by another save."));
            setError(error, failure);
            return false;
        }
        result->vanished.append({root, update.primaryKey});
        return true;
    }
    const qint64 storedVersion = current->int64(0);
    current->reset();
    // Each update raises Z_OPT, so a number other than the one the context read means that another
    // save has written the row since.
    const bool conflict = storedVersion != update.version;
    // Copies, because mergeConflict may drop or replace entries. The two vectors are parallel:
    // values[i] belongs to the property numbered properties[i].
    std::vector<int> properties = update.properties;
    std::vector<QVariant> values = update.values;
    if (conflict) {
        if (!mergeConflict(update, mergePolicy, &properties, &values, error))
            return false;
        // Listed even though the policy settled it, since the stored row may now differ from what
        // the context holds.
        result->conflicts.append({root, update.primaryKey});
    }
    // The text depends only on the set of changed columns, so updates of the same set share a
    // cached statement. With no column left, as after Rollback, the statement still runs and just
    // raises the version.
    QString sql = QStringLiteral("UPDATE ") + quotedTable + QStringLiteral(" SET Z_OPT = ?");
    std::vector<std::pair<int, QVariant>> bound;
    for (size_t i = 0; i < properties.size(); ++i) {
        const QString& column = table.columns[size_t(properties[i])];
        if (column.isEmpty())
            continue;
        sql += QStringLiteral(", ") + SqlSchema::quote(column) + QStringLiteral(" = ?");
        bound.emplace_back(properties[i], values[i]);
    }
    sql += QStringLiteral(" WHERE Z_PK = ?");
    SqliteStatement* statement = m_db.cached(sql, error);
    if (!statement)
        return false;
    // Counts on from the stored version, not from the one the context read: read 3 and stored 5
    // gives 6. With 4 the number would go back, and a context that once read version 4 would take
    // the row for unchanged.
    const qint64 newVersion = storedVersion + 1;
    statement->bindInt64(1, newVersion);
    int parameter = 2;
    Error failure;
    for (const auto& [index, value] : bound)
        statement->bind(parameter++, encodeValue(update.entity->properties()[size_t(index)], value, &failure));
    // One test after the loop is enough, because encodeValue keeps the first failure and nothing
    // has been executed yet.
    if (!failure.isNull()) {
        setError(error, failure);
        return false;
    }
    // parameter is now one past the last column: with two columns the version is 1, the columns
    // are 2 and 3, and the key is 4.
    statement->bindInt64(parameter, update.primaryKey);
    if (!statement->execute())
        return fail(QStringLiteral("The object could not be saved."));
    result->versions.insert({root, update.primaryKey}, newVersion);
    return true;
}

// Which changed properties a save writes over a row another save changed since the context read it.
bool PersistentStoreCoordinator::mergeConflict(const UpdateRow& update, MergePolicy mergePolicy, std::vector<int>* changed,
                                               std::vector<QVariant>* changedValues, Error* error)
{
    // On return the two vectors hold what updateRow is to write, still parallel to each other;
    // false means the save has to fail.
    std::vector<int>& properties = *changed;
    std::vector<QVariant>& values = *changedValues;
    const SqlSchema::EntityTable& table = m_schema.entityTable(update.entity);
    switch (mergePolicy) {
    case MergePolicy::Error: {
        Error failure = StoreError::make(StoreError::ManagedObjectMerge, QStringLiteral("Could not merge changes."),
                                         QStringLiteral("An object was changed by another save."));
        setError(error, failure);
        return false;
    }
    // The changed properties are written as they are. Those not changed in this context are not in
    // the list and keep what the other save stored.
    case MergePolicy::MergeByPropertyObjectTrump:
        break;
    case MergePolicy::MergeByPropertyStoreTrump: {
        // A change is written only where the store still holds the value this context started
        // from. Suppose a property was read as A and set to B: if the store still has A, B is
        // written; if another save made it C, C stays.
        StoreRow stored;
        Error loadError;
        // save already holds m_mutex here, and loadRow locks it again through fetchRows, so it has
        // to be a mutex that one thread can lock more than once.
        if (!loadRow(update.entity, update.primaryKey, &stored, &loadError)) {
            setError(error, m_db.lastError(StoreError::PersistentStoreSave, QStringLiteral("The object could not be saved.")));
            return false;
        }
        std::vector<int> kept;
        std::vector<QVariant> keptValues;
        for (size_t i = 0; i < properties.size(); ++i) {
            const int index = properties[i];
            const PropertyDescription* property = update.entity->properties()[size_t(index)];
            // Both sides are encoded first, so that transformable values are compared by the bytes
            // that would be stored and not as decoded objects.
            const QVariant original = encodeValue(property, update.originals[i]);
            const QVariant now = encodeValue(property, stored.values[size_t(index)]);
            if (original == now || (original.isNull() && now.isNull())) {
                kept.push_back(index);
                keptValues.push_back(values[i]);
            }
        }
        properties = std::move(kept);
        values = std::move(keptValues);
        break;
    }
    case MergePolicy::Overwrite:
        // Writes the context's complete set of values, so the other save's changes are lost even
        // in properties not changed here. A column beyond the end of allValues keeps what is
        // stored.
        properties.clear();
        values.clear();
        for (size_t i = 0; i < table.columns.size(); ++i) {
            if (!table.columns[i].isEmpty() && i < update.allValues.size()) {
                properties.push_back(int(i));
                values.push_back(update.allValues[i]);
            }
        }
        break;
    case MergePolicy::Rollback:
        // Nothing of this context's change is written; updateRow then only raises the version.
        properties.clear();
        values.clear();
        break;
    }
    return true;
}

bool PersistentStoreCoordinator::deleteRow(const DeleteRow& deletion, MergePolicy mergePolicy, Error* error)
{
    auto fail = [&](const QString& what) {
        setError(error, m_db.lastError(StoreError::PersistentStoreSave, what));
        return false;
    };

    const EntityDescription* root = deletion.entity->rootEntity();
    const QString quotedTable = SqlSchema::quote(m_schema.tableForEntity(root));
    // Only the Error policy minds that another save changed the row; the others delete whatever
    // version is there. A version of 0 skips the test, and a row that is already gone counts as
    // unchanged, so deleting it again succeeds.
    if (mergePolicy == MergePolicy::Error && deletion.version > 0) {
        SqliteStatement* current = m_db.cached(QStringLiteral("SELECT Z_OPT FROM ") + quotedTable + QStringLiteral(" WHERE Z_PK = ?"), error);
        if (!current)
            return false;
        current->bindInt64(1, deletion.primaryKey);
        const bool changed = current->step() == SQLITE_ROW && current->int64(0) != deletion.version;
        current->reset();
        if (changed) {
            setError(error, StoreError::make(StoreError::ManagedObjectMerge, QStringLiteral("Could not merge changes."),
                                             QStringLiteral("A deleted object was changed by another save.")));
            return false;
        }
    }
    SqliteStatement* statement = m_db.cached(QStringLiteral("DELETE FROM ") + quotedTable + QStringLiteral(" WHERE Z_PK = ?"), error);
    if (!statement)
        return false;
    statement->bindInt64(1, deletion.primaryKey);
    if (!statement->execute())
        return fail(QStringLiteral("The object could not be deleted."));
    // SQLite's own foreign keys are switched off in openFile, so join rows naming the object would
    // stay behind without this step.
    return removeJoinRowsNaming(root, deletion.primaryKey, error);
}

// Join rows that name a deleted object, on either side.
bool PersistentStoreCoordinator::removeJoinRowsNaming(const EntityDescription* root, qint64 primaryKey, Error* error)
{
    for (const EntityDescription* entity : m_model->entities()) {
        for (const RelationshipDescription* relationship : entity->ownRelationshipsByName()) {
            if (relationship->isTransient())
                continue;
            const SqlSchema::RelationshipStorage& storage = m_schema.storageFor(relationship);
            // An inverse join uses the table of its partner, and the loop meets that partner as a
            // relationship of its own, so looking at the Join kind alone reaches the table from
            // either end.
            if (storage.kind != SqlSchema::RelationshipKind::Join)
                continue;
            QStringList sides;
            // Compared by root, because a key is unique within the root's table. A relationship
            // from a tree to itself matches on both sides, and its rows are then removed by either
            // column.
            if (relationship->entity()->rootEntity() == root)
                sides << QStringLiteral("Z_SRC");
            if (relationship->destinationEntity()->rootEntity() == root)
                sides << QStringLiteral("Z_DST");
            for (const QString& side : sides) {
                SqliteStatement* remove = m_db.cached(QStringLiteral("DELETE FROM ") + SqlSchema::quote(storage.table)
                                                      + QStringLiteral(" WHERE ") + side + QStringLiteral(" = ?"),
                                                      error);
                if (!remove)
                    return false;
                remove->bindInt64(1, primaryKey);
                if (!remove->execute()) {
                    setError(error, m_db.lastError(StoreError::PersistentStoreSave, QStringLiteral("The object could not be deleted.")));
                    return false;
                }
            }
        }
    }
    return true;
}

namespace {
// The most join rows one statement writes.
constexpr size_t JoinRowsPerStatement = 200;
} // namespace

bool PersistentStoreCoordinator::saveJoinChanges(const std::vector<JoinChange>& joins, Error* error)
{
    // A membership changed on an object and on its partner comes from both sides of the relationship:
    // each row is written once. A row removed and added again in one save ends as the later of the two
    // changes says.
    struct RowKey {
        // The relationship of the Join kind, from whichever side the change came; it also
        // identifies the table.
        const RelationshipDescription* owner;
        qint64 source;
        qint64 destination;
        bool operator==(const RowKey& other) const
        {
            return owner == other.owner && source == other.source && destination == other.destination;
        }
    };
    struct RowKeyHash {
        size_t operator()(const RowKey& key) const
        {
            // Multiplying the source keeps pairs such as (1, 2) and (2, 1) apart, which a plain
            // sum would not. The arithmetic is unsigned and may wrap. operator== has the last
            // word, so a collision only costs time.
            return std::hash<quint64>()(quint64(key.source) * 1000003u + quint64(key.destination)) ^ std::hash<const void*>()(key.owner);
        }
    };
    // The sort below goes by this order, so within one table the deletions are written before the
    // insertions.
    enum class Kind { Delete, Insert, CheckedInsert };
    struct RowChange {
        RowKey key;
        Kind kind;
        // These two flags record which sorts of change the row has already had, so that the second
        // report of the same change, coming from the partner, can be told from a new one.
        bool deleteSeen;
        bool insertSeen;
    };
    std::vector<RowChange> changes;
    changes.reserve(joins.size());
    std::unordered_map<RowKey, size_t, RowKeyHash> places;
    places.reserve(joins.size());
    for (const JoinChange& change : joins) {
        const SqlSchema::RelationshipStorage& storage = m_schema.storageFor(change.relationship);
        qint64 source = change.source;
        qint64 destination = change.destination;
        // Turns both sides of a relationship to the same row. Object 7 gaining partner 3 arrives
        // as (7, 3) from the Join side and as (3, 7) from the inverse; after the swap both read
        // (7, 3). Relationships kept in a foreign key have no join row and are passed over.
        if (storage.kind == SqlSchema::RelationshipKind::InverseJoin)
            std::swap(source, destination);
        else if (storage.kind != SqlSchema::RelationshipKind::Join)
            continue;
        const RelationshipDescription* rowOwner =
            storage.kind == SqlSchema::RelationshipKind::Join ? change.relationship : change.relationship->inverseRelationship();
        const Kind kind = !change.insert ? Kind::Delete : change.checkExists ? Kind::CheckedInsert : Kind::Insert;
        const RowKey key{rowOwner, source, destination};
        // Records the index the new entry is about to get, which is right only because push_back
        // follows at once when the key was new.
        const auto [it, added] = places.try_emplace(key, changes.size());
        if (added) {
            changes.push_back({key, kind, !change.insert, change.insert});
            continue;
        }
        // The same change again from the other side is written once; the first of the other kind
        // comes later and decides.
        RowChange& known = changes[it->second];
        // Take remove and add from one side, then remove and add from the other. The first remove
        // makes the entry, the first add turns it into an insertion, and the last two find their
        // flags set and are skipped, so the row ends up inserted.
        bool& seen = change.insert ? known.insertSeen : known.deleteSeen;
        if (seen)
            continue;
        seen = true;
        known.kind = kind;
    }
    // Each row now has one change, so their order no longer matters: they are written by table and kind,
    // in key order, so that neighbouring rows of the table's trees are written together, many to a
    // statement.
    std::sort(changes.begin(), changes.end(), [](const RowChange& a, const RowChange& b) {
        // std::less gives unrelated pointers a total order, which a plain < does not promise.
        // Which table comes first may differ from run to run.
        if (a.key.owner != b.key.owner)
            return std::less<const void*>()(a.key.owner, b.key.owner);
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.key.source != b.key.source)
            return a.key.source < b.key.source;
        return a.key.destination < b.key.destination;
    });
    // Each round handles one run of equal table and kind, from begin up to but not including end;
    // at moves through the run one statement at a time.
    size_t begin = 0;
    while (begin < changes.size()) {
        const RelationshipDescription* owner = changes[begin].key.owner;
        const Kind kind = changes[begin].kind;
        size_t end = begin;
        while (end < changes.size() && changes[end].key.owner == owner && changes[end].kind == kind)
            ++end;
        const SqlSchema::RelationshipStorage& storage = m_schema.storageFor(owner);
        const QString table = SqlSchema::quote(storage.table);
        size_t at = begin;
        while (at < end) {
            // A few fixed sizes, so the kept statements stay few.
            const size_t left = end - at;
            // A run of 437 rows is written as 200, 200, 16, 16 and then five times 1: nine
            // executions, but only three different SQL texts. The largest size binds 400
            // parameters, well under SQLite's traditional default limit of 999.
            const size_t count = left >= JoinRowsPerStatement ? JoinRowsPerStatement : left >= 16 ? 16 : 1;
            QString pairs;
            QString terms;
            if (kind == Kind::Delete) {
                // Terms of an OR, each found through the table's key (a row value IN a list of values
                // would scan the table).
                terms.reserve(int(count) * 30);
                for (size_t i = 0; i < count; ++i)
                    terms += i ? QStringLiteral(" OR (Z_SRC = ? AND Z_DST = ?)") : QStringLiteral("(Z_SRC = ? AND Z_DST = ?)");
            } else {
                pairs.reserve(int(count) * 8);
                for (size_t i = 0; i < count; ++i)
                    pairs += i ? QStringLiteral(", (?, ?)") : QStringLiteral("(?, ?)");
            }
            QString sql;
            switch (kind) {
            case Kind::Delete:
                sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, terms);
                break;
            case Kind::Insert:
                // OR IGNORE passes over a row that is already there, which then keeps its Z_ORDER.
                // column1 and column2 are the names SQLite gives to the columns of a VALUES list.
                // The objects are not looked up, so this form is for changes whose maker did not
                // ask for checkExists.
                sql = QStringLiteral("INSERT OR IGNORE INTO %1 (Z_SRC, Z_DST, Z_ORDER) SELECT column1, column2, 0 FROM (VALUES %2)")
                          .arg(table, pairs);
                break;
            case Kind::CheckedInsert:
                // A row is added only while both of its objects exist: another context may have deleted
                // one since this one read it, and a row naming it would outlive it.
                sql = QStringLiteral("INSERT OR IGNORE INTO %1 (Z_SRC, Z_DST, Z_ORDER) SELECT v.column1, v.column2, 0 FROM (VALUES %2) AS v "
                                     "WHERE EXISTS (SELECT 1 FROM %3 WHERE Z_PK = v.column1) "
                                     "AND EXISTS (SELECT 1 FROM %4 WHERE Z_PK = v.column2)")
                          .arg(table, pairs, SqlSchema::quote(m_schema.tableForEntity(owner->entity()->rootEntity())),
                               SqlSchema::quote(m_schema.tableForEntity(owner->destinationEntity()->rootEntity())));
                break;
            }
            SqliteStatement* statement = m_db.cached(sql, error);
            if (!statement)
                return false;
            int parameter = 1;
            for (size_t i = 0; i < count; ++i) {
                // Source before destination, as the question marks stand in each of the three
                // forms, with two parameters to a row.
                statement->bindInt64(parameter++, changes[at + i].key.source);
                statement->bindInt64(parameter++, changes[at + i].key.destination);
            }
            if (!statement->execute()) {
                setError(error, m_db.lastError(StoreError::PersistentStoreSave, QStringLiteral("A relationship could not be saved.")));
                return false;
            }
            at += count;
        }
        begin = end;
    }
    return true;
}

// An ordered relationship's rows are written again whole, numbered in order.
bool PersistentStoreCoordinator::saveOrderedJoins(const std::vector<OrderedJoin>& orderedJoins, Error* error)
{
    auto fail = [&](const QString& what) {
        setError(error, m_db.lastError(StoreError::PersistentStoreSave, what));
        return false;
    };
    for (const OrderedJoin& ordered : orderedJoins) {
        const SqlSchema::RelationshipStorage& storage = m_schema.storageFor(ordered.relationship);
        // Only the side that owns the join table has numbered rows; other kinds of storage keep no
        // order to write.
        if (storage.kind != SqlSchema::RelationshipKind::Join)
            continue;
        SqliteStatement* clear = m_db.cached(QStringLiteral("DELETE FROM ") + SqlSchema::quote(storage.table)
                                                 + QStringLiteral(" WHERE Z_SRC = ?"),
                                             error);
        if (!clear)
            return false;
        clear->bindInt64(1, ordered.source);
        if (!clear->execute())
            return fail(QStringLiteral("A relationship could not be saved."));
        // The parameters are numbered because both keys are used twice. A destination that no
        // longer exists adds no row, although its number is used up; the gap does not disturb the
        // order.
        SqliteStatement* insert = m_db.cached(
            QStringLiteral("INSERT OR REPLACE INTO %1 (Z_SRC, Z_DST, Z_ORDER) SELECT ?1, ?2, ?3 "
                           "WHERE EXISTS (SELECT 1 FROM %2 WHERE Z_PK = ?1) AND EXISTS (SELECT 1 FROM %3 WHERE Z_PK = ?2)")
                .arg(SqlSchema::quote(storage.table),
                     SqlSchema::quote(m_schema.tableForEntity(ordered.relationship->entity()->rootEntity())),
                     SqlSchema::quote(m_schema.tableForEntity(ordered.relationship->destinationEntity()->rootEntity()))),
            error);
        if (!insert)
            return false;
        // Positions count from 1: destinations 9, 4 and 7 get 1, 2 and 3, and queryRelatedKeys
        // reads them back by Z_ORDER.
        qint64 order = 0;
        for (qint64 destination : ordered.destinations) {
            insert->reset();
            insert->bindInt64(1, ordered.source);
            insert->bindInt64(2, destination);
            insert->bindInt64(3, ++order);
            if (!insert->execute())
                return fail(QStringLiteral("A relationship could not be saved."));
        }
    }
    return true;
}

// -- Recovery

bool PersistentStoreCoordinator::recoverStore(const std::shared_ptr<const ManagedObjectModel>& model, const QString& damagedPath,
                                              const QString& recoveredPath, RecoveryResult* result, Error* error)
{
    const auto fail = [&](const QString& reason) {
        Error failure = StoreError::make(StoreError::FileReadCorruptFile, QStringLiteral("The store could not be recovered."), reason);
        failure.setFilePath(damagedPath);
        setError(error, failure);
        return false;
    };
    // An existing file must not be touched: addPersistentStore would open it as a store and mix
    // the recovered rows into it, and a failure would delete it at the end.
    if (QFileInfo::exists(recoveredPath))
        return fail(QStringLiteral("A file already exists where the recovered store was to be made."));
    // Read from a private copy: opening the file itself could fold its log into it.
    const QString scratch = recoveredPath + QStringLiteral(".source");
    const QStringList suffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
    const auto removeFiles = [&](const QString& base) {
        for (const QString& suffix : suffixes)
            QFile::remove(base + suffix);
    };
    // Leftovers of an earlier attempt go first, because QFile::copy does not overwrite an existing
    // file.
    removeFiles(scratch);
    if (!QFile::copy(damagedPath, scratch)) {
        removeFiles(scratch);
        return fail(QStringLiteral("The damaged store could not be read."));
    }
    // The log can hold the latest commits, so it is copied along under the name SQLite expects
    // beside the scratch file. The -shm file is just an index of the log, which SQLite builds
    // again.
    if (QFileInfo::exists(damagedPath + QStringLiteral("-wal")))
        QFile::copy(damagedPath + QStringLiteral("-wal"), scratch + QStringLiteral("-wal"));
    SqliteDatabase source;
    // Replaying the log needs a connection that may write; read-only is the second try, for a file
    // that will not open that way.
    if (!source.open(scratch, SqliteDatabase::OpenMode::ReadWrite, nullptr)
        && !source.open(scratch, SqliteDatabase::OpenMode::ReadOnly, nullptr)) {
        removeFiles(scratch);
        return fail(QStringLiteral("The damaged store could not be read."));
    }

    // The identity and metadata, when they still read.
    QString uuid;
    QByteArray plist;
    {
        // If this row no longer reads, both values stay empty; the new store then has a UUID of
        // its own and the metadata createSchema wrote.
        SqliteStatement statement = source.prepare(QStringLiteral("SELECT Z_UUID, Z_PLIST FROM Z_METADATA WHERE Z_VERSION = 1"));
        if (statement.isValid() && statement.step() == SQLITE_ROW) {
            uuid = statement.text(0);
            plist = statement.blob(1);
        }
    }
    RecoveryResult local;
    bool copied = false;
    {
        // A coordinator made only for the new file: creating the store through it gives the file
        // the tables of the model. It ends with this block, so the file is closed before it may be
        // removed further down.
        PersistentStoreCoordinator coordinator(model);
        QVariantMap options;
        // Keeping the old UUID lets object IDs written before the damage still lead to this store.
        if (Uuid::isValidString(uuid))
            options.insert(StoreUUIDOnCreationOption, uuid);
        PersistentStore* store = coordinator.addPersistentStore(SQLiteStoreType, {}, recoveredPath, options, error);
        if (!store) {
            source.close();
            removeFiles(scratch);
            return false;
        }
        std::lock_guard lock(coordinator.m_mutex);
        copied = coordinator.copyReadableRows(source, &local, error);
        QVariantMap metadata;
        if (copied && decodeMetadata(plist, &metadata)) {
            // The new store's own identity and schema record stand; the rest is the library's.
            for (const QString& key : {StoreUUIDKey, StoreTypeKey, StoreModelVersionHashesKey, StoreModelVersionIdentifiersKey})
                metadata.insert(key, coordinator.m_metadata.value(key));
            // Written after copyReadableRows has committed, as a statement of its own; if it
            // fails, the recovered file is discarded like any other failure.
            copied = coordinator.writeMetadata(coordinator.m_db, metadata, error);
        }
        coordinator.m_db.close();
        coordinator.m_store.reset();
    }
    source.close();
    removeFiles(scratch);
    // No rows alone is no failure, since the store may have been empty. Only when the metadata did
    // not read either is it concluded that nothing could be read.
    if (copied && local.rowsRecovered == 0 && plist.isEmpty()) {
        copied = false;
        fail(QStringLiteral("Nothing of the store could be read."));
    }
    if (!copied) {
        removeFiles(recoveredPath);
        return false;
    }
    if (result)
        *result = local;
    return true;
}

bool PersistentStoreCoordinator::copyReadableRows(SqliteDatabase& source, RecoveryResult* result, Error* error)
{
    // Damage in the source does not make this fail: it clears result->complete and the copying
    // goes on. False means that the new file could not be written. One transaction also spares a
    // commit for each of possibly very many rows.
    Transaction transaction(m_db);
    if (!transaction.begin(error))
        return false;
    // The highest key any table had, so the reading can step past damage up to it.
    qint64 highestKey = 0;
    QHash<QString, qint64> previousMax;
    {
        // previousMax keeps each root's old counter for the update after its table. highestKey is
        // the largest of them all and serves as the bound for a table whose own maximum cannot be
        // read.
        SqliteStatement keys = source.prepare(QStringLiteral("SELECT Z_NAME, Z_MAX FROM Z_PRIMARYKEY"));
        if (keys.isValid()) {
            int rc;
            while ((rc = keys.step()) == SQLITE_ROW) {
                previousMax.insert(keys.text(0), keys.int64(1));
                highestKey = std::max(highestKey, keys.int64(1));
            }
        }
    }
    // Reads table from key `first` on, in key order, as far as it reads; then from the key after the last
    // one read (or after the one tried) again, until the end of the table or of the keys there were.
    const auto copyTable = [&](const QString& table, const QString& columns, int columnCount, const QString& keyColumn) -> bool {
        // The key column has to come first in columns, because the loop takes lastKey from column
        // 0 of each row.
        QString marks = QStringLiteral("?");
        for (int i = 1; i < columnCount; ++i)
            marks += QStringLiteral(", ?");
        SqliteStatement insert = m_db.prepare(QStringLiteral("INSERT OR IGNORE INTO ") + SqlSchema::quote(table) + QStringLiteral(" (")
                                                  + columns + QStringLiteral(") VALUES (") + marks + QLatin1Char(')'),
                                              error);
        if (!insert.isValid())
            return false;
        qint64 bound = highestKey;
        {
            // A table can hold keys above every counter, and then its own maximum is the bound. On
            // a damaged tree this query may fail, and highestKey stands.
            SqliteStatement last = source.prepare(QStringLiteral("SELECT MAX(") + keyColumn + QStringLiteral(") FROM ") + SqlSchema::quote(table));
            if (last.isValid() && last.step() == SQLITE_ROW)
                bound = std::max(bound, last.int64(0));
        }
        SqliteStatement select = source.prepare(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + SqlSchema::quote(table)
                                                + QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" >= ? ORDER BY ") + keyColumn);
        // A table the source does not have, or whose columns do not fit, is passed over and only
        // marks the result as incomplete.
        if (!select.isValid()) {
            result->complete = false;
            return true;
        }
        // The lowest possible number, so that the first pass leaves out no key, not even a
        // negative one.
        qint64 next = std::numeric_limits<qint64>::min();
        for (;;) {
            select.reset();
            select.bindInt64(1, next);
            // Empty again in each pass, which shows whether this pass got any row before it
            // stopped.
            std::optional<qint64> lastKey;
            int rc;
            while ((rc = select.step()) == SQLITE_ROW) {
                insert.reset();
                // Values are carried over as SQLite returns them, without decoding by the model,
                // so a transformable value that cannot be decoded is still kept.
                for (int i = 0; i < columnCount; ++i)
                    insert.bind(i + 1, select.value(i));
                if (!insert.execute()) {
                    setError(error, m_db.lastError(StoreError::PersistentStoreSave, QStringLiteral("The recovered store could not be written.")));
                    return false;
                }
                ++result->rowsRecovered;
                lastKey = select.int64(0);
            }
            if (rc == SQLITE_DONE)
                return true;
            result->complete = false;
            // With a bound of 100, rows read up to 41 and then an error, the next pass starts at
            // 42. If that fails before its first row, lastKey is empty and 43 is tried, then 44,
            // until a pass reaches the end of the table or from arrives at 100.
            const qint64 from = lastKey ? *lastKey : next;
            if (from >= bound)
                return true;
            // If even the first pass gave no row, the search goes on at 0 rather than counting up
            // through the negative numbers; this also gives up negative keys in that case.
            next = from == std::numeric_limits<qint64>::min() ? 0 : from + 1;
        }
    };
    // Remembers the tables of the root entities. What else tableNames() lists is a join table and
    // is copied afterwards with its three columns.
    QStringList roots;
    for (const EntityDescription* entity : m_model->entities()) {
        if (entity->superentity())
            continue;
        const QString table = m_schema.tableForEntity(entity);
        roots << table;
        QStringList columns{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
        for (const QString& column : m_schema.selectColumns(entity))
            columns << SqlSchema::quote(column);
        if (!copyTable(table, columns.join(QStringLiteral(", ")), int(columns.size()), QStringLiteral("Z_PK")))
            return false;
        // The counter becomes the greatest of its present value, the old counter and the highest
        // key copied. If the old counter did not read and counts as 0 while the highest key is 57,
        // it becomes 57; new objects start at 58 and cannot meet a recovered row.
        SqliteStatement keys = m_db.prepare(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = MAX(Z_MAX, ?, (SELECT IFNULL(MAX(Z_PK), 0) FROM ")
                                            + SqlSchema::quote(table) + QStringLiteral(")) WHERE Z_NAME = ?"),
                                            error);
        if (!keys.isValid())
            return false;
        keys.bindInt64(1, previousMax.value(entity->name()));
        keys.bindText(2, entity->name());
        if (!keys.execute()) {
            setError(error, m_db.lastError(StoreError::PersistentStoreSave, QStringLiteral("The recovered store could not be written.")));
            return false;
        }
    }
    for (const QString& table : m_schema.tableNames()) {
        if (!roots.contains(table)
            && !copyTable(table, QStringLiteral("Z_SRC, Z_DST, Z_ORDER"), 3, QStringLiteral("Z_SRC")))
            return false;
    }
    // References to rows that did not read are let go: a to-one names nothing, a join row goes.
    QStringList cleanups;
    // Runs after all tables are copied, since a reference may name a row of a table that came
    // later in the loop.
    for (const EntityDescription* entity : m_model->entities()) {
        for (const PropertyDescription* property : entity->properties()) {
            if (!property->isRelationship())
                continue;
            const auto* relationship = static_cast<const RelationshipDescription*>(property);
            const SqlSchema::RelationshipStorage& storage = m_schema.storageFor(relationship);
            const QString destination = SqlSchema::quote(m_schema.tableForEntity(relationship->destinationEntity()->rootEntity()));
            const QString own = SqlSchema::quote(m_schema.tableForEntity(entity->rootEntity()));
            if (storage.kind == SqlSchema::RelationshipKind::ForeignKey)
                cleanups << QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 IS NOT NULL AND %2 NOT IN (SELECT Z_PK FROM %3)")
                                .arg(SqlSchema::quote(storage.table), SqlSchema::quote(storage.column), destination);
            else if (storage.kind == SqlSchema::RelationshipKind::Join)
                cleanups << QStringLiteral("DELETE FROM %1 WHERE Z_SRC NOT IN (SELECT Z_PK FROM %2) OR Z_DST NOT IN (SELECT Z_PK FROM %3)")
                                .arg(SqlSchema::quote(storage.table), own, destination);
        }
    }
    // A relationship met through several entities of one tree yields the same text each time, and
    // running it once is enough.
    cleanups.removeDuplicates();
    for (const QString& sql : cleanups)
        if (!m_db.exec(sql, error))
            return false;
    return transaction.commit(error);
}

} // namespace platform
