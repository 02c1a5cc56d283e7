#pragma once

#include "model/CVLibraryOperation.h"
#include "platform/core/Error.h"
#include "platform/sync/SyncEngine.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace platform {
class SyncSession;
struct SyncChange;
}

class CVISyncOperation;

// What a session tells its delegate (the activity row). Every call but syncOperationWillCancel comes on
// the main thread while the session waits; a delegate overrides the calls it answers.
class CVISyncOperationDelegate {
public:
    virtual ~CVISyncOperationDelegate() = default;
    virtual void syncOperationDidStart(CVISyncOperation*) {}
    virtual void syncOperationWillStartPushing(CVISyncOperation*, unsigned count) { Q_UNUSED(count); }
    virtual void syncOperationWillStartPushingChangesForEntityName(CVISyncOperation*, const QString&) {}
    virtual void syncOperationDidPushPercentageOfChanges(CVISyncOperation*, double share, const QString& entityName)
    {
        Q_UNUSED(share);
        Q_UNUSED(entityName);
    }
    virtual void syncOperationDidFinishPushingChangesForEntityName(CVISyncOperation*, const QString&) {}
    virtual void syncOperationDidFinishPushingChanges(CVISyncOperation*) {}
    virtual void syncOperationWillStartPullingChanges(CVISyncOperation*) {}
    virtual void syncOperationWillCancel(CVISyncOperation*) {}
    virtual void syncOperationDidEnd(CVISyncOperation*) {}
};

// One synchronisation session of the open library with the sync engine: every record of the 22 synced
// entities is pushed (items and notes in batches), the changes the engine merged from the other computers
// are pulled and applied on the main thread, one by one, each saved as it is applied. Run by the sync
// thread, synchronously (start()).
class CVISyncOperation : public CVLibraryOperation {
public:
    static inline const QString CVISyncOperationErrorDomain = QStringLiteral("SyncOperation");
    static inline const QString CVISyncOperationErrorKey = QStringLiteral("com.halvern.Corvale.SyncOperationError");
    static inline const QString CVSyncDebugKey = QStringLiteral("SyncDebug");
    static inline const QString CVISyncOperationWillStartNotification = QStringLiteral("CVISyncOperationWillStartNotification");
    static inline const QString CVISyncOperationDidStartNotification = QStringLiteral("CVISyncOperationDidStartNotification");
    static inline const QString CVISyncOperationDidRemoveObjectsNotification = QStringLiteral("CVISyncOperationDidRemoveObjectsNotification");
    static inline const QString CVISyncOperationDidEndNotification = QStringLiteral("CVISyncOperationDidEndNotification");
    static constexpr int BatchSize = 50;
    static constexpr qint64 BatchDataBound = 20971519;
    // How many times the session waits for the groups' background updates and saves their results before
    // it pushes.
    static constexpr int GroupUpdateRounds = 4;

    // Made on any thread; posts the will-start notification on the main thread and waits for it.
    static std::shared_ptr<CVISyncOperation> make();
    CVISyncOperation();

    void main() override;
    void cancel() override;
    QString operationClassName() const override { return QStringLiteral("CVISyncOperation"); }

    // The delegate is kept by the session (the activity row hands it a follower that outlives it).
    void setDelegate(std::shared_ptr<CVISyncOperationDelegate> delegate);
    std::shared_ptr<CVISyncOperationDelegate> delegate() const;
    QHash<QString, QString> remappedIdentifierEntities() const { return m_remappedIdentifierEntities; }

    // What the session ended with (read on the main thread after the did-end notification): its error
    // when it failed, the values that lost to newer edits on other computers, and the records refused.
    platform::Error error() const;
    QList<platform::SyncConflict> conflicts() const;
    QList<platform::SyncProblem> problems() const;
    bool succeeded() const;

private:
    bool performSync(platform::Error* error);
    void waitForGroupUpdates();
    bool pushRecordsForEntityName(const QString& entityName, platform::Error* error);
    bool applyChange(const platform::SyncChange& change, const QString& entityName, platform::Error* error);
    bool cancelCheck();
    void endStep();
    void informDelegate(const std::function<void(CVISyncOperationDelegate*)>& call);

    std::shared_ptr<platform::SyncEngine> m_engine;
    std::unique_ptr<platform::SyncSession> m_session;
    QHash<QString, qint64> m_entityBatchCounts;
    QVariantMap m_remappedIdentifiers;
    QHash<QString, QString> m_remappedIdentifierEntities;
    bool m_loggingEnabled = false;
    mutable std::mutex m_mutex;
    std::shared_ptr<CVISyncOperationDelegate> m_delegate;
    platform::Error m_error;
    bool m_succeeded = false;
    QList<platform::SyncConflict> m_conflicts;
    QList<platform::SyncProblem> m_problems;
    // Pulled changes applied to the library (sync thread; read by the end step while the thread waits).
    int m_appliedChanges = 0;
};
