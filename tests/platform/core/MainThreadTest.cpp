#include "platform/core/BlockOperation.h"
#include "platform/core/MainThread.h"
#include "platform/core/Operation.h"
#include "platform/core/OperationQueue.h"

#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

TEST(MainThread, TwoHundredJobsWaitingOnTheMainThreadWhileItWaitsForThem)
{
    // Each job hands three results to the main thread and waits for each, as library jobs do; the main
    // thread meanwhile waits for the whole queue. Everything must run once, on the main thread, in a
    // bounded time.
    struct Row {
        int width;
    };
    for (const Row row : { Row { OperationQueue::DefaultMaxConcurrentOperationCount }, Row { 1 }, Row { 64 } }) {
        SCOPED_TRACE(row.width);
        OperationQueue queue(QStringLiteral("waiting jobs"));
        queue.setMaxConcurrentOperationCount(row.width);
        constexpr int Jobs = 200;
        constexpr int CallsPerJob = 3;
        std::vector<int> runs(Jobs * CallsPerJob, 0); // touched on the main thread only
        std::atomic<int> offMainThread { 0 };
        std::vector<int> jobOrder;                    // main thread only: per job, its calls in order
        std::vector<int> lastStep(Jobs, -1);
        std::atomic<int> outOfOrder { 0 };
        for (int job = 0; job < Jobs; ++job) {
            queue.addOperationWithBlock([&, job] {
                for (int step = 0; step < CallsPerJob; ++step)
                    MainThread::performAndWait([&, job, step] {
                        if (!MainThread::isMainThread())
                            ++offMainThread;
                        ++runs[size_t(job * CallsPerJob + step)];
                        if (lastStep[size_t(job)] != step - 1)
                            ++outOfOrder;
                        lastStep[size_t(job)] = step;
                    });
            });
        }
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished());
        EXPECT_LT(elapsed.elapsed(), 10000) << "the hand-over must not stall";
        EXPECT_EQ(offMainThread.load(), 0);
        EXPECT_EQ(outOfOrder.load(), 0);
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), Jobs * CallsPerJob) << "every call ran exactly once";
    }
}

TEST(MainThread, CallsArrivingDuringAWaitRunOnceInOrderAlsoWhenACallWaitsAgain)
{
    // A main-thread call that itself waits for a second queue whose jobs call the main thread: the nested
    // wait serves the calls that arrive meanwhile, and the outer wait finds none left to run twice.
    OperationQueue outer(QStringLiteral("outer"));
    OperationQueue inner(QStringLiteral("inner"));
    inner.setMaxConcurrentOperationCount(3);
    std::vector<int> order; // main thread only
    std::atomic<int> posted { 0 };

    outer.addOperationWithBlock([&] {
        for (int i = 0; i < 50; ++i) {
            const int number = posted++;
            MainThread::performLater([&order, number] { order.push_back(number); });
        }
        MainThread::performAndWait([&] {
            for (int i = 0; i < 20; ++i)
                inner.addOperationWithBlock([&] {
                    const int number = posted++;
                    MainThread::performAndWait([&order, number] { order.push_back(number); });
                });
            EXPECT_TRUE(inner.waitUntilAllOperationsAreFinished());
        });
        for (int i = 0; i < 50; ++i) {
            const int number = posted++;
            MainThread::performLater([&order, number] { order.push_back(number); });
        }
    });
    EXPECT_TRUE(outer.waitUntilAllOperationsAreFinished());
    ASSERT_TRUE(test::runUntil([&] { return int(order.size()) == posted.load(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(int(order.size()), 120) << "no call lost, none run twice";
    // The first 50 were queued before the nested wait began, so they run first and in order; the last 50
    // come after everything else.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    for (int i = 70; i < 120; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

TEST(MainThread, QueuedCallsRunAtTheNextPassAndCanBeCancelledByTarget)
{
    int keep = 0, dropMe = 0;
    std::vector<QString> ran;
    MainThread::performLater([&] { ran.push_back(QStringLiteral("a")); }, &keep);
    MainThread::performLater([&] { ran.push_back(QStringLiteral("b")); }, &dropMe);
    MainThread::performLater([&] { ran.push_back(QStringLiteral("c")); }, &keep);
    MainThread::performLater([&] { ran.push_back(QStringLiteral("d")); }, &dropMe);
    EXPECT_TRUE(ran.empty()) << "a call from the main thread to itself waits for the next pass";
    MainThread::cancelPendingCalls(&dropMe);
    test::runFor(20);
    EXPECT_EQ(ran, (std::vector<QString> { QStringLiteral("a"), QStringLiteral("c") }));

    bool direct = false;
    MainThread::performAndWait([&] { direct = true; });
    EXPECT_TRUE(direct) << "a waiting call made on the main thread runs at once";
}

TEST(MainThread, AStreamOfCallsLetsTheEventLoopTurnBetweenPasses)
{
    // A job handing over part after part (each call made as soon as the last one returned) and a batch of
    // slow calls queued at once: other events of the loop still come between them, in order.
    std::atomic<int> parts { 0 };
    std::atomic<bool> streaming { true };
    std::atomic<bool> jobDone { false };
    std::thread job([&] {
        while (streaming.load() && parts.load() < 2000)
            MainThread::performAndWait([&] { ++parts; });
        jobDone = true;
    });
    std::vector<int> slowDone;
    for (int i = 0; i < 6; ++i)
        MainThread::performLater([&slowDone, i] {
            std::this_thread::sleep_for(5ms);
            slowDone.push_back(i);
        });
    int ticks = 0;
    int slowSeenAtFirstTick = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (ticks++ == 0)
            slowSeenAtFirstTick = int(slowDone.size());
    });
    timer.start(0);
    ASSERT_TRUE(test::runUntil([&] { return ticks >= 3; }));
    streaming = false;
    // The job may be waiting for its last call: the loop serves it before the thread is joined.
    const bool ended = test::runUntil([&] { return jobDone.load() && slowDone.size() == 6; });
    job.join();
    ASSERT_TRUE(ended);
    EXPECT_LT(slowSeenAtFirstTick, 6) << "one pass does not run every slow call before a timer";
    EXPECT_LT(parts.load(), 2000) << "the stream of calls did not hold the loop until it ended";
    EXPECT_EQ(slowDone, (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
}

TEST(MainThread, ExceptionInAWaitedCallReachesTheJob)
{
    OperationQueue queue(QStringLiteral("failing hand-over"));
    auto job = queue.addOperationWithBlock([] {
        MainThread::performAndWait([] { throw std::runtime_error("store is gone"); });
    });
    testing::internal::CaptureStderr();
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(job->error().localizedDescription(), QStringLiteral("store is gone"));
}

TEST(MainThread, WaitUntilWithATimeoutServesCallsAndGivesUp)
{
    std::atomic<bool> flag { false };
    std::thread worker([&] {
        MainThread::performAndWait([] {});
        std::this_thread::sleep_for(30ms);
        flag = true;
        MainThread::wakeWaiters();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(MainThread::waitUntil([&] { return flag.load(); }, 5000));
    EXPECT_LT(elapsed.elapsed(), 1000);
    worker.join();
    EXPECT_FALSE(MainThread::waitUntil([] { return false; }, 30));
}

TEST(MainThread, ModalLoopInsideAJobCallbackKeepsServingTheOtherJobs)
{
    // One job's callback runs a modal loop (an alert waiting for the user) while the main thread waits
    // for the queue; the other jobs' hand-overs run inside that modal loop, and everything ends.
    OperationQueue queue(QStringLiteral("alerting jobs"));
    queue.setMaxConcurrentOperationCount(5);
    std::atomic<int> handedOver { 0 };
    std::atomic<int> handedOverDuringModal { 0 };
    std::atomic<bool> modalOpen { false };
    queue.addOperationWithBlock([&] {
        MainThread::performAndWait([&] {
            QEventLoop modal;
            modalOpen = true;
            // The user answers once the other jobs have been served.
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, &modal, [&] {
                if (handedOver.load() == 40)
                    modal.quit();
            });
            answer.start(5);
            modal.exec();
            modalOpen = false;
        });
    });
    for (int i = 0; i < 40; ++i)
        queue.addOperationWithBlock([&] {
            while (!modalOpen.load())
                std::this_thread::sleep_for(1ms);
            MainThread::performAndWait([&] {
                if (modalOpen.load())
                    ++handedOverDuringModal;
                ++handedOver;
            });
        });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_LT(elapsed.elapsed(), 10000);
    EXPECT_EQ(handedOver.load(), 40);
    EXPECT_EQ(handedOverDuringModal.load(), 40);
}

TEST(MainThread, AnAbandonedWaitEndsAtOnceAndDropsACallNotStartedOrLeavesARunningOneToFinish)
{
    // Not started: the main thread is busy elsewhere; the waiter gives up and the call never runs.
    {
        std::atomic<bool> abandon { false };
        std::atomic<int> answer { -1 };
        bool ran = false;
        std::thread waiter([&] {
            answer = MainThread::performAndWaitUnless([&ran] { ran = true; }, [&] { return abandon.load(); }) ? 1 : 0;
        });
        std::this_thread::sleep_for(20ms);
        abandon = true;
        MainThread::wakeWaiters();
        waiter.join(); // the main thread served nothing meanwhile
        EXPECT_EQ(answer.load(), 0);
        QCoreApplication::processEvents();
        EXPECT_FALSE(ran) << "an abandoned call that had not started is dropped";
    }
    // Running: the call itself waits for the waiter to give up (as a failed save waits for its job).
    {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::atomic<bool> abandon { false };
        std::atomic<bool> waiterDone { false };
        std::atomic<int> answer { -1 };
        std::thread waiter([&] {
            answer = MainThread::performAndWaitUnless(
                         [&, finished] {
                             abandon = true;
                             MainThread::wakeWaiters();
                             EXPECT_TRUE(MainThread::waitUntil([&] { return waiterDone.load(); }, 5000));
                             *finished = true;
                         },
                         [&] { return abandon.load(); })
                ? 1
                : 0;
            waiterDone = true;
            MainThread::wakeWaiters();
        });
        ASSERT_TRUE(test::runUntil([&] { return finished->load(); }));
        waiter.join();
        EXPECT_EQ(answer.load(), 0);
    }
    // Not abandoned: it answers as a plain wait.
    {
        bool ran = false;
        std::atomic<int> answer { -1 };
        std::thread waiter([&] { answer = MainThread::performAndWaitUnless([&ran] { ran = true; }, [] { return false; }) ? 1 : 0; });
        ASSERT_TRUE(test::runUntil([&] { return answer.load() >= 0; }));
        waiter.join();
        EXPECT_TRUE(ran);
        EXPECT_EQ(answer.load(), 1);
    }
}
