#pragma once

#include <QDateTime>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QThread;

namespace platform {

class Clock;

// A one-shot or repeating timer on a thread's event loop (the main loop or a RunLoopThread's), reading
// time from a Clock. Scheduling hands the timer to the loop, which keeps it alive until it is invalidated
// or, for a one-shot timer, has fired; the caller may keep a pointer to invalidate or re-date it.
//
// A repeating timer keeps its schedule: it fires at fireDate, fireDate + interval, fireDate + 2 interval
// and so on. When a firing comes late (a busy loop, a clock moved forward a whole day), the timer fires
// once and the next firing is the first scheduled date still ahead, so it never drifts and never fires in
// bursts. Timers fire only while their thread runs its event loop; served waits (MainThread) do not fire
// them.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Action = std::function<void(Timer& timer)>;

    // A timer whose first firing is interval seconds from now, not yet scheduled. For a repeating timer,
    // interval is also the time between firings (at least 0.1 ms).
    static std::shared_ptr<Timer> create(double interval, bool repeats, Action action, const QVariant& userInfo = {},
                                         Clock* clock = nullptr);
    // A timer whose first firing is fireDate.
    static std::shared_ptr<Timer> create(const QDateTime& fireDate, double interval, bool repeats, Action action,
                                         const QVariant& userInfo = {}, Clock* clock = nullptr);
    // Made and scheduled on the calling thread's loop.
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Action action,
                                                 const QVariant& userInfo = {}, Clock* clock = nullptr);

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Adds the timer to the loop of thread (the calling thread's when null). A timer is scheduled once;
    // an invalid one cannot be scheduled.
    bool schedule(QThread* thread = nullptr);
    // Runs the action now, on the calling thread. A one-shot timer is then invalidated; a repeating one
    // keeps its schedule.
    void fire();
    // Stops the timer for good; it never fires again. Safe from any thread.
    void invalidate();
    bool isValid() const;

    QDateTime fireDate() const;
    // Moves the next firing; a repeating timer's later firings follow from the new date.
    void setFireDate(const QDateTime& fireDate);
    double timeInterval() const;
    bool repeats() const { return m_repeats; }
    QVariant userInfo() const { return m_userInfo; }
    Clock& clock() const { return m_clock; }
    // The thread whose loop the timer is scheduled on, or null.
    QThread* thread() const;

    // How many valid timers are scheduled on thread's loop.
    static int scheduledTimerCount(QThread* thread);
    // Invalidates every timer scheduled on thread (a thread's loop ending).
    static void invalidateTimers(QThread* thread);

private:
    class Driver;
    friend class Driver;

    Timer(qint64 fireMSecs, double interval, bool repeats, Action action, const QVariant& userInfo, Clock& clock);
    // On the timer's thread: the loop reached (or passed) the fire date.
    void fireFromLoop();
    // Tells the driver to re-check the fire date, on its thread.
    void rearm();

    Clock& m_clock;
    const double m_interval;
    const bool m_repeats;
    const Action m_action;
    const QVariant m_userInfo;

    mutable std::mutex m_mutex;
    qint64 m_fireMSecs;
    bool m_valid = true;
    bool m_scheduled = false;
    QThread* m_thread = nullptr;
    Driver* m_driver = nullptr;
    quint64 m_clockHandler = 0;
};

} // namespace platform
