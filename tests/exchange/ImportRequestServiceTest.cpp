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
        CVImportService::setShared(&service);
    }
    void TearDown() override
    {
        CVImportService::setShared(nullptr);
        CVFileCopyManager::sharedManager().cancelAllJobs();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    CVImportRequestService service;
};

} // namespace

TEST_F(ImportRequestServiceTest, PromisedFilesAreImportedIntoTheirGroupOnceTheyHaveAllArrived)
{
    auto* group = dynamic_cast<CVItemGroup*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    manager.library()->addGroupsObject(group);
    QString folder;
    // The drag source writes one file at once and the other later.
    CVGroupPasteboard::addFilePromise(group, [&](const QString& into) {
        folder = into;
        test::writeFile(into + QStringLiteral("/first.txt"), "first");
        return QStringList{QStringLiteral("first.txt"), QStringLiteral("second.txt")};
    }, false);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(service.checkPromisedFiles(), 1) << "waits for the second file";
    EXPECT_TRUE(CVFileCopyManager::sharedManager().copyJobs().isEmpty());

    test::writeFile(folder + QStringLiteral("/second.txt"), "second");
    EXPECT_EQ(service.checkPromisedFiles(), 0);
    ASSERT_FALSE(CVFileCopyManager::sharedManager().copyJobs().isEmpty());
    auto job = std::static_pointer_cast<CVFileImportJob>(CVFileCopyManager::sharedManager().copyJobs().first());
    ASSERT_TRUE(platform::MainThread::waitUntil([&] { return job->isFinished(); }, 20000));
    QStringList names;
    for (CVItem* item : group->items())
        names << item->filename();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("first.txt"), QStringLiteral("second.txt")}));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the promised files were moved out of their folder";
}
