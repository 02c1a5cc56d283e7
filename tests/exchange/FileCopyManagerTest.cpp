/*
 * Checks how the shared copy manager orders, lists, replaces and cancels jobs, using jobs that
 * copy nothing and stay open until a test lets them go. A GatedJob reports its start, raises a
 * flag and polls its gate on a queue thread, so a test can hold several jobs at a chosen point and
 * look at their dependencies, the job list and the notices the fixture collects. The manager is
 * one object for the whole process, so teardown opens the gates, cancels and takes the remaining
 * jobs off the list before the next test.
 */
#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVSyncOperationSource.h"
#include "model/CVFolder.h"
#include "model/CVItemGroup.h"
#include "model/CVLibraryGroup.h"
#include "model/CVRootFolder.h"
#include "model/CVSyncService.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"

#include "tests/model/LibraryStoreFixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// A job that tells its delegate it starts, waits for its gate (or a cancel), then ends.
class GatedJob : public CVFileCopyJob {
public:
    GatedJob(bool import, CVGroup* destination)
        : m_import(import)
        , m_destination(destination)
    {
    }
    void main() override
    {
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobWillStart(this); },
                     CVFileCopyJobWillStartNotification);
        // Raised after the start call has been issued, so a test that sees the flag knows main got
        // past that call.
        started = true;
        // Either the test or a cancel ends the wait. The gate is atomic because the test writes it
        // while this thread reads it.
        while (!gate.load() && !isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // A cancel wins over an open gate. Teardown opens the gate and then cancels, so a job may
        // end by either path there.
        if (isCancelled()) {
            tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidCancel(this); },
                         CVFileCopyJobDidCancelNotification);
            return;
        }
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEnd(this); }, CVFileCopyJobDidEndNotification);
    }
    bool isFileImportJob() const override { return m_import; }
    // Both groups answer the same pointer, so lookups by destination and by target agree. It is
    // not owned and may be null, as for the sync's job.
    CVGroup* originalDestinationGroup() const override { return m_destination; }
    CVGroup* targetGroup() const override { return m_destination; }
    std::shared_ptr<CVFileCopyJob> copy() const override
    {
        // The copy starts with its gate shut and its flag down, whatever state this job is in; the
        // fields of the base class come over through copyFieldsTo.
        auto job = std::make_shared<GatedJob>(m_import, m_destination);
        copyFieldsTo(*job);
        return job;
    }

    std::atomic<bool> gate{false};
    std::atomic<bool> started{false};

private:
    bool m_import;
    CVGroup* m_destination;
};

// Keeps the calls of all jobs of a test in one list, in the order they came. The two closing calls
// also check that they arrive on the main thread, where the tests read the list.
class RecordingDelegate : public CVFileCopyJobDelegate {
public:
    void fileCopyJobWillStart(CVFileCopyJob*) override { calls << QStringLiteral("willStart"); }
    void fileCopyJobDidCancel(CVFileCopyJob*) override
    {
        EXPECT_TRUE(platform::MainThread::isMainThread());
        calls << QStringLiteral("didCancel");
    }
    void fileCopyJobDidEnd(CVFileCopyJob*) override
    {
        EXPECT_TRUE(platform::MainThread::isMainThread());
        calls << QStringLiteral("didEnd");
    }
    QStringList calls;
};

class FileCopyManagerTest : public LibraryStoreFixture {
protected:
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        library = newLibrary();
        ASSERT_TRUE(library);
        // Jobs that wait for nothing run side by side however few cores the machine has (the queue's
        // width follows them), so the tests can hold several open at once.
        manager.jobsQueue().setMaxConcurrentOperationCount(8);
        // The names are appended as they arrive, so a test counts them, or clears the list just
        // before the step it watches.
        platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
        for (const QString& name : {CVFileCopyManager::CVFileCopyManagerDidAddJobNotification,
                                    CVFileCopyManager::CVFileCopyManagerDidRemoveJobNotification})
            center.addObserver(this, name, nullptr, [this](const platform::Notification& n) { announced << n.name; });
    }
    void TearDown() override
    {
        // The cast holds because the tests give the manager nothing but gated jobs. The gates open
        // before the cancel, so a polling job can leave its loop whichever it sees first.
        for (const auto& job : manager.copyJobs())
            std::static_pointer_cast<GatedJob>(job)->gate = true;
        manager.cancelAllJobs();
        // The manager outlives the test, and a job still listed would show up in the next test's
        // counts.
        for (const auto& job : manager.copyJobs())
            manager.removeJob(job.get());
        // The width set in SetUp belongs to the shared queue, so it goes back for whatever runs
        // later in this process.
        manager.jobsQueue().setMaxConcurrentOperationCount(platform::OperationQueue::DefaultMaxConcurrentOperationCount);
        LibraryStoreFixture::TearDown();
    }

    CVFolder* newFolder(const QString& name, CVFolder* parent = nullptr)
    {
        auto* folder = insert<CVFolder>(QStringLiteral("Folder"));
        (parent ? parent : library->rootFolder())->addFoldersObject(folder);
        folder->setName(name);
        return folder;
    }

    // The delegate is set before the job is handed over, because the queue may start it at once
    // and main begins with a delegate call.
    std::shared_ptr<GatedJob> add(bool import, CVGroup* destination)
    {
        auto job = std::make_shared<GatedJob>(import, destination);
        job->setDelegate(delegate);
        manager.addJob(job);
        return job;
    }

    static bool waitFor(const std::function<bool()>& condition)
    {
        return platform::MainThread::waitUntil(condition, 5000);
    }

    CVFileCopyManager& manager = CVFileCopyManager::sharedManager();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    QStringList announced;
    CVLibrary* library = nullptr;
};

TEST_F(FileCopyManagerTest, ImportsWaitForEarlierImportsByDestination)
{
    CVFolder* a = newFolder(QStringLiteral("A"));
    CVFolder* b = newFolder(QStringLiteral("B"));
    auto* group = insert<CVItemGroup>(QStringLiteral("ItemGroup"));

    auto intoA = add(true, a);
    auto intoB = add(true, b);
    auto secondIntoA = add(true, a);
    auto intoLibrary = add(true, library->libraryGroup());
    auto intoGroup = add(true, group);
    auto exportJob = add(false, a);

    // The second import into A waits for the first one into A and not for the one into B that came
    // between them.
    EXPECT_EQ(secondIntoA->dependencies(), QList<std::shared_ptr<platform::Operation>>{std::shared_ptr<platform::Operation>(intoA)});
    EXPECT_TRUE(intoB->dependencies().isEmpty());
    EXPECT_TRUE(intoLibrary->dependencies().isEmpty());
    // A group that is no folder shares its destination with the library: this import waits for
    // intoLibrary alone, although three imports into folders came earlier.
    EXPECT_EQ(intoGroup->dependencies(), QList<std::shared_ptr<platform::Operation>>{std::shared_ptr<platform::Operation>(intoLibrary)});
    EXPECT_TRUE(exportJob->dependencies().isEmpty());
    // A sync would wait for the last import added; the export added after it is passed over.
    EXPECT_EQ(manager.dependencyForSyncOperation(), std::shared_ptr<CVFileCopyJob>(intoGroup));

    ASSERT_TRUE(waitFor([&] { return intoA->started && intoB->started && exportJob->started; }));
    // The queue has room for 8 jobs and holds 6, so a job that has not started now is held by its
    // dependency and not by a lack of slots.
    EXPECT_FALSE(secondIntoA->started);
    EXPECT_FALSE(intoGroup->started);
    intoA->gate = true;
    ASSERT_TRUE(waitFor([&] { return secondIntoA->started.load(); }));
    // The ended job left the list and was announced as removed.
    EXPECT_TRUE(waitFor([&] { return !manager.copyJobs().contains(std::shared_ptr<CVFileCopyJob>(intoA)); }));
    EXPECT_EQ(announced.count(CVFileCopyManager::CVFileCopyManagerDidRemoveJobNotification), 1);
    // Six adds against one removal: the other five jobs still have their gates shut.
    EXPECT_EQ(announced.count(CVFileCopyManager::CVFileCopyManagerDidAddJobNotification), 6);
}

// A sync service whose current operation is a gated job run on a queue of its own.
class RunningSync : public CVSyncService, public CVSyncOperationSource {
public:
    void cancelSync() override {}
    bool syncEnabledForLibraryAtPath(const QString&) override { return false; }
    void enableSync(bool, const QString&) override {}
    // Answers the job as soon as the test sets it, begun or not, so the manager has to look at the
    // operation's own state.
    std::shared_ptr<platform::Operation> currentOperation() const override { return operation; }
    std::shared_ptr<GatedJob> operation;
};

TEST_F(FileCopyManagerTest, ImportsWaitForASyncUnderWayAndExportsDoNot)
{
    RunningSync sync;
    CVSyncService::setShared(&sync);
    // Unsets the shared service on every way out of the test, a failed ASSERT included. It is
    // declared after sync and so destroyed first, before the object the service points to.
    struct Restore {
        ~Restore() { CVSyncService::setShared(nullptr); }
    } restore;
    // The sync runs on another queue than the import, so the dependency has to work across two
    // queues.
    platform::OperationQueue syncQueue(QStringLiteral("sync"));
    sync.operation = std::make_shared<GatedJob>(false, nullptr);
    auto idleImport = add(true, library->libraryGroup());
    EXPECT_TRUE(idleImport->dependencies().isEmpty()) << "a sync not yet running adds no wait";
    syncQueue.addOperation(sync.operation);
    ASSERT_TRUE(waitFor([&] { return sync.operation->started.load(); }));
    // Let go so that this import cannot be what holds the next one back.
    idleImport->gate = true;
    CVFolder* folder = newFolder(QStringLiteral("F"));
    auto import = add(true, folder);
    auto exportJob = add(false, folder);
    // Whether the idle import is a dependency too is left open, hence contains and not equality.
    EXPECT_TRUE(import->dependencies().contains(sync.operation));
    ASSERT_TRUE(waitFor([&] { return exportJob->started.load(); }));
    EXPECT_FALSE(import->started);
    sync.operation->gate = true;
    EXPECT_TRUE(waitFor([&] { return import->started.load(); }));
    // The queue is a local object, so its job has to be out of main before the test returns.
    syncQueue.waitUntilAllOperationsAreFinished();
}

TEST_F(FileCopyManagerTest, JobsOfAFolderIncludeThoseOfItsSubfolders)
{
    CVFolder* top = newFolder(QStringLiteral("Top"));
    CVFolder* middle = newFolder(QStringLiteral("Middle"), top);
    CVFolder* bottom = newFolder(QStringLiteral("Bottom"), middle);
    auto other = add(false, newFolder(QStringLiteral("Other")));
    auto deep = add(false, bottom);
    auto onTop = add(false, top);
    // The folder's own job comes first although the deep one was added earlier; the job on the
    // neighbouring folder is left out.
    EXPECT_EQ(manager.jobsForFolderAndSubfolders(top), (QList<std::shared_ptr<CVFileCopyJob>>{std::shared_ptr<CVFileCopyJob>(onTop), std::shared_ptr<CVFileCopyJob>(deep)}));
    // This lookup does not go down: a job on Bottom is no job of Middle.
    EXPECT_EQ(manager.jobsForGroup(middle), QList<std::shared_ptr<CVFileCopyJob>>{});
}

TEST_F(FileCopyManagerTest, ReplacingAJobKeepsItsPlaceOrAddsItWhenGone)
{
    CVFolder* folder = newFolder(QStringLiteral("Work"));
    auto first = add(true, folder);
    first->setNumberOfFilesToCopy(4);
    first->conflicts()->append(CVCopyFile::fileWithFilename(QStringLiteral("/tmp/x")));
    auto second = add(true, newFolder(QStringLiteral("Else")));
    announced.clear();

    auto rerun = std::static_pointer_cast<GatedJob>(first->copy());
    EXPECT_EQ(rerun->numberOfFilesToCopy(), 4u);
    // Compares the pointers: the copy shares its list of conflicts with the job it was made from.
    EXPECT_EQ(rerun->conflicts(), first->conflicts());
    manager.replaceJob(first.get(), rerun);
    EXPECT_TRUE(announced.isEmpty());
    // The new job takes the old one's index, ahead of second, and neither an add nor a remove is
    // announced.
    EXPECT_EQ(manager.copyJobs(), (QList<std::shared_ptr<CVFileCopyJob>>{std::shared_ptr<CVFileCopyJob>(rerun), std::shared_ptr<CVFileCopyJob>(second)}));

    // Off the list, the replaced job still runs and needs its gate to finish.
    first->gate = true;
    ASSERT_TRUE(waitFor([&] { return first->isFinished(); }));
    auto again = std::static_pointer_cast<GatedJob>(first->copy());
    manager.replaceJob(first.get(), again);
    // With first no longer listed there is no place to take over, so the job is added and
    // announced: rerun, second and again make three.
    EXPECT_EQ(announced.count(CVFileCopyManager::CVFileCopyManagerDidAddJobNotification), 1);
    EXPECT_EQ(manager.copyJobs().size(), 3);
}

TEST_F(FileCopyManagerTest, CancellingAllJobsWaitsForTheirCallsToTheMainThread)
{
    auto running = add(true, library->libraryGroup());
    // Depends on the job above, so it has not begun when the cancel comes; both a running and a
    // waiting job are covered.
    auto waiting = add(true, library->libraryGroup());
    ASSERT_TRUE(waitFor([&] { return running->started.load(); }));
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::FileCopies, &manager);
    CVBackgroundJobService::shared(CVBackgroundJobService::Kind::FileCopies).cancelAllJobs();
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::FileCopies, nullptr);
    // Checked with no wait in between: cancelAllJobs has to deliver didCancel on this very thread
    // before it returns, so it cannot simply block until the jobs are done.
    EXPECT_TRUE(running->isFinished());
    EXPECT_TRUE(waiting->isFinished());
    EXPECT_TRUE(delegate->calls.contains(QStringLiteral("didCancel")));
    EXPECT_FALSE(manager.copyJobs().contains(std::shared_ptr<CVFileCopyJob>(running)));
}

} // namespace
