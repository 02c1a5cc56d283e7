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
// session runs.
class CVISyncHandlerThread {
public:
    static constexpr double HeartbeatInterval = 60.0;
    static constexpr double StartupDelay = 30.0;

    explicit CVISyncHandlerThread(CVISyncManager& manager);
    ~CVISyncHandlerThread();

    void start();
    void stop();
    // Asks for a session on the sync thread (Sync Now); returns at once.
    void requestSync();
    // The session being run, or null between sessions.
    std::shared_ptr<CVISyncOperation> syncOperation() const;
    bool isRunningSession() const { return m_running.load(); }
    platform::RunLoopThread& thread() { return m_thread; }

private:
    void heartbeat();
    void syncNow();

    CVISyncManager& m_manager;
    platform::RunLoopThread m_thread{QStringLiteral("CVISyncHandlerThread")};
    std::shared_ptr<platform::Timer> m_heartbeat;
    std::shared_ptr<platform::Timer> m_startup;
    mutable std::mutex m_mutex;
    std::shared_ptr<CVISyncOperation> m_syncOperation;
    std::atomic<bool> m_running{false};
};
