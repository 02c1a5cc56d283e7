#pragma once

#include "platform/core/Error.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/sync/SyncSchema.h"
#include "platform/sync/SyncTransport.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class SyncSession;

// The version of one property value, member or deletion: a hybrid logical clock and the client that
// wrote it. The greater version wins; equal clocks are ordered by client.
struct SyncVersion {
    qint64 clock = 0;
    QString client;

    bool isNull() const { return clock == 0 && client.isEmpty(); }
    bool operator==(const SyncVersion& other) const = default;
    bool operator<(const SyncVersion& other) const
    {
        return clock != other.clock ? clock < other.clock : client < other.client;
    }
    bool operator>(const SyncVersion& other) const { return other < *this; }
};

// A property whose value was changed on two machines since the value they last shared: the value that
// won everywhere and the one that lost.
struct SyncConflict {
    QString entityName;
    QString recordIdentifier;
    QString propertyName;
    QVariant winningValue;
    QVariant losingValue;
    QString losingClient;
};

// A record from the sync folder, or a whole change set, that the engine refused, or a change the
// client refused.
struct SyncProblem {
    QString entityName;
    QString recordIdentifier;
    QString reason;
};

// The engine behind the sync session. Its truth is the sync folder: each client appends change sets
// ("clients/<client>/<n>.changes") and item data as blobs ("blobs/<digest>"); the engine keeps, in a
// small SQLite file of its own, the merged records, what the client's library last shared, how far it
// has read each other client and the changes still to hand to the library. Merging takes, per
// property, the value of the greatest version; to-many relationships merge member by member; a
// deletion wins over edits older than it.
//
// One engine serves one library (one client) on one thread at a time.
class SyncEngine {
public:
    static inline const QString ErrorDomain = QStringLiteral("SyncEngine");
    enum ErrorCode { StateError = 1, FolderError = 2, NotRegisteredError = 3, SessionError = 4 };

    // Change sets above this size are refused unread.
    static constexpr qint64 MaximumChangeSetBytes = qint64(256) << 20;
    // A push larger than this goes out as several change sets, one after the other, so that neither this
    // client nor the ones reading it hold more than one such part in memory.
    static constexpr int ChangeSetRecordLimit = 2000;
    static constexpr qint64 ChangeSetByteLimit = qint64(8) << 20;

    SyncEngine(std::unique_ptr<SyncTransport> transport, const QString& statePath);
    ~SyncEngine();

    // Opens (or creates) the engine's state file; the client's identity in the folder is made once.
    bool open(Error* error = nullptr);
    bool isOpen() const { return m_db.isOpen(); }
    void close();

    void registerSchema(const SyncSchema& schema)
    {
        m_schema = schema;
        m_schemaFingerprints.clear();
    }
    const SyncSchema& schema() const { return m_schema; }
    // The program's client, by its identifier; kept in the state file.
    bool registerClient(const QString& identifier, Error* error = nullptr);
    bool isClientRegistered(const QString& identifier) const;

    // This library's identity in the folder (a UUID).
    QString clientUuid() const { return m_clientUuid; }
    SyncTransport& transport() { return *m_transport; }

    // A session for the named entities. lastAnchors are the client's anchors of its last committed
    // session; when they are not the ones the engine keeps, the session is a slow sync. Null when the
    // folder cannot be reached.
    std::unique_ptr<SyncSession> beginSession(const QStringList& entityNames,
                                              const QMap<QString, QString>& lastAnchors, Error* error = nullptr);

    // Whether another client has written a change set this engine has not read: the engine's request
    // to sync.
    bool hasChangesFromOtherClients(Error* error = nullptr);

    // Called with the name of each step a session reaches where it may be interrupted; for tests.
    void setCheckpointHandler(std::function<void(const QString&)> handler) { m_checkpoint = std::move(handler); }
    // The number of records after which a push starts another change set; for tests.
    void setChangeSetRecordLimit(int limit) { m_changeSetRecordLimit = std::max(1, limit); }

    // The merged record of identifier as the library would receive it (blobs left as references);
    // empty when unknown or deleted. For tests and diagnostics.
    QVariantMap mergedRecord(const QString& identifier);

private:
    friend class SyncSession;
    friend class SyncChangeEnumerator;

    struct Property {
        bool hasValue = false;
        QVariant value;
        SyncVersion version;
        // The version this value was written over.
        SyncVersion base;
    };
    struct Member {
        bool present = false;
        SyncVersion version;
    };
    struct Truth {
        QString entity;
        QHash<QString, Property> properties;
        QHash<QString, QHash<QString, Member>> members;
        SyncVersion deleted;
        bool exists = false;

        SyncVersion newest() const;
        bool isAlive() const;
    };
    struct Mirror {
        QString entity;
        QVariantMap values;
        QHash<QString, SyncVersion> versions;
        bool exists = false;
        // The fingerprint of the record as the client pushed it, when a push stores the mirror; it is
        // kept until the truth or the mirror of the record is stored again. A later push that brings
        // the same fingerprint would change nothing.
        QByteArray fingerprint;
    };

    void checkpoint(const QString& name);
    qint64 tick();
    void observeClock(qint64 clock);

    std::optional<Truth> loadTruth(const QString& identifier, Error* error);
    bool storeTruth(const QString& identifier, const Truth& truth, Error* error);
    std::optional<Mirror> loadMirror(const QString& identifier, Error* error);
    bool storeMirror(const QString& identifier, const Mirror& mirror, Error* error);
    bool removeMirror(const QString& identifier, Error* error);
    // Each record of entity the client shares, with the fingerprint of its last push while neither its
    // truth nor its mirror was stored since (empty otherwise).
    bool forEachShared(const QString& entity, const std::function<void(const QString&, const QByteArray&)>& visit, Error* error);
    // The record's truth changed: its next push is compared in full.
    bool forgetPush(const QString& identifier, Error* error);
    bool isBlobKnown(const QString& digest);
    // The fingerprint of a record as the client pushes it, the schema of its entity included: two 64-bit
    // hashes under this engine's own random seeds, not a cryptographic digest (the records are the
    // client's own, and a push of a record whose fingerprint changed is compared in full).
    QByteArray fingerprint(const QString& entity, const QVariantMap& record);
    bool addPending(const QString& identifier, const QString& entity, Error* error);
    bool removePending(const QString& identifier, Error* error);
    QStringList pendingIdentifiers(const QString& entity);

    QString meta(const QString& key) const;
    bool setMeta(const QString& key, const QString& value, Error* error);
    bool begin(Error* error);
    bool commit(Error* error);
    void rollback();

    // The record the library would hold for truth (blob references unresolved).
    QVariantMap presented(const QString& identifier, const Truth& truth) const;
    static QString versionText(const SyncVersion& version);

    // Merges one change set of client (own = written by this client and found unrecorded after an
    // interruption). Problems and conflicts are added to the lists.
    bool mergeChangeSet(const QString& client, qint64 sequence, const QVariantMap& changeSet, bool own,
                        QList<SyncConflict>* conflicts, QList<SyncProblem>* problems, Error* error);
    bool mergeRecordEntry(const QString& client, const QVariantMap& entry, bool own,
                          QList<SyncConflict>* conflicts, QString* reason, Error* error);
    bool readChangeSet(const QString& client, qint64 sequence, QVariantMap* changeSet, QString* reason, Error* error);
    // Reads what other clients wrote since the last session (and this client's own change sets left
    // unrecorded by an interruption).
    bool catchUp(bool ownOnly, QList<SyncConflict>* conflicts, QList<SyncProblem>* problems, Error* error);
    bool fetchBlob(const QString& digest, qint64 size, QByteArray* data, Error* error);

    std::unique_ptr<SyncTransport> m_transport;
    QString m_statePath;
    SqliteDatabase m_db;
    SyncSchema m_schema;
    QString m_clientUuid;
    qint64 m_clock = 0;
    size_t m_fingerprintSeeds[2] = {0, 0};
    QHash<QString, QByteArray> m_schemaFingerprints;
    // Blobs written into the folder since the engine opened; the others are looked up in the state file.
    QSet<QString> m_knownBlobs;
    QSet<QString> m_unrecordedBlobs;
    std::function<void(const QString&)> m_checkpoint;
    int m_changeSetRecordLimit = ChangeSetRecordLimit;
};

} // namespace platform
