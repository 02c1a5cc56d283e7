#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class Operation;
class OperationQueue;

// The shared state of one OperationQueue: its operations, its threads and its limits. Operations and
// the queue's threads hold it, so an operation finishing on any thread reaches it safely while the
// queue object goes away. Internal to OperationQueue and Operation.
class OperationQueueCore : public std::enable_shared_from_this<OperationQueueCore> {
public:
    explicit OperationQueueCore(const QString& name);

    QString name() const;
    void setName(const QString& name);
    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    bool isSuspended() const;
    void setSuspended(bool suspended);
    // Background queues' threads run at a lower scheduling priority (OperationQueue::QualityOfService).
    bool isBackground() const { return m_background.load(); }
    void setBackground(bool background) { m_background.store(background); }

    bool addOperation(const std::shared_ptr<Operation>& operation);
    QList<std::shared_ptr<Operation>> operations() const;
    qsizetype operationCount() const;

    // Waits (serving the caller's calls) until no operation is left; answers false without waiting
    // further when the queue is suspended and nothing runs, since nothing would then ever finish.
    bool waitUntilEmpty();
    // Stops the threads once they are idle and waits for them to end.
    void shutDown();

    void operationBecameReady();
    void operationDidFinish(Operation* operation);

    // The queue whose thread calls, or null.
    static OperationQueueCore* current();
    OperationQueue* owner() const;
    void setOwner(OperationQueue* owner);

private:
    struct Entry {
        std::shared_ptr<Operation> operation;
        bool started = false;
    };

    int widthLocked() const;
    bool hasStartableLocked() const;
    Entry* nextStartableLocked();
    void scheduleLocked();
    void workerLoop();

    mutable std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    QString m_name;
    OperationQueue* m_owner = nullptr;
    std::vector<Entry> m_entries;
    int m_maxConcurrent = -1;
    int m_running = 0;
    int m_threads = 0;
    int m_idleThreads = 0;
    bool m_suspended = false;
    bool m_stopping = false;
    std::atomic<bool> m_background{false};
};

} // namespace platform
