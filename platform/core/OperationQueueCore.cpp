#include "platform/core/OperationQueueCore.h"

#include "platform/core/Operation.h"
#include "platform/core/PerformQueue.h"

#include <QThread>

#include <chrono>
#include <cstdio>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// A thread with nothing to run for this long ends; the next operation starts a new one.
constexpr std::chrono::seconds IdleThreadLifetime { 5 };

thread_local OperationQueueCore* t_currentCore = nullptr;

// How much lower a background queue's threads are scheduled than the process (in nice steps).
constexpr int BackgroundNiceIncrement = 10;

// Puts the calling thread at the scheduling priority its queue asks for; threads start at the process's.
void applyBackground(bool background)
{
    thread_local int applied = -1;
    if (applied == int(background))
        return;
    // The process's priority is its main thread's (a new thread takes the priority of the thread that
    // made it, which may be a background one).
    errno = 0;
    const int main = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    const int processNice = errno == 0 ? main : 0;
    const int nice = background ? std::min(19, processNice + BackgroundNiceIncrement) : processNice;
    // Raising a thread's priority back may be refused without the right to; it then stays lower.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), nice);
    applied = int(background);
}

} // namespace

OperationQueueCore::OperationQueueCore(const QString& name)
    : m_name(name)
{
}

QString OperationQueueCore::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void OperationQueueCore::setName(const QString& name)
{
    std::lock_guard lock(m_mutex);
    m_name = name;
}

OperationQueue* OperationQueueCore::owner() const
{
    std::lock_guard lock(m_mutex);
    return m_owner;
}

void OperationQueueCore::setOwner(OperationQueue* owner)
{
    std::lock_guard lock(m_mutex);
    m_owner = owner;
}

OperationQueueCore* OperationQueueCore::current()
{
    return t_currentCore;
}

int OperationQueueCore::maxConcurrentOperationCount() const
{
    std::lock_guard lock(m_mutex);
    return m_maxConcurrent;
}

void OperationQueueCore::setMaxConcurrentOperationCount(int count)
{
    std::lock_guard lock(m_mutex);
    m_maxConcurrent = count < 0 ? -1 : count;
    scheduleLocked();
}

int OperationQueueCore::widthLocked() const
{
    if (m_maxConcurrent >= 0)
        return m_maxConcurrent;
    return std::max(2, QThread::idealThreadCount());
}

bool OperationQueueCore::isSuspended() const
{
    std::lock_guard lock(m_mutex);
    return m_suspended;
}

void OperationQueueCore::setSuspended(bool suspended)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_suspended == suspended)
            return;
        m_suspended = suspended;
        scheduleLocked();
    }
    // A wait on a suspended queue gives up; tell waiters to look again.
    PerformQueue::wakeWaiters();
}

bool OperationQueueCore::addOperation(const std::shared_ptr<Operation>& operation)
{
    if (!operation)
        return false;
    if (!operation->attachToQueue(shared_from_this())) {
        std::fprintf(stderr, "%s: operation not added, it is already in a queue or has started\n",
                     qPrintable(name()));
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_entries.push_back(Entry { operation, false });
    scheduleLocked();
    return true;
}

QList<std::shared_ptr<Operation>> OperationQueueCore::operations() const
{
    std::lock_guard lock(m_mutex);
    QList<std::shared_ptr<Operation>> result;
    result.reserve(qsizetype(m_entries.size()));
    for (const Entry& entry : m_entries)
        result.append(entry.operation);
    return result;
}

qsizetype OperationQueueCore::operationCount() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_entries.size());
}

bool OperationQueueCore::hasStartableLocked() const
{
    if (m_suspended || m_running >= widthLocked())
        return false;
    for (const Entry& entry : m_entries)
        if (!entry.started && entry.operation->isReady())
            return true;
    return false;
}

OperationQueueCore::Entry* OperationQueueCore::nextStartableLocked()
{
    if (m_suspended || m_running >= widthLocked())
        return nullptr;
    // Oldest first: operations of a serial queue run in the order they were added.
    for (Entry& entry : m_entries)
        if (!entry.started && entry.operation->isReady())
            return &entry;
    return nullptr;
}

void OperationQueueCore::scheduleLocked()
{
    if (m_stopping || m_suspended)
        return;
    const int free = widthLocked() - m_running;
    if (free <= 0)
        return;
    int startable = 0;
    for (const Entry& entry : m_entries)
        if (!entry.started && entry.operation->isReady() && ++startable >= free)
            break;
    if (startable == 0)
        return;
    m_workAvailable.notify_all();
    // Threads beyond the idle ones, up to the width; a concurrent operation that returned from start
    // still counts as running but no longer holds a thread.
    int wanted = startable - m_idleThreads;
    while (wanted-- > 0 && m_threads < widthLocked()) {
        ++m_threads;
        std::thread([core = shared_from_this()] { core->workerLoop(); }).detach();
    }
}

void OperationQueueCore::workerLoop()
{
    t_currentCore = this;
    {
        const QByteArray threadName = name().toUtf8().left(15);
        if (!threadName.isEmpty())
            pthread_setname_np(pthread_self(), threadName.constData());
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (Entry* entry = nextStartableLocked()) {
            entry->started = true;
            ++m_running;
            std::shared_ptr<Operation> operation = entry->operation;
            lock.unlock();
            applyBackground(m_background.load());
            try {
                operation->start();
            } catch (...) {
                // Only an overridden start can get here; the base catches what main throws.
                operation->recordException(std::current_exception(), "start");
                if (!operation->isFinished()) {
                    operation->setExecuting(false);
                    operation->setFinished(true);
                }
            }
            // Refused: a dependency was added between the choice and the start. It starts again once it
            // is ready, and its entry keeps it alive meanwhile.
            const bool refused = !operation->isFinished() && !operation->isExecuting() && !operation->isConcurrent();
            const Operation* started = operation.get();
            // A finished operation has left the queue; this may be its last reference, and its teardown
            // (a context and all it fetched) must not hold the queue's lock that other threads ask.
            operation.reset();
            lock.lock();
            if (refused) {
                for (Entry& waiting : m_entries)
                    if (waiting.operation.get() == started && waiting.started) {
                        waiting.started = false;
                        --m_running;
                    }
            }
            continue;
        }
        if (m_stopping)
            break;
        ++m_idleThreads;
        const bool woken = m_workAvailable.wait_for(lock, IdleThreadLifetime,
                                                    [this] { return m_stopping || hasStartableLocked(); });
        --m_idleThreads;
        if (!woken)
            break;
    }
    --m_threads;
    t_currentCore = nullptr;
    lock.unlock();
    PerformQueue::wakeWaiters();
}

void OperationQueueCore::operationBecameReady()
{
    std::lock_guard lock(m_mutex);
    scheduleLocked();
}

void OperationQueueCore::operationDidFinish(Operation* operation)
{
    std::shared_ptr<Operation> released;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->operation.get() != operation)
                continue;
            if (it->started)
                --m_running;
            // Released outside the lock: the last reference may be this one.
            released = std::move(it->operation);
            m_entries.erase(it);
            break;
        }
        scheduleLocked();
    }
    PerformQueue::wakeWaiters();
}

bool OperationQueueCore::waitUntilEmpty()
{
    if (t_currentCore == this) {
        std::fprintf(stderr, "%s: an operation cannot wait for its own queue\n", qPrintable(name()));
        return false;
    }
    bool gaveUp = false;
    PerformQueue::waitUntil([this, &gaveUp] {
        std::lock_guard lock(m_mutex);
        if (m_entries.empty())
            return true;
        if (m_suspended && m_running == 0) {
            gaveUp = true;
            return true;
        }
        return false;
    });
    if (gaveUp)
        std::fprintf(stderr, "%s: not waiting for %d operations of a suspended queue\n", qPrintable(name()),
                     int(operationCount()));
    return !gaveUp;
}

void OperationQueueCore::shutDown()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_owner = nullptr;
    }
    m_workAvailable.notify_all();
    if (t_currentCore == this) {
        // The last owner let go from one of the queue's own threads: that thread ends by itself.
        return;
    }
    // Served: a thread may still be inside the start() of an operation that already reported its end,
    // waiting for a call to the main thread.
    PerformQueue::waitUntil([this] {
        std::lock_guard lock(m_mutex);
        return m_threads == 0;
    });
}

} // namespace platform
