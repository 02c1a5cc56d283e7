#include "exchange/CVISyncManager.h"
#include "exchange/CVISyncOperation.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "shell/CVActivityView.h"
#include "shell/CVSyncActivityItemView.h"

#include <gtest/gtest.h>

namespace {

QString entity(const char* name)
{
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
    std::shared_ptr<CVISyncOperationDelegate> delegate = session->delegate();
    ASSERT_TRUE(delegate);

    delegate->syncOperationDidStart(session.get());
    EXPECT_EQ(row.titleMessage(), QStringLiteral("Syncing"));
    const QStringList names = CVISyncManager::syncEntityNames();
    ASSERT_EQ(names.size(), 22);
    delegate->syncOperationWillStartPushing(session.get(), unsigned(names.size()));
    EXPECT_EQ(row.syncProgress()->maxValue(), 22.0);
    for (int i = 0; i < 3; ++i) {
        delegate->syncOperationWillStartPushingChangesForEntityName(session.get(), names[i]);
        delegate->syncOperationDidFinishPushingChangesForEntityName(session.get(), names[i]);
    }
    delegate->syncOperationWillStartPushingChangesForEntityName(session.get(), names[3]);
    EXPECT_DOUBLE_EQ(row.syncProgress()->doubleValue(), 3.0);
    EXPECT_EQ(row.informationMessage(), QStringLiteral("Sending Tag changes"));

    // 120 items in batches of 50, 50 and 20.
    delegate->syncOperationWillStartPushingChangesForEntityName(session.get(), entity("Item"));
    delegate->syncOperationDidPushPercentageOfChanges(session.get(), 50.0 / 120.0, entity("Item"));
    EXPECT_EQ(row.informationMessage(), QStringLiteral("Sending Item changes - 42%"));
    delegate->syncOperationDidPushPercentageOfChanges(session.get(), 50.0 / 120.0, entity("Item"));
    delegate->syncOperationDidPushPercentageOfChanges(session.get(), 20.0 / 120.0, entity("Item"));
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
