/*
 * Fires actions on a chosen thread's event loop at dates measured against a Clock, which may be
 * one that does not advance by itself. schedule() puts a strong reference in a registry, gives the
 * target thread a Driver and subscribes to clock changes. rearm() makes the Driver set its QTimer,
 * whose timeout leads through fireFromLoop() to fire(), which runs the action and then rearms or
 * invalidates. m_mutex guards one timer's state and g_registryMutex the registry; neither is held
 * while the action runs, so it may call back into the timer.
 */
#include "platform/core/Timer.h"

#include "platform/core/Clock.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// The loops' references to their scheduled timers, by thread.
std::mutex g_registryMutex;
// These references keep a scheduled timer alive when its creator drops its own pointer;
// invalidate() removes them. A thread with no timers left has no entry.
std::unordered_map<QThread*, std::vector<std::shared_ptr<Timer>>> g_scheduled;

// An interval of 0.0004 s rounds to 0 ms and is raised to 1, which also keeps the division in
// fireFromLoop() away from zero.
qint64 intervalMSecs(double seconds)
{
    // The shortest period a repeating timer may have.
    return std::max<qint64>(1, qRound64(seconds * 1000.0));
}

} // namespace

// Lives on the timer's thread and turns the fire date into one of that loop's own timers. On a clock that
// does not advance by itself it arms nothing and waits for the clock's changes instead.
class Timer::Driver : public QObject {
public:
    explicit Driver(std::weak_ptr<Timer> timer)
        : m_timer(std::move(timer))
        , m_loopTimer(this)
    {
        m_loopTimer.setSingleShot(true);
        m_loopTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_loopTimer, &QTimer::timeout, this, [this] {
            if (std::shared_ptr<Timer> timer = m_timer.lock())
                timer->fireFromLoop();
        });
    }

    // Has to run on the driver's thread, as a QTimer can only be started from its own; rearm()
    // sees to that.
    void arm()
    {
        std::shared_ptr<Timer> timer = m_timer.lock();
        if (!timer)
            return;
        qint64 fire;
        {
            std::lock_guard lock(timer->m_mutex);
            if (!timer->m_valid) {
                m_loopTimer.stop();
                return;
            }
            fire = timer->m_fireMSecs;
        }
        const qint64 now = timer->m_clock.currentMSecsSinceEpoch();
        // A date already reached fires from the next loop pass, not from inside the caller. The
        // wait is cut to what an int holds, about 24.8 days: for 30 days, 2592000000 ms, the timer
        // wakes after 2147483647 ms, and fireFromLoop() finds it early and arms the rest.
        if (now >= fire)
            m_loopTimer.start(0);
        else if (timer->m_clock.advancesByItself())
            m_loopTimer.start(int(std::min<qint64>(fire - now, INT_MAX)));
        else
            m_loopTimer.stop();
    }

private:
    std::weak_ptr<Timer> m_timer;
    QTimer m_loopTimer;
};

Timer::Timer(qint64 fireMSecs, double interval, bool repeats, Action action, const QVariant& userInfo, Clock& clock)
    : m_clock(clock)
    , m_interval(interval)
    , m_repeats(repeats)
    , m_action(std::move(action))
    , m_userInfo(userInfo)
    , m_fireMSecs(fireMSecs)
{
}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::create(double interval, bool repeats, Action action, const QVariant& userInfo,
                                     Clock* clock)
{
    Clock& source = clock ? *clock : Clock::current();
    const qint64 fire = source.currentMSecsSinceEpoch() + qRound64(std::max(0.0, interval) * 1000.0);
    return std::shared_ptr<Timer>(new Timer(fire, interval, repeats, std::move(action), userInfo, source));
}

std::shared_ptr<Timer> Timer::create(const QDateTime& fireDate, double interval, bool repeats, Action action,
                                     const QVariant& userInfo, Clock* clock)
{
    Clock& source = clock ? *clock : Clock::current();
    return std::shared_ptr<Timer>(
        new Timer(fireDate.toMSecsSinceEpoch(), interval, repeats, std::move(action), userInfo, source));
}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Action action, const QVariant& userInfo,
                                             Clock* clock)
{
    std::shared_ptr<Timer> timer = create(interval, repeats, std::move(action), userInfo, clock);
    timer->schedule();
    return timer;
}

bool Timer::schedule(QThread* thread)
{
    if (!thread)
        thread = QThread::currentThread();
    auto* driver = new Driver(weak_from_this());
    {
        std::lock_guard lock(m_mutex);
        // m_scheduled is not cleared by invalidate(), so a timer can be scheduled once in its
        // life.
        if (!m_valid || m_scheduled) {
            delete driver;
            std::fprintf(stderr, "Timer: not scheduled, it is %s\n", m_valid ? "already scheduled" : "invalid");
            return false;
        }
        m_scheduled = true;
        m_thread = thread;
        m_driver = driver;
    }
    {
        std::lock_guard lock(g_registryMutex);
        g_scheduled[thread].push_back(shared_from_this());
    }
    // Weak, so that the clock's handler does not keep the timer alive.
    std::weak_ptr<Timer> weak = weak_from_this();
    const quint64 handler = m_clock.addChangeHandler([weak] {
        if (std::shared_ptr<Timer> timer = weak.lock())
            timer->rearm();
    });
    {
        std::lock_guard lock(m_mutex);
        m_clockHandler = handler;
    }
    if (thread != QThread::currentThread())
        driver->moveToThread(thread);
    rearm();
    return true;
}

void Timer::rearm()
{
    std::unique_lock lock(m_mutex);
    if (!m_valid || !m_driver)
        return;
    Driver* driver = m_driver;
    if (QThread::currentThread() == m_thread) {
        // arm() takes m_mutex itself, so it has to be free by then.
        lock.unlock();
        driver->arm();
        return;
    }
    // Posted under the lock: invalidate() clears m_driver under it before the driver is deleted.
    QMetaObject::invokeMethod(
        driver, [driver] { driver->arm(); }, Qt::QueuedConnection);
}

void Timer::fireFromLoop()
{
    const std::shared_ptr<Timer> self = shared_from_this();
    const qint64 now = m_clock.currentMSecsSinceEpoch();
    {
        std::unique_lock lock(m_mutex);
        if (!m_valid)
            return;
        if (now < m_fireMSecs) {
            // Woken early (the clock was set back, or the date moved): wait again.
            lock.unlock();
            rearm();
            return;
        }
        // Steps past the periods already missed, so a late loop fires once and stays on the
        // original grid: due at 1000 with a period of 250 and now 1600, missed is 2 and the next
        // date 1750. Done before the action, which can therefore still choose another date with
        // setFireDate().
        if (m_repeats) {
            const qint64 period = intervalMSecs(m_interval);
            const qint64 missed = (now - m_fireMSecs) / period;
            m_fireMSecs += (missed + 1) * period;
        }
    }
    fire();
}

void Timer::fire()
{
    // Keeps the object alive if the action invalidates the timer and the registry's reference was
    // the last.
    const std::shared_ptr<Timer> self = weak_from_this().lock();
    if (!isValid())
        return;
    try {
        if (m_action)
            m_action(*this);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Timer: exception in the timer's action: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Timer: exception in the timer's action\n");
    }
    // An action that already invalidated the timer needs no special case: both calls return early
    // on an invalid timer.
    if (!m_repeats)
        invalidate();
    else
        rearm();
}

void Timer::invalidate()
{
    const std::shared_ptr<Timer> self = weak_from_this().lock();
    Driver* driver;
    quint64 handler;
    QThread* thread;
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid)
            return;
        // Clearing the flag and taking the handles in one locked step means a second call finds
        // the timer invalid and returns early.
        m_valid = false;
        driver = m_driver;
        m_driver = nullptr;
        handler = m_clockHandler;
        m_clockHandler = 0;
        thread = m_thread;
    }
    if (handler)
        m_clock.removeChangeHandler(handler);
    // Deleted by its own thread's loop, since it may live on another thread or be in the middle of
    // delivering the timeout that led here.
    if (driver)
        driver->deleteLater();
    if (thread) {
        std::lock_guard lock(g_registryMutex);
        auto it = g_scheduled.find(thread);
        if (it != g_scheduled.end()) {
            std::erase_if(it->second, [this](const std::shared_ptr<Timer>& timer) { return timer.get() == this; });
            if (it->second.empty())
                g_scheduled.erase(it);
        }
    }
}

bool Timer::isValid() const
{
    std::lock_guard lock(m_mutex);
    return m_valid;
}

QDateTime Timer::fireDate() const
{
    std::lock_guard lock(m_mutex);
    return QDateTime::fromMSecsSinceEpoch(m_fireMSecs);
}

void Timer::setFireDate(const QDateTime& fireDate)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid)
            return;
        m_fireMSecs = fireDate.toMSecsSinceEpoch();
    }
    rearm();
}

double Timer::timeInterval() const
{
    return m_repeats ? m_interval : 0.0;
}

QThread* Timer::thread() const
{
    std::lock_guard lock(m_mutex);
    return m_thread;
}

int Timer::scheduledTimerCount(QThread* thread)
{
    std::lock_guard lock(g_registryMutex);
    auto it = g_scheduled.find(thread);
    return it == g_scheduled.end() ? 0 : int(it->second.size());
}

void Timer::invalidateTimers(QThread* thread)
{
    // Works on a copy, with the lock released, because invalidate() takes the same mutex and
    // erases from the very list.
    std::vector<std::shared_ptr<Timer>> timers;
    {
        std::lock_guard lock(g_registryMutex);
        auto it = g_scheduled.find(thread);
        if (it != g_scheduled.end())
            timers = it->second;
    }
    for (const std::shared_ptr<Timer>& timer : timers)
        timer->invalidate();
}

} // namespace platform
