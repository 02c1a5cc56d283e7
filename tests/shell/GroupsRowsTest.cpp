/*
 * Checks what the rows of the groups list show: progress of copy jobs, warnings, colour, item
 * counts, heights and redraws. Jobs run on the shared queue's threads but hold at a gate, so a
 * test can wait for their start, look at a row while work is under way and decide when it ends.
 * Rows are mostly read by having the controller configure one reused cell, not by painting the
 * list.
 */
#include "tests/shell/GroupsListFixture.h"

#include "exchange/CVFileCopyJob.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/table/TableItemModel.h"
#include "util/ui/CVGroupsOutlineCell.h"

#include <QSet>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <thread>

using namespace platform;

namespace {

// A copy job into or out of a group that runs until its gate opens, with counters set by the test.
class GatedJob : public CVFileCopyJob {
public:
    GatedJob(bool import, CVGroup* group) : m_import(import), m_group(group) {}
    // Runs on a worker thread, hence the atomic flags. The start notice goes out before started is
    // set, so a test that sees the flag knows it was sent. Cancelling also ends the loop, and the
    // end notice still follows.
    void main() override
    {
        tellDelegate({}, CVFileCopyJobDidStartNotification);
        started = true;
        while (!gate.load() && !isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        tellDelegate({}, CVFileCopyJobDidEndNotification);
    }
    bool isFileImportJob() const override { return m_import; }
    CVGroup* originalDestinationGroup() const override { return m_group; }
    CVGroup* targetGroup() const override { return m_group; }
    // The copy begins with a closed gate and without the file counts that the test set on the
    // original.
    std::shared_ptr<CVFileCopyJob> copy() const override { return std::make_shared<GatedJob>(m_import, m_group); }

    std::atomic<bool> gate{false};
    std::atomic<bool> started{false};

private:
    bool m_import;
    CVGroup* m_group;
};

class GroupsRowsTest : public GroupsListFixture {
protected:
    void SetUp() override
    {
        GroupsListFixture::SetUp();
        // The queue needs room for the jobs a test holds open together, four running and one
        // waiting in the first test; a held job keeps its slot until its gate opens.
        jobs.jobsQueue().setMaxConcurrentOperationCount(8);
    }
    void TearDown() override
    {
        // Gates open first, also after a failed assertion, since the wait below needs the jobs to
        // end. The limit is then put back because later tests share the queue.
        for (const auto& job : gated)
            job->gate = true;
        test::runUntil([this] { return jobs.countOfJobs() == 0; });
        jobs.jobsQueue().setMaxConcurrentOperationCount(OperationQueue::DefaultMaxConcurrentOperationCount);
        GroupsListFixture::TearDown();
    }
    std::shared_ptr<GatedJob> run(bool import, CVGroup* group, quint64 copied, quint64 toCopy)
    {
        auto job = std::make_shared<GatedJob>(import, group);
        // The counts are set before the job is added, because from then on it can start and report
        // at any moment.
        job->setNumberOfFilesCopied(copied);
        job->setNumberOfFilesToCopy(toCopy);
        gated.append(job);
        jobs.addJob(job);
        return job;
    }
    // Returns the one shared cell, so a later call overwrites it. Tests read further values of the
    // same row from cell.
    CVGroupsOutlineCell& rowOf(CVGroup* group)
    {
        controller->configureCellForGroup(cell, group);
        return cell;
    }

    CVFileCopyManager& jobs = CVFileCopyManager::sharedManager();
    QList<std::shared_ptr<GatedJob>> gated;
    CVGroupsOutlineCell cell;
};

} // namespace

TEST_F(GroupsRowsTest, RowsSumTheRunningJobsOfTheirGroupAndWarnOfAnImportWaitingForAnAnswer)
{
    CVItemGroup* group = makeGroup(QStringLiteral("Inbox"));
    EXPECT_FALSE(rowOf(group).showProgress());

    // Two exports of the group running at once: one progress, the sums of both.
    auto first = run(false, group, 2, 5);
    auto second = run(false, group, 1, 4);
    ASSERT_TRUE(test::runUntil([&] { return first->started && second->started; }));
    EXPECT_TRUE(rowOf(group).showProgress());
    // The copied files are 2 + 1 = 3 and the files to copy 5 + 4 = 9.
    EXPECT_EQ(cell.progressValue(), 3);
    EXPECT_EQ(cell.progressMaxValue(), 9);
    EXPECT_FALSE(cell.showErrorButton());

    // An import that waits (behind another into the same group) while its conflicts are answered shows
    // the warning beside the progress.
    auto import = run(true, group, 0, 3);
    auto waiting = run(true, group, 0, 2);
    ASSERT_TRUE(test::runUntil([&] { return import->started.load(); }));
    waiting->setIsResolvingConflicts(true);
    EXPECT_TRUE(rowOf(group).showErrorButton());
    // The maximum is 5 + 4 + 3 = 12: the 2 files of the waiting import are left out, as they would
    // make it 14.
    EXPECT_EQ(cell.progressMaxValue(), 12);

    // During a sync the library group shows only the sync's progress, even with an import into it.
    CVGroup* libraryGroup = library->libraryGroup();
    auto intoLibrary = run(false, libraryGroup, 0, 1);
    ASSERT_TRUE(test::runUntil([&] { return intoLibrary->started.load(); }));
    NotificationCenter::defaultCenter().postNotificationName(CVGroupsController::CVISyncOperationDidStartNotification);
    EXPECT_TRUE(rowOf(libraryGroup).showSyncProgress());
    EXPECT_FALSE(cell.showProgress());
    NotificationCenter::defaultCenter().postNotificationName(CVGroupsController::CVISyncOperationDidEndNotification);
    EXPECT_FALSE(rowOf(libraryGroup).showSyncProgress());
    EXPECT_TRUE(cell.showProgress());
}

TEST_F(GroupsRowsTest, ACollapsedFolderShowsTheWorkOfItsSubfoldersAndAnimatesOnTheNearestRow)
{
    CVFolder* outer = makeFolder(QStringLiteral("Outer"));
    CVFolder* inner = makeFolder(QStringLiteral("Inner"), outer);
    CVOutlineView* outline = controller->groupsOutline();
    // Stored as collapsed, as the list sets it up again.
    outer->setIsExpanded(false);
    // Making Inner expanded Outer in the outline, and the stored flag takes effect when the list
    // is reloaded.
    controller->reload();
    ASSERT_LT(outline->rowForItem(fromObject(inner)), 0);

    auto job = run(true, inner, 1, 2);
    ASSERT_TRUE(test::runUntil([&] { return job->started.load(); }));
    EXPECT_TRUE(rowOf(outer).showProgress());
    // The start notice animates the row that shows the folder: its collapsed ancestor.
    const QVariant identifier = QVariant::fromValue(inner->objectID());
    EXPECT_TRUE(outline->isAnimatingItemWithIdentifier(identifier));
    // The identifier names Inner itself, not a row. The controller resolves it to the row that
    // stands for the folder at the time: Outer while collapsed, Inner once expanded.
    EXPECT_EQ(controller->itemWithIdentifier(outline, identifier), std::optional<QVariant>(fromObject(outer)));

    outline->expandItem(fromObject(outer));
    EXPECT_FALSE(rowOf(outer).showProgress());
    EXPECT_TRUE(rowOf(inner).showProgress());
    EXPECT_EQ(controller->itemWithIdentifier(outline, identifier), std::optional<QVariant>(fromObject(inner)));

    // The end notice stops the animation.
    job->gate = true;
    // Has to wait, since the job notices the open gate only at its next poll.
    EXPECT_TRUE(test::runUntil([&] { return !outline->isAnimatingItemWithIdentifier(identifier); }));
}

TEST_F(GroupsRowsTest, TheRowsFollowTheirSettingsAndAVanishedFolderIsRed)
{
    CVFolder* folder = makeFolder(QStringLiteral("Gone"));
    CVOutlineView* outline = controller->groupsOutline();
    EXPECT_NE(rowOf(folder).textColor(), QColor(Qt::red));
    // Deletes the folder on disk only; the model still has it, and the next configuring of the row
    // finds it missing.
    QDir(folder->absoluteFilename()).removeRecursively();
    EXPECT_EQ(rowOf(folder).textColor(), QColor(Qt::red));

    EXPECT_TRUE(rowOf(folder).showItemCount());
    UserDefaults::standardUserDefaults().setBool(false, CVGroupsController::CVShowGroupItemCountsKey);
    EXPECT_FALSE(rowOf(folder).showItemCount());

    EXPECT_EQ(outline->rowHeight(), 18);
    const QVariant section = CVGroupsController::CVGroupsOutlineItem;
    EXPECT_EQ(controller->heightOfRowByItem(outline, section), 18);
    // With nothing stored, rows and section headings are both 18 high. Mode 1 makes rows 32 and
    // section headings 24, without a reload by the test.
    UserDefaults::standardUserDefaults().setInteger(1, CVGroupsController::CVGroupsIconSizeModeKey);
    EXPECT_EQ(outline->rowHeight(), 32);
    EXPECT_EQ(controller->heightOfRowByItem(outline, section), 24);
    EXPECT_EQ(controller->heightOfRowByItem(outline, fromObject(folder)), 32);
    EXPECT_EQ(rowOf(folder).verticalBorder(), 0);
}

TEST_F(GroupsRowsTest, MembersChangingInSeveralGroupsAtOnceRedrawEachOfTheirRows)
{
    CVItemGroup* first = makeGroup(QStringLiteral("First"));
    CVItemGroup* second = makeGroup(QStringLiteral("Second"));
    CVItem* item = makeItem(CVDocumentItemType, QStringLiteral("Shared.txt"));
    // The condition is always false, so the event loop runs until the limit of 50 and delivers
    // notices left from the setup before the spy starts recording.
    test::runUntil([] { return false; }, 50);

    // Both groups gain the item in one pass of the event loop: their notices come as one.
    TableItemModel* model = outline()->itemModel();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    first->addItemsObject(item);
    second->addItemsObject(item);
    test::runUntil([&] { return changed.count() > 0; });
    test::runUntil([] { return false; }, 50);

    QSet<CVGroup*> redrawn;
    // Only the top left index of each signal is looked up, and nodes without a group are skipped.
    // Other rows may be redrawn too, so the test asks only that both groups are among them.
    for (const QList<QVariant>& arguments : std::as_const(changed))
        if (TableItemModel::Node* node = model->nodeForIndex(arguments.at(0).value<QModelIndex>()))
            if (auto* group = dynamic_cast<CVGroup*>(toObject(node->item)))
                redrawn.insert(group);
    EXPECT_TRUE(redrawn.contains(first));
    EXPECT_TRUE(redrawn.contains(second));
}
