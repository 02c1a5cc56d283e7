#pragma once

#include <functional>

namespace platform {

// Calls onto the main thread (the thread of the application object), where every user-interface change
// and every change of the library's main context happens.
//
// The rule the background work relies on: a main-thread wait for other threads (waitUntil, and through it
// OperationQueue::waitUntilAllOperationsAreFinished and Operation::waitUntilFinished called on the main
// thread) keeps running the calls those threads make to it, in the order they were made, so a job that
// waits for the main thread while the main thread waits for the job cannot deadlock. Such a wait runs
// only these calls: no timers, input or other events, so nothing else re-enters the code that waits.
//
// In the event loop, one pass runs the calls waiting when it began for at most 10 ms (at least one); calls
// made meanwhile and the rest wait for the next pass, after the timers and input that came in, so a stream of
// hand-overs never holds the loop. A hand-over's call lets go of its operation before the job is woken, so an
// operation (and its context) is torn down on its own thread.
class MainThread {
public:
    MainThread() = delete;

    static bool isMainThread();

    // Runs call on the main thread. With waitUntilDone the calling thread blocks until the call has
    // returned (on the main thread itself it runs at once), and an exception it throws is rethrown to the
    // caller. Otherwise the call is queued behind the earlier ones and runs at the next pass of the main
    // event loop or in a main-thread wait; target (any address, usually the object the call is for) lets
    // cancelPendingCalls drop it.
    static void perform(std::function<void()> call, bool waitUntilDone, const void* target = nullptr);
    static void performAndWait(std::function<void()> call) { perform(std::move(call), true); }
    // Runs call on the main thread and waits for it unless abandon() holds first (see
    // PerformQueue::postAndWaitUnless); answers whether the call ran to its end while the caller waited.
    // The call owns what it uses: once abandoned it may still be running, or be dropped unstarted.
    static bool performAndWaitUnless(std::function<void()> call, const std::function<bool()>& abandon);
    static void performLater(std::function<void()> call, const void* target = nullptr)
    {
        perform(std::move(call), false, target);
    }

    // Drops the queued, not yet started calls made for target (an object going away, a library switch).
    // Calls that a thread waits for are never dropped.
    static void cancelPendingCalls(const void* target);

    // Blocks until condition holds or timeoutMs passes (negative: no limit), running the calls made to the
    // main thread meanwhile when called on the main thread; answers whether the condition held. Whatever
    // makes the condition true calls wakeWaiters() (the condition is also re-checked every 50 ms).
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = -1);
    static void wakeWaiters();
};

} // namespace platform
