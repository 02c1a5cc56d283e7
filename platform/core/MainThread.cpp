/*
 * Forwards main-thread calls and waits to PerformQueue, adding the thread check and the choice
 * between a blocking and a queued call.
 */
#include "platform/core/MainThread.h"

#include "platform/core/PerformQueue.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

bool MainThread::isMainThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application object the answer is false on every thread.
    return application && QThread::currentThread() == application->thread();
}

void MainThread::perform(std::function<void()> call, bool waitUntilDone, const void* target)
{
    PerformQueue& queue = PerformQueue::main();
    // The waiting branch does not pass target on, so cancelPendingCalls has no target to match for
    // such a call.
    if (waitUntilDone)
        queue.postAndWait(std::move(call));
    else
        queue.post(std::move(call), target);
}

bool MainThread::performAndWaitUnless(std::function<void()> call, const std::function<bool()>& abandon)
{
    return PerformQueue::main().postAndWaitUnless(std::move(call), abandon);
}

void MainThread::cancelPendingCalls(const void* target)
{
    PerformQueue::main().cancel(target);
}

bool MainThread::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return PerformQueue::waitUntil(condition, timeoutMs);
}

void MainThread::wakeWaiters()
{
    PerformQueue::wakeWaiters();
}

} // namespace platform
