#pragma once

#include <QDateTime>

#include <functional>
#include <map>
#include <mutex>

namespace platform {

// Where the program reads the current time. Code that computes dates (the end of today, the next daily
// update) and every Timer ask a clock, so tests can put a ManualClock in place of the system's and move
// time forward without waiting.
//
// Timers scheduled on a clock that does not advance by itself fire when its time is changed; on the
// system clock they are driven by the event loop's own timers.
class Clock {
public:
    Clock() = default;
    virtual ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    virtual qint64 currentMSecsSinceEpoch() const = 0;
    // True when time passes on its own (the system clock); false for a clock moved only by hand.
    virtual bool advancesByItself() const = 0;

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(currentMSecsSinceEpoch()); }

    // The system's clock.
    static Clock& system();
    // The clock the program uses: the system's, unless a test put another in place.
    static Clock& current();
    // Puts clock in place of the system's (null puts the system's back). The caller keeps ownership and
    // keeps the clock alive while it is current.
    static void setCurrent(Clock* clock);

    // Handlers called, on the thread that changed the time, whenever the time jumps (a manual clock is
    // moved). Timers use this to re-check their fire dates. Safe from any thread.
    using ChangeHandler = std::function<void()>;
    quint64 addChangeHandler(ChangeHandler handler);
    void removeChangeHandler(quint64 id);

protected:
    void notifyTimeChanged();

private:
    std::mutex m_handlersMutex;
    std::map<quint64, ChangeHandler> m_handlers;
    quint64 m_nextHandlerId = 1;
};

} // namespace platform
