#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QThread;

namespace platform {

// The calls handed to one thread (the main thread or a RunLoopThread), kept in the order they were made.
// They run at the next pass of that thread's event loop, or sooner while the thread is in a served wait
// (waitUntil): a thread that waits for other threads keeps running the calls they make to it, so work
// that waits for it while it waits for that work cannot deadlock. Each call runs exactly once, and calls
// start in the order they were made even when a call runs a nested event loop or a nested wait.
//
// MainThread and RunLoopThread are the public faces; this class is what they share.
class PerformQueue {
public:
    // A queue for thread, which must run an event loop for queued calls to run outside waits.
    explicit PerformQueue(QThread* thread, const QString& name);
    ~PerformQueue();
    PerformQueue(const PerformQueue&) = delete;
    PerformQueue& operator=(const PerformQueue&) = delete;

    QThread* thread() const { return m_thread; }
    const QString& name() const { return m_name; }
    bool isCurrentThread() const;

    // Queues call behind the calls already waiting; target (any address) lets cancel() drop it before it
    // runs. Answers false, dropping the call, once the queue is closed.
    bool post(std::function<void()> call, const void* target = nullptr);
    // Runs call on the queue's thread and blocks the calling thread until it has returned; on the queue's
    // thread itself the call runs at once. An exception thrown by the call is rethrown here. A caller that
    // has a queue of its own keeps serving it while it waits. When the queue is closed before the call ran,
    // a std::runtime_error is thrown.
    void postAndWait(std::function<void()> call);
    // As postAndWait, but the caller stops waiting as soon as abandon() holds (checked whenever waiters
    // are woken and at least every 50 ms): a call not yet started is then dropped, one already running
    // goes on alone, so it must own what it uses. Answers whether the call ran to its end while the
    // caller waited. A caller that waits for a thread which may be waiting for it in turn (a job handing
    // its result to the main thread while the main thread, inside that very hand-over, waits for the job)
    // uses this form, so cancelling the caller ends the wait.
    bool postAndWaitUnless(std::function<void()> call, const std::function<bool()>& abandon);
    // Drops the queued calls made with target that have not started. Calls someone waits for are kept.
    void cancel(const void* target);
    qsizetype pendingCount() const;

    // Runs the waiting calls in order until none is left; answers how many ran. On the queue's thread only.
    int drain();
    // Stops taking calls: the waiting ones are dropped and their waiters released with an error.
    void close();

    // The main thread's queue (the thread of the application object), made on first use.
    static PerformQueue& main();
    // The calling thread's queue, or null for a thread without one.
    static PerformQueue* current();

    // Blocks the calling thread until condition holds or timeoutMs passes (negative: no limit); answers
    // whether it held. A thread with a queue runs its calls meanwhile. The condition is checked again
    // after each call, whenever wakeWaiters() is called, and at least every 50 ms.
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = -1);
    // Tells every waiting thread to check its condition again; whatever makes a wait's condition true
    // calls this.
    static void wakeWaiters();

private:
    struct Completion;
    struct Call {
        std::function<void()> function;
        const void* target = nullptr;
        std::shared_ptr<Completion> completion;
    };
    class Dispatcher;

    bool enqueue(Call call);
    // Posts the next pass over the waiting calls unless one is posted already.
    void postDrainEvent();
    bool runOne();
    void wake();
    bool serveUntil(const std::function<bool()>& condition, int timeoutMs);
    static void run(Call& call, const QString& queueName);

    QThread* m_thread;
    QString m_name;
    std::unique_ptr<QObject> m_dispatcher;
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<Call> m_calls;
    quint64 m_wakeGeneration = 0;
    bool m_eventPosted = false;
    bool m_closed = false;
};

} // namespace platform
