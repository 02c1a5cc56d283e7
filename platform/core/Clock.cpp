/*
 * Supplies the time through one replaceable process-wide pointer and calls registered handlers
 * when a clock reports a jump. A null pointer stands for the system clock, so current() works
 * before any setCurrent().
 */
#include "platform/core/Clock.h"

#include <atomic>
#include <vector>

namespace platform {

namespace {

class SystemClock final : public Clock {
public:
    qint64 currentMSecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
    bool advancesByItself() const override { return true; }
};

std::atomic<Clock*> g_current { nullptr };

} // namespace

Clock::~Clock() = default;

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

Clock& Clock::current()
{
    // Acquire pairs with the release in setCurrent, so a thread that sees the new pointer also
    // sees the clock as it was set up.
    Clock* clock = g_current.load(std::memory_order_acquire);
    return clock ? *clock : system();
}

void Clock::setCurrent(Clock* clock)
{
    g_current.store(clock, std::memory_order_release);
}

quint64 Clock::addChangeHandler(ChangeHandler handler)
{
    std::lock_guard lock(m_handlersMutex);
    const quint64 id = m_nextHandlerId++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void Clock::removeChangeHandler(quint64 id)
{
    std::lock_guard lock(m_handlersMutex);
    m_handlers.erase(id);
}

void Clock::notifyTimeChanged()
{
    // Handlers run outside the lock: a handler may remove itself or add another.
    std::vector<ChangeHandler> handlers;
    {
        // Because a copy is called, a handler removed during the round may still run once, and one
        // added then waits for the next change.
        std::lock_guard lock(m_handlersMutex);
        handlers.reserve(m_handlers.size());
        for (const auto& entry : m_handlers)
            handlers.push_back(entry.second);
    }
    for (const ChangeHandler& handler : handlers)
        handler();
}

} // namespace platform
