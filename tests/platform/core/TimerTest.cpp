/*
 * Runs Timer and RunLoopThread through their schedules. The first tests move a ManualClock by hand
 * and then turn the Qt event loop: the clock change makes a timer due, and the loop pass runs its
 * callback, so days of schedule pass without waiting. The later ones use real time, with worker
 * threads whose loops hold timers and calls passed in through perform(). Callbacks capture the
 * tests' locals by reference, so a timer must not fire after its test has returned.
 */
#include "platform/core/Clock.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoopThread.h"
#include "platform/core/Timer.h"

#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// No time zone is given, so Qt takes the values as local time. The daily test counts in steps of
// 86400 seconds, which match calendar days only while no daylight-saving change falls between the
// days used.
QDateTime localTime(int day, int hour, int minute, int second)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}

// A few passes of the loop: what a manual clock's change makes due fires there.
void turnLoop()
{
    // Work posted while one pass runs may have to wait for the next, so a single pass could stop
    // short.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(Timer, RepeatingTimerKeepsItsScheduleOnAManualClock)
{
    // The daily update: opened at 23:59:58, first firing at 23:59:59, then every 86400 seconds.
    ManualClock clock(localTime(10, 23, 59, 58));
    std::vector<QDateTime> firings;
    // create() leaves the timer off the loop; schedule() below puts it there and reports whether
    // it could.
    auto daily = Timer::create(localTime(10, 23, 59, 59), 86400.0, true,
                               [&](Timer& timer) { firings.push_back(timer.clock().now()); }, {}, &clock);
    ASSERT_TRUE(daily->schedule());
    turnLoop();
    EXPECT_TRUE(firings.empty());

    clock.advanceSeconds(0.5);
    turnLoop();
    EXPECT_TRUE(firings.empty()) << "not due yet";

    // The clock reaches 00:00:00 on the 11th, one second late for the 23:59:59 firing. The next
    // date is still counted from the scheduled time, not from the late firing.
    clock.advanceSeconds(1.5);
    turnLoop();
    ASSERT_EQ(firings.size(), 1u) << "fires two seconds after opening";
    EXPECT_EQ(daily->fireDate(), localTime(11, 23, 59, 59));

    // Reaching the fire date exactly is enough to be due.
    clock.setNow(localTime(11, 23, 59, 59));
    turnLoop();
    ASSERT_EQ(firings.size(), 2u) << "and 86400 seconds after that";

    // Three days and an hour at once: one firing, and the next stays on the 23:59:59 schedule.
    clock.setNow(localTime(15, 1, 0, 0));
    // The dates of the 12th, 13th and 14th have all passed by now. They collapse into one firing,
    // and the next date is the first schedule point still ahead.
    turnLoop();
    EXPECT_EQ(firings.size(), 3u);
    EXPECT_EQ(daily->fireDate(), localTime(15, 23, 59, 59));

    daily->invalidate();
    clock.setNow(localTime(20, 0, 0, 0));
    turnLoop();
    EXPECT_EQ(firings.size(), 3u) << "an invalidated timer never fires";
    EXPECT_FALSE(daily->isValid());
}

TEST(Timer, OneShotTimersFireOnceWithTheirUserInfoUnlessInvalidated)
{
    ManualClock clock(localTime(1, 12, 0, 0));
    QVariant seenInfo;
    int fired = 0, cancelledFired = 0;
    // Watches the timer without owning it, so expiry proves that the last shared owner has let go.
    std::weak_ptr<Timer> weak;
    {
        // Not kept by the caller: the loop keeps it until it has fired.
        auto timer = Timer::scheduledTimer(5.0, false, [&](Timer& t) {
            ++fired;
            seenInfo = t.userInfo();
        }, QVariantMap { { QStringLiteral("directory"), QStringLiteral("/library/Notes") } }, &clock);
        weak = timer;
    }
    auto cancelled = Timer::scheduledTimer(5.0, false, [&](Timer&) { ++cancelledFired; }, {}, &clock);
    cancelled->invalidate();

    // 4.9 seconds is short of the 5.0 interval and 4.9 + 0.2 = 5.1 is past it. The further 10
    // seconds would bring a second firing if the timer repeated.
    clock.advanceSeconds(4.9);
    turnLoop();
    EXPECT_EQ(fired, 0);
    clock.advanceSeconds(0.2);
    turnLoop();
    clock.advanceSeconds(10);
    turnLoop();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelledFired, 0);
    EXPECT_EQ(seenInfo.toMap().value(QStringLiteral("directory")).toString(), QStringLiteral("/library/Notes"));
    EXPECT_TRUE(weak.expired()) << "a fired one-shot timer is released by its loop";
    // The test still owns the cancelled timer, so this counts timers on the loop, not timers
    // alive.
    EXPECT_EQ(Timer::scheduledTimerCount(QThread::currentThread()), 0);
}

TEST(Timer, MovingTheFireDateAndFiringByHand)
{
    ManualClock clock(localTime(1, 8, 0, 0));
    int fired = 0;
    auto timer = Timer::scheduledTimer(60.0, true, [&](Timer&) { ++fired; }, {}, &clock);
    // Replaces the first date, 08:01:00, with 08:00:10. Later dates follow from the new one:
    // 08:00:10 plus 60 seconds is 08:01:10.
    timer->setFireDate(localTime(1, 8, 0, 10));
    clock.advanceSeconds(10);
    turnLoop();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timer->fireDate(), localTime(1, 8, 1, 10));

    // Runs the callback at once, without a loop turn, and leaves the scheduled date alone.
    timer->fire();
    EXPECT_EQ(fired, 2);
    EXPECT_TRUE(timer->isValid()) << "firing a repeating timer by hand keeps it";
    EXPECT_EQ(timer->fireDate(), localTime(1, 8, 1, 10));
    EXPECT_EQ(timer->timeInterval(), 60.0);
    timer->invalidate();

    // A one-shot timer reports an interval of 0 whatever delay it was given. Firing by hand uses
    // it up although it was never scheduled.
    auto once = Timer::create(1.0, false, [&](Timer&) { ++fired; }, {}, &clock);
    EXPECT_EQ(once->timeInterval(), 0.0);
    once->fire();
    EXPECT_FALSE(once->isValid());
    EXPECT_FALSE(once->schedule()) << "a timer that fired cannot be scheduled";
}

TEST(Timer, SystemClockTimerFiresOnTheMainLoop)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // -1 means not fired yet, because 0 is a possible elapsed time.
    std::atomic<qint64> firedAfter { -1 };
    auto timer = Timer::scheduledTimer(0.05, false, [&](Timer&) { firedAfter = elapsed.elapsed(); });
    ASSERT_TRUE(test::runUntil([&] { return firedAfter.load() >= 0; }, 30000));
    // Allows 5 ms of early firing or rounding under the 50 ms delay. There is no upper bound,
    // since a busy machine may be late.
    EXPECT_GE(firedAfter.load(), 45);
}

TEST(RunLoopThread, TimersAndCallsRunOnTheThreadAndItEndsWhenNothingIsLeft)
{
    // Like the sync thread: a heartbeat on the thread's own loop; once the heartbeat is invalidated the
    // loop has nothing to wait for and the thread ends.
    RunLoopThread thread(QStringLiteral("sync"));
    // These locals are destroyed before the thread object declared above them, so the loop has to
    // be finished before the test returns.
    std::shared_ptr<Timer> heartbeat;
    std::atomic<int> beats { 0 };
    std::atomic<bool> beatOnThread { true };
    QThread* runningOn = nullptr;
    // The body runs on the new thread, which is what attaches the heartbeat to that thread's loop.
    ASSERT_TRUE(thread.start([&] {
        runningOn = QThread::currentThread();
        heartbeat = Timer::scheduledTimer(0.01, true, [&](Timer&) {
            if (RunLoopThread::current() != &thread)
                beatOnThread = false;
            ++beats;
        });
    }));
    ASSERT_TRUE(test::runUntil([&] { return beats.load() >= 3; }));
    EXPECT_TRUE(beatOnThread.load());

    std::vector<int> order;
    for (int i = 0; i < 10; ++i)
        thread.perform([&order, i] { order.push_back(i); }, false);
    QThread* calledOn = nullptr;
    // This waited call comes after the ten queued ones, so once it returns, order and runningOn
    // can be read here without a lock.
    thread.perform([&] { calledOn = QThread::currentThread(); }, true);
    EXPECT_EQ(calledOn, runningOn);
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 })) << "calls run in the order made";

    // An exception from a waited call is rethrown in the caller, and the loop carries on.
    EXPECT_THROW(thread.perform([] { throw std::logic_error("engine refused"); }, true), std::logic_error);
    EXPECT_TRUE(thread.isRunning());

    thread.perform([&] { heartbeat->invalidate(); }, false);
    EXPECT_TRUE(thread.wait(3000)) << "with no timer left the thread ends by itself";
    EXPECT_TRUE(thread.isFinished());

    testing::internal::CaptureStderr();
    EXPECT_THROW(thread.perform([] {}, true), std::runtime_error) << "a waiting call to an ended thread fails";
    testing::internal::GetCapturedStderr();
}

TEST(RunLoopThread, StopEndsALoopThatStillHasTimers)
{
    auto thread = std::make_unique<RunLoopThread>(QStringLiteral("worker loop"));
    std::shared_ptr<Timer> timer;
    // A repeating timer an hour away keeps the loop alive without coming due during the test.
    thread->start([&] { timer = Timer::scheduledTimer(3600.0, true, [](Timer&) {}); });
    // A waited call runs once the loop runs, so after the body.
    thread->perform([] {}, true);
    ASSERT_TRUE(timer);
    // Gives a loop that wrongly saw nothing to wait for the time to end before the check.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(thread->isRunning());
    thread->stop();
    EXPECT_TRUE(thread->wait(3000));
    EXPECT_FALSE(timer->isValid()) << "the loop's timers end with it";
}
