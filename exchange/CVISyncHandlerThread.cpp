/*
 * Runs sync sessions one at a time on a thread of its own. The heartbeat, the start-up timer and
 * the user's request all end in syncNow, which checks on the main thread whether a session may
 * run, then runs it to its end on the sync thread. Atomic flags tell other threads about a running
 * session or a waiting request, and a mutex guards the session pointer so that stop() can cancel
 * it from outside.
 */
#include "exchange/CVISyncHandlerThread.h"

#include "exchange/CVISyncManager.h"
#include "exchange/CVISyncOperation.h"
#include "model/CVBackgroundJobService.h"
#include "platform/core/MainThread.h"
#include "platform/core/Timer.h"
#include "platform/core/UserDefaults.h"
#include "platform/sync/SyncEngine.h"
#include "util/LogLine.h"

CVISyncHandlerThread::CVISyncHandlerThread(CVISyncManager& manager)
    : m_manager(manager)
{
}

CVISyncHandlerThread::~CVISyncHandlerThread()
{
    // The timers and queued blocks capture this, so the thread has to end before the members go.
    stop();
}

void CVISyncHandlerThread::start()
{
    // Read on the caller's thread and passed in by value; the timers themselves are made on the
    // sync thread.
    const bool atStartup = platform::UserDefaults::standardUserDefaults().boolForKey(CVISyncManager::CVISyncAtStartupKey);
    m_thread.start([this, atStartup] {
        m_heartbeat = platform::Timer::scheduledTimer(HeartbeatInterval, true, [this](platform::Timer&) { heartbeat(); });
        if (atStartup)
            m_startup = platform::Timer::scheduledTimer(StartupDelay, false, [this](platform::Timer&) { syncNow(); });
    });
}

void CVISyncHandlerThread::stop()
{
    // A session occupies the sync thread until it returns, so it is cancelled first; otherwise
    // wait() below would last as long as the session.
    if (std::shared_ptr<CVISyncOperation> session = syncOperation())
        session->cancel();
    if (m_heartbeat)
        m_heartbeat->invalidate();
    if (m_startup)
        m_startup->invalidate();
    m_thread.stop();
    m_thread.wait();
}

void CVISyncHandlerThread::requestSync()
{
    m_thread.perform([this] { syncNow(true); }, false, this);
}

void CVISyncHandlerThread::jobsDidChange()
{
    // The retry passes requested as false, yet still counts as the user's request because syncNow
    // keeps m_requested from the earlier try.
    if (m_requestPending.load())
        m_thread.perform([this] { syncNow(); }, false, this);
}

std::shared_ptr<CVISyncOperation> CVISyncHandlerThread::syncOperation() const
{
    std::lock_guard lock(m_mutex);
    return m_syncOperation;
}

void CVISyncHandlerThread::heartbeat()
{
    if (m_running.load())
        return;
    // The folder (or server) is asked here, never on the main thread.
    std::shared_ptr<platform::SyncEngine> engine;
    // The engine is looked up on the main thread, and the shared pointer keeps it alive here even
    // if the manager closes it during the query.
    platform::MainThread::performAndWait([&] {
        if (m_manager.isSyncServiceEnabled())
            engine = m_manager.sharedEngineForCurrentLibrary();
    });
    if (engine && engine->hasChangesFromOtherClients())
        syncNow();
}

void CVISyncHandlerThread::syncNow(bool requested)
{
    if (m_running.load())
        return;
    m_requested = m_requested || requested;
    // Set before the jobs are looked at, so a job that goes right after the look still wakes the request.
    if (m_requested)
        m_requestPending.store(true);
    bool enabled = false;
    bool jobsRunning = false;
    platform::MainThread::performAndWait([&] {
        enabled = m_manager.isSyncServiceEnabled();
        jobsRunning = !CVBackgroundJobService::shared(CVBackgroundJobService::Kind::FileCopies).jobs().isEmpty()
            || !CVBackgroundJobService::shared(CVBackgroundJobService::Kind::Downloads).jobs().isEmpty();
    });
    if (!enabled || !m_manager.syncEnabledForCurrentLibrary()) {
        if (m_requested)
            util::logLine(QStringLiteral("Sync is not switched on for this library or no sync folder is chosen; nothing was synced."));
        m_requested = false;
        m_requestPending.store(false);
        m_requestWaiting.store(false);
        return;
    }
    // With a copy under way, a timer's call ends here and leaves no trace, while a request keeps
    // m_requestPending set for jobsDidChange. The exchange logs the wait once, however many
    // retries follow.
    if (jobsRunning) {
        // A sync alert or the start-up timer lapses; Sync Now runs once the copies and downloads have ended.
        if (m_requested && !m_requestWaiting.exchange(true))
            util::logLine(QStringLiteral("Sync waits for the file copies and downloads under way to end."));
        return;
    }
    // The request is used up before the session starts, so a job that ends during the session does
    // not ask for another.
    m_requested = false;
    m_requestPending.store(false);
    m_requestWaiting.store(false);
    m_running.store(true);
    std::shared_ptr<CVISyncOperation> session = CVISyncOperation::make();
    {
        std::lock_guard lock(m_mutex);
        m_syncOperation = session;
    }
    session->start();
    {
        std::lock_guard lock(m_mutex);
        m_syncOperation.reset();
    }
    m_running.store(false);
}
