/*
 * Holds the time as atomic milliseconds since the epoch and announces each move.
 */
#include "platform/core/ManualClock.h"

namespace platform {

ManualClock::ManualClock(const QDateTime& start)
    : m_now(start.toMSecsSinceEpoch())
{
}

void ManualClock::setNow(const QDateTime& now)
{
    // Stored before the notification, so whoever reacts to it reads the new time.
    m_now.store(now.toMSecsSinceEpoch(), std::memory_order_release);
    notifyTimeChanged();
}

void ManualClock::advance(qint64 milliseconds)
{
    m_now.fetch_add(milliseconds, std::memory_order_acq_rel);
    notifyTimeChanged();
}

} // namespace platform
