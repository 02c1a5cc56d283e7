/*
 * Carries one operation through its life, from waiting on dependencies through execution to its
 * end. State flags with observable keys change through changeState(), which notifies under the
 * recursive state lock, while the plain mutex m_mutex covers the lists, queue link, name, error
 * and completion block. start() claims the operation, runs main() and ends in setFinished(), which
 * updates dependents, runs the completion block, tells the queue core and then releases waiters.
 * Dependencies are held strongly and dependents weakly, so an operation can reach those waiting on
 * it without keeping them alive.
 */
#include "platform/core/Operation.h"

#include "platform/core/Accessors.h"
#include "platform/core/OperationQueueCore.h"
#include "platform/core/PerformQueue.h"

#include <cstdio>
#include <exception>

namespace platform {

Operation::Operation() = default;

Operation::~Operation() = default;

const KeyValueAccessors* Operation::accessors() const
{
    // Built on the first call and shared by every instance afterwards. The state keys get a getter
    // only, so a key-value write has no setter to reach them.
    static const Accessors<Operation> table = Accessors<Operation>(Object::accessors())
                                                  .property(IsCancelledKey, &Operation::isCancelled)
                                                  .property(IsExecutingKey, &Operation::isExecuting)
                                                  .property(IsFinishedKey, &Operation::isFinished)
                                                  .property(IsReadyKey, &Operation::isReady)
                                                  .property(QStringLiteral("name"), &Operation::name,
                                                            &Operation::setName);
    return &table;
}

void Operation::start()
{
    // The exchange claims the operation, so of two threads calling start() at once at most one
    // gets past this test.
    if (m_started.exchange(true) || isFinished()) {
        std::fprintf(stderr, "%s: start refused, the operation has already started\n", qPrintable(logName()));
        return;
    }
    // Tested before readiness, so a cancelled operation ends here even while dependencies are
    // unfinished, without ever reporting isExecuting.
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    if (!isReady()) {
        // Gives the claim back, so a later start() can succeed once the dependencies are done;
        // addDependency() also refuses while m_started is set.
        m_started = false;
        std::fprintf(stderr, "%s: start refused, the operation is not ready\n", qPrintable(logName()));
        return;
    }
    setExecuting(true);
    runMain();
    setExecuting(false);
    setFinished(true);
}

void Operation::main()
{
}

bool Operation::isConcurrent() const
{
    return false;
}

void Operation::cancel()
{
    if (isFinished() || isCancelled())
        return;
    changeState(IsCancelledKey, m_cancelled, true);
    // Cancellation counts as ready, so an operation still waiting for dependencies becomes
    // startable now and its queue is told.
    updateReadiness();
}

void Operation::lockState()
{
    // The mutex is recursive: a thread that already holds it, such as updateReadiness() calling
    // changeState(), or an observer changing the state in turn, gets it at once.
    if (m_stateMutex.try_lock())
        return;
    // Another thread is telling observers about a change. On a thread with calls to serve (the main
    // thread), keep serving them meanwhile: that observer may be waiting for one of them.
    if (PerformQueue::current()) {
        // Counted before the wait begins, because unlockState() wakes waiters only when this count
        // is above zero.
        ++m_stateWaiters;
        // The condition itself takes the lock, so the mutex is already held when the wait ends and
        // must not be locked again.
        PerformQueue::waitUntil([this] { return m_stateMutex.try_lock(); });
        --m_stateWaiters;
        return;
    }
    m_stateMutex.lock();
}

void Operation::unlockState()
{
    // Released before the wake-up, otherwise a woken waiter's try_lock() would fail again.
    m_stateMutex.unlock();
    if (m_stateWaiters.load() > 0)
        PerformQueue::wakeWaiters();
}

bool Operation::changeState(const QString& key, std::atomic<bool>& flag, bool value)
{
    // The comparison is made under the lock, so two threads setting the same value cause one
    // will/did pair, and only the first gets true back.
    lockState();
    const bool changed = flag.load() != value;
    if (changed) {
        willChangeValueForKey(key);
        flag = value;
        didChangeValueForKey(key);
    }
    unlockState();
    return changed;
}

void Operation::runMain()
{
    try {
        main();
    } catch (...) {
        recordException(std::current_exception(), "main");
    }
}

// Rethrows the captured exception to learn its type; anything not derived from std::exception gets
// a generic error. The last failure wins: a throwing completion block replaces the error main()
// left.
void Operation::recordException(const std::exception_ptr& exception, const char* where)
{
    Error error;
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        error = Error::fromException(e);
    } catch (...) {
        error = Error::make(QStringLiteral("Exception"), 0, QStringLiteral("unknown exception"));
    }
    std::fprintf(stderr, "%s: exception in %s: %s\n", qPrintable(logName()), where,
                 qPrintable(error.localizedDescription()));
    setError(error);
}

// Takes m_mutex through name() and queueCore(), so it must not be called with that mutex held.
// Class Job, name load and queue io give: Job "load" on io.
QString Operation::logName() const
{
    const QString own = name();
    QString result = own.isEmpty() ? className() : className() + QStringLiteral(" \"") + own + QStringLiteral("\"");
    if (auto core = queueCore())
        result += QStringLiteral(" on ") + core->name();
    return result;
}

void Operation::setExecuting(bool executing)
{
    changeState(IsExecutingKey, m_executing, executing);
}

void Operation::setFinished(bool finished)
{
    // Finishing happens once; an operation never becomes unfinished again.
    if (!finished || m_finished.load())
        return;
    // Whoever holds the operation may let it go as soon as the queue does; keep it alive to the end here.
    const std::shared_ptr<Operation> self = weak_from_this().lock();
    // Claimed first, so two threads finishing at once (a cancel and the work) finish it once; a start()
    // that comes after is refused.
    if (m_finishing.exchange(true))
        return;
    m_started = true;
    changeState(IsFinishedKey, m_finished, true);

    QList<std::weak_ptr<Operation>> dependents;
    std::function<void()> completion;
    std::shared_ptr<OperationQueueCore> core;
    {
        std::lock_guard lock(m_mutex);
        dependents = m_dependents;
        // Moved out under the lock but called without it, because m_mutex is not recursive and the
        // block may call name(), error() or other methods that take it.
        completion = std::move(m_completionBlock);
        m_completionBlock = nullptr;
        core = m_queue.lock();
    }
    // A dependent added after the copy was taken is not missed: m_finished was set earlier, so the
    // updateReadiness() at the end of its addDependency() already sees this operation as finished.
    for (const std::weak_ptr<Operation>& weak : std::as_const(dependents))
        if (std::shared_ptr<Operation> dependent = weak.lock())
            dependent->updateReadiness();
    if (completion) {
        try {
            completion();
        } catch (...) {
            recordException(std::current_exception(), "completion block");
        }
    }
    if (core)
        core->operationDidFinish(this);
    {
        std::lock_guard lock(m_mutex);
        m_inQueue = false;
        m_queue.reset();
    }
    // Set last, and it is what waitUntilFinished() tests. isFinished() can therefore be true while
    // the completion block is still running and waiters are still held.
    m_settled = true;
    PerformQueue::wakeWaiters();
}

void Operation::setError(const Error& error)
{
    std::lock_guard lock(m_mutex);
    m_error = error;
}

Error Operation::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

QString Operation::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void Operation::setName(const QString& name)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_name == name)
            return;
    }
    // Notified with m_mutex free, since an observer that reads name() would otherwise deadlock.
    willChangeValueForKey(QStringLiteral("name"));
    {
        std::lock_guard lock(m_mutex);
        m_name = name;
    }
    didChangeValueForKey(QStringLiteral("name"));
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation)
{
    if (!operation || operation.get() == this)
        return;
    if (m_started.load()) {
        std::fprintf(stderr, "%s: dependency not added, the operation has already started\n",
                     qPrintable(logName()));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_dependencies.contains(operation))
            return;
        m_dependencies.append(operation);
    }
    {
        // The two mutexes are taken one after the other, never together, so two threads linking A
        // to B and B to A cannot block each other.
        std::lock_guard lock(operation->m_mutex);
        operation->m_dependents.append(weak_from_this());
    }
    updateReadiness();
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation)
{
    if (!operation)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_dependencies.removeOne(operation))
            return;
    }
    {
        std::lock_guard lock(operation->m_mutex);
        // Entries whose operation no longer exists are dropped along the way.
        operation->m_dependents.removeIf([this](const std::weak_ptr<Operation>& weak) {
            std::shared_ptr<Operation> dependent = weak.lock();
            return !dependent || dependent.get() == this;
        });
    }
    updateReadiness();
}

QList<std::shared_ptr<Operation>> Operation::dependencies() const
{
    std::lock_guard lock(m_mutex);
    return m_dependencies;
}

// With two dependencies, one finished and one not, the answer is false; cancelling turns it true
// at once. No dependencies means ready.
bool Operation::computeReady() const
{
    if (isCancelled())
        return true;
    const QList<std::shared_ptr<Operation>> dependencies = this->dependencies();
    for (const std::shared_ptr<Operation>& dependency : dependencies)
        if (!dependency->isFinished())
            return false;
    return true;
}

void Operation::updateReadiness()
{
    bool becameReady = false;
    {
        // Computed under the state lock, so two dependencies finishing at once report one change.
        lockState();
        const bool ready = computeReady();
        // True only for the change from not ready to ready. If A and B finish together, both
        // threads may compute ready, but only the first changes the flag, so the queue hears once.
        becameReady = changeState(IsReadyKey, m_ready, ready) && ready;
        unlockState();
    }
    if (becameReady)
        if (auto core = queueCore())
            core->operationBecameReady();
}

void Operation::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard lock(m_mutex);
    m_completionBlock = std::move(block);
}

void Operation::waitUntilFinished()
{
    PerformQueue::waitUntil([this] { return m_settled.load(); });
}

// Checks and marks under one lock, so two queues offered the same operation cannot both take it.
// The link is weak and does not keep the core alive.
bool Operation::attachToQueue(const std::shared_ptr<OperationQueueCore>& core)
{
    std::lock_guard lock(m_mutex);
    if (m_inQueue || m_started.load() || m_finished.load())
        return false;
    m_inQueue = true;
    m_queue = core;
    return true;
}

std::shared_ptr<OperationQueueCore> Operation::queueCore() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.lock();
}

} // namespace platform
