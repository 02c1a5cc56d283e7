/*
 * Gives callers a queue object whose state and scheduling live in a shared OperationQueueCore, to
 * which nearly all calls are forwarded. The core knows its queue through an owner pointer, which
 * currentQueue() uses to get from the running core back to the queue. Destruction cancels and
 * drains the operations before the core is shut down.
 */
#include "platform/core/OperationQueue.h"

#include "platform/core/BlockOperation.h"
#include "platform/core/OperationQueueCore.h"

namespace platform {

OperationQueue::OperationQueue(const QString& name)
    : m_core(std::make_shared<OperationQueueCore>(name.isEmpty() ? QStringLiteral("operation queue") : name))
{
    m_core->setOwner(this);
}

OperationQueue::~OperationQueue()
{
    // Cleared first, so operations still finishing get null from currentQueue() instead of a queue
    // being destroyed.
    m_core->setOwner(nullptr);
    cancelAllOperations();
    // Cancelled operations that never started still have to run to their (immediate) end.
    m_core->setSuspended(false);
    // Blocks until the core is empty, so a running main() that does not test isCancelled() delays
    // destruction until it returns.
    m_core->waitUntilEmpty();
    m_core->shutDown();
}

QString OperationQueue::name() const
{
    return m_core->name();
}

void OperationQueue::setName(const QString& name)
{
    m_core->setName(name);
}

int OperationQueue::maxConcurrentOperationCount() const
{
    return m_core->maxConcurrentOperationCount();
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    m_core->setMaxConcurrentOperationCount(count);
}

OperationQueue::QualityOfService OperationQueue::qualityOfService() const
{
    return m_core->isBackground() ? QualityOfService::Background : QualityOfService::Default;
}

void OperationQueue::setQualityOfService(QualityOfService quality)
{
    m_core->setBackground(quality == QualityOfService::Background);
}

bool OperationQueue::isSuspended() const
{
    return m_core->isSuspended();
}

void OperationQueue::setSuspended(bool suspended)
{
    m_core->setSuspended(suspended);
}

void OperationQueue::addOperation(const std::shared_ptr<Operation>& operation)
{
    m_core->addOperation(operation);
}

std::shared_ptr<BlockOperation> OperationQueue::addOperationWithBlock(std::function<void()> block)
{
    auto operation = std::make_shared<BlockOperation>(std::move(block));
    m_core->addOperation(operation);
    return operation;
}

QList<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    return m_core->operations();
}

qsizetype OperationQueue::operationCount() const
{
    return m_core->operationCount();
}

void OperationQueue::cancelAllOperations()
{
    // Works on a copy of the list, so operations added afterwards are not cancelled. Running ones
    // are only flagged.
    const QList<std::shared_ptr<Operation>> operations = m_core->operations();
    for (const std::shared_ptr<Operation>& operation : operations)
        operation->cancel();
}

bool OperationQueue::waitUntilAllOperationsAreFinished()
{
    return m_core->waitUntilEmpty();
}

// Null when no core is current on the caller, or when its queue's destructor has begun.
OperationQueue* OperationQueue::currentQueue()
{
    OperationQueueCore* core = OperationQueueCore::current();
    return core ? core->owner() : nullptr;
}

} // namespace platform
