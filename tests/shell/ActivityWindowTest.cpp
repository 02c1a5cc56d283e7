/*
 * Checks how the activity window follows three kinds of job: file copies, index rebuilds and
 * OpenMeta tag exports. Jobs announce themselves through a delegate and the notification center;
 * the activity controller adds, updates and removes rows in answer, and the tests read those rows
 * back. SteppedJob is steered through atomics that the test sets and answers through others, so a
 * test sets a value, waits for the answer and then looks at the row. The copy manager and its
 * queue are shared by the whole process, so the fixture lets every job end and restores the
 * queue's limit before the next test.
 */
#include "tests/shell/GroupsListFixture.h"

#include "exchange/CVFileCopyJob.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/ui/app/Application.h"
#include "shell/CVActivityController.h"
#include "shell/CVActivityItemView.h"
#include "shell/CVActivityView.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "search/CVIndexManager.h"
#include "search/CVIndexUpdateOperation.h"
#include "shell/CVFileCopyActivityItemView.h"
#include "shell/CVIndexActivityItemView.h"
#include "shell/CVOpenMetaActivityItemView.h"
#include "search/CVOpenMetaLibraryUpdateOperation.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace groups_list;

namespace {

// A copy job of four files that reports each step the test asks for and ends when told to, or fails.
class SteppedJob : public CVFileCopyJob {
public:
    // Runs on the job queue and holds its place there until finish is set or the job is cancelled.
    // The total is set before the first announcement, so whoever hears of the start can already
    // read "of 4".
    void main() override
    {
        setNumberOfFilesToCopy(4);
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobWillStart(this); }, CVFileCopyJobWillStartNotification);
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidStart(this); }, CVFileCopyJobDidStartNotification);
        // Starting from 0 means that a copied value of 0 isn't announced. A jump is announced as
        // one step: going from 0 to 2 gives a single update with 2.
        quint64 reported = 0;
        while (!finish.load() && !isCancelled()) {
            if (const quint64 now = copied.load(); now != reported) {
                reported = now;
                setNumberOfFilesCopied(now);
                tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidUpdateProgress(this); },
                             CVFileCopyJobDidUpdateProgressNotification);
                // Stored after the delegate was told, so a test that sees done reach a number
                // knows that the announcement for it was made.
                done = reported;
            }
            // The exchange clears the request as it reads it, so one request gives one error. The
            // loop then goes on: a failed job still runs until it is finished or cancelled.
            if (fail.exchange(false)) {
                const Error error = Error::make(QStringLiteral("CVTest"), 1, QStringLiteral("The disk is full."));
                tellDelegate([this, error](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEncounterError(this, error); },
                             CVFileCopyJobDidEncounterErrorNotification);
                failed = true;
            }
            // A short pause keeps the wait from using a whole processor core, while the job still
            // answers the test within a few milliseconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Told after a cancel as well as after a normal finish, since both leave the loop above.
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEnd(this); }, CVFileCopyJobDidEndNotification);
    }
    // A copy is a fresh job: none of the steering values below are carried over.
    std::shared_ptr<CVFileCopyJob> copy() const override { return std::make_shared<SteppedJob>(); }

    // The test writes copied, fail and finish; main() writes done and failed, and clears fail.
    // They are atomic because the test and the job run on different threads.
    std::atomic<quint64> copied{0};
    std::atomic<quint64> done{0};
    std::atomic<bool> fail{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> finish{false};
};

// Adds an activity controller and steerable copy jobs to the groups list fixture. The controller
// is made before any job, so it hears each of them start.
class ActivityWindowTest : public GroupsListFixture {
protected:
    void SetUp() override
    {
        GroupsListFixture::SetUp();
        // A SteppedJob keeps its place in the queue until told to finish, so the limit must exceed
        // the number of jobs a test runs at once. With a limit of 2, the third of three jobs would
        // wait for one of the others to end.
        CVFileCopyManager::sharedManager().jobsQueue().setMaxConcurrentOperationCount(8);
        activity = std::make_unique<CVActivityController>();
    }
    void TearDown() override
    {
        // Jobs that a test left running would loop for ever, so all are told to finish, and the
        // manager must be empty before the limit is restored and the controller goes. Setting
        // finish again on a job that has ended does no harm.
        for (const auto& job : started)
            job->finish = true;
        test::runUntil([] { return CVFileCopyManager::sharedManager().countOfJobs() == 0; });
        CVFileCopyManager::sharedManager().jobsQueue().setMaxConcurrentOperationCount(
            OperationQueue::DefaultMaxConcurrentOperationCount);
        activity.reset();
        GroupsListFixture::TearDown();
    }
    // Keeps a reference in started, so the job outlives its place in the manager and TearDown can
    // still reach it.
    std::shared_ptr<SteppedJob> start()
    {
        auto job = std::make_shared<SteppedJob>();
        started.append(job);
        CVFileCopyManager::sharedManager().addJob(job);
        return job;
    }
    // Null while the job has no row, or if its row is of another kind. Tests wait on this both for
    // a row to come and for it to go.
    CVFileCopyActivityItemView* row(const std::shared_ptr<SteppedJob>& job)
    {
        return qobject_cast<CVFileCopyActivityItemView*>(activity->activityView()->itemViewForJob(job.get()));
    }
    // The jobs in row order, as bare pointers to compare with and not to keep.
    QList<Object*> rowJobs()
    {
        QList<Object*> jobs;
        for (CVActivityItemView* view : activity->activityView()->itemViews())
            jobs.append(view->job());
        return jobs;
    }
    QList<bool> alternates()
    {
        QList<bool> flags;
        for (CVActivityItemView* view : activity->activityView()->itemViews())
            flags.append(view->drawsAlternateBackground());
        return flags;
    }
    // The height without the window's frame, so it can be compared with a whole number of rows.
    double contentHeight() { return activity->window()->contentRectForFrameRect(activity->window()->frame()).height(); }

    std::unique_ptr<CVActivityController> activity;
    QList<std::shared_ptr<SteppedJob>> started;
};

TEST_F(ActivityWindowTest, ThreeJobsStartProgressAndEnd)
{
    EXPECT_FALSE(activity->window()->isOnScreen());
    EXPECT_TRUE(activity->activityView()->itemViews().isEmpty());

    auto first = start();
    auto second = start();
    auto third = start();
    // The jobs start on other threads, so the rows are waited for and not expected at once.
    ASSERT_TRUE(test::runUntil([&] { return row(first) && row(second) && row(third); }));
    // Rows stack from the top in the order the jobs came; the window comes forward and fits them.
    EXPECT_EQ(rowJobs(), (QList<Object*>{first.get(), second.get(), third.get()}));
    EXPECT_EQ(alternates(), (QList<bool>{false, true, false}));
    EXPECT_TRUE(activity->window()->isOnScreen());
    EXPECT_DOUBLE_EQ(contentHeight(), 3 * CVActivityItemViewHeight);
    EXPECT_EQ(row(first)->titleMessage(), QStringLiteral("Preparing to copy..."));

    // A second announcement of a job makes no second row.
    NotificationCenter::defaultCenter().postNotificationName(CVFileCopyManager::CVFileCopyManagerDidAddJobNotification,
                                                             second.get());
    EXPECT_EQ(activity->activityView()->itemViews().size(), 3);

    // Each row follows its own job's progress.
    second->copied = 2;
    third->copied = 4;
    // done shows that both jobs have made their announcements; the events are then processed so
    // that anything still queued for the rows is handled before they are read.
    ASSERT_TRUE(test::runUntil([&] { return second->done == 2 && third->done == 4; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(row(first)->informationMessage(), QStringLiteral("Copied 0 of 4 files"));
    EXPECT_EQ(row(second)->informationMessage(), QStringLiteral("Copied 2 of 4 files"));
    EXPECT_DOUBLE_EQ(row(second)->copyProgress()->doubleValue(), 2.0);
    EXPECT_EQ(row(third)->informationMessage(), QStringLiteral("Copied 4 of 4 files"));
    EXPECT_FALSE(row(second)->copyProgress()->isIndeterminate());
    {
        // Kept beside the test program to look at.
        QImage image(activity->window()->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it is filled before the window is painted on it.
        // The picture is for the eye only: no check depends on it.
        image.fill(Qt::white);
        QPainter painter(&image);
        activity->window()->render(&painter);
        painter.end();
        image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/activity-window-three-jobs.png"));
    }

    // The first job ends: its row goes, the others move up and take turns on the backgrounds again.
    first->finish = true;
    // The test still holds first after the manager lets it go, so its address stays valid for this
    // lookup.
    ASSERT_TRUE(test::runUntil([&] { return !row(first); }));
    EXPECT_EQ(rowJobs(), (QList<Object*>{second.get(), third.get()}));
    EXPECT_EQ(alternates(), (QList<bool>{false, true}));
    const double top = activity->activityView()->bounds().height();
    // The y axis runs upwards: the top row's lower edge lies one row height below the top of the
    // view. With two rows that is y = one row height, and the second row sits at 0.
    EXPECT_DOUBLE_EQ(row(second)->frame().y(), top - CVActivityItemViewHeight);
    EXPECT_DOUBLE_EQ(contentHeight(), 2 * CVActivityItemViewHeight);
    EXPECT_TRUE(activity->window()->isOnScreen());

    // A removal for a job without a row changes nothing.
    SteppedJob stranger;
    NotificationCenter::defaultCenter().postNotificationName(CVFileCopyManager::CVFileCopyManagerDidRemoveJobNotification,
                                                             &stranger);
    EXPECT_EQ(activity->activityView()->itemViews().size(), 2);

    // The last rows go and the window with them.
    second->finish = true;
    third->finish = true;
    ASSERT_TRUE(test::runUntil([&] { return activity->activityView()->itemViews().isEmpty(); }));
    EXPECT_FALSE(activity->window()->isOnScreen());
}

TEST_F(ActivityWindowTest, AFailingJobAsksForAttention)
{
    Application& app = Application::sharedApplication();
    auto job = start();
    ASSERT_TRUE(test::runUntil([&] { return row(job) != nullptr; }));
    EXPECT_EQ(row(job)->contentView(), row(job)->copyView());

    // The program is made inactive before the failure, so the error arrives while nobody is
    // looking and the need for attention stays set.
    app.deactivate();
    job->fail = true;
    // failed is stored after the delegate was told of the error, so the row is read only once the
    // job has reported it.
    ASSERT_TRUE(test::runUntil([&] { return job->failed.load(); }));
    // The error takes the progress' place; the window comes forward and the program waits to be seen.
    EXPECT_EQ(row(job)->contentView(), row(job)->unrecoverableErrorView());
    EXPECT_EQ(row(job)->informationMessage(), QStringLiteral("The disk is full."));
    EXPECT_FALSE(row(job)->copyView()->isVisible());
    EXPECT_TRUE(activity->needsAttention());
    EXPECT_TRUE(activity->window()->isOnScreen());

    // Seen with the program active, the attention is no longer needed.
    app.activateIgnoringOtherApps(true);
    activity->windowDidBecomeKey(activity->window());
    EXPECT_FALSE(activity->needsAttention());
}

} // namespace

TEST_F(ActivityWindowTest, AnIndexRebuildShowsItsProgressInARowThatDoesNotBringTheWindowForward)
{
    for (const char* name : {"Atlas.txt", "Compass.txt"})
        makeItem(2, QString::fromLatin1(name));
    // The row as the job ends, read before the row goes (this observer comes before the manager's).
    QPointer<CVIndexActivityItemView> row;
    QString endTitle;
    QString endInformation;
    double endValue = -1;
    // Removes the observer however the test ends, also when an ASSERT returns early. It is
    // declared after the variables that the observer's lambda refers to, so it is destroyed before
    // them and no late notification can reach them.
    struct Unobserve {
        void* observer;
        ~Unobserve() { NotificationCenter::defaultCenter().removeObserver(observer); }
    } unobserve{this};
    NotificationCenter::defaultCenter().addObserver(
        this, CVIndexUpdateOperation::CVIndexUpdateOperationDidEndNotification, nullptr, [&](const Notification&) {
            if (row) {
                endTitle = row->titleMessage();
                endInformation = row->informationMessage();
                endValue = row->updateProgress()->doubleValue();
            }
        });
    auto indexes = std::make_unique<CVIndexManager>(manager);
    // Held back so that the rebuild stays queued and its row can be read in the preparing state.
    // On a running queue it could have moved on, or ended, before the checks.
    indexes->indexOperationQueue().setSuspended(true);
    ASSERT_TRUE(indexes->openIndexes()) << "a new library: a rebuild is queued";
    const QList<CVActivityItemView*> rows = activity->activityView()->itemViews();
    ASSERT_EQ(rows.size(), 1);
    row = qobject_cast<CVIndexActivityItemView*>(rows.first());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->titleMessage(), QStringLiteral("Preparing to index..."));
    EXPECT_TRUE(row->informationMessage().isEmpty());
    EXPECT_TRUE(row->updateProgress()->isIndeterminate());
    EXPECT_FALSE(activity->window()->isOnScreen()) << "index jobs never bring the window forward";
    {
        QImage image(activity->window()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        activity->window()->render(&painter);
        painter.end();
        image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/activity-window-index-job.png"));
    }

    indexes->indexOperationQueue().setSuspended(false);
    ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());
    // The queue being finished doesn't mean the row has gone yet, so its removal is waited for
    // separately.
    ASSERT_TRUE(test::runUntil([&] { return activity->activityView()->itemViews().isEmpty(); }));
    EXPECT_TRUE(endTitle.startsWith(QStringLiteral("Indexing \""))) << endTitle.toStdString();
    // At least the two items made above were indexed. The starting value of -1 would fail here, so
    // this also shows that the observer found the row.
    ASSERT_GE(endValue, 2);
    // arg() fills both %1 marks with the same number: for 2 it gives "2 of 2 items indexed...".
    EXPECT_EQ(endInformation, QStringLiteral("%1 of %1 items indexed...").arg(qint64(endValue)));
    indexes.reset();
}

TEST_F(ActivityWindowTest, TheLibraryTagExportShowsItsProgressInARowThatBringsTheWindowForwardAndStops)
{
    for (const char* name : {"Atlas.txt", "Compass.txt", "Map.txt"})
        makeItem(2, QString::fromLatin1(name));
    QPointer<CVOpenMetaActivityItemView> row;
    // Noted inside the start notification, because by the time the queue has finished the row may
    // be gone.
    bool shownAtStart = false;
    QString endTitle;
    QString endInformation;
    double endValue = -1;
    double endMaximum = -1;
    struct Unobserve {
        void* observer;
        ~Unobserve() { NotificationCenter::defaultCenter().removeObserver(observer); }
    } unobserve{this};
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, CVOpenMetaLibraryUpdateOperation::CVOpenMetaUpdateLibraryOperationWillStartNotification, nullptr,
                       [&](const Notification& n) {
                           // The row is looked up by the job that the notification carries, which
                           // works only if the activity window has already added it.
                           row = qobject_cast<CVOpenMetaActivityItemView*>(activity->activityView()->itemViewForJob(n.object));
                           shownAtStart = activity->window()->isOnScreen();
                       });
    // Read before the row goes (this observer comes after the activity window's, which adds it).
    center.addObserver(this, CVOpenMetaLibraryUpdateOperation::CVOpenMetaUpdateLibraryOperationDidEndNotification, nullptr,
                       [&](const Notification&) {
                           if (row) {
                               endTitle = row->titleMessage();
                               endInformation = row->informationMessage();
                               endValue = row->updateProgress()->doubleValue();
                               endMaximum = row->updateProgress()->maxValue();
                           }
                       });
    OperationQueue queue;
    queue.addOperation(std::make_shared<CVOpenMetaLibraryUpdateOperation>());
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_TRUE(shownAtStart) << "the export always brings the window forward";
    EXPECT_TRUE(endTitle.startsWith(QStringLiteral("Updating OpenMeta tags for \""))) << endTitle.toStdString();
    // Three items were made, so the maximum is at least 3. This check is needed beside the next
    // one: if the row had not been read, both values would still be -1 and would compare equal.
    EXPECT_GE(endMaximum, 3);
    EXPECT_EQ(endValue, endMaximum);
    EXPECT_EQ(endInformation, QStringLiteral("100% complete"));
    ASSERT_TRUE(test::runUntil([&] { return activity->activityView()->itemViews().isEmpty(); }));

    // A row of its own: the stop button cancels the job.
    auto job = std::make_shared<CVOpenMetaLibraryUpdateOperation>();
    // The job is declared before the view and so outlives it; the view is given only a bare
    // pointer.
    CVOpenMetaActivityItemView stopped(QRectF(0, 0, 420, CVActivityItemViewHeight));
    stopped.setJob(job.get());
    EXPECT_EQ(stopped.titleMessage(), QStringLiteral("Preparing to update OpenMeta tags..."));
    EXPECT_TRUE(job->delegate()) << "the row follows the job";
    // The job was never queued, so nothing else changes the row: the cancel mark, the message and
    // the indeterminate bar come from this call alone.
    stopped.stopJob(nullptr);
    EXPECT_TRUE(job->isCancelled());
    EXPECT_EQ(stopped.informationMessage(), QStringLiteral("Cancelling..."));
    EXPECT_TRUE(stopped.updateProgress()->isIndeterminate());
}
