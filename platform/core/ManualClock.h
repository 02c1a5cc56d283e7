#pragma once

#include "platform/core/Clock.h"

#include <atomic>

namespace platform {

// A clock that stands still until it is moved: tests set it to a date and advance it, and the timers
// scheduled on it fire at the next pass of their threads' event loops, as if that much time had passed.
class ManualClock final : public Clock {
public:
    explicit ManualClock(const QDateTime& start = QDateTime::currentDateTime());

    qint64 currentMSecsSinceEpoch() const override { return m_now.load(std::memory_order_acquire); }
    bool advancesByItself() const override { return false; }

    void setNow(const QDateTime& now);
    void advance(qint64 milliseconds);
    void advanceSeconds(double seconds) { advance(qRound64(seconds * 1000.0)); }

private:
    std::atomic<qint64> m_now;
};

} // namespace platform
