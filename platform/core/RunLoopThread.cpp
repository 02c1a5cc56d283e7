/*
 * Runs a body and then a Qt event loop on one owned thread, until a stop is requested or neither
 * timers nor queued calls are left. start() creates the thread and its call queue together, run()
 * is what the new thread executes, and perform() hands it work through the queue. m_mutex guards
 * the thread and queue pointers for outside callers and is released before waiting on either. The
 * two atomic flags are never reset, so an object serves one run.
 */
#include "platform/core/RunLoopThread.h"

#include "platform/core/PerformQueue.h"
#include "platform/core/Timer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace platform {

namespace {

thread_local RunLoopThread* t_current = nullptr;

} // namespace

RunLoopThread::RunLoopThread(const QString& name)
    : m_name(name)
{
}

RunLoopThread::~RunLoopThread()
{
    // Without the request first, the unlimited wait() would last as long as a timer stayed
    // scheduled.
    stop();
    wait();
}

bool RunLoopThread::start(std::function<void()> body)
{
    std::lock_guard lock(m_mutex);
    if (m_started.exchange(true))
        return false;
    m_thread.reset(QThread::create([this, body = std::move(body)] { run(body); }));
    m_thread->setObjectName(m_name);
    // The queue exists before the thread runs, so calls made right after start() wait for the loop.
    m_queue = std::make_unique<PerformQueue>(m_thread.get(), m_name);
    m_thread->start();
    return true;
}

void RunLoopThread::run(const std::function<void()>& body)
{
    t_current = this;
    QThread* self = QThread::currentThread();
    if (body) {
        // An exception is logged and the loop still runs, for whatever the body had scheduled by
        // then.
        try {
            body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: exception in the thread's body: %s\n", qPrintable(m_name), e.what());
        } catch (...) {
            std::fprintf(stderr, "%s: exception in the thread's body\n", qPrintable(m_name));
        }
    }

    QEventLoop loop;
    // Before the loop sleeps: end it when it has nothing left to wait for.
    QObject::connect(QAbstractEventDispatcher::instance(self), &QAbstractEventDispatcher::aboutToBlock, &loop,
                     [this, &loop] {
                         if (m_stopRequested.load() || hasNothingToWaitFor())
                             loop.quit();
                     });
    // A stop() arriving between this test and exec() is still noticed, because the handler above
    // reads the flag again before the loop sleeps.
    if (!m_stopRequested.load() && !hasNothingToWaitFor())
        loop.exec();

    m_queue->close();
    Timer::invalidateTimers(self);
    // The timers' loop objects were handed to deleteLater; this loop will not run again to delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    t_current = nullptr;
}

// Counts the timers of the calling thread, so it has to be called on the loop's own thread.
// m_queue is read without the lock because it is set before that thread starts.
bool RunLoopThread::hasNothingToWaitFor() const
{
    return Timer::scheduledTimerCount(QThread::currentThread()) == 0 && m_queue->pendingCount() == 0;
}

void RunLoopThread::stop()
{
    // Stays set, so a start() after stop() still runs the body but does not enter the loop.
    m_stopRequested = true;
    std::lock_guard lock(m_mutex);
    // Ends the running loop (and any loop nested in it); the flag covers a loop not yet started.
    if (m_thread)
        m_thread->quit();
}

bool RunLoopThread::wait(int timeoutMs)
{
    QThread* thread;
    {
        std::lock_guard lock(m_mutex);
        thread = m_thread.get();
    }
    if (!thread)
        return true;
    if (thread == QThread::currentThread()) {
        std::fprintf(stderr, "%s: the thread cannot wait for itself\n", qPrintable(m_name));
        return false;
    }
    return timeoutMs < 0 ? thread->wait() : thread->wait(QDeadlineTimer(timeoutMs));
}

bool RunLoopThread::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_thread && m_thread->isRunning();
}

bool RunLoopThread::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_thread && m_thread->isFinished();
}

QThread* RunLoopThread::thread() const
{
    std::lock_guard lock(m_mutex);
    return m_thread.get();
}

void RunLoopThread::perform(std::function<void()> call, bool waitUntilDone, const void* target)
{
    PerformQueue* queue;
    {
        // Only the pointer is fetched under the lock. Holding it through postAndWait() would
        // deadlock as soon as the call used stop() or another method that locks m_mutex.
        std::lock_guard lock(m_mutex);
        queue = m_queue.get();
    }
    if (!queue) {
        std::fprintf(stderr, "%s: call dropped, the thread has not started\n", qPrintable(m_name));
        if (waitUntilDone)
            throw std::runtime_error(m_name.toStdString() + " has not started");
        return;
    }
    if (waitUntilDone)
        queue->postAndWait(std::move(call));
    else
        queue->post(std::move(call), target);
}

void RunLoopThread::cancelPendingCalls(const void* target)
{
    std::lock_guard lock(m_mutex);
    if (m_queue)
        m_queue->cancel(target);
}

RunLoopThread* RunLoopThread::current()
{
    return t_current;
}

} // namespace platform
