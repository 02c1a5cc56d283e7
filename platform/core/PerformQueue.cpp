#include "platform/core/PerformQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <unordered_map>

namespace platform {

namespace {

// A served wait re-checks its condition at least this often, so a condition changed by code that does not
// call wakeWaiters() still ends the wait.
constexpr std::chrono::milliseconds RecheckInterval { 50 };
// How long one pass of the event loop runs waiting calls before it lets other events in.
constexpr std::chrono::milliseconds PassBudget { 10 };

const QEvent::Type DrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Every queue by thread, so a wait finds the calling thread's queue. Like the main queue, the registry
// and the plain waiters' state are never destroyed: a worker thread that ends while the process exits
// still wakes the waiters on its way out.
std::mutex& registryMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::unordered_map<QThread*, PerformQueue*>& registry()
{
    static auto* queues = new std::unordered_map<QThread*, PerformQueue*>;
    return *queues;
}

// Threads without a queue wait on this.
std::mutex& g_plainMutex = *new std::mutex;
std::condition_variable& g_plainCondition = *new std::condition_variable;
quint64 g_plainGeneration = 0;

std::string describe(const std::exception_ptr& exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

struct PerformQueue::Completion {
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    // The waiter gave up before the call started: it is not run.
    bool abandoned = false;
    std::exception_ptr exception;
    // The waiter's own queue when it has one: it serves that queue while it waits, so it is woken there.
    PerformQueue* waiterQueue = nullptr;

    void finish(std::exception_ptr failure)
    {
        {
            std::lock_guard lock(mutex);
            done = true;
            exception = std::move(failure);
        }
        condition.notify_all();
        if (waiterQueue) {
            waiterQueue->wake();
        } else {
            // A waiter without a queue may be in a plain wait (postAndWaitUnless).
            {
                std::lock_guard lock(g_plainMutex);
                ++g_plainGeneration;
            }
            g_plainCondition.notify_all();
        }
    }
};

class PerformQueue::Dispatcher : public QObject {
public:
    explicit Dispatcher(PerformQueue* queue)
        : m_queue(queue)
    {
    }

    bool event(QEvent* event) override
    {
        if (event->type() != DrainEvent)
            return QObject::event(event);
        // One pass runs the calls that were waiting when it began, for as long as PassBudget (and at
        // least one). Calls made meanwhile (a job handing over its next part as soon as the last one
        // returned) and those left over go to the next pass, which the event loop delivers after the
        // timers, input and painting that came in since: a stream of calls never holds the loop.
        std::size_t waiting;
        {
            std::lock_guard lock(m_queue->m_mutex);
            m_queue->m_eventPosted = false;
            waiting = m_queue->m_calls.size();
        }
        const auto deadline = std::chrono::steady_clock::now() + PassBudget;
        for (std::size_t i = 0; i < waiting; ++i) {
            if (i > 0 && std::chrono::steady_clock::now() >= deadline) {
                m_queue->postDrainEvent();
                break;
            }
            if (!m_queue->runOne())
                break;
        }
        return true;
    }

private:
    PerformQueue* m_queue;
};

PerformQueue::PerformQueue(QThread* thread, const QString& name)
    : m_thread(thread)
    , m_name(name)
    , m_dispatcher(std::make_unique<Dispatcher>(this))
{
    if (m_dispatcher->thread() != thread)
        m_dispatcher->moveToThread(thread);
    std::lock_guard lock(registryMutex());
    registry()[thread] = this;
}

PerformQueue::~PerformQueue()
{
    close();
    {
        std::lock_guard lock(registryMutex());
        auto it = registry().find(m_thread);
        if (it != registry().end() && it->second == this)
            registry().erase(it);
    }
    // The dispatcher belongs to the queue's thread; a posted drain event still waiting for it is removed
    // with it when it is deleted there or after that thread has ended.
    if (isCurrentThread() || m_thread->isFinished() || !m_thread->isRunning())
        m_dispatcher.reset();
    else
        m_dispatcher.release()->deleteLater();
}

bool PerformQueue::isCurrentThread() const
{
    return QThread::currentThread() == m_thread;
}

bool PerformQueue::enqueue(Call call)
{
    bool postEvent = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_calls.push_back(std::move(call));
        if (!m_eventPosted) {
            m_eventPosted = true;
            postEvent = true;
        }
    }
    m_condition.notify_all();
    if (postEvent)
        QCoreApplication::postEvent(m_dispatcher.get(), new QEvent(DrainEvent));
    return true;
}

void PerformQueue::postDrainEvent()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_eventPosted || m_closed || m_calls.empty())
            return;
        m_eventPosted = true;
    }
    QCoreApplication::postEvent(m_dispatcher.get(), new QEvent(DrainEvent));
}

bool PerformQueue::post(std::function<void()> call, const void* target)
{
    if (enqueue(Call { std::move(call), target, nullptr }))
        return true;
    std::fprintf(stderr, "%s: call dropped, the thread no longer takes calls\n", qPrintable(m_name));
    return false;
}

void PerformQueue::postAndWait(std::function<void()> call)
{
    if (isCurrentThread()) {
        call();
        return;
    }
    auto completion = std::make_shared<Completion>();
    PerformQueue* own = current();
    completion->waiterQueue = own;
    if (!enqueue(Call { std::move(call), nullptr, completion }))
        throw std::runtime_error(m_name.toStdString() + " no longer takes calls");
    if (own) {
        own->serveUntil(
            [&] {
                std::lock_guard lock(completion->mutex);
                return completion->done;
            },
            -1);
    } else {
        std::unique_lock lock(completion->mutex);
        completion->condition.wait(lock, [&] { return completion->done; });
    }
    if (completion->exception)
        std::rethrow_exception(completion->exception);
}

bool PerformQueue::postAndWaitUnless(std::function<void()> call, const std::function<bool()>& abandon)
{
    if (isCurrentThread()) {
        call();
        return true;
    }
    auto completion = std::make_shared<Completion>();
    PerformQueue* own = current();
    completion->waiterQueue = own;
    if (!enqueue(Call { std::move(call), nullptr, completion }))
        throw std::runtime_error(m_name.toStdString() + " no longer takes calls");
    const auto isDone = [&] {
        std::lock_guard lock(completion->mutex);
        return completion->done;
    };
    waitUntil([&] { return isDone() || abandon(); }, -1);
    {
        std::lock_guard lock(completion->mutex);
        if (!completion->done) {
            // A call that has not started never will; one that is running finishes on its own.
            completion->abandoned = true;
            return false;
        }
    }
    if (completion->exception)
        std::rethrow_exception(completion->exception);
    return true;
}

void PerformQueue::cancel(const void* target)
{
    if (!target)
        return;
    std::lock_guard lock(m_mutex);
    for (auto it = m_calls.begin(); it != m_calls.end();) {
        if (it->target == target && !it->completion)
            it = m_calls.erase(it);
        else
            ++it;
    }
}

qsizetype PerformQueue::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_calls.size());
}

void PerformQueue::run(Call& call, const QString& queueName)
{
    if (call.completion) {
        std::lock_guard lock(call.completion->mutex);
        if (call.completion->abandoned)
            return;
    }
    std::exception_ptr failure;
    try {
        call.function();
    } catch (...) {
        failure = std::current_exception();
    }
    if (call.completion) {
        // The waiter gets the exception back; it is its failure to report.
        call.completion->finish(failure);
    } else if (failure) {
        std::fprintf(stderr, "%s: exception in a performed call: %s\n", qPrintable(queueName),
                     describe(failure).c_str());
    }
}

bool PerformQueue::runOne()
{
    Call call;
    {
        std::lock_guard lock(m_mutex);
        if (m_calls.empty())
            return false;
        call = std::move(m_calls.front());
        m_calls.pop_front();
    }
    run(call, m_name);
    return true;
}

int PerformQueue::drain()
{
    int count = 0;
    while (runOne())
        ++count;
    return count;
}

void PerformQueue::close()
{
    std::deque<Call> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_calls);
    }
    if (!dropped.empty())
        std::fprintf(stderr, "%s: %d waiting calls dropped, the thread no longer takes calls\n", qPrintable(m_name),
                     int(dropped.size()));
    for (Call& call : dropped)
        if (call.completion)
            call.completion->finish(std::make_exception_ptr(
                std::runtime_error(m_name.toStdString() + " ended before the call ran")));
}

void PerformQueue::wake()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_wakeGeneration;
    }
    m_condition.notify_all();
}

bool PerformQueue::serveUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        quint64 generation;
        {
            std::lock_guard lock(m_mutex);
            generation = m_wakeGeneration;
        }
        // One call at a time, re-checking in between: the call just run may be the one that ends the wait,
        // and the calls after it stay queued for whoever serves next, in order.
        if (condition())
            return true;
        if (runOne())
            continue;
        std::unique_lock lock(m_mutex);
        auto until = std::chrono::steady_clock::now() + RecheckInterval;
        if (timeoutMs >= 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                lock.unlock();
                return condition();
            }
            until = std::min(until, deadline);
        }
        m_condition.wait_until(lock, until,
                               [&] { return !m_calls.empty() || m_wakeGeneration != generation; });
    }
}

PerformQueue& PerformQueue::main()
{
    // Made once and never destroyed: calls may reach it until the very end of the program.
    static PerformQueue* queue = [] {
        QCoreApplication* application = QCoreApplication::instance();
        QThread* thread = application ? application->thread() : QThread::currentThread();
        return new PerformQueue(thread, QStringLiteral("main thread"));
    }();
    return *queue;
}

PerformQueue* PerformQueue::current()
{
    QThread* thread = QThread::currentThread();
    {
        std::lock_guard lock(registryMutex());
        auto it = registry().find(thread);
        if (it != registry().end())
            return it->second;
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (application && application->thread() == thread)
        return &main();
    return nullptr;
}

bool PerformQueue::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    if (PerformQueue* queue = current())
        return queue->serveUntil(condition, timeoutMs);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(g_plainMutex);
    for (;;) {
        const quint64 generation = g_plainGeneration;
        lock.unlock();
        if (condition())
            return true;
        lock.lock();
        auto until = std::chrono::steady_clock::now() + RecheckInterval;
        if (timeoutMs >= 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                lock.unlock();
                return condition();
            }
            until = std::min(until, deadline);
        }
        g_plainCondition.wait_until(lock, until, [&] { return g_plainGeneration != generation; });
    }
}

void PerformQueue::wakeWaiters()
{
    {
        std::lock_guard lock(g_plainMutex);
        ++g_plainGeneration;
    }
    g_plainCondition.notify_all();
    std::lock_guard lock(registryMutex());
    for (auto& entry : registry())
        entry.second->wake();
}

} // namespace platform
