#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

class BlockOperation;
class Operation;
class OperationQueueCore;

// Runs operations on threads of its own, at most maxConcurrentOperationCount at a time (1 makes a serial
// queue, which runs its operations one after another in the order they were added). An operation starts
// when it is ready (its dependencies, in any queue, have finished) and the queue is not suspended; ready
// operations start oldest first. Finished operations leave the queue.
//
// Threads are made as work comes, up to the width, and end after a few idle seconds. The name appears in
// log lines and as the threads' name.
//
// Destroying the queue cancels what is left in it and waits until every operation has finished.
//
// A queue's worker drops its reference to a finished operation before it takes the queue's lock again, so an
// operation is torn down on its own thread. Dependencies work across queues.
class OperationQueue {
public:
    // The platform's default width: about one operation per processor.
    static constexpr int DefaultMaxConcurrentOperationCount = -1;

    explicit OperationQueue(const QString& name = {});
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    QString name() const;
    void setName(const QString& name);

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);

    // How the queue's threads share the processors with the rest of the program. Background work (what
    // the user does not wait for: thumbnails made ahead, cache writes) runs at a lower scheduling priority,
    // so the main thread and the queues the user waits for are served first on a busy machine; it still
    // gets every processor time left over. A change reaches running threads at their next operation.
    enum class QualityOfService { Default, Background };
    QualityOfService qualityOfService() const;
    void setQualityOfService(QualityOfService quality);

    // A suspended queue starts nothing (not even cancelled operations); running ones go on.
    bool isSuspended() const;
    void setSuspended(bool suspended);

    // Queues the operation; refused with a log line when it is already in a queue or has started.
    void addOperation(const std::shared_ptr<Operation>& operation);
    std::shared_ptr<BlockOperation> addOperationWithBlock(std::function<void()> block);

    // The operations not yet finished, oldest first (walk from the back for newest first).
    QList<std::shared_ptr<Operation>> operations() const;
    qsizetype operationCount() const;

    void cancelAllOperations();
    // Blocks until every operation in the queue (including those added meanwhile) has finished. On the
    // main thread the calls that the operations make to it keep running, so operations that wait for
    // the main thread finish. Answers false, without waiting for operations that cannot start, when the
    // queue is suspended and nothing in it runs; and false when called from an operation of this queue.
    bool waitUntilAllOperationsAreFinished();

    // The queue running the calling thread's operation, or null.
    static OperationQueue* currentQueue();

private:
    std::shared_ptr<OperationQueueCore> m_core;
};

} // namespace platform
