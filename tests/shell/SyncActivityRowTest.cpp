/*
 * Checks how a sync session shows in the interface. The first test runs no sync: it takes the
 * delegate the row gave its session and calls the steps by hand, in the order of a push and a
 * pull, reading the row's texts and bar after them. The second launches the application, runs a
 * real session against a temporary folder and watches when the menu command is available.
 */
#include "exchange/CVISyncHandlerThread.h"
#include "exchange/CVISyncManager.h"
#include "exchange/CVISyncOperation.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "shell/CVActivityView.h"
#include "shell/CVSyncActivityItemView.h"
#include "tests/shell/AppControllerFixture.h"

#include <gtest/gtest.h>

namespace {

QString entity(const char* name)
{
    // The delegate calls expect the sync name of an entity, while the tests use the library's
    // name.
    return CVISyncManager::syncEntityNameForLibraryEntityName(QString::fromLatin1(name));
}

} // namespace

// The row follows a session through the push: one unit per entity, the share of each batch, the
// entity named as it is sent, then the wait and the pull.
TEST(SyncActivityRow, FollowsTheSessionEntityByEntity)
{
    auto session = CVISyncOperation::make();
    CVSyncActivityItemView row(QRectF(0, 0, 420, CVActivityItemViewHeight));
    row.setJob(session.get());
    EXPECT_EQ(row.titleMessage(), QStringLiteral("Preparing to sync..."));
    // Giving the row a job is what sets the session's delegate, so it can be fetched only after
    // setJob.
    std::shared_ptr<CVISyncOperationDelegate> delegate = session->delegate();
    ASSERT_TRUE(delegate);

    delegate->syncOperationDidStart(session.get());
    EXPECT_EQ(row.titleMessage(), QStringLiteral("Syncing"));
    const QStringList names = CVISyncManager::syncEntityNames();
    ASSERT_EQ(names.size(), 22);
    delegate->syncOperationWillStartPushing(session.get(), unsigned(names.size()));
    // The bar runs from 0 to the number of entities, so each finished entity is worth 1.
    EXPECT_EQ(row.syncProgress()->maxValue(), 22.0);
    for (int i = 0; i < 3; ++i) {
        delegate->syncOperationWillStartPushingChangesForEntityName(session.get(), names[i]);
        delegate->syncOperationDidFinishPushingChangesForEntityName(session.get(), names[i]);
    }
    delegate->syncOperationWillStartPushingChangesForEntityName(session.get(), names[3]);
    // Three entities are finished. The fourth has only been announced, which changes the text but
    // does not move the bar.
    EXPECT_DOUBLE_EQ(row.syncProgress()->doubleValue(), 3.0);
    EXPECT_EQ(row.informationMessage(), QStringLiteral("Sending Tag changes"));

    // 120 items in batches of 50, 50 and 20.
    delegate->syncOperationWillStartPushingChangesForEntityName(session.get(), entity("Item"));
    // The value is a fraction of the entity's changes, not a percentage: 50 / 120 is 0.4167, shown
    // as 42%.
    delegate->syncOperationDidPushPercentageOfChanges(session.get(), 50.0 / 120.0, entity("Item"));
    EXPECT_EQ(row.informationMessage(), QStringLiteral("Sending Item changes - 42%"));
    delegate->syncOperationDidPushPercentageOfChanges(session.get(), 50.0 / 120.0, entity("Item"));
    delegate->syncOperationDidPushPercentageOfChanges(session.get(), 20.0 / 120.0, entity("Item"));
    // The shares add up: 3 + 0.4167 + 0.4167 + 0.1667 = 4. They are rounded fractions, hence the
    // tolerance.
    EXPECT_NEAR(row.syncProgress()->doubleValue(), 4.0, 1e-9);

    delegate->syncOperationDidFinishPushingChanges(session.get());
    EXPECT_EQ(row.titleMessage(), QStringLiteral("Waiting for the sync server to process the changes..."));
    EXPECT_TRUE(row.syncProgress()->isIndeterminate());
    delegate->syncOperationWillStartPullingChanges(session.get());
    EXPECT_EQ(row.informationMessage(), QStringLiteral("Applying changes"));

    // Stop during the session: the row says so until the session ends.
    row.stopJob(nullptr);
    EXPECT_TRUE(session->isCancelled());
    EXPECT_EQ(row.titleMessage(), QStringLiteral("Cancelling..."));
    EXPECT_TRUE(row.informationMessage().isEmpty());
    EXPECT_FALSE(row.staysAfterJobEnds());
}

// The File menu's Sync Now: enabled while a sync folder is chosen and the open library syncs, off while
// its session runs.
class SyncNowMenuTest : public AppControllerFixture {};

TEST_F(SyncNowMenuTest, IsEnabledOnlyWhileTheLibrarySyncsToAChosenFolderAndNoSessionRuns)
{
    launchOn(newLibraryPath(QStringLiteral("Desk")));
    platform::Menu* mainMenu = platform::Application::sharedApplication().mainMenu();
    ASSERT_TRUE(mainMenu);
    platform::MenuItem* fileItem = mainMenu->itemWithTitle(QStringLiteral("File"));
    ASSERT_TRUE(fileItem && fileItem->submenu());
    platform::MenuItem* syncNow = fileItem->submenu()->itemWithTitle(QStringLiteral("Sync Now"));
    ASSERT_TRUE(syncNow);
    CVISyncManager& sync = CVISyncManager::sharedManager();
    const QString library = CVLibraryManager::sharedManager().libraryFilename();
    // The conditions are met one at a time, so each check shows that the one still missing is
    // enough to keep the command off.
    EXPECT_FALSE(controller->validateMenuItem(syncNow)) << "no sync folder";
    sync.setSyncFolderPath(test::makeTemporaryFolder(QStringLiteral("shared")));
    EXPECT_FALSE(controller->validateMenuItem(syncNow)) << "the library does not sync";
    sync.enableSync(true, library);
    EXPECT_TRUE(controller->validateMenuItem(syncNow));

    // Only its address matters: it identifies both observers, so one call removes them together.
    int dummy = 0;
    bool offWhileRunning = false;
    bool ended = false;
    bool succeeded = false;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The command is checked inside the start notification, when the session is sure to be under
    // way; a check after syncNow could come too late.
    center.addObserver(&dummy, CVISyncOperation::CVISyncOperationDidStartNotification, nullptr,
                       [&](const platform::Notification&) { offWhileRunning = !controller->validateMenuItem(syncNow); });
    center.addObserver(&dummy, CVISyncOperation::CVISyncOperationDidEndNotification, nullptr, [&](const platform::Notification& n) {
        ended = true;
        if (auto* session = dynamic_cast<CVISyncOperation*>(n.object))
            succeeded = session->succeeded();
    });
    controller->syncNow(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return ended; }, 120000));
    center.removeObserver(&dummy);
    EXPECT_TRUE(succeeded);
    EXPECT_TRUE(offWhileRunning);
    // Waits instead of checking at once, since the command may become available only some time
    // after the end is announced.
    EXPECT_TRUE(test::runUntil([&] { return controller->validateMenuItem(syncNow); }));

    // The sync manager is shared by the whole process, so the library and the folder are taken out
    // again for the tests that follow.
    sync.enableSync(false, library);
    sync.setSyncFolderPath(QString());
}
