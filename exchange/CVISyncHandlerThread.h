#pragma once

#include "platform/core/RunLoopThread.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace platform {
class Timer;
}

class CVISyncManager;
class CVISyncOperation;

// The thread that runs every sync session. Its heartbeat fires every 60 seconds and asks the engine
// whether another computer has written changes since (the engine's request to sync); with
// "CVISyncAtStartup" on it runs a session 30 seconds after it starts. A session runs only while sync is
// on for the open library, a sync folder is set, no copy job or download is under way and no other
// session runs. The heartbeat and the start-up timer find copies or downloads under way and let it be;
// the user's Sync Now waits for them to end (jobsDidChange) and then runs.
class CVISyncHandlerThread {
public:
    static constexpr double HeartbeatInterval = 60.0;
    static constexpr double StartupDelay = 30.0;

    explicit CVISyncHandlerThread(CVISyncManager& manager);
    ~CVISyncHandlerThread();

    void start();
    void stop();
    // Asks for a session on the sync thread (Sync Now); returns at once. A request that finds copies or
    // downloads under way waits for them.
    void requestSync();
    // Main thread: a copy job or a download has gone. A waiting request is tried again.
    void jobsDidChange();
    // Whether a Sync Now waits for copies or downloads to end.
    bool isRequestWaiting() const { return m_requestWaiting.load(); }
    // The session being run, or null between sessions.
    std::shared_ptr<CVISyncOperation> syncOperation() const;
    bool isRunningSession() const { return m_running.load(); }
    platform::RunLoopThread& thread() { return m_thread; }

private:
    void heartbeat();
    // requested: the user's Sync Now, which waits for copies and downloads rather than lapse.
    void syncNow(bool requested = false);

    CVISyncManager& m_manager;
    platform::RunLoopThread m_thread{QStringLiteral("CVISyncHandlerThread")};
    std::shared_ptr<platform::Timer> m_heartbeat;
    std::shared_ptr<platform::Timer> m_startup;
    mutable std::mutex m_mutex;
    std::shared_ptr<CVISyncOperation> m_syncOperation;
    std::atomic<bool> m_running{false};
    // Set and cleared on the sync thread.
    bool m_requested = false;
    // A request not yet run (read by jobsDidChange), and one that found copies or downloads under way.
    std::atomic<bool> m_requestPending{false};
    std::atomic<bool> m_requestWaiting{false};
};
