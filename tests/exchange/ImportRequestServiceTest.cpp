/*
 * Follows files promised by a drag from the drop to the finished import. A drop makes a folder,
 * the service watches it, and checkPromisedFiles() answers how many drops still wait; once a drop
 * is settled or its time is up, the files go as an import job to the shared copy manager. Waiting
 * is measured on a manual clock that the tests advance, while the jobs themselves run in real time
 * and are waited for. Service and clock are fixture members installed as shared objects, so they
 * must be taken out again before the fixture dies.
 */
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileImportJob.h"
#include "exchange/CVImportRequestService.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "platform/core/MainThread.h"
#include "platform/core/ManualClock.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

class ImportRequestServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Drops/Drops.cvlibrary")));
        // The drop and the tests have to meet in the same object: the promise is made through the
        // pasteboard, the checks are asked of this service.
        CVImportService::setShared(&service);
        // Set before the first drop, so that the start of a wait and its later checks are read
        // from one clock.
        platform::Clock::setCurrent(&clock);
        group = dynamic_cast<CVItemGroup*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
        manager.library()->addGroupsObject(group);
    }
    void TearDown() override
    {
        // Clock and service go first, so that nothing done while the library closes can reach a
        // promise or a time of this test.
        platform::Clock::setCurrent(nullptr);
        CVImportService::setShared(nullptr);
        CVFileCopyManager::sharedManager().cancelAllJobs();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    // Drops promised files on the group; write puts them in the folder the drop made. Answers the folder.
    QString drop(const QStringList& names, const std::function<void(const QString& folder)>& write = {})
    {
        // Stays empty if the drop never asks for the files, which is why the tests first assert
        // that the answer is not empty.
        QString made;
        CVGroupPasteboard::addFilePromise(group, [&](const QString& into) {
            made = into;
            if (write)
                write(into);
            return names;
        }, false);
        return made;
    }
    std::shared_ptr<CVFileImportJob> startedJob()
    {
        // The cast is unchecked and relies on these tests queueing nothing but import jobs.
        const auto jobs = CVFileCopyManager::sharedManager().copyJobs();
        return jobs.isEmpty() ? nullptr : std::static_pointer_cast<CVFileImportJob>(jobs.first());
    }
    // Pairs each name with the bytes on disk, such as "first.txt=first", so one comparison shows
    // missing, extra and half-written files alike.
    QStringList itemContents()
    {
        QStringList found;
        for (CVItem* item : group->items())
            found << item->filename() + QLatin1Char('=') + QString::fromUtf8(test::readFile(item->absoluteFilename()));
        found.sort();
        return found;
    }

    platform::ManualClock clock;
    CVItemGroup* group = nullptr;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    CVImportRequestService service;
};

} // namespace

TEST_F(ImportRequestServiceTest, PromisedFilesAreImportedOnceEachHasStoppedChangingAndNoWriterHoldsIt)
{
    // The drag source writes one file at once, keeps the second open while it writes, and a third later.
    QFile writer;
    // The writer lives outside the callback, so the second file is still open after the drop has
    // returned.
    const QString folder = drop({QStringLiteral("first.txt"), QStringLiteral("second.txt"), QStringLiteral("third.txt")},
                                [&](const QString& into) {
                                    test::writeFile(into + QStringLiteral("/first.txt"), "first");
                                    writer.setFileName(into + QStringLiteral("/second.txt"));
                                    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
                                    writer.write("sec");
                                    // Without the flush the bytes would stay in the QFile buffer
                                    // and the file on disk would look empty.
                                    writer.flush();
                                });
    ASSERT_FALSE(folder.isEmpty());
    // One drop counts once, although three files are promised.
    EXPECT_EQ(service.checkPromisedFiles(), 1);
    clock.advance(1000);
    EXPECT_EQ(service.checkPromisedFiles(), 1) << "the second is open for writing, the third missing";
    EXPECT_TRUE(CVImportRequestService::isOpenForWriting(folder + QStringLiteral("/second.txt")));
    EXPECT_FALSE(CVImportRequestService::isOpenForWriting(folder + QStringLiteral("/first.txt")));

    writer.write("ond");
    writer.close();
    test::writeFile(folder + QStringLiteral("/third.txt"), "third");
    clock.advance(100);
    EXPECT_EQ(service.checkPromisedFiles(), 1) << "both changed a moment ago";
    // Not even first.txt, long unchanged, has been taken: the files of a drop are imported
    // together.
    EXPECT_FALSE(startedJob());

    // The interval is given in seconds and the clock takes milliseconds.
    clock.advance(qint64(CVImportRequestService::PromiseCheckInterval * 1000));
    EXPECT_EQ(service.checkPromisedFiles(), 0);
    // Holding the shared pointer keeps the job alive to be asked after the manager has let go of
    // it.
    auto job = startedJob();
    ASSERT_TRUE(job);
    ASSERT_TRUE(platform::MainThread::waitUntil([&] { return job->isFinished(); }, 20000));
    EXPECT_EQ(itemContents(), (QStringList{QStringLiteral("first.txt=first"), QStringLiteral("second.txt=second"),
                                           QStringLiteral("third.txt=third")}));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the promised files were moved out of their folder";
}

TEST_F(ImportRequestServiceTest, TheChecksComeByThemselvesOnTheClock)
{
    const QString folder = drop({QStringLiteral("late.txt")});
    ASSERT_FALSE(folder.isEmpty());
    test::writeFile(folder + QStringLiteral("/late.txt"), "late");
    // Seen once it is written (its change event, or the next check), taken once it has stayed as it is,
    // into the group made a moment ago, which the library has saved meanwhile.
    EXPECT_TRUE(test::runUntil([&] {
        // Each poll moves the clock on by 100 ms, so the service's own checks come due; nothing
        // here calls checkPromisedFiles().
        clock.advance(100);
        // Both parts are needed: the count of jobs is also 0 before the import starts, and the
        // folder is still there then.
        return !QFileInfo::exists(folder) && CVFileCopyManager::sharedManager().countOfJobs() == 0;
    }, 20000));
    EXPECT_EQ(itemContents(), QStringList{QStringLiteral("late.txt=late")});
}

TEST_F(ImportRequestServiceTest, AtTheTimeLimitWhatArrivedIsImportedTheUserIsToldAndTheRestIsKept)
{
    // One file is complete, one stays open in the writer, and one is never written.
    QFile writer;
    const QString folder = drop({QStringLiteral("done.txt"), QStringLiteral("stuck.txt"), QStringLiteral("never.txt")},
                                [&](const QString& into) {
                                    test::writeFile(into + QStringLiteral("/done.txt"), "done");
                                    writer.setFileName(into + QStringLiteral("/stuck.txt"));
                                    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
                                    writer.write("half");
                                    writer.flush();
                                });
    clock.advance(1000);
    EXPECT_EQ(service.checkPromisedFiles(), 1);
    EXPECT_TRUE(presenter.alerts.isEmpty());

    // Comes on top of the second already passed, so the whole wait is longer than the limit.
    clock.advance(qint64(CVImportRequestService::PromiseWaitLimit * 1000));
    // The drop is given up as a whole; the two files still missing do not keep it waiting.
    EXPECT_EQ(service.checkPromisedFiles(), 0);
    ASSERT_EQ(presenter.alerts.size(), 1);
    // The message names the folder, since that is where the user finds what was not imported.
    EXPECT_TRUE(presenter.alerts.first().informativeText.contains(folder)) << presenter.alerts.first().informativeText.toStdString();
    auto job = startedJob();
    ASSERT_TRUE(job);
    ASSERT_TRUE(platform::MainThread::waitUntil([&] { return job->isFinished(); }, 20000));
    EXPECT_EQ(itemContents(), QStringList{QStringLiteral("done.txt=done")});
    writer.close();
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/stuck.txt")), QByteArray("half")) << "nothing handed over is deleted";
}
