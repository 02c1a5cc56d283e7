#pragma once

#include "platform/core/Error.h"
#include "platform/core/Object.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class OperationQueueCore;

// One piece of work, run once, usually by an OperationQueue on one of its threads. Subclasses override
// main(); a concurrent operation overrides start() instead, returns once its work is under way and
// reports the end itself with setExecuting(false) and setFinished(true).
//
// State is observable under the keys "isCancelled", "isExecuting", "isFinished" and "isReady"; observers
// are told on the thread that changes the state (the queue's thread for a plain operation), so register
// them before the operation is queued and remove them after it has finished.
//
// An exception thrown by main() is caught: one line goes to standard error and the operation keeps the
// failure as error(); the operation then finishes as usual, so queues, dependents and waiters go on.
//
// Operations are shared: create them with std::make_shared. A queue keeps its operations until they
// finish, and an operation keeps its dependencies.
class Operation : public Object, public std::enable_shared_from_this<Operation> {
public:
    Operation();
    ~Operation() override;

    // Runs the operation on the calling thread. A cancelled operation finishes without running main;
    // otherwise it is executing while main runs, then finished. Starting one that is not ready, or that
    // already started, is refused with a log line.
    virtual void start();
    // The work; the base does nothing.
    virtual void main();
    // True for an operation whose start() returns before the work is done.
    virtual bool isConcurrent() const;
    // Marks the operation cancelled. main() is expected to test isCancelled() between its stages; one not
    // yet started then finishes without running main, and no longer waits for its dependencies.
    virtual void cancel();

    bool isCancelled() const { return m_cancelled.load(); }
    bool isExecuting() const { return m_executing.load(); }
    bool isFinished() const { return m_finished.load(); }
    // Every dependency has finished, or the operation is cancelled.
    bool isReady() const { return m_ready.load(); }

    // The operation starts only after every dependency has finished, whichever queue runs it. Dependencies
    // are added before the operation starts.
    void addDependency(const std::shared_ptr<Operation>& operation);
    void removeDependency(const std::shared_ptr<Operation>& operation);
    QList<std::shared_ptr<Operation>> dependencies() const;

    // Called once, on the thread that finished the operation, right after it finished and before its
    // queue lets it go (so a queue's waiters see it done).
    void setCompletionBlock(std::function<void()> block);

    // Blocks until the operation has finished and its completion block has run. On the main thread the
    // calls made to it meanwhile keep running (MainThread).
    void waitUntilFinished();

    QString name() const;
    void setName(const QString& name);

    // The failure an exception in main() left, or a failure the subclass recorded; null when none.
    Error error() const;

    static inline const QString IsCancelledKey = QStringLiteral("isCancelled");
    static inline const QString IsExecutingKey = QStringLiteral("isExecuting");
    static inline const QString IsFinishedKey = QStringLiteral("isFinished");
    static inline const QString IsReadyKey = QStringLiteral("isReady");

protected:
    // For concurrent operations (and the base start): change the state and tell observers. Finishing
    // tells dependents and the queue, runs the completion block and releases waiters; it happens once.
    void setExecuting(bool executing);
    void setFinished(bool finished);
    void setError(const Error& error);

    const KeyValueAccessors* accessors() const override;

private:
    friend class OperationQueueCore;

    // Runs main(), turning an exception into a logged, kept error.
    void runMain();
    void recordException(const std::exception_ptr& exception, const char* where);
    void updateReadiness();
    void lockState();
    void unlockState();
    // Sets flag between will/did change of key, unless it already holds value; answers whether it changed.
    bool changeState(const QString& key, std::atomic<bool>& flag, bool value);
    bool computeReady() const;
    // Whether the queue may take it: not yet in a queue and not started. Marks it taken.
    bool attachToQueue(const std::shared_ptr<OperationQueueCore>& core);
    std::shared_ptr<OperationQueueCore> queueCore() const;
    QString logName() const;

    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_executing { false };
    std::atomic<bool> m_finished { false };
    std::atomic<bool> m_ready { true };
    std::atomic<bool> m_started { false };
    std::atomic<bool> m_finishing { false };
    std::atomic<bool> m_settled { false };

    mutable std::mutex m_mutex; // dependencies, dependents, queue, name, error, completion block
    QList<std::shared_ptr<Operation>> m_dependencies;
    QList<std::weak_ptr<Operation>> m_dependents;
    std::weak_ptr<OperationQueueCore> m_queue;
    bool m_inQueue = false;
    QString m_name;
    Error m_error;
    std::function<void()> m_completionBlock;
    // Held while observers hear of a state change, so changes made on two threads at once (a cancel on
    // the main thread, the end of main on the queue's) reach observers one after the other.
    std::recursive_mutex m_stateMutex;
    std::atomic<int> m_stateWaiters { 0 };
};

} // namespace platform
