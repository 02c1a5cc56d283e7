/*
 * Carries a client's sync through a push and then a pull, between the engine's local database and
 * the shared folder. Pushed records are fingerprinted, normalised and staged in a table; finishing
 * the push compares them with the merged state (the truth) and with what the client last shared
 * (the mirror), and writes the differences as numbered change sets. The pull catches up first,
 * then an enumerator offers pending records one by one, and the client's answers update mirrors
 * and the pending list. Records pushed after the push is finished are ignored, and cancelling
 * cannot be undone.
 */
#include "platform/sync/SyncSession.h"

#include "platform/core/LocalizedString.h"
#include "platform/core/PropertyList.h"
#include "platform/sync/SyncValues.h"

#include <QDataStream>
#include <QDebug>

namespace platform {

SyncSession::SyncSession(SyncEngine& engine, const QStringList& entityNames, bool slow)
    : m_engine(engine)
    , m_entityNames(entityNames)
    , m_slow(slow)
{
    // Rows an earlier session left in the table would otherwise go out with this session's push.
    clearStaged();
}

SyncSession::~SyncSession()
{
    clearStaged();
}

void SyncSession::noteProblem(const QString& entity, const QString& identifier, const QString& reason)
{
    m_problems.append({entity, identifier, reason});
}

void SyncSession::clientDidResetEntityNames(const QStringList& entityNames)
{
    // The engine keeps what the client last shared itself, so a reset only makes this a slow sync.
    if (!entityNames.isEmpty())
        m_slow = true;
}

void SyncSession::clientWantsToPushAllRecordsForEntityNames(const QStringList& entityNames)
{
    // Names outside the session's own entities may be kept here without effect, as each use of the
    // set also goes by m_entityNames.
    for (const QString& name : entityNames)
        m_pushAll.insert(name);
}

bool SyncSession::shouldPushAllRecordsForEntityName(const QString& entityName) const
{
    // A slow session counts as pushing all its entities whole, which also means that writePush
    // deletes the shared records the client did not push.
    return !m_cancelled && m_entityNames.contains(entityName) && (m_pushAll.contains(entityName) || m_slow);
}

bool SyncSession::shouldPushChangesForEntityName(const QString& entityName) const
{
    return !m_cancelled && m_entityNames.contains(entityName);
}

void SyncSession::clearStaged()
{
    // The destructor comes through here too, possibly after the database has been closed.
    if (m_engine.m_db.isOpen())
        m_engine.m_db.exec(QStringLiteral("DELETE FROM staged"));
    m_stagedIdentifiers.clear();
}

bool SyncSession::stage(const QString& identifier, const QVariantMap& record, const QByteArray& fingerprint)
{
    // Pushing an identifier twice keeps one row with the later contents, in its first place, so
    // writePush sees each record once.
    auto* statement = m_engine.m_db.cached(QStringLiteral("INSERT INTO staged (id, data, fingerprint) VALUES (?, ?, ?) "
                                                          "ON CONFLICT (id) DO UPDATE SET data = excluded.data, fingerprint = excluded.fingerprint"),
                                           &m_stagingError);
    if (!statement)
        return false;
    QByteArray data;
    {
        QDataStream stream(&data, QIODevice::WriteOnly);
        // The version is fixed so that writePush, which sets the same one, can read the record
        // back; change both together.
        stream.setVersion(QDataStream::Qt_6_4);
        stream << record;
    }
    statement->bindText(1, identifier);
    statement->bindBlob(2, data);
    statement->bindBlob(3, fingerprint);
    // The push calls return nothing to the client, so a failure is kept in m_stagingError and
    // makes writePush refuse the whole push.
    if (!statement->execute()) {
        setError(&m_stagingError, m_engine.m_db.lastError(SyncEngine::StateError, QStringLiteral("The records to push cannot be kept.")));
        return false;
    }
    m_stagedIdentifiers.insert(identifier);
    return true;
}

void SyncSession::unstage(const QString& identifier)
{
    // The set of staged identifiers spares a database statement for records that were never
    // staged.
    if (!m_stagedIdentifiers.remove(identifier))
        return;
    auto* statement = m_engine.m_db.cached(QStringLiteral("DELETE FROM staged WHERE id = ?"));
    if (!statement)
        return;
    statement->bindText(1, identifier);
    statement->execute();
}

bool SyncSession::loadShared(const QString& entity, Error* error)
{
    // Each entity is read once a session; one outside the schema has nothing to load and counts as
    // success.
    if (m_sharedLoaded.contains(entity) || !m_engine.m_schema.entity(entity))
        return true;
    // Marked before the read, so a failed read is not tried again. Both callers stop on the
    // failure, and the push does not go through.
    m_sharedLoaded.insert(entity);
    const QString name = entity;
    return m_engine.forEachShared(entity, [&](const QString& identifier, const QByteArray& fingerprint) {
        // Pushed already under another entity: what that push made of it stands.
        if (!m_pushedIdentifiers.contains(identifier))
            m_shared.insert(identifier, {name, fingerprint});
    }, error);
}

void SyncSession::pushChangesFromRecord(const QVariantMap& record, const QString& identifier)
{
    if (m_cancelled || m_pushed)
        return;
    // The last call for an identifier wins: a push takes back an earlier deletion, as a deletion
    // takes back an earlier push.
    m_pushedDeletions.remove(identifier);
    const QString entityName = record.value(SyncSchema::RecordEntityNameKey).toString();
    if (!m_stagingError && !loadShared(entityName, &m_stagingError))
        return;
    // Taken from the record as the client gave it, before normalising, so an unchanged record can
    // be told without that work.
    const QByteArray print = m_engine.fingerprint(entityName, record);
    const auto shared = m_shared.constFind(identifier);
    if (shared != m_shared.constEnd()) {
        const bool unchanged = !shared->fingerprint.isEmpty() && shared->fingerprint == print;
        // The client still holds this record, so it leaves m_shared; what remains there at the end
        // is what a whole push deletes. The fingerprints are compared first because erasing ends
        // the iterator.
        m_shared.erase(shared);
        // A record just as the client pushed it last, with nothing merged into it since, would change
        // nothing: it is not even normalised, so an unchanged item's file is not read through again.
        if (unchanged) {
            unstage(identifier);
            return;
        }
    }
    m_pushedIdentifiers.insert(identifier);
    QHash<QString, QByteArray> blobs;
    QVariantMap normalized;
    for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
        // Data that belongs in a file of its own is collected in blobs under its digest, and the
        // value keeps a reference to it. A value that comes back invalid is left out, which
        // finishPushOfRecord then reads as a property without a value.
        const QVariant value = SyncValues::normalized(it.value(), &blobs);
        if (value.isValid())
            normalized.insert(it.key(), value);
    }
    // Blobs are named by their contents, so one written now and never referred to does no harm; writing
    // them as they come keeps only one record's data in memory.
    for (auto it = blobs.constBegin(); it != blobs.constEnd(); ++it) {
        // A known blob is already in the folder, so the same data in many records is written once.
        if (m_engine.isBlobKnown(it.key()))
            continue;
        Error error;
        // A name that is already taken counts as written, since the same name means the same
        // contents.
        if (!m_engine.m_transport->writeOnceDeferringName(QStringLiteral("blobs/") + it.key(), it.value(), &error)
            && !(error.domain() == SyncTransport::ErrorDomain && error.code() == SyncTransport::AlreadyExistsError)) {
            // The record is staged all the same. writePush tries these blobs again before it
            // writes a change set that could refer to them.
            m_pendingBlobs.insert(it.key(), it.value());
            continue;
        }
        m_engine.m_knownBlobs.insert(it.key());
        // Known for this run at once, but entered in the database only when a push commits; until
        // then the digest waits here.
        m_engine.m_unrecordedBlobs.insert(it.key());
    }
    if (!m_stagingError)
        stage(identifier, normalized, print);
}

void SyncSession::deleteRecordWithIdentifier(const QString& identifier)
{
    if (m_cancelled || m_pushed)
        return;
    // Everything the session holds of the record goes, so that it is neither written from the
    // staged table nor counted twice. The deletion itself is made in writePush.
    unstage(identifier);
    m_pushedIdentifiers.remove(identifier);
    m_shared.remove(identifier);
    m_pushedDeletions.insert(identifier);
}

// Compares one staged record three ways: with the mirror, to see what the client changed, and with
// the truth, to see what is news to the others. It adds at most one entry and stores the new truth
// and mirror inside the caller's transaction. False means the state could not be read or stored; a
// refused record is noted as a problem and returns true, so the rest of the push goes on.
bool SyncSession::finishPushOfRecord(const QString& identifier, const QVariantMap& record, const QByteArray& fingerprint,
                                     QVariantList* entries, Error* error)
{
    const QString entityName = record.value(SyncSchema::RecordEntityNameKey).toString();
    const SyncEntity* entity = m_engine.m_schema.entity(entityName);
    if (!entity || !SyncSchema::isValidIdentifier(identifier)) {
        noteProblem(entityName, identifier, QStringLiteral("the record is not of a synced entity"));
        return true;
    }
    std::optional<SyncEngine::Truth> loadedTruth = m_engine.loadTruth(identifier, error);
    std::optional<SyncEngine::Mirror> loadedMirror = m_engine.loadMirror(identifier, error);
    if (!loadedTruth || !loadedMirror)
        return false;
    SyncEngine::Truth truth = *loadedTruth;
    SyncEngine::Mirror mirror = *loadedMirror;
    if (truth.exists && truth.entity != entityName) {
        noteProblem(entityName, identifier, QStringLiteral("the record's identifier belongs to a record of another entity"));
        return true;
    }
    // Taken before truth is changed below, as is isNew, since both ask about the state before this
    // push.
    const bool wasAlive = truth.isAlive();
    const QString me = m_engine.m_clientUuid;
    // A record with a value that was refused keeps no fingerprint, so its next push reports it again.
    const qsizetype problemsBefore = m_problems.size();
    QVariantMap properties;
    QVariantMap relationships;
    for (const SyncProperty& property : entity->properties) {
        if (property.kind == SyncProperty::Kind::ToMany) {
            QSet<QString> pushed;
            for (const QVariant& member : record.value(property.name).toList())
                pushed.insert(member.toString());
            const auto truthMembers = truth.members.value(property.name);
            QSet<QString> shared;
            if (mirror.exists) {
                for (const QVariant& member : mirror.values.value(property.name).toList())
                    shared.insert(member.toString());
            }
            QVariantList changes;
            // Members merge one by one rather than as a whole list. With a and b shared and b and
            // c pushed, a is sent as removed, b is passed over as unchanged and c is sent as
            // added, unless the truth already says so.
            QSet<QString> candidates = pushed;
            if (mirror.exists)
                candidates.unite(shared);
            // Sorted because a set has no fixed order: clocks and entries then come out the same
            // for the same input.
            QStringList sorted(candidates.begin(), candidates.end());
            sorted.sort();
            for (const QString& member : sorted) {
                const bool wanted = pushed.contains(member);
                // Without a shared state the client cannot have removed anything: members it lacks are
                // left to arrive with the pull.
                if (!wanted && !(mirror.exists && shared.contains(member)))
                    continue;
                if (wanted && mirror.exists && shared.contains(member))
                    continue;
                const auto current = truthMembers.constFind(member);
                if (current != truthMembers.constEnd() && current->present == wanted)
                    continue;
                const qint64 clock = m_engine.tick();
                truth.members[property.name][member] = {wanted, {clock, me}};
                changes.append(QVariantMap{{QStringLiteral("id"), member}, {QStringLiteral("p"), wanted}, {QStringLiteral("c"), clock}});
            }
            if (!changes.isEmpty())
                relationships.insert(property.name, changes);
            QStringList members(pushed.begin(), pushed.end());
            members.sort();
            QVariantList list;
            for (const QString& member : members)
                list.append(member);
            // The mirror takes exactly what the client holds, not the merged members, so a member
            // only the truth has still shows as a difference when the record is pulled.
            mirror.values.insert(property.name, list);
            continue;
        }
        const QVariant value = record.value(property.name);
        // A reference into truth, with an empty entry added for a property not seen before;
        // assigning to current below is what changes the merged state.
        SyncEngine::Property& current = truth.properties[property.name];
        const QVariant truthValue = current.hasValue ? current.value : QVariant();
        // The order of these cases matters. Say the client last shared "A" and another has since
        // made it "B". Pushing "B" only brings the mirror up to date, pushing "A" is no edit and
        // leaves "B" to be pulled, and pushing "C" is a new change based on the version of "A".
        if (!current.version.isNull() && SyncValues::equal(value, truthValue)) {
            // Already the merged value: nothing to tell the others.
        } else if (mirror.exists && mirror.versions.contains(property.name)
                   && SyncValues::equal(value, mirror.values.value(property.name))) {
            // Unchanged here since it was shared; a newer value waits to be pulled.
            continue;
        } else if (!value.isValid() && current.version.isNull()) {
            // There was no value before and there is none now, so there is no removal to send.
            continue;
        } else {
            QString reason;
            // A refused value leaves truth and mirror as they were for this property, while the
            // others in the record still go out.
            if (!SyncValues::fits(value, property, &reason)) {
                noteProblem(entityName, identifier, reason);
                continue;
            }
            const qint64 clock = m_engine.tick();
            // The version the client's edit was built on, sent along as bc and bk. It is left out
            // when the client never shared this property.
            const SyncVersion base = mirror.versions.value(property.name);
            QVariantMap change{{QStringLiteral("c"), clock}};
            if (!base.isNull()) {
                change.insert(QStringLiteral("bc"), base.clock);
                change.insert(QStringLiteral("bk"), base.client);
            }
            // A change without v says that the value was removed.
            if (value.isValid())
                change.insert(QStringLiteral("v"), SyncValues::encode(value));
            properties.insert(property.name, change);
            current = {value.isValid(), value, {clock, me}, base};
        }
        if (value.isValid())
            mirror.values.insert(property.name, value);
        else
            mirror.values.remove(property.name);
        // Reached when the value equals the truth or has just become it, so the mirror takes the
        // truth's version and the next edit names that as its base.
        mirror.versions.insert(property.name, current.version);
    }
    const bool isNew = !truth.exists;
    truth.exists = true;
    truth.entity = entityName;
    mirror.fingerprint = m_problems.size() == problemsBefore ? fingerprint : QByteArray();
    if (!wasAlive && !isNew && properties.isEmpty() && relationships.isEmpty()) {
        // The client holds a record whose deletion it has not pulled yet: nothing of it is new.
        mirror.exists = true;
        mirror.entity = entityName;
        return m_engine.storeMirror(identifier, mirror, error);
    }
    // A new record gets an entry even with no properties, or the others would not learn of it. A
    // known record without differences writes no entry and only has its mirror stored below.
    if (isNew || !properties.isEmpty() || !relationships.isEmpty()) {
        QVariantMap entry{{QStringLiteral("id"), identifier}, {QStringLiteral("entity"), entityName}};
        if (!properties.isEmpty())
            entry.insert(QStringLiteral("props"), properties);
        if (!relationships.isEmpty())
            entry.insert(QStringLiteral("members"), relationships);
        entries->append(entry);
        if (!m_engine.storeTruth(identifier, truth, error))
            return false;
    }
    mirror.exists = true;
    mirror.entity = entityName;
    return m_engine.storeMirror(identifier, mirror, error);
}

bool SyncSession::clientFinishedPushingChangesWithNextAnchors(const QMap<QString, QString>& nextAnchors, Error* error)
{
    // A second call writes nothing and reports success, even if the first one failed; after a
    // cancel the answer is false.
    if (m_cancelled || m_pushed)
        return !m_cancelled;
    // Set before writing, so a push is tried once a session. Staged records are dropped whether it
    // worked or not, and after a failure the client pushes again in a new session.
    m_pushed = true;
    const bool written = writePush(nextAnchors, error);
    clearStaged();
    m_pushedIdentifiers.clear();
    m_shared.clear();
    return written;
}

bool SyncSession::writePush(const QMap<QString, QString>& nextAnchors, Error* error)
{
    // Leaving out just the record that could not be staged would lose the client's change without
    // a word, so nothing is pushed.
    if (m_stagingError) {
        setError(error, m_stagingError);
        return false;
    }
    if (!m_pendingBlobs.isEmpty()) {
        // Blobs that could not be written before: a second try, and the push fails without them.
        for (auto it = m_pendingBlobs.constBegin(); it != m_pendingBlobs.constEnd(); ++it) {
            Error blobError;
            if (!m_engine.m_transport->writeOnceDeferringName(QStringLiteral("blobs/") + it.key(), it.value(), &blobError)
                && !(blobError.domain() == SyncTransport::ErrorDomain && blobError.code() == SyncTransport::AlreadyExistsError)) {
                setError(error, blobError);
                return false;
            }
            m_engine.m_knownBlobs.insert(it.key());
            m_engine.m_unrecordedBlobs.insert(it.key());
        }
        m_pendingBlobs.clear();
    }
    // Every blob the change sets refer to is in the folder under its name before the first of them is.
    if (!m_engine.m_transport->syncWritten(error))
        return false;
    m_engine.checkpoint(QStringLiteral("push.blobsWritten"));
    // Truths, mirrors, sequence number, clock, anchors and blob digests change in one transaction,
    // so a failure on the way leaves the database as it was before the push.
    if (!m_engine.begin(error))
        return false;
    // A large push goes out in parts, each a change set of its own, written as soon as it is full; a
    // reader takes them in order like any others. Should the session end before it commits, the parts
    // already written are found at the next session and taken as this client's own, and the rest is
    // pushed again.
    qint64 sequence = std::max<qint64>(1, m_engine.meta(QStringLiteral("nextSequence")).toLongLong());
    QVariantList entries;
    qint64 entryBytes = 0;
    // Writes the gathered entries as one file and starts the next part. With a limit of 2 records,
    // 5 entries starting at sequence 7 go out as parts 7, 8 and 9 holding 2, 2 and 1, and
    // nextSequence becomes 10. With no entries it succeeds without a file, so the closing call
    // after a part that was just full uses up no number.
    auto writeChangeSet = [&]() {
        if (entries.isEmpty())
            return true;
        const QVariantMap changeSet{{QStringLiteral("format"), qint64(1)},
                                    {QStringLiteral("client"), m_engine.m_clientUuid},
                                    {QStringLiteral("sequence"), sequence},
                                    {QStringLiteral("records"), entries}};
        const QByteArray data = PropertyList::toData(changeSet, PropertyListFormat::Binary, error);
        if (data.isEmpty())
            return false;
        if (!m_engine.m_transport->writeOnce(QStringLiteral("clients/%1/%2.changes").arg(m_engine.m_clientUuid).arg(sequence), data, error))
            return false;
        m_engine.checkpoint(QStringLiteral("push.changeSetWritten"));
        ++sequence;
        if (!m_engine.setMeta(QStringLiteral("nextSequence"), QString::number(sequence), error))
            return false;
        m_pushedChangeCount += int(entries.size());
        entries.clear();
        entryBytes = 0;
        return true;
    };
    // The byte count is an estimate, taken from the staged data and not from the encoded change
    // set. It is tested after an entry is added, so a part may pass the limit by its last entry.
    auto isFull = [&]() { return entries.size() >= m_engine.m_changeSetRecordLimit || entryBytes >= SyncEngine::ChangeSetByteLimit; };

    // Rows come in the order the records were first staged.
    SqliteStatement staged = m_engine.m_db.prepare(QStringLiteral("SELECT id, data, fingerprint FROM staged ORDER BY rowid"), error);
    if (!staged.isValid()) {
        m_engine.rollback();
        return false;
    }
    int rc;
    // A step gives 100 while there is a row to read and 101 at the end; any other code ends the
    // loop too and is treated as a failure below.
    while ((rc = staged.step()) == 100) {
        const QByteArray data = staged.blob(1);
        QVariantMap record;
        {
            QDataStream stream(data);
            stream.setVersion(QDataStream::Qt_6_4);
            stream >> record;
        }
        const qsizetype before = entries.size();
        if (!finishPushOfRecord(staged.text(0), record, staged.blob(2), &entries, error)) {
            m_engine.rollback();
            return false;
        }
        // A record that brought no news adds no entry, so its size does not count towards the
        // part.
        if (entries.size() > before)
            entryBytes += data.size();
        if (isFull() && !writeChangeSet()) {
            m_engine.rollback();
            return false;
        }
    }
    // Lets go of the read of the staged table before the transaction goes on to deletions and the
    // commit.
    staged = SqliteStatement();
    if (rc != 101) {
        m_engine.rollback();
        setError(error, m_engine.m_db.lastError(SyncEngine::StateError, QStringLiteral("The records to push cannot be read.")));
        return false;
    }
    // Records the client no longer holds, of the entities it pushed whole, and those it deleted.
    QSet<QString> deletions = m_pushedDeletions;
    QSet<QString> pushedWhole;
    for (const QString& entity : std::as_const(m_entityNames)) {
        if (!shouldPushAllRecordsForEntityName(entity) && !m_pushAll.contains(entity))
            continue;
        pushedWhole.insert(entity);
        // An entity pushed whole without a single record has not been loaded yet. Without this, a
        // client that emptied it would delete nothing.
        if (!loadShared(entity, error)) {
            m_engine.rollback();
            return false;
        }
    }
    // With a, b and c shared and a and b pushed, only c is left in m_shared and is deleted. The
    // entity is checked because m_shared also holds records of entities pushed by changes only,
    // where a record not pushed is simply unchanged.
    for (auto it = m_shared.constBegin(); it != m_shared.constEnd(); ++it) {
        if (pushedWhole.contains(it->entity))
            deletions.insert(it.key());
    }
    QStringList sortedDeletions(deletions.begin(), deletions.end());
    sortedDeletions.sort();
    for (const QString& identifier : sortedDeletions) {
        std::optional<SyncEngine::Truth> truth = m_engine.loadTruth(identifier, error);
        if (!truth) {
            m_engine.rollback();
            return false;
        }
        // A record that is already deleted, or that the truth does not know, needs no entry, but
        // its mirror is still removed below because the client no longer holds it.
        if (truth->isAlive()) {
            const qint64 clock = m_engine.tick();
            truth->deleted = {clock, m_engine.m_clientUuid};
            entries.append(QVariantMap{{QStringLiteral("id"), identifier}, {QStringLiteral("entity"), truth->entity},
                                       {QStringLiteral("deleted"), clock}});
            entryBytes += identifier.size() + 64;
            if (!m_engine.storeTruth(identifier, *truth, error)) {
                m_engine.rollback();
                return false;
            }
        }
        if (!m_engine.removeMirror(identifier, error) || (isFull() && !writeChangeSet())) {
            m_engine.rollback();
            return false;
        }
    }
    if (!writeChangeSet()) {
        m_engine.rollback();
        return false;
    }
    // The clock is saved along with the changes stamped by it, so a later run goes on from there.
    // The anchors are kept only if the push commits.
    if (!m_engine.setMeta(QStringLiteral("clock"), QString::number(m_engine.m_clock), error) || !storeAnchors(nextAnchors, error)) {
        m_engine.rollback();
        return false;
    }
    for (const QString& digest : std::as_const(m_engine.m_unrecordedBlobs)) {
        auto* statement = m_engine.m_db.cached(QStringLiteral("INSERT OR IGNORE INTO blob (digest) VALUES (?)"), error);
        if (!statement) {
            m_engine.rollback();
            return false;
        }
        statement->bindText(1, digest);
        statement->execute();
    }
    if (!m_engine.commit(error))
        return false;
    // Cleared only after the commit: when a push fails, the digests stay and are recorded by the
    // next one.
    m_engine.m_unrecordedBlobs.clear();
    return true;
}

bool SyncSession::storeAnchors(const QMap<QString, QString>& anchors, Error* error)
{
    // Both callers have a transaction open and roll back on failure, so the anchors are stored
    // together or not at all.
    for (auto it = anchors.constBegin(); it != anchors.constEnd(); ++it) {
        if (!m_engine.setMeta(QStringLiteral("anchor:") + it.key(), it.value(), error))
            return false;
    }
    return true;
}

bool SyncSession::prepareToPullChangesForEntityNames(const QStringList& entityNames, Error* error)
{
    Q_UNUSED(entityNames);
    if (m_cancelled)
        return false;
    // The names given do not narrow this: the engine catches up as a whole, and the enumerator
    // picks the entities. Conflicts and problems met on the way are gathered in the session.
    if (!m_engine.catchUp(false, &m_conflicts, &m_problems, error))
        return false;
    m_pulled = true;
    return true;
}

bool SyncSession::shouldPullChangesForEntityName(const QString& entityName) const
{
    return m_pulled && !m_cancelled && m_entityNames.contains(entityName);
}

bool SyncSession::shouldReplaceAllRecordsOnClientForEntityName(const QString& entityName) const
{
    // The engine merges; it never asks a client to drop its records.
    Q_UNUSED(entityName);
    return false;
}

std::unique_ptr<SyncChangeEnumerator> SyncSession::changeEnumeratorForEntityNames(const QStringList& entityNames)
{
    // The enumerator works on this session by reference, so it must not outlive it.
    return std::make_unique<SyncChangeEnumerator>(*this, entityNames);
}

SyncChangeEnumerator::SyncChangeEnumerator(SyncSession& session, const QStringList& entityNames)
    : m_session(session)
    , m_entities(entityNames)
{
}

// Goes through the entities in the order given, fetching the pending identifiers of each when it
// is reached, and stops at the first record with something to offer. False means that the end is
// reached or the session was cancelled.
bool SyncChangeEnumerator::next(SyncChange* change)
{
    SyncEngine& engine = m_session.m_engine;
    while (!m_session.m_cancelled) {
        if (m_candidateIndex >= m_candidates.size()) {
            if (++m_entityIndex >= m_entities.size())
                return false;
            m_candidates = engine.pendingIdentifiers(m_entities[m_entityIndex]);
            m_candidateIndex = 0;
            continue;
        }
        const QString identifier = m_candidates[m_candidateIndex++];
        // The delivered records are kept in the session, so a second enumerator does not offer
        // them again.
        if (m_session.m_delivered.contains(identifier))
            continue;
        std::optional<SyncEngine::Truth> truth = engine.loadTruth(identifier, nullptr);
        std::optional<SyncEngine::Mirror> mirror = engine.loadMirror(identifier, nullptr);
        // State that cannot be read skips the record for now; it stays pending.
        if (!truth || !mirror)
            continue;
        SyncChange result;
        result.recordIdentifier = identifier;
        result.entityName = truth->entity;
        if (truth->isAlive()) {
            QVariantMap record = engine.presented(identifier, *truth);
            QStringList changed;
            // Finds values that are new or different, and the loop after it finds those that are
            // gone: a mirror with title "A" and note "x" against a record with title "B" gives
            // title and note. This must come before blobs are filled in, since the mirror holds
            // references, not data.
            for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
                if (it.key() == SyncSchema::RecordEntityNameKey)
                    continue;
                if (!mirror->exists || !SyncValues::equal(it.value(), mirror->values.value(it.key())))
                    changed.append(it.key());
            }
            if (mirror->exists) {
                for (auto it = mirror->values.constBegin(); it != mirror->values.constEnd(); ++it) {
                    if (!record.contains(it.key()))
                        changed.append(it.key());
                }
            }
            if (mirror->exists && changed.isEmpty()) {
                // The client already holds the merged state, for instance because it pushed the
                // same values itself.
                engine.removePending(identifier, nullptr);
                continue;
            }
            // Blob references become the data, checked against their digests; a blob that has not
            // arrived (or is damaged) holds the change back until a later session.
            bool complete = true;
            for (auto it = record.begin(); it != record.end(); ++it) {
                if (!SyncValues::isBlobReference(it.value()))
                    continue;
                QByteArray data;
                Error error;
                if (!engine.fetchBlob(SyncValues::blobDigest(it.value()), SyncValues::blobSize(it.value()), &data, &error)) {
                    m_session.noteProblem(truth->entity, identifier,
                                          QStringLiteral("the data of \"%1\" is missing or damaged in the sync folder").arg(it.key()));
                    complete = false;
                    break;
                }
                it.value() = data;
            }
            if (!complete)
                continue;
            result.type = mirror->exists ? SyncChange::Type::Modify : SyncChange::Type::Add;
            result.record = record;
            result.changedProperties = changed;
        } else if (mirror->exists) {
            result.type = SyncChange::Type::Delete;
        } else {
            // The record was deleted before the client ever had it, so there is nothing to tell.
            engine.removePending(identifier, nullptr);
            continue;
        }
        // The type is kept because deletions are settled at the commit, without needing an answer
        // of their own.
        m_session.m_delivered.insert(identifier, result.type);
        *change = result;
        return true;
    }
    return false;
}

void SyncSession::clientAcceptedChangesForRecordWithIdentifier(const QString& identifier, const QVariantMap& formattedRecord,
                                                               const QString& newRecordIdentifier)
{
    Q_UNUSED(formattedRecord);
    if (!newRecordIdentifier.isEmpty() && newRecordIdentifier != identifier)
        qWarning().noquote() << "Sync: the client keeps" << identifier << "as" << newRecordIdentifier;
    // The truth is read again here, and the mirror is built from it rather than from the record as
    // the client formatted it. A value the client stored differently will thus look like an edit
    // at its next push.
    std::optional<SyncEngine::Truth> truth = m_engine.loadTruth(identifier, nullptr);
    if (!truth || !truth->exists)
        return;
    if (!truth->isAlive()) {
        m_engine.removeMirror(identifier, nullptr);
        m_engine.removePending(identifier, nullptr);
        return;
    }
    // No fingerprint is set, so the next push of this record is compared value by value instead of
    // being skipped as unchanged.
    SyncEngine::Mirror mirror;
    mirror.exists = true;
    mirror.entity = truth->entity;
    mirror.values = m_engine.presented(identifier, *truth);
    mirror.values.remove(SyncSchema::RecordEntityNameKey);
    // These versions become the base that the client's next edits name.
    for (auto it = truth->properties.constBegin(); it != truth->properties.constEnd(); ++it)
        mirror.versions.insert(it.key(), it->version);
    Error error;
    // The mirror and the pending mark change together; if either step fails, the record stays
    // pending with its old mirror and can be offered in a later session.
    if (!m_engine.begin(&error))
        return;
    if (!m_engine.storeMirror(identifier, mirror, &error) || !m_engine.removePending(identifier, &error)
        || !m_engine.commit(&error)) {
        m_engine.rollback();
        return;
    }
    m_engine.checkpoint(QStringLiteral("pull.accepted"));
}

void SyncSession::clientRefusedChangesForRecordWithIdentifier(const QString& identifier)
{
    // Not offered again until the record changes; the client's own record is pushed as it is.
    m_refusedOrLost.insert(identifier);
    // Read only to name the entity in the report; if it cannot be read, the name stays empty. The
    // mirror is left alone, as the client's own record has not changed.
    std::optional<SyncEngine::Truth> truth = m_engine.loadTruth(identifier, nullptr);
    noteProblem(truth ? truth->entity : QString(), identifier, localizedString(QStringLiteral("The library refused the change.")));
    m_engine.removePending(identifier, nullptr);
}

void SyncSession::clientLostRecordWithIdentifier(const QString& identifier, bool shouldReplaceOnNextSync)
{
    Q_UNUSED(shouldReplaceOnNextSync);
    m_refusedOrLost.insert(identifier);
    // Without a mirror, a later change reaches the client as an added record with all its
    // properties, and members missing from its next push are not taken as removals.
    m_engine.removeMirror(identifier, nullptr);
    m_engine.removePending(identifier, nullptr);
}

bool SyncSession::clientCommittedAcceptedChangesWithNextAnchors(const QMap<QString, QString>& nextAnchors, Error* error)
{
    if (m_cancelled)
        return false;
    if (!m_engine.begin(error))
        return false;
    // A deletion is taken when the client neither refused it nor lost the record.
    for (auto it = m_delivered.constBegin(); it != m_delivered.constEnd(); ++it) {
        // Added and modified records were settled as each was accepted, so only deletions are
        // left. An added or modified record that got no answer stays pending.
        if (it.value() != SyncChange::Type::Delete || m_refusedOrLost.contains(it.key()))
            continue;
        if (!m_engine.removeMirror(it.key(), error) || !m_engine.removePending(it.key(), error)) {
            m_engine.rollback();
            return false;
        }
    }
    if (!storeAnchors(nextAnchors, error)) {
        m_engine.rollback();
        return false;
    }
    return m_engine.commit(error);
}

void SyncSession::cancelSyncing()
{
    // Staged records are dropped, but what was already committed, such as a finished push or
    // accepted records, stays.
    m_cancelled = true;
    clearStaged();
    m_pushedIdentifiers.clear();
    m_shared.clear();
}

void SyncSession::finishSyncing()
{
    // Only a mark: the push and pull steps have committed their own work by now.
    m_finished = true;
}

} // namespace platform
