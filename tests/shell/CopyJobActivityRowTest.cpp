/*
 * Checks the row that the activity window shows for a copy job: what it asks, shows and does while
 * the job stops for conflicts, is cancelled, fails or ends. Scripted jobs drive the row through
 * delegate calls and notifications, and later tests run real imports whose copy step fails on
 * demand. A job that meets conflicts cancels itself and reports them; the row passes each answer
 * back to that job, and then a copy of it runs in its place with the same row following. Jobs run
 * beside the test's thread, so shared state is atomic or locked and the tests poll for results.
 */
#include "tests/shell/GroupsListFixture.h"

#include "exchange/CVCopyFolder.h"
#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileImportJob.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/data/FileManager.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "shell/CVActivityController.h"
#include "shell/CVActivityView.h"
#include "shell/CVFileCopyActivityItemView.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include <sys/stat.h>

using namespace groups_list;

namespace {

// The path need not exist: the jobs given these nodes copy nothing, and the tests read only the
// file name, the conflict type and whether the node is a folder.
std::shared_ptr<CVCopyFile> conflictNode(const QString& name, quint64 type, bool folder = false)
{
    const QString path = QStringLiteral("/nowhere/") + name;
    std::shared_ptr<CVCopyFile> node = folder ? std::shared_ptr<CVCopyFile>(std::make_shared<CVCopyFolder>(path, nullptr))
                                              : CVCopyFile::fileWithFilename(path);
    node->setConflictType(type);
    return node;
}

// The answers the row gave, in order, shared by a job and its copies.
struct AnswerLog {
    // Guards answers only; runs is atomic, so a polling test can read it without the lock.
    std::mutex mutex;
    QStringList answers;
    // Counts main() over the first job and its copies: 1 means nothing has run since the conflicts
    // were reported, 2 that the answered copy has started.
    std::atomic<int> runs{0};
    void add(const QString& answer)
    {
        std::lock_guard lock(mutex);
        answers << answer;
    }
    // Returns a copy made under the lock, so the caller can compare it at leisure.
    QStringList all()
    {
        std::lock_guard lock(mutex);
        return answers;
    }
};

// A copy job whose first run stops for the conflicts it was given, as an import does; its copies end at once.
class QuestionJob : public CVFileCopyJob {
public:
    // The last argument is left out by the tests and passed as false by copy(); it decides whether
    // main() stops for conflicts or goes straight to the end.
    QuestionJob(QList<std::shared_ptr<CVCopyFile>> found, std::shared_ptr<AnswerLog> log, bool first = true)
        : m_found(std::move(found)), m_log(std::move(log)), m_first(first)
    {
    }
    void main() override
    {
        ++m_log->runs;
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobWillStart(this); }, CVFileCopyJobWillStartNotification);
        if (m_first) {
            *conflicts() = m_found;
            // Raised before cancel(), so the job is not seen as cancelled while it does not yet
            // say that it waits for answers.
            setIsResolvingConflicts(true);
            cancel();
            // Captured by value, so the receiver's list stays whole when removeConflict shortens
            // conflicts().
            const QList<std::shared_ptr<CVCopyFile>> list = m_found;
            tellDelegate([this, list](CVFileCopyJobDelegate& d) { d.fileCopyJobDidFindConflicts(this, list); },
                         CVFileCopyJobDidFindConflictsNotification);
            // No end is reported here, since this run only stops to ask; the copy reports the end.
            return;
        }
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEnd(this); }, CVFileCopyJobDidEndNotification);
    }
    // A replaced file is still copied, so the file count stays as it is and only the answer is
    // noted.
    void resolveConflict(const std::shared_ptr<CVCopyFile>& node) override
    {
        m_log->add(QStringLiteral("replace ") + QFileInfo(node->filename()).fileName());
    }
    // A skipped file leaves both the conflict list and the file count. With 3 files and one skip,
    // 2 remain and the copy has work; with 2 files and two skips the count reaches 0.
    void removeConflict(const std::shared_ptr<CVCopyFile>& node) override
    {
        m_log->add(QStringLiteral("skip ") + QFileInfo(node->filename()).fileName());
        conflicts()->removeAll(node);
        setNumberOfFilesToCopy(numberOfFilesToCopy() - 1);
    }
    // Shares the log, so the copy's run is counted with the first one. The constructor takes only
    // this class's fields, so those of the base job are handed over by copyFieldsTo.
    std::shared_ptr<CVFileCopyJob> copy() const override
    {
        auto job = std::make_shared<QuestionJob>(m_found, m_log, false);
        copyFieldsTo(*job);
        return job;
    }

private:
    QList<std::shared_ptr<CVCopyFile>> m_found;
    std::shared_ptr<AnswerLog> m_log;
    bool m_first;
};

// A job that shows the states the row follows, step by step, and may hold on after being cancelled.
class StatesJob : public CVFileCopyJob {
public:
    // Loops until finish is set, or until it is cancelled with holdsOnWhenCancelled off. With the
    // default of true a cancel alone does not end the run, which gives a test time to look at the
    // row while the job winds down.
    void main() override
    {
        // Set before the start is reported, so the total of 2 is known when the row first writes
        // "Copied 0 of 2 files".
        setNumberOfFilesToCopy(2);
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobWillStart(this); }, CVFileCopyJobWillStartNotification);
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidStart(this); }, CVFileCopyJobDidStartNotification);
        while (!finish.load() && !(isCancelled() && !holdsOnWhenCancelled.load())) {
            // Reads and clears the request in one step, so each request is reported once and not
            // on every turn of the loop.
            if (removeOriginals.exchange(false)) {
                tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileImportJobDidStartRemovingOriginalFiles(this); }, {});
                // Set after the delegate has been told, so a test waiting for it does not look at
                // the row too early.
                removing = true;
            }
            // Keeps the loop from using a whole processor while it waits for a flag.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEnd(this); }, CVFileCopyJobDidEndNotification);
    }
    std::shared_ptr<CVFileCopyJob> copy() const override { return std::make_shared<StatesJob>(); }

    std::atomic<bool> removeOriginals{false};
    std::atomic<bool> removing{false};
    std::atomic<bool> holdsOnWhenCancelled{true};
    std::atomic<bool> finish{false};
};

class CopyJobActivityRowTest : public GroupsListFixture {
protected:
    // The controller exists before a test queues its first job, so its window can follow that job
    // from the start.
    void SetUp() override
    {
        GroupsListFixture::SetUp();
        activity = std::make_unique<CVActivityController>();
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
    }
    // Held jobs are told to finish first, because by default they loop on after a cancel. The
    // controller goes once the manager is empty and while the library is still open.
    void TearDown() override
    {
        for (const auto& job : holding)
            job->finish = true;
        test::runUntil([] { return CVFileCopyManager::sharedManager().countOfJobs() == 0; }, 20000);
        activity.reset();
        GroupsListFixture::TearDown();
    }

    // The tests poll with this, so a job without a row has to give null; the cast also gives null
    // for a row of another class.
    CVFileCopyActivityItemView* rowFor(const CVFileCopyJob* job)
    {
        return qobject_cast<CVFileCopyActivityItemView*>(activity->activityView()->itemViewForJob(job));
    }
    // The one row of the window, whatever job it follows now.
    CVFileCopyActivityItemView* onlyRow()
    {
        const QList<CVActivityItemView*> rows = activity->activityView()->itemViews();
        // Null for no row and also for several, so an unexpected second row fails a test instead
        // of being passed over.
        return rows.size() == 1 ? qobject_cast<CVFileCopyActivityItemView*>(rows.first()) : nullptr;
    }
    QString source(const QString& name, const QByteArray& contents)
    {
        const QString path = outside + QLatin1Char('/') + name;
        test::writeFile(path, contents);
        return path;
    }
    // Imports by copying, so the originals stay in the outside folder and the same path can be
    // imported again to cause a clash.
    std::shared_ptr<CVFileImportJob> importJob(const QStringList& files)
    {
        return CVFileImportJob::importJobForFiles(files, library->libraryGroup(), CVFileImportJob::Copy);
    }
    // A copy that fails for one file with the given error, as the disk would report it.
    static void failCopying(CVFileImportJob& job, const QString& path, int posixError)
    {
        // Path and error code are captured by value, because the job keeps the function after this
        // helper has returned. Files with another path are copied for real, so a single import can
        // have both successes and one failure.
        job.setCopyPrimitive([path, posixError](CVCopyFile& node, const QString& destination, Error* error) {
            if (node.absoluteFilename() != path)
                return node.copyToDestination(destination, error);
            // The caller may pass no place for the error; the false result alone still reports the
            // failure.
            if (error)
                *error = FileManager::errorForPosix(posixError, destination, posixError == ENOSPC);
            return false;
        });
    }
    // The items of the library other than the welcome note, by file name, each with its file.
    QStringList itemNames()
    {
        QStringList names;
        for (CVItem* item : library->libraryGroup()->items()) {
            if (item->identifier() == CVWelcomeNoteItemIdentifier)
                continue;
            // These checks run on each listing, so every test that compares names also finds
            // leftover placeholders and items whose file is missing.
            EXPECT_FALSE(item->isPlaceholder()) << item->filename().toStdString();
            EXPECT_TRUE(QFileInfo::exists(item->absoluteFilename())) << item->absoluteFilename().toStdString();
            // Name and contents are joined, as in "a.txt=A", so a file with the right name but the
            // wrong contents fails the comparison too.
            names << item->filename() + QLatin1Char('=') + QString::fromUtf8(test::readFile(item->absoluteFilename()));
        }
        // Sorted, so the expected lists do not depend on the order in which the group holds its
        // items.
        names.sort();
        return names;
    }
    // Draws the window on white and saves the picture beside the test program for someone to look
    // at; no test depends on it.
    void saveWindow(const QString& name)
    {
        QImage image(activity->window()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        activity->window()->render(&painter);
        // The painter has to let go of the image before it is saved.
        painter.end();
        image.save(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
    }

    std::unique_ptr<CVActivityController> activity;
    // Jobs that TearDown must tell to finish. A test adds its job before queuing it, so an
    // assertion that returns early does not leave the loop running.
    QList<std::shared_ptr<StatesJob>> holding;
    QString outside;
};

} // namespace

TEST_F(CopyJobActivityRowTest, EachKindOfConflictIsAskedByNameWithItsOwnView)
{
    struct Case {
        quint64 type;
        bool folder;
        const char* title;
        const char* information;
        // True when the row should offer to replace, false when it should show the error view,
        // which offers no replacing.
        bool replaceView;
    };
    // One row goes through all the cases, so their order counts: the type 9 case expects the
    // information text left by the type 6 case just before it.
    const Case cases[] = {
        {1, false, "A file named \"a.txt\" already exists.", "Replace the original file?", true},
        {1, true, "A folder named \"a.txt\" already exists.", "Replacing will remove the original folder and all its files.", true},
        {5, false, "A file named \"a.txt\" already exists.", "Replace the original file?", true},
        {2, false, "Cannot import folder \"a.txt\".", "A folder cannot be replaced with a file.", false},
        {3, true, "Cannot import file \"a.txt\".", "A file cannot be replaced with a folder.", false},
        {4, false, "Cannot import \"a.txt\".", "A file in Corvale's library with the same name cannot be replaced.", false},
        {6, false, "Cannot import \"a.txt\".", "A link to the file is already in the library.", false},
        // An unknown kind shows only the name and leaves the information as it was.
        {9, false, "a.txt", "A link to the file is already in the library.", true},
    };
    // Not tied to a job or a window; setCurrentConflict alone has to set the title, the
    // information and the view.
    CVFileCopyActivityItemView row(QRectF(0, 0, 420, CVActivityItemViewHeight));
    for (const Case& c : cases) {
        row.setCurrentConflict(conflictNode(QStringLiteral("a.txt"), c.type, c.folder));
        EXPECT_EQ(row.titleMessage(), QString::fromUtf8(c.title)) << c.type;
        EXPECT_EQ(row.informationMessage(), QString::fromUtf8(c.information)) << c.type;
        EXPECT_EQ(row.contentView(), c.replaceView ? row.replaceView() : row.errorView()) << c.type;
    }
}

// Each block queues its own job with its own log. Waiting for currentConflict means the first run
// has stopped and reported; after that, each answer moves the row on before the call returns, so
// the checks follow without another wait.
TEST_F(CopyJobActivityRowTest, ConflictsAreAnsweredOneByOneOrAllAlikeAndTheJobsCopyRunsWithTheAnswers)
{
    // One at a time: each file is asked about by its name.
    {
        auto log = std::make_shared<AnswerLog>();
        auto job = std::make_shared<QuestionJob>(
            QList{conflictNode(QStringLiteral("a.txt"), 5), conflictNode(QStringLiteral("b.txt"), 5)}, log);
        // Three files with two conflicts: one replaced and one skipped leave 2 to copy, so the job
        // runs again.
        job->setNumberOfFilesToCopy(3);
        CVFileCopyManager::sharedManager().addJob(job);
        ASSERT_TRUE(test::runUntil([&] { return rowFor(job.get()) && rowFor(job.get())->currentConflict(); }));
        CVFileCopyActivityItemView* row = rowFor(job.get());
        EXPECT_TRUE(activity->window()->isOnScreen());
        EXPECT_EQ(row->titleMessage(), QStringLiteral("A file named \"a.txt\" already exists."));
        EXPECT_EQ(row->contentView(), row->replaceView());
        EXPECT_TRUE(row->canApplyToAll());
        EXPECT_TRUE(row->applyToAllBox()->isEnabled());
        row->resolveConflict(nullptr);
        EXPECT_EQ(row->titleMessage(), QStringLiteral("A file named \"b.txt\" already exists."));
        EXPECT_FALSE(row->canApplyToAll()) << "the last conflict";
        EXPECT_FALSE(row->applyToAllBox()->isEnabled());
        row->removeConflict(nullptr);
        EXPECT_EQ(log->all(), (QStringList{QStringLiteral("replace a.txt"), QStringLiteral("skip b.txt")}));
        // The copy runs in the job's place and the row follows it, then goes with it.
        EXPECT_NE(row->copyJob(), job.get());
        // The size is asserted before first() is read, which needs a list that is not empty.
        ASSERT_EQ(CVFileCopyManager::sharedManager().copyJobs().size(), 1);
        EXPECT_EQ(CVFileCopyManager::sharedManager().copyJobs().first().get(), row->copyJob());
        // The count reaches 2 when the copy starts, but the row leaves only after the copy's end,
        // so both are waited for.
        ASSERT_TRUE(test::runUntil([&] { return log->runs == 2 && activity->activityView()->itemViews().isEmpty(); }));
    }
    // Three replaceable conflicts answered alike, then the one that cannot be replaced, with its own view.
    {
        auto log = std::make_shared<AnswerLog>();
        // The d.txt conflict of type 6 stands between the replaceable ones, so one answer for all
        // has to pass over it, take b.txt and c.txt, and then come back to it.
        auto job = std::make_shared<QuestionJob>(
            QList{conflictNode(QStringLiteral("a.txt"), 1), conflictNode(QStringLiteral("d.txt"), 6),
                  conflictNode(QStringLiteral("b.txt"), 1), conflictNode(QStringLiteral("c.txt"), 1),
                  conflictNode(QStringLiteral("e.txt"), 6)},
            log);
        job->setNumberOfFilesToCopy(5);
        CVFileCopyManager::sharedManager().addJob(job);
        ASSERT_TRUE(test::runUntil([&] { return rowFor(job.get()) && rowFor(job.get())->currentConflict(); }));
        CVFileCopyActivityItemView* row = rowFor(job.get());
        // Clicked as a user would, to show that the box and the row's applyToAll agree.
        row->applyToAllBox()->performClick(nullptr);
        EXPECT_TRUE(row->applyToAll());
        row->resolveConflict(nullptr);
        EXPECT_EQ(log->all(), (QStringList{QStringLiteral("replace a.txt"), QStringLiteral("replace b.txt"),
                                           QStringLiteral("replace c.txt")}));
        EXPECT_EQ(row->titleMessage(), QStringLiteral("Cannot import \"d.txt\"."));
        EXPECT_EQ(row->contentView(), row->errorView());
        EXPECT_FALSE(row->canApplyToAll()) << "later conflicts of its kind cannot be replaced either";
        // Continue settles one such conflict at a time: the first call leads from d.txt to e.txt,
        // and the second leaves none open, so the copy runs.
        row->continueJob(nullptr);
        EXPECT_EQ(row->titleMessage(), QStringLiteral("Cannot import \"e.txt\"."));
        EXPECT_EQ(log->runs, 1) << "the job waits until every conflict is answered";
        row->continueJob(nullptr);
        ASSERT_TRUE(test::runUntil([&] { return log->runs == 2 && activity->activityView()->itemViews().isEmpty(); }));
    }
    // Every file skipped: nothing is left to copy, so the job is dropped instead of run again.
    {
        auto log = std::make_shared<AnswerLog>();
        auto job = std::make_shared<QuestionJob>(
            QList{conflictNode(QStringLiteral("a.txt"), 1), conflictNode(QStringLiteral("b.txt"), 1)}, log);
        // As many files as conflicts, so skipping both brings the count from 2 to 0.
        job->setNumberOfFilesToCopy(2);
        bool cancelPosted = false;
        // Registered before the job is queued so the notice cannot be missed, and removed before
        // the block ends because the callback writes to a local variable.
        NotificationCenter::defaultCenter().addObserver(this, CVFileCopyJob::CVFileCopyJobDidCancelNotification, job.get(),
                                                        [&](const Notification&) { cancelPosted = true; });
        CVFileCopyManager::sharedManager().addJob(job);
        ASSERT_TRUE(test::runUntil([&] { return rowFor(job.get()) && rowFor(job.get())->currentConflict(); }));
        // With this set, the single skip below answers for b.txt as well as a.txt.
        rowFor(job.get())->setApplyToAll(true);
        rowFor(job.get())->removeConflict(nullptr);
        NotificationCenter::defaultCenter().removeObserver(this);
        EXPECT_TRUE(cancelPosted);
        EXPECT_EQ(CVFileCopyManager::sharedManager().countOfJobs(), 0);
        EXPECT_TRUE(activity->activityView()->itemViews().isEmpty());
        EXPECT_FALSE(activity->window()->isOnScreen());
        EXPECT_EQ(log->runs, 1);
    }
}

// Takes one held job through copying, removing originals and cancelling, checking the row after
// each step. The job ends only when told to, so no state passes before it has been looked at.
TEST_F(CopyJobActivityRowTest, RemovingOriginalsAndCancellingAreShownAndASecondStopDropsTheJob)
{
    auto job = std::make_shared<StatesJob>();
    holding.append(job);
    CVFileCopyManager::sharedManager().addJob(job);
    // This text needs both the start to have been reported and the total of 2 to be set, so it
    // marks the row as ready.
    ASSERT_TRUE(test::runUntil([&] { return rowFor(job.get()) && rowFor(job.get())->informationMessage() == QStringLiteral("Copied 0 of 2 files"); }));
    CVFileCopyActivityItemView* row = rowFor(job.get());
    EXPECT_FALSE(row->copyProgress()->isIndeterminate());

    job->removeOriginals = true;
    ASSERT_TRUE(test::runUntil([&] { return job->removing.load(); }));
    EXPECT_EQ(row->titleMessage(), QStringLiteral("Removing Original Files"));
    EXPECT_TRUE(row->informationMessage().isEmpty());
    EXPECT_TRUE(row->copyProgress()->isIndeterminate());

    // The first stop only asks: the job is marked as cancelled but loops on, so the row stays and
    // says so.
    row->stopJob(nullptr);
    EXPECT_TRUE(job->isCancelled());
    EXPECT_EQ(row->titleMessage(), QStringLiteral("Cancelling..."));
    EXPECT_TRUE(row->informationMessage().isEmpty());
    EXPECT_EQ(rowFor(job.get()), row) << "the job is still winding down";

    // The second stop takes the job out of the manager while main() is still looping. The pointers
    // in this test and in holding keep the object alive until TearDown lets it finish.
    row->stopJob(nullptr);
    EXPECT_EQ(CVFileCopyManager::sharedManager().countOfJobs(), 0);
    EXPECT_TRUE(activity->activityView()->itemViews().isEmpty());
}

TEST_F(CopyJobActivityRowTest, AnImportAsksAboutEachClashByNameAndStopsAtAFileItCannotRead)
{
    // Two files the library holds already, with the same contents.
    const QString a = source(QStringLiteral("a.txt"), "A");
    const QString b = source(QStringLiteral("b.txt"), "B");
    auto first = importJob({a, b});
    CVFileCopyManager::sharedManager().addJob(first);
    // Waits for the first row to go as well, so that onlyRow() below can only mean the second
    // import's row.
    ASSERT_TRUE(test::runUntil([&] { return first->isFinished() && activity->activityView()->itemViews().isEmpty(); }, 20000));
    ASSERT_EQ(itemNames(), (QStringList{QStringLiteral("a.txt=A"), QStringLiteral("b.txt=B")}));
    // Kept to show later that skipping leaves this very item in place; an equal name and contents
    // could also belong to a new item.
    CVItem* originalB = nullptr;
    for (CVItem* item : library->libraryGroup()->items())
        if (item->filename() == QStringLiteral("b.txt"))
            originalB = item;

    const QString unreadable = source(QStringLiteral("d.txt"), "D");
    const QString c = source(QStringLiteral("c.txt"), "C");
    // The unreadable d.txt comes before c.txt, so c.txt is still waiting when the run stops. That
    // is why it is absent from the next listing and appears after Continue.
    auto job = importJob({a, b, unreadable, c});
    // Set on the first job, though the failure comes in the copy that runs after the answers, so
    // the failing step has to pass from job to copy.
    failCopying(*job, unreadable, EACCES);
    CVFileCopyManager::sharedManager().addJob(job);
    ASSERT_TRUE(test::runUntil([&] { return onlyRow() && onlyRow()->currentConflict(); }, 20000));
    // Held across the change of job: the same row asks about the clashes, follows the copy and
    // later shows its error.
    CVFileCopyActivityItemView* row = onlyRow();
    EXPECT_EQ(row->titleMessage(), QStringLiteral("A file named \"a.txt\" already exists."));
    EXPECT_EQ(row->contentView(), row->replaceView());
    saveWindow(QStringLiteral("activity-row-conflict.png"));
    row->resolveConflict(nullptr);
    EXPECT_EQ(row->titleMessage(), QStringLiteral("A file named \"b.txt\" already exists."));
    // The last open answer, so the copy starts from this call with no further step.
    row->removeConflict(nullptr);

    // The copy runs with the answers and stops at the file it cannot read; the row stays with the reason
    // after the job has gone from the manager.
    ASSERT_TRUE(test::runUntil([&] { return row->contentView() == row->errorView() && CVFileCopyManager::sharedManager().countOfJobs() == 0; }, 20000));
    EXPECT_EQ(row->titleMessage(), QStringLiteral("An error occurred copying \"d.txt\""));
    EXPECT_EQ(row->informationMessage(), QStringLiteral("You don\u2019t have permission to read \u201cd.txt\u201d."));
    ASSERT_EQ(row->failedFiles().size(), 1);
    EXPECT_EQ(onlyRow(), row);
    EXPECT_TRUE(activity->window()->isOnScreen());
    saveWindow(QStringLiteral("activity-row-file-error.png"));
    EXPECT_EQ(itemNames(), (QStringList{QStringLiteral("a.txt=A"), QStringLiteral("b.txt=B")}));
    EXPECT_TRUE(library->libraryGroup()->items().contains(originalB)) << "the skipped clash keeps the item it met";

    // Continue goes on with the rest.
    row->continueJob(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return activity->activityView()->itemViews().isEmpty(); }, 20000));
    EXPECT_EQ(CVFileCopyManager::sharedManager().countOfJobs(), 0);
    // The unreadable d.txt is not among the items, and the row has closed instead of reporting it
    // a second time.
    EXPECT_EQ(itemNames(), (QStringList{QStringLiteral("a.txt=A"), QStringLiteral("b.txt=B"), QStringLiteral("c.txt=C")}));
    EXPECT_FALSE(activity->window()->isOnScreen());
}

// A full disk ends the whole import, unlike a single unreadable file: x.txt is in before the
// failure and stays, y.txt fails, and z.txt is not taken in although its own copy would succeed.
TEST_F(CopyJobActivityRowTest, AFullDiskStopsTheImportWhoseEarlierItemsKeepTheirFiles)
{
    const QString x = source(QStringLiteral("x.txt"), "X");
    const QString y = source(QStringLiteral("y.txt"), "Y");
    const QString z = source(QStringLiteral("z.txt"), "Z");
    auto job = importJob({x, y, z});
    failCopying(*job, y, ENOSPC);
    CVFileCopyManager::sharedManager().addJob(job);
    ASSERT_TRUE(test::runUntil([&] { return job->isFinished() && CVFileCopyManager::sharedManager().countOfJobs() == 0; }, 20000));
    CVFileCopyActivityItemView* row = onlyRow();
    ASSERT_TRUE(row) << "the row stays to say what happened";
    // This view is not the one used for a single file's error, and the title names the group being
    // imported to instead of a file.
    EXPECT_EQ(row->contentView(), row->unrecoverableErrorView());
    EXPECT_EQ(row->titleMessage(),
              QStringLiteral("An error occurred importing the files to \"%1\"").arg(library->libraryGroup()->name()));
    EXPECT_EQ(row->informationMessage(), QStringLiteral("There isn\u2019t enough space on the disk to copy \u201cy.txt\u201d."));
    EXPECT_EQ(itemNames(), QStringList{QStringLiteral("x.txt=X")});
    // Nothing else was left in the library's folders: no placeholder's file, no partial copy.
    QStringList files;
    // The type of the first imported item, x.txt, tells which folder to search. Hidden and system
    // entries and subfolders are included, so a leftover with a dot name is found too.
    QDirIterator it(manager.libraryFolderPathForType(job->importedItems().value(0)->itemType()),
                    QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QFileInfo(it.next()).fileName();
    EXPECT_EQ(files, QStringList{QStringLiteral("x.txt")});

    // The job has already left the manager, so what remains to be closed is the row, and the
    // window with it.
    row->stopUnrecoverableJob(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return activity->activityView()->itemViews().isEmpty(); }));
    EXPECT_FALSE(activity->window()->isOnScreen());
}

TEST_F(CopyJobActivityRowTest, FilesLeftOutOfAnImportAreListedWhenItEndsUntilTheUserHasSeenThem)
{
    const QString kept = source(QStringLiteral("kept.txt"), "K");
    // Imported beforehand only so that the same path clashes in the second import.
    auto first = importJob({kept});
    CVFileCopyManager::sharedManager().addJob(first);
    ASSERT_TRUE(test::runUntil([&] { return first->isFinished() && activity->activityView()->itemViews().isEmpty(); }, 20000));

    // Left out while the job prepares, before it stops for the clash with the file imported above; the
    // list waits for the end of the run after the answer.
    const QString fifo = outside + QStringLiteral("/pipe");
    // A named pipe exists on disk but is neither a regular file nor a folder, which gives the
    // second reason for leaving a path out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // One path for each outcome: gone.txt was never made, the pipe cannot be imported, and
    // kept.txt meets the item already in the library.
    auto job = importJob({outside + QStringLiteral("/gone.txt"), fifo, kept});
    CVFileCopyManager::sharedManager().addJob(job);
    ASSERT_TRUE(test::runUntil([&] { return onlyRow() && onlyRow()->currentConflict(); }, 20000));
    onlyRow()->resolveConflict(nullptr);
    // The row is looked up anew at each poll, with a null check first, and the manager must be
    // empty too, so the list is read only after the copy has ended.
    ASSERT_TRUE(test::runUntil([&] { return onlyRow() && onlyRow()->contentView() == onlyRow()->errorView() && CVFileCopyManager::sharedManager().countOfJobs() == 0; }, 20000));
    CVFileCopyActivityItemView* row = onlyRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->contentView(), row->errorView());
    // Both paths were left out by the run that stopped for the clash, yet they are reported after
    // the next one, so the failures have to survive the change to the job's copy.
    ASSERT_EQ(row->failedFiles().size(), 2);
    EXPECT_TRUE(row->failedFilesText().contains(QStringLiteral("no longer exists")));
    EXPECT_TRUE(row->failedFilesText().contains(QStringLiteral("not a file or folder")));
    EXPECT_GT(row->frame().height(), CVActivityItemViewHeight) << "the row grows to list them";
    EXPECT_EQ(itemNames(), QStringList{QStringLiteral("kept.txt=K")});
    saveWindow(QStringLiteral("activity-row-failed-files.png"));

    // With kept.txt done and the other two left out for good, Continue has nothing to run and just
    // closes the row.
    row->continueJob(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return activity->activityView()->itemViews().isEmpty(); }));
    EXPECT_EQ(CVFileCopyManager::sharedManager().countOfJobs(), 0);
    EXPECT_EQ(itemNames(), QStringList{QStringLiteral("kept.txt=K")}) << "nothing ran again";
}
