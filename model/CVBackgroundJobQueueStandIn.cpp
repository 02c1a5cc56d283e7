/*
 * Finds the job service for a kind, either the one put in place or a built-in serial queue made on
 * demand, and lets a caller cancel its jobs and wait for them.
 */
#include "model/CVBackgroundJobQueueStandIn.h"

#include "platform/core/Operation.h"

#include <atomic>

namespace {

// Indexed by slot(). Atomic, so a lookup on one thread can meet a replacement on another; this
// covers the pointer, not the service's lifetime.
std::atomic<CVBackgroundJobService*> installed[2] = {nullptr, nullptr};

int slot(CVBackgroundJobService::Kind kind)
{
    return kind == CVBackgroundJobService::Kind::FileCopies ? 0 : 1;
}

} // namespace

CVBackgroundJobService& CVBackgroundJobService::shared(Kind kind)
{
    if (CVBackgroundJobService* service = installed[slot(kind)].load())
        return *service;
    static CVBackgroundJobQueueStandIn fileCopies(QStringLiteral("File copies"));
    static CVBackgroundJobQueueStandIn downloads(QStringLiteral("Downloads"));
    return kind == Kind::FileCopies ? static_cast<CVBackgroundJobService&>(fileCopies) : downloads;
}

void CVBackgroundJobService::setShared(Kind kind, CVBackgroundJobService* service)
{
    installed[slot(kind)].store(service);
}

CVBackgroundJobQueueStandIn::CVBackgroundJobQueueStandIn(const QString& name)
    : m_queue(name)
{
    m_queue.setMaxConcurrentOperationCount(1);
}

void CVBackgroundJobQueueStandIn::addJob(const std::shared_ptr<platform::Operation>& job)
{
    m_queue.addOperation(job);
}

QList<std::shared_ptr<platform::Operation>> CVBackgroundJobQueueStandIn::jobs() const
{
    return m_queue.operations();
}

void CVBackgroundJobQueueStandIn::cancelAllJobs()
{
    // The wait must follow the cancel: returning earlier would let a running job go on writing.
    m_queue.cancelAllOperations();
    m_queue.waitUntilAllOperationsAreFinished();
}
