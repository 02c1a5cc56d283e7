#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace platform {

class PerformQueue;

// A thread with an event loop of its own: timers scheduled on it (Timer::schedule(thread())) fire there,
// and calls handed to it with perform() run there, in order. The sync sessions run on one.
//
// The body given to start() runs first on the new thread (it usually schedules the thread's timers); then
// the loop runs until stop(), or until it has nothing left to wait for: no valid timer on it and no call
// waiting. So a thread whose last timer is invalidated ends by itself.
class RunLoopThread {
public:
    explicit RunLoopThread(const QString& name);
    // Stops the loop and waits for the thread to end.
    ~RunLoopThread();
    RunLoopThread(const RunLoopThread&) = delete;
    RunLoopThread& operator=(const RunLoopThread&) = delete;

    const QString& name() const { return m_name; }

    // Starts the thread; a thread starts once. Answers whether it started.
    bool start(std::function<void()> body = {});
    // Ends the loop after the call or timer action running now; waiting calls are dropped (their waiters
    // get an error). Safe from any thread.
    void stop();
    // Waits for the thread to end (timeoutMs negative: no limit); answers whether it has ended.
    bool wait(int timeoutMs = -1);
    bool isRunning() const;
    bool isFinished() const;

    // The thread, for scheduling timers on it; null before start().
    QThread* thread() const;

    // Runs call on this thread: waiting until it has returned, or queued behind the earlier calls (target
    // lets cancelPendingCalls drop it). Calls made before the loop started wait for it; calls made after
    // the loop ended are dropped with a log line (a waiting one throws).
    void perform(std::function<void()> call, bool waitUntilDone, const void* target = nullptr);
    void cancelPendingCalls(const void* target);

    // The RunLoopThread the caller runs on, or null.
    static RunLoopThread* current();

private:
    void run(const std::function<void()>& body);
    bool hasNothingToWaitFor() const;

    QString m_name;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<PerformQueue> m_queue;
    std::atomic<bool> m_stopRequested { false };
    std::atomic<bool> m_started { false };
    mutable std::mutex m_mutex;
};

} // namespace platform
