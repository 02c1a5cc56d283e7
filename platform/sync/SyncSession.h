#pragma once

#include "platform/sync/SyncEngine.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

namespace platform {

// One change the engine hands to the client when it pulls.
struct SyncChange {
    enum class Type { Add = 1, Modify = 2, Delete = 3 };
    Type type = Type::Add;
    QString recordIdentifier;
    QString entityName;
    // The whole record (entity name under SyncSchema::RecordEntityNameKey), blobs resolved and verified;
    // empty for a deletion.
    QVariantMap record;
    // The properties whose values differ from what the client last shared.
    QStringList changedProperties;
};

// The changes of some entities, made one at a time as the client asks for them.
class SyncChangeEnumerator {
public:
    SyncChangeEnumerator(SyncSession& session, const QStringList& entityNames);
    // The next change, or false when there are none left.
    bool next(SyncChange* change);

private:
    SyncSession& m_session;
    QStringList m_entities;
    int m_entityIndex = -1;
    QStringList m_candidates;
    int m_candidateIndex = 0;
};

// A session with the engine, in the order the client drives it: push records, finish pushing, prepare
// to pull, enumerate the changes, accept or refuse each, commit. Nothing reaches the folder before
// clientFinishedPushingChanges; a session cancelled or abandoned before then leaves the folder and the
// engine's state as they were, and the next session pushes again.
class SyncSession {
public:
    SyncSession(SyncEngine& engine, const QStringList& entityNames, bool slow);
    ~SyncSession();

    bool isSlowSync() const { return m_slow; }
    QStringList entityNames() const { return m_entityNames; }

    void clientDidResetEntityNames(const QStringList& entityNames);
    void clientWantsToPushAllRecordsForEntityNames(const QStringList& entityNames);
    bool shouldPushAllRecordsForEntityName(const QString& entityName) const;
    bool shouldPushChangesForEntityName(const QString& entityName) const;
    // A record as the client holds it; its entity is named under SyncSchema::RecordEntityNameKey.
    void pushChangesFromRecord(const QVariantMap& record, const QString& identifier);
    void deleteRecordWithIdentifier(const QString& identifier);
    // Writes what was pushed as one change set. Fails when the folder cannot take it; then nothing of
    // the push is recorded and the next session pushes again.
    bool clientFinishedPushingChangesWithNextAnchors(const QMap<QString, QString>& nextAnchors, Error* error = nullptr);

    // Reads and merges what the other clients wrote. False with an error when the folder cannot be
    // read; records refused as invalid are reported in problems() and do not stop the pull.
    bool prepareToPullChangesForEntityNames(const QStringList& entityNames, Error* error = nullptr);
    bool shouldPullChangesForEntityName(const QString& entityName) const;
    bool shouldReplaceAllRecordsOnClientForEntityName(const QString& entityName) const;
    std::unique_ptr<SyncChangeEnumerator> changeEnumeratorForEntityNames(const QStringList& entityNames);
    void clientAcceptedChangesForRecordWithIdentifier(const QString& identifier, const QVariantMap& formattedRecord,
                                                      const QString& newRecordIdentifier);
    void clientRefusedChangesForRecordWithIdentifier(const QString& identifier);
    void clientLostRecordWithIdentifier(const QString& identifier, bool shouldReplaceOnNextSync);
    bool clientCommittedAcceptedChangesWithNextAnchors(const QMap<QString, QString>& nextAnchors, Error* error = nullptr);

    void cancelSyncing();
    void finishSyncing();
    bool isCancelled() const { return m_cancelled; }
    bool isFinished() const { return m_finished; }

    // What this session met: values that lost to a concurrent edit, and records refused.
    const QList<SyncConflict>& conflicts() const { return m_conflicts; }
    const QList<SyncProblem>& problems() const { return m_problems; }
    int pushedChangeCount() const { return m_pushedChangeCount; }

private:
    friend class SyncChangeEnumerator;

    bool storeAnchors(const QMap<QString, QString>& anchors, Error* error);
    bool writePush(const QMap<QString, QString>& nextAnchors, Error* error);
    bool finishPushOfRecord(const QString& identifier, const QVariantMap& record, const QByteArray& fingerprint,
                            QVariantList* entries, Error* error);
    bool stage(const QString& identifier, const QVariantMap& record, const QByteArray& fingerprint);
    void unstage(const QString& identifier);
    void clearStaged();
    bool loadShared(const QString& entity, Error* error);
    void noteProblem(const QString& entity, const QString& identifier, const QString& reason);

    SyncEngine& m_engine;
    QStringList m_entityNames;
    bool m_slow = false;
    bool m_cancelled = false;
    bool m_finished = false;
    bool m_pushed = false;
    bool m_pulled = false;
    QSet<QString> m_pushAll;
    // The records the engine holds as the client last shared them, of the entities met so far, each
    // with the fingerprint of its last push (empty when that no longer tells): taken out as the client
    // pushes them, so those left of an entity pushed whole are the ones the client deleted.
    struct Shared {
        QString entity;
        QByteArray fingerprint;
    };
    QHash<QString, Shared> m_shared;
    QSet<QString> m_sharedLoaded;
    // Records pushed that were not among those shared; those that changed since their last push wait in
    // the engine's "staged" table, the others are done with when they arrive.
    QSet<QString> m_pushedIdentifiers;
    QSet<QString> m_stagedIdentifiers;
    Error m_stagingError;
    QSet<QString> m_pushedDeletions;
    QHash<QString, QByteArray> m_pendingBlobs;
    QSet<QString> m_deliveredDeletions;
    QSet<QString> m_refusedOrLost;
    QHash<QString, SyncChange::Type> m_delivered;
    QList<SyncConflict> m_conflicts;
    QList<SyncProblem> m_problems;
    int m_pushedChangeCount = 0;
};

} // namespace platform
