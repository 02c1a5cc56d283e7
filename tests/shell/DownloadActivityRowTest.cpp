#include "platform/core/NotificationCenter.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "shell/CVActivityController.h"
#include "shell/CVActivityView.h"
#include "shell/CVDownloadActivityItemView.h"
#include "tests/support/TestHelpers.h"
#include "web/CVDownloadJob.h"
#include "web/CVDownloadManager.h"

#include <QPointer>

#include <gtest/gtest.h>

// A job that fails keeps its row, with the reason, until Stop takes both away.
TEST(DownloadActivityRow, FailedJobShowsItsReasonUntilStopped)
{
    CVActivityView view(QRectF(0, 0, 420, CVActivityItemViewHeight));
    // The activity window's own wiring: rows come and go with the manager's announcements.
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    int tag = 0;
    center.addObserver(&tag, CVDownloadManager::CVDownloadManagerDidAddJobNotification, nullptr,
                       [&](const platform::Notification& n) { view.addJob(n.object); });
    center.addObserver(&tag, CVDownloadManager::CVDownloadManagerDidRemoveJobNotification, nullptr,
                       [&](const platform::Notification& n) { view.removeJob(n.object); });

    auto job = CVDownloadJob::downloadJobForURL(QUrl(QStringLiteral("ftp://example.org/files/report.pdf")), nullptr,
                                                CVDownloadJob::WebArchive);
    CVDownloadManager::sharedManager().addJob(job);
    QPointer<CVDownloadActivityItemView> row = qobject_cast<CVDownloadActivityItemView*>(view.itemViewForJob(job.get()));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->titleMessage(), QStringLiteral("Preparing to download..."));
    ASSERT_TRUE(test::runUntil([&] { return job->hasFailed(); }, 30000));
    EXPECT_EQ(row->titleMessage(), QStringLiteral("An error occurred downloading \"report.pdf\""));
    EXPECT_TRUE(row->informationMessage().contains(QStringLiteral("Only web links")));
    EXPECT_EQ(row->contentView(), row->errorView());
    EXPECT_TRUE(row->staysAfterJobEnds());

    row->stopJob(nullptr);
    EXPECT_TRUE(job->isFinished());
    EXPECT_FALSE(CVDownloadManager::sharedManager().downloads().contains(job));
    EXPECT_EQ(view.itemViewForJob(job.get()), nullptr);
    center.removeObserver(&tag);
}

// The information line while bytes arrive: estimating until a rate is known, then cleared at the end.
TEST(DownloadActivityRow, ProgressAndInformationLine)
{
    auto job = CVDownloadJob::downloadJobForURL(QUrl(QStringLiteral("http://127.0.0.1:9/none")), nullptr,
                                                CVDownloadJob::WebArchive);
    CVDownloadActivityItemView row(QRectF(0, 0, 420, CVActivityItemViewHeight));
    row.setJob(job.get());
    CVDownloadJobDelegate* delegate = job->delegate();
    ASSERT_NE(delegate, nullptr);
    // No announced size: the bar keeps going and the time cannot be told.
    delegate->downloadJobWillDownloadDataOfLength(job.get(), 0);
    delegate->downloadJobDidUpdateProgress(job.get(), 500);
    EXPECT_EQ(row.downloadProgress()->maxValue(), 0);
    EXPECT_EQ(row.informationMessage(), QStringLiteral("Estimating time remaining..."));
    // A known size whose bytes have all arrived clears the line.
    delegate->downloadJobWillDownloadDataOfLength(job.get(), 1000);
    EXPECT_FALSE(row.downloadProgress()->isIndeterminate());
    EXPECT_EQ(row.downloadProgress()->maxValue(), 1000);
    delegate->downloadJobDidUpdateProgress(job.get(), 1000);
    EXPECT_EQ(row.downloadProgress()->doubleValue(), 1000);
    delegate->downloadJobWillStartWritingFile(job.get());
    EXPECT_EQ(row.informationMessage(), QStringLiteral("Saving File"));
    EXPECT_TRUE(row.downloadProgress()->isIndeterminate());
}
