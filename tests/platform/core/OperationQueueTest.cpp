/*
 * Runs operation queues on real threads and checks order, width, dependencies, cancellation,
 * failure, waiting, destruction and priority. Each test builds operations, adds them, waits for
 * the queue or an operation to end and then reads what was left behind. Because the jobs run on
 * other threads than the checks, they report through atomics or under a mutex. Some operations end
 * by a call to the main thread, so the thread running the tests must be the main one and the queue
 * must serve such calls while it waits.
 */
#include "platform/core/BlockOperation.h"
#include "platform/core/MainThread.h"
#include "platform/core/Operation.h"
#include "platform/core/OperationQueue.h"

#include "tests/support/TestHelpers.h"

#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Records the order operations start in and how many ran at once. With gather set, each operation
// waits until that many have been running at once (the queue must run them side by side), so a busy
// machine cannot make a wide queue look serial.
struct RunRecorder {
    // Guards order and gathered. The two counters are atomic because they are updated outside the
    // lock.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> order;
    // With 0, the first job already satisfies the condition and nobody waits. It has to be set
    // before any job is queued, since the jobs read it without synchronising with the writer.
    int gather = 0;
    // Never goes back to false, so only the first group of jobs waits for company and the later
    // ones pass straight through.
    bool gathered = false;
    std::atomic<int> running { 0 };
    std::atomic<int> mostAtOnce { 0 };

    // The returned job captures this recorder by pointer, so the recorder has to outlive every job
    // made from it.
    std::function<void()> job(int index, std::chrono::milliseconds duration = 2ms)
    {
        return [this, index, duration] {
            const int now = ++running;
            int seen = mostAtOnce.load();
            // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends
            // once this count is stored or another thread has stored one at least as high: with
            // now at 3 and seen at 2, a rival's 4 becomes seen and ends it.
            while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
            }
            {
                std::unique_lock lock(mutex);
                order.push_back(index);
                // now was taken on entry, so with gather at 5 the job that counted itself fifth
                // opens the gate for the four already waiting.
                if (now >= gather)
                    gathered = true;
                // Wakes the jobs that arrived earlier. Waiting releases the mutex, otherwise the
                // next job could never get in to complete the group.
                changed.notify_all();
                // The limit only ends a run whose queue never runs enough at once (the test then fails).
                changed.wait_for(lock, 60s, [this] { return gathered; });
            }
            // The job still counts as running while it sleeps, which gives a queue that is too
            // wide the time to show it in mostAtOnce.
            std::this_thread::sleep_for(duration);
            --running;
        };
    }
};

// An operation that works in stages until cancelled, as library jobs do.
class StagedOperation : public Operation {
public:
    std::atomic<bool> started { false };
    std::atomic<int> stagesDone { 0 };
    void main() override
    {
        started = true;
        // Looks for cancellation between stages of at least 1 ms. Left alone it would do all 2000,
        // so a count below 1000 shows that it was stopped early.
        for (int stage = 0; stage < 2000 && !isCancelled(); ++stage) {
            std::this_thread::sleep_for(1ms);
            ++stagesDone;
        }
    }
};

class ThrowingOperation : public Operation {
public:
    void main() override { throw std::runtime_error("disk on fire"); }
};

// Finishes on the main thread some time after start() returned, like a job driven by main-thread callbacks.
class ConcurrentOperation : public Operation {
public:
    // Separates the return of start() from the end of the operation, which comes later on the main
    // thread.
    std::atomic<bool> startReturned { false };
    bool isConcurrent() const override { return true; }
    void start() override
    {
        // An operation cancelled before its start must still report that it finished, or a queue
        // waiting for it would not get done.
        if (isCancelled()) {
            setFinished(true);
            return;
        }
        setExecuting(true);
        // Captures this, so the operation has to stay alive until the main thread runs the call.
        // Executing is switched off before finished is switched on, so no observer sees both set.
        MainThread::performLater([this] {
            setExecuting(false);
            setFinished(true);
        });
        // Set after the call has been handed over, so a test that sees it knows the end is pending
        // on the main thread.
        startReturned = true;
    }
};

} // namespace

TEST(OperationQueue, WidthBoundsHowManyRunAtOnceAndSerialQueuesKeepOrder)
{
    struct Row {
        int width;
    };
    for (const Row row : { Row { 1 }, Row { 2 }, Row { 5 } }) {
        SCOPED_TRACE(row.width);
        OperationQueue queue(QStringLiteral("width test"));
        queue.setMaxConcurrentOperationCount(row.width);
        RunRecorder recorder;
        // Makes the first jobs wait for each other until the full width is reached, so a queue
        // that runs fewer at once fails the check on mostAtOnce and does not pass or fail by
        // timing.
        recorder.gather = row.width;
        for (int i = 0; i < 30; ++i)
            queue.addOperationWithBlock(recorder.job(i, 3ms));
        EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished());
        EXPECT_EQ(queue.operationCount(), 0);
        ASSERT_EQ(recorder.order.size(), 30u);
        EXPECT_EQ(recorder.mostAtOnce.load(), row.width) << "as many at once as the width allows, never more";
        if (row.width == 1) {
            // Checked for width 1 only: wider queues record in whatever order their threads take
            // the mutex.
            std::vector<int> expected(30);
            for (int i = 0; i < 30; ++i)
                expected[size_t(i)] = i;
            EXPECT_EQ(recorder.order, expected) << "a serial queue runs its operations in the order added";
        }
    }
}

TEST(OperationQueue, DependenciesHoldAcrossQueues)
{
    OperationQueue first(QStringLiteral("first"));
    OperationQueue second(QStringLiteral("second"));
    // Wide enough to run b and c side by side, so only the dependencies can hold them back. They
    // are also added in reverse order, c before b, so the order of adding cannot explain the
    // result.
    second.setMaxConcurrentOperationCount(4);
    // Suspended before a is added, so a cannot start and slip through before the checks below.
    first.setSuspended(true);

    std::vector<QString> events;
    std::mutex mutex;
    auto note = [&](const QString& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    };
    auto a = std::make_shared<BlockOperation>([&] { note(QStringLiteral("a")); });
    auto b = std::make_shared<BlockOperation>([&] { note(QStringLiteral("b")); });
    auto c = std::make_shared<BlockOperation>([&] { note(QStringLiteral("c")); });
    b->addDependency(a);
    c->addDependency(b);
    second.addOperation(c);
    second.addOperation(b);
    first.addOperation(a);

    // Leaves the second queue time to start b or c too early, if it were going to.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(b->isReady());
    EXPECT_FALSE(b->isExecuting() || b->isFinished()) << "b waits for a, held in a suspended queue";
    EXPECT_TRUE(events.empty());

    first.setSuspended(false);
    // Waiting for the second queue covers the first as well, because c needs b and b needs a.
    EXPECT_TRUE(second.waitUntilAllOperationsAreFinished());
    EXPECT_EQ(events, (std::vector<QString> { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
    EXPECT_TRUE(a->isFinished() && b->isFinished() && c->isFinished());
}

TEST(OperationQueue, CancellationBeforeStartSkipsMainAndIgnoresDependencies)
{
    OperationQueue queue(QStringLiteral("cancel before"));
    queue.setMaxConcurrentOperationCount(2);
    auto never = std::make_shared<BlockOperation>([] {});  // never queued: never finishes
    std::atomic<bool> ran { false };
    auto waiting = std::make_shared<BlockOperation>([&] { ran = true; });
    waiting->addDependency(never);
    queue.addOperation(waiting);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(waiting->isReady());

    // never stays unfinished, so cancelling is the only way to release this operation. The queue
    // then takes it to finished without calling its block.
    waiting->cancel();
    EXPECT_TRUE(waiting->isReady()) << "a cancelled operation no longer waits for its dependencies";
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_TRUE(waiting->isFinished());
    EXPECT_TRUE(waiting->isCancelled());
    EXPECT_FALSE(ran.load()) << "main does not run for an operation cancelled before it started";

    // The same rule without a queue: start() is called right here and must report the end while
    // leaving the block alone.
    auto direct = std::make_shared<BlockOperation>([&] { ran = true; });
    direct->cancel();
    direct->start();
    EXPECT_TRUE(direct->isFinished());
    EXPECT_FALSE(ran.load());
}

TEST(OperationQueue, CancellationDuringMainEndsTheJobAndObserversSeeEveryState)
{
    OperationQueue queue(QStringLiteral("cancel during"));
    auto operation = std::make_shared<StagedOperation>();
    std::mutex mutex;
    QStringList seen;
    // Reads the current value through the key and not from the change. It is called by the worker
    // for the start and the end and by this thread for the cancellation, hence the lock.
    auto record = [&](const QString& keyPath, Object* object, const KeyValueChange&) {
        std::lock_guard lock(mutex);
        seen.append(keyPath + QStringLiteral("=") + object->valueForKey(keyPath).toString());
    };
    // The observers are declared after the operation, the mutex and the list, so they are
    // destroyed before the things they use.
    FunctionObserver executing(operation.get(), Operation::IsExecutingKey, ObservingOption::New, record);
    FunctionObserver finished(operation.get(), Operation::IsFinishedKey, ObservingOption::New, record);
    FunctionObserver cancelled(operation.get(), Operation::IsCancelledKey, ObservingOption::New, record);

    queue.addOperation(operation);
    // More than 3 stages prove that main is well under way, so the cancellation below hits a
    // running operation and not a waiting one.
    ASSERT_TRUE(test::runUntil([&] { return operation->stagesDone.load() > 3; }));
    EXPECT_TRUE(operation->isExecuting());
    operation->cancel();
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_LT(operation->stagesDone.load(), 1000) << "main saw the cancellation between stages";
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (QStringList { QStringLiteral("isExecuting=true"), QStringLiteral("isCancelled=true"),
                                   QStringLiteral("isExecuting=false"), QStringLiteral("isFinished=true") }));
}

TEST(OperationQueue, ExceptionInMainIsLoggedKeptAsErrorAndTheQueueGoesOn)
{
    OperationQueue queue(QStringLiteral("failing jobs"));
    queue.setMaxConcurrentOperationCount(1);
    auto failing = std::make_shared<ThrowingOperation>();
    failing->setName(QStringLiteral("import"));
    std::atomic<bool> nextRan { false };
    std::atomic<bool> completionRan { false };
    failing->setCompletionBlock([&] { completionRan = true; });

    // Capturing starts before the operation is queued, because it may fail at once on its own
    // thread, and ends after the wait, when the line has been written.
    testing::internal::CaptureStderr();
    queue.addOperation(failing);
    auto next = queue.addOperationWithBlock([&] { nextRan = true; });
    next->addDependency(failing);
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished());
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(failing->isFinished());
    EXPECT_FALSE(failing->error().isNull());
    EXPECT_EQ(failing->error().localizedDescription(), QStringLiteral("disk on fire"));
    EXPECT_TRUE(completionRan.load());
    EXPECT_TRUE(nextRan.load()) << "a failed operation still counts as finished for its dependents";
    EXPECT_NE(log.find("import"), std::string::npos) << log;
    EXPECT_NE(log.find("disk on fire"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "one plain line: " << log;
}

TEST(OperationQueue, ListsOperationsOldestFirstUntilTheyFinish)
{
    OperationQueue queue(QStringLiteral("listing"));
    // Keeps all four in the queue, so the list can be compared without operations finishing in
    // between.
    queue.setSuspended(true);
    std::vector<std::shared_ptr<Operation>> added;
    for (int i = 0; i < 4; ++i) {
        auto operation = std::make_shared<BlockOperation>([] {});
        operation->setName(QString::number(i));
        queue.addOperation(operation);
        added.push_back(operation);
    }
    const QList<std::shared_ptr<Operation>> listed = queue.operations();
    ASSERT_EQ(listed.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(listed[i], added[size_t(i)]);
    // Newest first, as a manager looking for the latest job of a kind walks it.
    EXPECT_EQ(listed.crbegin()->get()->name(), QStringLiteral("3"));

    testing::internal::CaptureStderr();
    // The refusal shows in two ways: something is written to stderr and the count stays at 4.
    queue.addOperation(added[0]);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << "adding an operation twice is refused";
    EXPECT_EQ(queue.operationCount(), 4);

    // A suspended queue starts nothing, even cancelled operations, and a wait on it does not hang.
    queue.cancelAllOperations();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(queue.operationCount(), 4);
    // The wait returns false at once or soon, since nothing can finish while suspended. Capturing
    // keeps any message about it out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(queue.waitUntilAllOperationsAreFinished());
    testing::internal::GetCapturedStderr();

    queue.setSuspended(false);
    // Once resumed, the queue still takes the cancelled operations through to finished, and only
    // then do they leave the list.
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_TRUE(queue.operations().isEmpty());
    for (const auto& operation : added)
        EXPECT_TRUE(operation->isFinished() && operation->isCancelled());
}

TEST(OperationQueue, ConcurrentOperationHoldsItsPlaceUntilItReportsTheEnd)
{
    OperationQueue queue(QStringLiteral("concurrent"));
    // There is a single place, so the second block can run only after the first operation has
    // given its place up.
    queue.setMaxConcurrentOperationCount(1);
    auto first = std::make_shared<ConcurrentOperation>();
    std::atomic<bool> secondRan { false };
    std::atomic<bool> firstFinishedWhenSecondRan { false };
    queue.addOperation(first);
    queue.addOperationWithBlock([&] {
        firstFinishedWhenSecondRan = first->isFinished();
        secondRan = true;
    });
    // Without turning the main loop, which would run the call that ends the first operation.
    for (int i = 0; i < 500 && !first->startReturned.load(); ++i)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(first->startReturned.load());
    // Gives the queue time to start the second block wrongly, on the mere return of start().
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(secondRan.load()) << "start returned, but the operation has not finished yet";
    // The end is reported on the main thread; the wait serves that call.
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_TRUE(secondRan.load());
    EXPECT_TRUE(firstFinishedWhenSecondRan.load());
}

TEST(OperationQueue, WaitUntilFinishedIncludesTheCompletionBlockAndCurrentQueueIsKnown)
{
    OperationQueue queue(QStringLiteral("completion"));
    std::atomic<OperationQueue*> seenQueue { nullptr };
    std::atomic<bool> completed { false };
    // Asked inside the block, the current queue is the one running it; asked from the test body at
    // the end, it is null.
    auto operation = std::make_shared<BlockOperation>([&] { seenQueue = OperationQueue::currentQueue(); });
    operation->setCompletionBlock([&] {
        // The delay exposes a wait that ends before the completion block does: completed would
        // still be false at the check.
        std::this_thread::sleep_for(20ms);
        completed = true;
    });
    queue.addOperation(operation);
    operation->waitUntilFinished();
    EXPECT_TRUE(completed.load());
    EXPECT_EQ(seenQueue.load(), &queue);
    EXPECT_EQ(OperationQueue::currentQueue(), nullptr);
}

TEST(OperationQueue, DestroyingAQueueCancelsWhatIsLeftAndWaits)
{
    // Held outside the inner block, so the state of both operations can be read after the queue
    // has gone.
    auto running = std::make_shared<StagedOperation>();
    auto pending = std::make_shared<StagedOperation>();
    {
        OperationQueue queue(QStringLiteral("short-lived"));
        // With one place, pending stays behind running and must be ended without its main being
        // called.
        queue.setMaxConcurrentOperationCount(1);
        queue.addOperation(running);
        queue.addOperation(pending);
        // The queue may go only once running has entered main; destroyed earlier, it could cancel
        // both before either started.
        ASSERT_TRUE(test::runUntil([&] { return running->started.load(); }));
    }
    EXPECT_TRUE(running->isFinished() && running->isCancelled());
    EXPECT_TRUE(pending->isFinished());
    EXPECT_FALSE(pending->started.load());
}

TEST(OperationQueue, DestroyingAQueueServesAJobThatReportedItsEndButStillCallsTheMainThread)
{
    // Like a download: cancelling marks it finished at once, while its start() is still busy and about
    // to hand something to the main thread.
    class CancelFinishesAtOnce : public Operation {
    public:
        // Set on the main thread, so it shows that the call was really served and not dropped.
        std::atomic<bool> handedOver { false };
        bool isConcurrent() const override { return true; }
        void start() override
        {
            setExecuting(true);
            while (!isCancelled())
                std::this_thread::sleep_for(1ms);
            // Blocks the worker until the main thread runs the call, while the main thread is
            // itself inside the queue's destructor. Unless the destructor serves such calls while
            // it waits, each side would wait for the other for ever.
            MainThread::performAndWait([this] { handedOver = true; });
        }
        void cancel() override
        {
            // Comes first because it sets the flag that ends the loop in start(). The two lines
            // after it report the end from the cancelling thread, although start() is still
            // running on the worker.
            Operation::cancel();
            setExecuting(false);
            setFinished(true);
        }
    };
    auto job = std::make_shared<CancelFinishesAtOnce>();
    {
        OperationQueue queue(QStringLiteral("downloads"));
        queue.addOperation(job);
        // Polls for about a second at least, without turning the main loop, until start() is under
        // way. Only then does leaving the block destroy the queue.
        for (int i = 0; i < 1000 && !job->isExecuting(); ++i)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(job->isExecuting());
    }
    EXPECT_TRUE(job->isFinished());
    EXPECT_TRUE(job->handedOver.load());
}

// A background queue's operations run on threads scheduled below the process; a default queue's run
// where the process does, even on a thread that ran background work before.
TEST(OperationQueue, BackgroundQueuesRunTheirOperationsAtALowerPriority)
{
    const auto threadNice = [] {
        errno = 0;
        // Linux keeps a nice value per thread, so passing the thread id reads the worker's own
        // value; the process id below gives that of the main thread.
        return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
    };
    const int processNice = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    OperationQueue queue(QStringLiteral("Background test"));
    queue.setMaxConcurrentOperationCount(1);
    EXPECT_EQ(queue.qualityOfService(), OperationQueue::QualityOfService::Default);
    // Outside the range of nice values, -20 to 19, so a block that never ran cannot be taken for a
    // real reading.
    std::atomic<int> seen { -100 };
    queue.addOperationWithBlock([&] { seen = threadNice(); });
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_EQ(seen.load(), processNice);

    queue.setQualityOfService(OperationQueue::QualityOfService::Background);
    queue.addOperationWithBlock([&] { seen = threadNice(); });
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    // 19 is the highest nice value, so the sum is capped: a process at 0 gives 10, one at 12 gives
    // 19 and not 22.
    EXPECT_EQ(seen.load(), std::min(19, processNice + 10));

    // Back to the default: a thread that may raise its priority again does (root may; others stay low).
    queue.setQualityOfService(OperationQueue::QualityOfService::Default);
    queue.addOperationWithBlock([&] { seen = threadNice(); });
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    if (::geteuid() == 0)
        EXPECT_EQ(seen.load(), processNice);
}
