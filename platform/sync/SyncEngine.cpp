/*
 * Merges the change sets that each client writes to a shared folder into a local SQLite state, one
 * property and one relationship member at a time, with the newest version winning. Truth rows hold
 * the merged state with its versions, mirror rows what this client shares, and pending rows the
 * records merged from others. A session starts by opening the state and recording this client's
 * own unrecorded change sets; catchUp then reads the other clients' sets in sequence. Each set is
 * merged in one transaction with its cursor and the clock, so an interruption leaves it wholly
 * merged or not at all.
 */
#include "platform/sync/SyncEngine.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/PropertyList.h"
#include "platform/core/Uuid.h"
#include "platform/sync/SyncSession.h"
#include "platform/sync/SyncValues.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

Error engineError(int code, const QString& description)
{
    return Error::make(SyncEngine::ErrorDomain, code, description);
}

QVariantList versionList(const SyncVersion& version)
{
    return {version.clock, version.client};
}

// Anything but a two-element list, a missing value included, gives the default version. A record
// stored without a deletion therefore loads with a null one.
SyncVersion versionFrom(const QVariant& value)
{
    const QVariantList list = value.toList();
    if (list.size() != 2)
        return {};
    return {list[0].toLongLong(), list[1].toString()};
}

// The stream version is pinned because the bytes stay in the state file and may be read under a
// later Qt. deserialize has to use the same one.
QByteArray serialize(const QVariantMap& map)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_4);
    stream << map;
    return data;
}

QVariantMap deserialize(const QByteArray& data)
{
    QVariantMap map;
    QDataStream stream(data);
    stream.setVersion(QDataStream::Qt_6_4);
    stream >> map;
    return map;
}

// Sequences start at 1 and have no padding, so the seventh set of a client is
// "clients/<client>/7.changes".
QString changeSetName(const QString& client, qint64 sequence)
{
    return QStringLiteral("clients/%1/%2.changes").arg(client).arg(sequence);
}

} // namespace

// Cleared properties and removed members count too, since each of those is an edit with a version
// of its own. The deletion is left out because isAlive compares it with this result.
SyncVersion SyncEngine::Truth::newest() const
{
    SyncVersion best;
    for (const Property& property : properties) {
        if (property.version > best)
            best = property.version;
    }
    for (const auto& relationship : members) {
        for (const Member& member : relationship) {
            if (member.version > best)
                best = member.version;
        }
    }
    return best;
}

// An edit newer than the deletion brings the record back. With a deletion at clock 50, an edit by
// the same client at 60 makes it alive, while one at 40 does not; on a tie the deletion holds.
bool SyncEngine::Truth::isAlive() const
{
    return exists && (deleted.isNull() || newest() > deleted);
}

SyncEngine::SyncEngine(std::unique_ptr<SyncTransport> transport, const QString& statePath)
    : m_transport(std::move(transport))
    , m_statePath(statePath)
{
}

SyncEngine::~SyncEngine()
{
    close();
}

// Dropping the two blob sets makes a reopened engine answer from the blob table until they fill
// again. Closing the connection also discards the temporary staged table.
void SyncEngine::close()
{
    if (m_db.isOpen())
        m_db.close();
    m_knownBlobs.clear();
    m_unrecordedBlobs.clear();
}

// Each failure after the database has been opened closes it again. An open database therefore
// means that the tables, client identifier, clock and seeds are all in place, which is what the
// early return relies on.
bool SyncEngine::open(Error* error)
{
    if (m_db.isOpen())
        return true;
    QDir().mkpath(QFileInfo(m_statePath).absolutePath());
    if (!m_db.open(m_statePath, SqliteDatabase::OpenMode::Create, error))
        return false;
    // In WAL mode with NORMAL syncing, a power cut may lose the latest commits but does not
    // corrupt the file. Lost merges are made up for by catchUp, because the cursor was lost along
    // with them and the same sets are read again.
    m_db.setPragma(QStringLiteral("journal_mode"), QStringLiteral("WAL"));
    m_db.setPragma(QStringLiteral("synchronous"), QStringLiteral("NORMAL"));
    const char* tables[] = {
        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)",
        "CREATE TABLE IF NOT EXISTS truth (id TEXT PRIMARY KEY, entity TEXT NOT NULL, data BLOB NOT NULL)",
        "CREATE TABLE IF NOT EXISTS mirror (id TEXT PRIMARY KEY, entity TEXT NOT NULL, data BLOB NOT NULL)",
        "CREATE INDEX IF NOT EXISTS mirror_entity ON mirror (entity)",
        "CREATE TABLE IF NOT EXISTS cursor (client TEXT PRIMARY KEY, sequence INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS pending (id TEXT PRIMARY KEY, entity TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS pending_entity ON pending (entity)",
        "CREATE TABLE IF NOT EXISTS blob (digest TEXT PRIMARY KEY)",
        // Which records the client shares, by entity, narrow enough to be read whole at each push: with
        // the fingerprint of the record as the client last pushed it, while neither its truth nor its
        // mirror has been stored since.
        "CREATE TABLE IF NOT EXISTS shared (id TEXT PRIMARY KEY, entity TEXT NOT NULL, fingerprint BLOB)",
        "CREATE INDEX IF NOT EXISTS shared_entity ON shared (entity, id, fingerprint)",
        // What a session was handed to push, kept out of memory until the push is written; gone with
        // the connection, so an interrupted session leaves nothing of it behind.
        "CREATE TEMP TABLE IF NOT EXISTS staged (id TEXT PRIMARY KEY, data BLOB NOT NULL, fingerprint BLOB)",
    };
    // This has to be asked before the loop below, which creates the table and would make the
    // answer true in every case.
    const bool hadShared = m_db.tableExists(QStringLiteral("shared"));
    for (const char* sql : tables) {
        if (!m_db.exec(QString::fromLatin1(sql), error)) {
            m_db.close();
            return false;
        }
    }
    // A state file from before: what it shares is taken over without fingerprints, so each record is
    // compared in full at its next push.
    if (!hadShared && !m_db.exec(QStringLiteral("INSERT OR IGNORE INTO shared (id, entity) SELECT id, entity FROM mirror"), error)) {
        m_db.close();
        return false;
    }
    // The identifier names this client's folder and is part of each version it makes, so it is
    // generated once and kept. A missing or malformed one is replaced.
    m_clientUuid = meta(QStringLiteral("client"));
    if (!Uuid::isValidString(m_clientUuid)) {
        m_clientUuid = Uuid::createString();
        if (!setMeta(QStringLiteral("client"), m_clientUuid, error)) {
            m_db.close();
            return false;
        }
    }
    // A new state has no stored clock and starts at 0; the first tick lifts it to the present
    // time.
    m_clock = meta(QStringLiteral("clock")).toLongLong();
    // The seeds are stored because fingerprints are compared with ones saved in earlier runs. With
    // fresh seeds at each start no saved fingerprint would match, and unchanged records would all
    // be compared in full.
    for (int i = 0; i < 2; ++i) {
        const QString key = QStringLiteral("fingerprintSeed%1").arg(i);
        bool valid = false;
        m_fingerprintSeeds[i] = size_t(meta(key).toULongLong(&valid));
        if (!valid) {
            m_fingerprintSeeds[i] = size_t(QRandomGenerator::system()->generate64());
            if (!setMeta(key, QString::number(quint64(m_fingerprintSeeds[i])), error)) {
                m_db.close();
                return false;
            }
        }
    }
    return true;
}

bool SyncEngine::registerClient(const QString& identifier, Error* error)
{
    if (!open(error))
        return false;
    // The prefix keeps client identifiers apart from the engine's own keys in the same table, such
    // as "clock" and "client".
    return setMeta(QStringLiteral("registered:") + identifier, QStringLiteral("1"), error);
}

// A closed engine answers false without opening the state, so a caller that needs the stored
// answer has to open it first.
bool SyncEngine::isClientRegistered(const QString& identifier) const
{
    return m_db.isOpen() && meta(QStringLiteral("registered:") + identifier) == QLatin1String("1");
}

// Reports a named point of progress to the callback, if one is set. The call is made directly, so
// the caller waits for it to return.
void SyncEngine::checkpoint(const QString& name)
{
    if (m_checkpoint)
        m_checkpoint(name);
}

// The shift leaves room for 4096 ticks within one millisecond. At millisecond 1000 the first tick
// gives 4096000 and a second one 4096001. If the system clock is set back, or another client's
// clock is ahead, counting continues from the highest value seen. The result is held in memory,
// and whoever uses it has to store "clock" along with its work.
qint64 SyncEngine::tick()
{
    const qint64 physical = QDateTime::currentMSecsSinceEpoch() << 12;
    m_clock = std::max(m_clock + 1, physical);
    return m_clock;
}

// Taking over the highest clock seen makes the next tick newer than the changes merged so far,
// even when their author's system clock runs ahead of this one.
void SyncEngine::observeClock(qint64 clock)
{
    m_clock = std::max(m_clock, clock);
}

// A missing key and a failed read both give an empty string, so callers treat empty as not set.
// The cast is needed because fetching a cached statement may alter the database object.
QString SyncEngine::meta(const QString& key) const
{
    auto* statement = const_cast<SqliteDatabase&>(m_db).cached(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    if (!statement)
        return {};
    statement->bindText(1, key);
    return statement->step() == 100 /* SQLITE_ROW */ ? statement->text(0) : QString();
}

bool SyncEngine::setMeta(const QString& key, const QString& value, Error* error)
{
    auto* statement = m_db.cached(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"), error);
    if (!statement)
        return false;
    statement->bindText(1, key);
    statement->bindText(2, value);
    if (!statement->execute()) {
        setError(error, m_db.lastError(StateError, QStringLiteral("The sync state cannot be written.")));
        return false;
    }
    return true;
}

bool SyncEngine::begin(Error* error)
{
    // IMMEDIATE takes the write lock at the start, so a competing writer makes this call fail
    // rather than a statement in the middle of a merge.
    return m_db.exec(QStringLiteral("BEGIN IMMEDIATE"), error);
}

// A failed commit is rolled back here so that the connection does not stay inside a transaction
// and refuse the next begin.
bool SyncEngine::commit(Error* error)
{
    if (!m_db.exec(QStringLiteral("COMMIT"), error)) {
        rollback();
        return false;
    }
    return true;
}

// The clock is not lowered with the undone work: values already handed out or seen must not come
// up again. Calling this when no transaction is open has no effect beyond an SQLite error that is
// not passed on.
void SyncEngine::rollback()
{
    m_db.exec(QStringLiteral("ROLLBACK"));
    m_clock = std::max(m_clock, meta(QStringLiteral("clock")).toLongLong());
}

// An empty optional means the state could not be read; a truth whose exists is false means there
// is no such record. Callers have to keep the two apart, or a read error would be merged over as
// if the record were new.
std::optional<SyncEngine::Truth> SyncEngine::loadTruth(const QString& identifier, Error* error)
{
    auto* statement = m_db.cached(QStringLiteral("SELECT entity, data FROM truth WHERE id = ?"), error);
    if (!statement)
        return std::nullopt;
    statement->bindText(1, identifier);
    Truth truth;
    const int rc = statement->step();
    if (rc != 100) {
        if (rc != 101 /* SQLITE_DONE */) {
            setError(error, m_db.lastError(StateError, QStringLiteral("The sync state cannot be read.")));
            return std::nullopt;
        }
        return truth;
    }
    truth.exists = true;
    truth.entity = statement->text(0);
    const QVariantMap map = deserialize(statement->blob(1));
    // Everything needed has been copied out of the row, so the cached statement can let go of its
    // read before other statements run.
    statement->reset();
    // "p" maps each property to four fields: whether it has a value, the value, its version and
    // the version it was based on. An entry with another number of fields is skipped.
    const QVariantMap properties = map.value(QStringLiteral("p")).toMap();
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        const QVariantList fields = it.value().toList();
        if (fields.size() != 4)
            continue;
        truth.properties.insert(it.key(), {fields[0].toBool(), fields[1], versionFrom(fields[2]), versionFrom(fields[3])});
    }
    // "m" maps each relationship to its members, each with a present flag and a version.
    const QVariantMap relationships = map.value(QStringLiteral("m")).toMap();
    for (auto it = relationships.constBegin(); it != relationships.constEnd(); ++it) {
        QHash<QString, Member>& members = truth.members[it.key()];
        const QVariantMap entries = it.value().toMap();
        for (auto member = entries.constBegin(); member != entries.constEnd(); ++member) {
            const QVariantList fields = member.value().toList();
            if (fields.size() == 2)
                members.insert(member.key(), {fields[0].toBool(), versionFrom(fields[1])});
        }
    }
    truth.deleted = versionFrom(map.value(QStringLiteral("d")));
    return truth;
}

// Writes the whole record in the form loadTruth reads. It makes two changes to the database, so it
// belongs inside the caller's transaction.
bool SyncEngine::storeTruth(const QString& identifier, const Truth& truth, Error* error)
{
    QVariantMap properties;
    for (auto it = truth.properties.constBegin(); it != truth.properties.constEnd(); ++it) {
        properties.insert(it.key(), QVariantList{it->hasValue, it->value, versionList(it->version), versionList(it->base)});
    }
    QVariantMap relationships;
    for (auto it = truth.members.constBegin(); it != truth.members.constEnd(); ++it) {
        QVariantMap entries;
        // Removed members are kept with present set to false. Their version is what stops an older
        // addition, arriving late from another client, from putting them back.
        for (auto member = it->constBegin(); member != it->constEnd(); ++member)
            entries.insert(member.key(), QVariantList{member->present, versionList(member->version)});
        relationships.insert(it.key(), entries);
    }
    QVariantMap map{{QStringLiteral("p"), properties}, {QStringLiteral("m"), relationships}};
    if (!truth.deleted.isNull())
        map.insert(QStringLiteral("d"), versionList(truth.deleted));
    // The stored fingerprint vouches for the truth as it was at the last push. Once the truth
    // changes it has to go, or the next push could skip a record that needs comparing.
    if (!forgetPush(identifier, error))
        return false;
    auto* statement = m_db.cached(QStringLiteral("INSERT OR REPLACE INTO truth (id, entity, data) VALUES (?, ?, ?)"), error);
    if (!statement)
        return false;
    statement->bindText(1, identifier);
    statement->bindText(2, truth.entity);
    statement->bindBlob(3, serialize(map));
    if (!statement->execute()) {
        setError(error, m_db.lastError(StateError, QStringLiteral("The sync state cannot be written.")));
        return false;
    }
    return true;
}

// Follows the same convention as loadTruth for failed reads and absent rows. The fingerprint is
// not loaded, so storing a loaded mirror again clears it unless the caller sets a new one.
std::optional<SyncEngine::Mirror> SyncEngine::loadMirror(const QString& identifier, Error* error)
{
    auto* statement = m_db.cached(QStringLiteral("SELECT entity, data FROM mirror WHERE id = ?"), error);
    if (!statement)
        return std::nullopt;
    statement->bindText(1, identifier);
    Mirror mirror;
    const int rc = statement->step();
    if (rc != 100) {
        if (rc != 101) {
            setError(error, m_db.lastError(StateError, QStringLiteral("The sync state cannot be read.")));
            return std::nullopt;
        }
        return mirror;
    }
    mirror.exists = true;
    mirror.entity = statement->text(0);
    const QVariantMap map = deserialize(statement->blob(1));
    statement->reset();
    mirror.values = map.value(QStringLiteral("v")).toMap();
    const QVariantMap versions = map.value(QStringLiteral("r")).toMap();
    for (auto it = versions.constBegin(); it != versions.constEnd(); ++it)
        mirror.versions.insert(it.key(), versionFrom(it.value()));
    return mirror;
}

// The mirror row and the narrow row in shared have to agree, so both are written here and the
// caller provides the transaction around them.
bool SyncEngine::storeMirror(const QString& identifier, const Mirror& mirror, Error* error)
{
    QVariantMap versions;
    for (auto it = mirror.versions.constBegin(); it != mirror.versions.constEnd(); ++it)
        versions.insert(it.key(), versionList(it.value()));
    auto* statement = m_db.cached(QStringLiteral("INSERT OR REPLACE INTO mirror (id, entity, data) VALUES (?, ?, ?)"), error);
    if (!statement)
        return false;
    statement->bindText(1, identifier);
    statement->bindText(2, mirror.entity);
    statement->bindBlob(3, serialize({{QStringLiteral("v"), mirror.values}, {QStringLiteral("r"), versions}}));
    if (!statement->execute()) {
        setError(error, m_db.lastError(StateError, QStringLiteral("The sync state cannot be written.")));
        return false;
    }
    auto* shared = m_db.cached(QStringLiteral("INSERT OR REPLACE INTO shared (id, entity, fingerprint) VALUES (?, ?, ?)"), error);
    if (!shared)
        return false;
    shared->bindText(1, identifier);
    shared->bindText(2, mirror.entity);
    // Without a fingerprint the column is NULL, which forEachShared hands on as empty bytes.
    if (mirror.fingerprint.isEmpty())
        shared->bindNull(3);
    else
        shared->bindBlob(3, mirror.fingerprint);
    if (!shared->execute()) {
        setError(error, m_db.lastError(StateError, QStringLiteral("The sync state cannot be written.")));
        return false;
    }
    return true;
}

bool SyncEngine::forgetPush(const QString& identifier, Error* error)
{
    // The second condition spares a write for rows that are already cleared. An identifier that is
    // not shared matches nothing, and that is a success.
    auto* statement = m_db.cached(QStringLiteral("UPDATE shared SET fingerprint = NULL WHERE id = ? AND fingerprint IS NOT NULL"), error);
    if (!statement)
        return false;
    statement->bindText(1, identifier);
    if (!statement->execute()) {
        setError(error, m_db.lastError(StateError, QStringLiteral("The sync state cannot be written.")));
        return false;
    }
    return true;
}

// Both tables are cleared together, since an entry left in shared would still be listed by
// forEachShared. Removing a record that is not there succeeds.
bool SyncEngine::removeMirror(const QString& identifier, Error* error)
{
    auto* shared = m_db.cached(QStringLiteral("DELETE FROM shared WHERE id = ?"), error);
    if (!shared)
        return false;
    shared->bindText(1, identifier);
    if (!shared->execute())
        return false;
    auto* statement = m_db.cached(QStringLiteral("DELETE FROM mirror WHERE id = ?"), error);
    if (!statement)
        return false;
    statement->bindText(1, identifier);
    return statement->execute();
}

bool SyncEngine::forEachShared(const QString& entity, const std::function<void(const QString&, const QByteArray&)>& visit,
                               Error* error)
{
    // The statement is prepared for this walk alone instead of coming from the cache, so a visitor
    // that starts another walk does not disturb this one.
    SqliteStatement statement = m_db.prepare(QStringLiteral("SELECT id, fingerprint FROM shared WHERE entity = ?"), error);
    if (!statement.isValid())
        return false;
    statement.bindText(1, entity);
    int rc;
    // The loop ends on any code other than a row. Only 101 means the rows ran out; anything else
    // is an error, and by then the visitor may have seen part of the records.
    while ((rc = statement.step()) == 100)
        visit(statement.text(0), statement.isNull(1) ? QByteArray() : statement.blob(1));
    if (rc != 101) {
        setError(error, m_db.lastError(StateError, QStringLiteral("The sync state cannot be read.")));
        return false;
    }
    return true;
}

// Looks in memory first and then in the table. If the table cannot be read the digest counts as
// unknown.
bool SyncEngine::isBlobKnown(const QString& digest)
{
    if (m_knownBlobs.contains(digest))
        return true;
    auto* statement = m_db.cached(QStringLiteral("SELECT 1 FROM blob WHERE digest = ?"));
    if (!statement)
        return false;
    statement->bindText(1, digest);
    const bool known = statement->step() == 100;
    statement->reset();
    return known;
}

namespace {

// Bytes go in as the machine holds them, in its own byte order. That is enough for fingerprints,
// which are compared within one state file and do not travel.
template<typename T>
void appendRaw(QByteArray* out, const T& value)
{
    out->append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// The length in front keeps neighbouring texts apart: without it "ab" followed by "c" would give
// the same bytes as "a" followed by "bc". It counts UTF-16 units, so "ab" takes 8 bytes of length
// and 4 of text.
void appendText(QByteArray* out, const QString& text)
{
    appendRaw(out, qint64(text.size()));
    out->append(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

// Everything normalising the value depends on, and nothing else: values of types that do not travel
// count by their type alone. Data is taken in by its two keyed hashes rather than copied.
void appendValue(QByteArray* out, const QVariant& value, const size_t* seeds)
{
    const int type = value.typeId();
    // The type goes first, so values that would otherwise look alike, such as true and 1, give
    // different bytes.
    appendRaw(out, qint32(type));
    switch (type) {
    case QMetaType::Bool:
        appendRaw(out, char(value.toBool()));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        appendRaw(out, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        appendRaw(out, value.toDouble());
        break;
    case QMetaType::QString:
        appendText(out, *static_cast<const QString*>(value.constData()));
        break;
    case QMetaType::QDateTime: {
        const QDateTime& date = *static_cast<const QDateTime*>(value.constData());
        // A separate flag keeps an invalid date from looking like the epoch, whose milliseconds
        // are also 0. Dates naming the same instant in different time zones give the same bytes.
        appendRaw(out, char(date.isValid()));
        appendRaw(out, date.isValid() ? date.toMSecsSinceEpoch() : qint64(0));
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray& data = *static_cast<const QByteArray*>(value.constData());
        appendRaw(out, qint64(data.size()));
        appendRaw(out, quint64(qHash(data, seeds[0])));
        appendRaw(out, quint64(qHash(data, seeds[1])));
        break;
    }
    case QMetaType::QStringList: {
        const QStringList& list = *static_cast<const QStringList*>(value.constData());
        appendRaw(out, qint64(list.size()));
        for (const QString& text : list)
            appendText(out, text);
        break;
    }
    case QMetaType::QVariantList: {
        const QVariantList& list = *static_cast<const QVariantList*>(value.constData());
        appendRaw(out, qint64(list.size()));
        for (const QVariant& element : list)
            appendValue(out, element, seeds);
        break;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        appendRaw(out, qint64(map.size()));
        // QVariantMap iterates in key order, so equal maps give equal bytes however they were
        // filled.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            appendText(out, it.key());
            appendValue(out, it.value(), seeds);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

// Reduces a record to 16 bytes that change when its values or the schema of its entity change, so
// a push can tell unchanged records from the rest. A difference does not prove a real change,
// because types and raw number bytes count as well.
QByteArray SyncEngine::fingerprint(const QString& entityName, const QVariantMap& record)
{
    // The schema description is built once for each entity and then reused, so a new schema has an
    // effect here only after this cache has been emptied.
    auto schemaPrint = m_schemaFingerprints.constFind(entityName);
    if (schemaPrint == m_schemaFingerprints.constEnd()) {
        QByteArray description = entityName.toUtf8();
        if (const SyncEntity* entity = m_schema.entity(entityName)) {
            // Each property adds a line with its name, kind, type and maximum size. A change to
            // one of these alters the fingerprint of every record of the entity.
            for (const SyncProperty& property : entity->properties) {
                description += '\n' + property.name.toUtf8() + ' ' + QByteArray::number(int(property.kind)) + ' '
                               + QByteArray::number(int(property.type)) + ' ' + QByteArray::number(property.maximumSize);
            }
        }
        description += "\ninline " + QByteArray::number(SyncValues::InlineDataLimit) + '\n';
        schemaPrint = m_schemaFingerprints.insert(entityName, description);
    }
    QByteArray data;
    data.reserve(schemaPrint->size() + 1024);
    data.append(*schemaPrint);
    appendValue(&data, QVariant::fromValue(record), m_fingerprintSeeds);
    // Two hashes under this engine's own random seeds: not a cryptographic digest, but a small fraction
    // of the cost of one over every file a record carries, which a push of a library that changed in a
    // few places would otherwise pay for every item.
    QByteArray print(2 * sizeof(quint64), Qt::Uninitialized);
    // The two hashes lie side by side, the first at byte 0 and the second at byte 8.
    for (int i = 0; i < 2; ++i) {
        const quint64 hash = quint64(qHash(data, m_fingerprintSeeds[i]));
        memcpy(print.data() + i * sizeof(quint64), &hash, sizeof(hash));
    }
    return print;
}

// Pending records are those whose truth gained changes from another client. The identifier is the
// key, so a record touched by several change sets is listed once.
bool SyncEngine::addPending(const QString& identifier, const QString& entity, Error* error)
{
    auto* statement = m_db.cached(QStringLiteral("INSERT OR REPLACE INTO pending (id, entity) VALUES (?, ?)"), error);
    if (!statement)
        return false;
    statement->bindText(1, identifier);
    statement->bindText(2, entity);
    return statement->execute();
}

bool SyncEngine::removePending(const QString& identifier, Error* error)
{
    auto* statement = m_db.cached(QStringLiteral("DELETE FROM pending WHERE id = ?"), error);
    if (!statement)
        return false;
    statement->bindText(1, identifier);
    return statement->execute();
}

QStringList SyncEngine::pendingIdentifiers(const QString& entity)
{
    QStringList identifiers;
    // Sorting by identifier gives the same order each time. If the statement cannot be prepared,
    // the list is empty.
    auto* statement = m_db.cached(QStringLiteral("SELECT id FROM pending WHERE entity = ? ORDER BY id"));
    if (!statement)
        return identifiers;
    statement->bindText(1, entity);
    while (statement->step() == 100)
        identifiers.append(statement->text(0));
    return identifiers;
}

QString SyncEngine::versionText(const SyncVersion& version)
{
    return QStringLiteral("%1@%2").arg(version.clock).arg(version.client);
}

// Turns a truth into a plain record without versions. A cleared property is left out, while a
// to-many relationship of the schema is there even when empty. Members stored for a relationship
// the schema does not have are ignored.
QVariantMap SyncEngine::presented(const QString& identifier, const Truth& truth) const
{
    Q_UNUSED(identifier);
    QVariantMap record;
    record.insert(SyncSchema::RecordEntityNameKey, truth.entity);
    const SyncEntity* entity = m_schema.entity(truth.entity);
    for (auto it = truth.properties.constBegin(); it != truth.properties.constEnd(); ++it) {
        if (it->hasValue)
            record.insert(it.key(), it->value);
    }
    if (entity) {
        for (const SyncProperty& property : entity->properties) {
            if (property.kind == SyncProperty::Kind::ToMany) {
                QStringList present;
                const auto members = truth.members.value(property.name);
                for (auto member = members.constBegin(); member != members.constEnd(); ++member) {
                    if (member->present)
                        present.append(member.key());
                }
                // Members come from a hash in no fixed order; sorting makes equal sets compare as
                // equal lists.
                present.sort();
                QVariantList list;
                for (const QString& member : present)
                    list.append(member);
                record.insert(property.name, list);
            }
        }
    }
    return record;
}

// The empty result covers records that are missing, deleted or unreadable, and the caller cannot
// tell which.
QVariantMap SyncEngine::mergedRecord(const QString& identifier)
{
    std::optional<Truth> truth = loadTruth(identifier, nullptr);
    if (!truth || !truth->isAlive())
        return {};
    return presented(identifier, *truth);
}

// There are three outcomes. False with an error means the folder could not be read and a later try
// may work. True with a reason means the file is there but its contents are unusable. True without
// a reason means the change set has been filled in.
bool SyncEngine::readChangeSet(const QString& client, qint64 sequence, QVariantMap* changeSet, QString* reason, Error* error)
{
    QByteArray data;
    Error readError;
    // A file over the size limit is a fault of that file and not of the folder, so it becomes a
    // reason instead of an error that ends the whole pull.
    if (!m_transport->read(changeSetName(client, sequence), MaximumChangeSetBytes, &data, &readError)) {
        if (readError.domain() == SyncTransport::ErrorDomain && readError.code() == SyncTransport::TooLargeError) {
            *reason = QStringLiteral("the change set is too large");
            return true;
        }
        setError(error, readError);
        return false;
    }
    Error parseError;
    const QVariant plist = PropertyList::fromData(data, nullptr, &parseError);
    const QVariantMap map = plist.toMap();
    if (plist.typeId() != QMetaType::QVariantMap || map.value(QStringLiteral("format")).toLongLong() != 1) {
        *reason = QStringLiteral("the change set cannot be read");
        return true;
    }
    // Versions take their client from the path, not from the records. A file copied into another
    // client's folder or under another number would be merged under the wrong name, so the
    // contents have to agree with both.
    if (map.value(QStringLiteral("client")).toString() != client
        || map.value(QStringLiteral("sequence")).toLongLong() != sequence
        || map.value(QStringLiteral("records")).typeId() != QMetaType::QVariantList) {
        *reason = QStringLiteral("the change set is not the one its name says");
        return true;
    }
    *changeSet = map;
    return true;
}

// False is returned only when the state cannot be read or written. A record that breaks a rule
// sets the reason, returns true and leaves the state untouched.
bool SyncEngine::mergeRecordEntry(const QString& client, const QVariantMap& entry, bool own,
                                  QList<SyncConflict>* conflicts, QString* reason, Error* error)
{
    // Everything is checked before anything is merged, so a bad record is refused whole.
    const QVariant identifierValue = entry.value(QStringLiteral("id"));
    const QString identifier = identifierValue.toString();
    if (identifierValue.typeId() != QMetaType::QString || !SyncSchema::isValidIdentifier(identifier)) {
        *reason = QStringLiteral("the record has no valid identifier");
        return true;
    }
    const QString entityName = entry.value(QStringLiteral("entity")).toString();
    const SyncEntity* entity = m_schema.entity(entityName);
    if (!entity) {
        *reason = QStringLiteral("the record names an unknown entity \"%1\"").arg(entityName.left(100));
        return true;
    }
    std::optional<Truth> loaded = loadTruth(identifier, error);
    if (!loaded)
        return false;
    Truth truth = *loaded;
    // An identifier keeps the entity it was first stored with, because its properties and members
    // were checked against that entity.
    if (truth.exists && truth.entity != entityName) {
        *reason = QStringLiteral("the record's entity \"%1\" is not the one it has (\"%2\")").arg(entityName.left(100), truth.entity);
        return true;
    }
    // A clock of another type reads as 0. The checks below refuse 0 as a version, while a base
    // clock of 0 is let through.
    auto clockOf = [](const QVariant& value) {
        return value.typeId() == QMetaType::LongLong ? value.toLongLong() : qint64(0);
    };
    struct PropertyChange {
        QString name;
        bool hasValue;
        QVariant value;
        SyncVersion version;
        SyncVersion base;
    };
    QList<PropertyChange> propertyChanges;
    const QVariant propertiesValue = entry.value(QStringLiteral("props"), QVariantMap());
    if (propertiesValue.typeId() != QMetaType::QVariantMap) {
        *reason = QStringLiteral("the record's properties are not a dictionary");
        return true;
    }
    const QVariantMap properties = propertiesValue.toMap();
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        const SyncProperty* property = entity->property(it.key());
        if (!property || property->kind == SyncProperty::Kind::ToMany) {
            *reason = QStringLiteral("the record has an unknown property \"%1\"").arg(it.key().left(100));
            return true;
        }
        const QVariantMap change = it.value().toMap();
        const qint64 clock = clockOf(change.value(QStringLiteral("c")));
        if (it.value().typeId() != QMetaType::QVariantMap || clock <= 0) {
            *reason = QStringLiteral("property \"%1\" has no version").arg(it.key());
            return true;
        }
        // A change without "v" clears the property. "bc" and "bk" give the clock and client of the
        // version the author had seen when making the edit.
        PropertyChange parsed{it.key(), change.contains(QStringLiteral("v")), {}, {clock, client},
                              {clockOf(change.value(QStringLiteral("bc"))), change.value(QStringLiteral("bk")).toString().left(64)}};
        if (parsed.hasValue) {
            QString why;
            parsed.value = SyncValues::decode(change.value(QStringLiteral("v")), &why);
            if (!parsed.value.isValid()) {
                *reason = QStringLiteral("property \"%1\": %2").arg(it.key(), why);
                return true;
            }
            if (!SyncValues::fits(parsed.value, *property, reason))
                return true;
        }
        propertyChanges.append(parsed);
    }
    struct MemberChange {
        QString relationship;
        QString member;
        bool present;
        SyncVersion version;
    };
    QList<MemberChange> memberChanges;
    const QVariant membersValue = entry.value(QStringLiteral("members"), QVariantMap());
    if (membersValue.typeId() != QMetaType::QVariantMap) {
        *reason = QStringLiteral("the record's relationships are not a dictionary");
        return true;
    }
    const QVariantMap relationships = membersValue.toMap();
    for (auto it = relationships.constBegin(); it != relationships.constEnd(); ++it) {
        const SyncProperty* property = entity->property(it.key());
        if (!property || property->kind != SyncProperty::Kind::ToMany || it.value().typeId() != QMetaType::QVariantList) {
            *reason = QStringLiteral("the record has an unknown relationship \"%1\"").arg(it.key().left(100));
            return true;
        }
        const QVariantList list = it.value().toList();
        // A list of exactly the maximum size is still accepted.
        if (list.size() > property->maximumSize) {
            *reason = QStringLiteral("relationship \"%1\" has too many members").arg(it.key());
            return true;
        }
        for (const QVariant& element : list) {
            const QVariantMap change = element.toMap();
            const QVariant member = change.value(QStringLiteral("id"));
            const qint64 clock = clockOf(change.value(QStringLiteral("c")));
            if (member.typeId() != QMetaType::QString || !SyncSchema::isValidIdentifier(member.toString())
                || change.value(QStringLiteral("p")).typeId() != QMetaType::Bool || clock <= 0) {
                *reason = QStringLiteral("relationship \"%1\" has a bad member").arg(it.key());
                return true;
            }
            // An addition and a removal have the same form and differ in the present flag, so the
            // newer one can decide between them.
            memberChanges.append({it.key(), member.toString(), change.value(QStringLiteral("p")).toBool(), {clock, client}});
        }
    }
    qint64 deletedClock = 0;
    if (entry.contains(QStringLiteral("deleted"))) {
        deletedClock = clockOf(entry.value(QStringLiteral("deleted")));
        if (deletedClock <= 0) {
            *reason = QStringLiteral("the record's deletion has no version");
            return true;
        }
    }

    // From here on nothing is refused. All changes go into a copy in memory, which is stored once
    // at the end.
    truth.exists = true;
    truth.entity = entityName;
    for (const PropertyChange& change : propertyChanges) {
        observeClock(change.version.clock);
        // For a property seen for the first time this creates an entry with a null version, which
        // any change replaces.
        Property& current = truth.properties[change.name];
        // Two edits of a value both sides had shared. Two computers that made the same record on their
        // own (the fixed system objects of a new library) never shared a value: the newer is taken quietly.
        const bool concurrent = !current.version.isNull() && current.version != change.base && current.base != change.version
                                && current.version.client != change.version.client
                                && !(current.base.isNull() && change.base.isNull());
        // Say the current value is A's at clock 100, based on version 50, and B's at 120 arrives,
        // also based on 50. Neither had seen the other, so this is a conflict and B wins. Had B's
        // edit been based on A's version 100, it would simply follow it. An equal version changes
        // nothing, so merging the same set twice is harmless.
        if (current.version.isNull() || change.version > current.version) {
            if (concurrent && !own && !SyncValues::equal(current.hasValue ? current.value : QVariant(), change.value)) {
                // The winning value comes first, then the losing one and the client that made it.
                // This has to happen before the assignment below overwrites the losing value.
                conflicts->append({entityName, identifier, change.name, change.value,
                                   current.hasValue ? current.value : QVariant(), current.version.client});
            }
            current = {change.hasValue, change.value, change.version, change.base};
        } else if (change.version < current.version) {
            // Here the arriving change is the older one, so the current value wins and the sender
            // is named as the losing client. The truth stays as it is.
            if (concurrent && !own && !SyncValues::equal(current.hasValue ? current.value : QVariant(), change.value))
                conflicts->append({entityName, identifier, change.name, current.hasValue ? current.value : QVariant(), change.value, client});
        }
    }
    for (const MemberChange& change : memberChanges) {
        observeClock(change.version.clock);
        Member& current = truth.members[change.relationship][change.member];
        // Members are decided one by one, so two clients that add different members both keep
        // theirs. For the same member the newer change wins and no conflict is reported.
        if (current.version.isNull() || change.version > current.version)
            current = {change.present, change.version};
    }
    if (deletedClock > 0) {
        observeClock(deletedClock);
        const SyncVersion version{deletedClock, client};
        // Only the deletion version moves forward; properties and members stay stored. If a newer
        // edit revives the record, it comes back with its other values.
        if (version > truth.deleted)
            truth.deleted = version;
    }
    if (!storeTruth(identifier, truth, error))
        return false;
    // An own change set updates the mirror instead of the pending list, since there is nothing to
    // deliver back to the library it came from.
    if (own) {
        // This client's own change set, recorded after an interruption: the library held these values.
        if (truth.isAlive()) {
            Mirror mirror;
            mirror.exists = true;
            mirror.entity = entityName;
            mirror.values = presented(identifier, truth);
            // presented adds the entity name as a value, but the mirror has a field of its own for
            // it.
            mirror.values.remove(SyncSchema::RecordEntityNameKey);
            for (auto it = truth.properties.constBegin(); it != truth.properties.constEnd(); ++it)
                mirror.versions.insert(it.key(), it->version);
            return storeMirror(identifier, mirror, error);
        }
        return removeMirror(identifier, error);
    }
    // Deletions are listed too: whoever works through the list finds out from the truth whether
    // the record is still alive.
    return addPending(identifier, entityName, error);
}

// A refused record is noted as a problem and the others of the set are still merged. False means
// the state failed midway, and the caller has to roll back what was merged so far.
bool SyncEngine::mergeChangeSet(const QString& client, qint64 sequence, const QVariantMap& changeSet, bool own,
                                QList<SyncConflict>* conflicts, QList<SyncProblem>* problems, Error* error)
{
    Q_UNUSED(sequence);
    const QVariantList records = changeSet.value(QStringLiteral("records")).toList();
    for (const QVariant& record : records) {
        QString reason;
        const QVariantMap entry = record.toMap();
        if (record.typeId() != QMetaType::QVariantMap) {
            reason = QStringLiteral("a record is not a dictionary");
        } else if (!mergeRecordEntry(client, entry, own, conflicts, &reason, error)) {
            return false;
        }
        if (!reason.isEmpty()) {
            problems->append({entry.value(QStringLiteral("entity")).toString().left(100),
                              entry.value(QStringLiteral("id")).toString().left(SyncSchema::MaximumIdentifierLength), reason});
            qWarning().noquote() << "Sync: refused a record of" << client << ":" << reason;
        }
    }
    return true;
}

// Works in two stages, first this client's own sets and then those of the others. Sets committed
// before a failure stay merged, and the next call goes on after them.
bool SyncEngine::catchUp(bool ownOnly, QList<SyncConflict>* conflicts, QList<SyncProblem>* problems, Error* error)
{
    // This client's own change sets that an interruption left unrecorded.
    for (;;) {
        // Without a stored number the search starts at 1. If 5 is stored and set 5 exists but 6
        // does not, set 5 is merged and 6 becomes the next free number.
        const qint64 sequence = std::max<qint64>(1, meta(QStringLiteral("nextSequence")).toLongLong());
        bool exists = false;
        if (!m_transport->exists(changeSetName(m_clientUuid, sequence), &exists, error))
            return false;
        if (!exists)
            break;
        QVariantMap changeSet;
        QString reason;
        if (!readChangeSet(m_clientUuid, sequence, &changeSet, &reason, error))
            return false;
        // The file is read before the transaction begins, so a slow folder does not hold the write
        // lock.
        if (!begin(error))
            return false;
        // An own set that cannot be read merges nothing, but its number is still passed over
        // because the name is taken in the folder.
        if (reason.isEmpty() && !mergeChangeSet(m_clientUuid, sequence, changeSet, true, conflicts, problems, error)) {
            rollback();
            return false;
        }
        // The next number and the clock are committed together with the merge. After an
        // interruption the set is either recorded completely or found again by this loop.
        if (!setMeta(QStringLiteral("nextSequence"), QString::number(sequence + 1), error)
            || !setMeta(QStringLiteral("clock"), QString::number(m_clock), error) || !commit(error)) {
            rollback();
            return false;
        }
    }
    if (ownOnly)
        return true;

    QStringList clients;
    if (!m_transport->list(QStringLiteral("clients"), &clients, error))
        return false;
    // A fixed order of clients makes the order of merges, and with it the reported conflicts and
    // problems, repeatable.
    clients.sort();
    for (const QString& client : clients) {
        // Entries whose names are not client identifiers are passed over, and the own folder has
        // been dealt with above.
        if (client == m_clientUuid || !Uuid::isValidString(client))
            continue;
        auto* statement = m_db.cached(QStringLiteral("SELECT sequence FROM cursor WHERE client = ?"), error);
        if (!statement)
            return false;
        statement->bindText(1, client);
        // A client without a cursor starts at 0, so its set 1 is read first. With a cursor of 7
        // the loop tries 8, then 9, and stops at the first number that is missing.
        qint64 sequence = statement->step() == 100 ? statement->int64(0) : 0;
        statement->reset();
        // Change sets are read in order and without gaps: one that has not arrived yet, or is damaged,
        // holds back the later ones of that client.
        for (;;) {
            ++sequence;
            bool exists = false;
            if (!m_transport->exists(changeSetName(client, sequence), &exists, error))
                return false;
            if (!exists)
                break;
            QVariantMap changeSet;
            QString reason;
            if (!readChangeSet(client, sequence, &changeSet, &reason, error))
                return false;
            if (!reason.isEmpty()) {
                problems->append({QString(), changeSetName(client, sequence), reason});
                qWarning().noquote() << "Sync: cannot read" << changeSetName(client, sequence) << ":" << reason;
                break;
            }
            if (!begin(error))
                return false;
            if (!mergeChangeSet(client, sequence, changeSet, false, conflicts, problems, error)) {
                rollback();
                return false;
            }
            // The cursor moves in the same transaction as the merge. Moved earlier, it could skip
            // a set for good after a crash; moved later, it would have the set merged a second
            // time.
            auto* update = m_db.cached(QStringLiteral("INSERT OR REPLACE INTO cursor (client, sequence) VALUES (?, ?)"), error);
            if (!update) {
                rollback();
                return false;
            }
            update->bindText(1, client);
            update->bindInt64(2, sequence);
            if (!update->execute() || !setMeta(QStringLiteral("clock"), QString::number(m_clock), error) || !commit(error)) {
                rollback();
                setError(error, m_db.lastError(StateError, QStringLiteral("The sync state cannot be written.")));
                return false;
            }
            // By now the set is committed, so stopping at this point loses nothing.
            checkpoint(QStringLiteral("pull.merged"));
        }
    }
    return true;
}

// Looks just for the set after each cursor, which is enough because sets are read without gaps.
// Nothing is merged. False can also mean a failure, in which case the error tells the difference.
bool SyncEngine::hasChangesFromOtherClients(Error* error)
{
    if (!open(error))
        return false;
    QStringList clients;
    if (!m_transport->list(QStringLiteral("clients"), &clients, error))
        return false;
    for (const QString& client : clients) {
        if (client == m_clientUuid || !Uuid::isValidString(client))
            continue;
        auto* statement = m_db.cached(QStringLiteral("SELECT sequence FROM cursor WHERE client = ?"), error);
        if (!statement)
            return false;
        statement->bindText(1, client);
        const qint64 sequence = statement->step() == 100 ? statement->int64(0) : 0;
        statement->reset();
        bool exists = false;
        // Trouble with one client's folder is not reported here, so the remaining clients are
        // still asked.
        if (m_transport->exists(changeSetName(client, sequence + 1), &exists, nullptr) && exists)
            return true;
    }
    return false;
}

bool SyncEngine::fetchBlob(const QString& digest, qint64 size, QByteArray* data, Error* error)
{
    // The digest becomes part of a path, so its form is checked before the transport sees it.
    if (!SyncValues::isValidDigest(digest)) {
        setError(error, engineError(FolderError, QStringLiteral("A file reference in the sync folder is damaged.")));
        return false;
    }
    // The expected size doubles as the read limit: a longer file already fails here, a shorter one
    // at the check below.
    if (!m_transport->read(QStringLiteral("blobs/") + digest, size, data, error))
        return false;
    // The name of a blob is the digest of its contents, so a file that is incomplete or altered
    // shows up here. The data is cleared so that the caller cannot use it by mistake.
    if (data->size() != size || SyncValues::digestOf(*data) != digest) {
        data->clear();
        setError(error, engineError(FolderError, localizedString(QStringLiteral("A file in the sync folder is damaged."))));
        return false;
    }
    return true;
}

// The steps build on each other: the state has to be open before the schema and folders are of
// use, and the own change sets have to be recorded before a session compares or writes anything.
std::unique_ptr<SyncSession> SyncEngine::beginSession(const QStringList& entityNames,
                                                      const QMap<QString, QString>& lastAnchors, Error* error)
{
    if (!open(error))
        return nullptr;
    if (m_schema.isEmpty()) {
        setError(error, engineError(NotRegisteredError, QStringLiteral("No sync schema is registered.")));
        return nullptr;
    }
    if (!m_transport->makeFolder(QStringLiteral("clients/") + m_clientUuid, error)
        || !m_transport->makeFolder(QStringLiteral("blobs"), error))
        return nullptr;
    QList<SyncConflict> conflicts;
    QList<SyncProblem> problems;
    // This brings the mirror and the next sequence number up to date after an interrupted push.
    // Own sets yield no conflicts, and problems found in them are not handed to the caller.
    if (!catchUp(true, &conflicts, &problems, error))
        return nullptr;
    // An anchor shows that the caller and the engine agree on where the last sync ended. If even
    // one entity has no stored anchor, or the caller brings a different one, the whole session is
    // slow.
    bool slow = lastAnchors.isEmpty();
    for (const QString& name : entityNames) {
        const QString stored = meta(QStringLiteral("anchor:") + name);
        if (stored.isEmpty() || lastAnchors.value(name) != stored)
            slow = true;
    }
    return std::make_unique<SyncSession>(*this, entityNames, slow);
}

} // namespace platform
