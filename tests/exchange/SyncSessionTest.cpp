#include "exchange/CVFileCopyManager.h"
#include "exchange/CVISyncHandlerThread.h"
#include "exchange/CVISyncManager.h"
#include "exchange/CVISyncOperation.h"
#include "model/CVBackgroundJobService.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRatingGroup.h"
#include "model/CVTag.h"
#include "model/CVUntaggedGroup.h"
#include "platform/core/BlockOperation.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/PropertyList.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/sync/SyncEngine.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QFile>

namespace {

// A copy manager with jobs that stay until the test takes them away.
class HeldJobs : public CVBackgroundJobService {
public:
    QList<std::shared_ptr<platform::Operation>> held;
    QList<std::shared_ptr<platform::Operation>> jobs() const override { return held; }
    void cancelAllJobs() override { held.clear(); }
};

// Two libraries, each in a folder of its own with its own sync state, opened in turn by the program's
// library manager and synced through one sync folder.
class SyncSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("sync"));
        syncFolder = root + QStringLiteral("/Shared");
        QDir().mkpath(syncFolder);
        libraryA = root + QStringLiteral("/Desk/Desk.cvlibrary");
        libraryB = root + QStringLiteral("/Laptop/Laptop.cvlibrary");
        manager.setAlertPresenter(&presenter);
        CVISyncManager::sharedManager().setSyncFolderPath(syncFolder);
        platform::NotificationCenter::defaultCenter().addObserver(
            this, CVISyncOperation::CVISyncOperationDidEndNotification, nullptr, [this](const platform::Notification& n) {
                auto* operation = dynamic_cast<CVISyncOperation*>(n.object);
                ended = true;
                if (operation) {
                    succeeded = operation->succeeded();
                    error = operation->error();
                    conflicts = operation->conflicts();
                    problems = operation->problems();
                }
            });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        manager.saveAndCloseLibrary();
        CVISyncManager::sharedManager().setSyncFolderPath(QString());
        manager.setAlertPresenter(nullptr);
    }

    void open(const QString& path)
    {
        if (!manager.libraryFilename().isEmpty() && manager.library()) {
            ASSERT_TRUE(manager.saveAndCloseLibrary());
        }
        CVISyncManager::sharedManager().activeLibraryWillChange();
        ASSERT_TRUE(manager.loadLibraryAtPath(path));
        CVISyncManager::sharedManager().activeLibraryDidChange();
        if (!CVISyncManager::sharedManager().syncEnabledForCurrentLibrary())
            CVISyncManager::sharedManager().enableSync(true, path);
        ASSERT_TRUE(CVISyncManager::sharedManager().syncEnabledForCurrentLibrary());
    }

    void syncNow()
    {
        ended = false;
        succeeded = false;
        CVISyncManager::sharedManager().syncNow();
        ASSERT_TRUE(test::runUntil([this] { return ended; }, 120000));
        ASSERT_TRUE(succeeded) << error.description().toStdString();
    }

    CVItem* itemNamed(const QString& name)
    {
        for (platform::ManagedObject* object : manager.managedObjectContext()->executeFetchRequest(platform::FetchRequest(QStringLiteral("Item")))) {
            auto* item = dynamic_cast<CVItem*>(object);
            if (item && item->filename() == name)
                return item;
        }
        return nullptr;
    }

    CVItem* makeItem(const QString& name, const QByteArray& contents, const QString& tagName)
    {
        const QString path = manager.libraryFolderPathForType(2) + QLatin1Char('/') + name;
        test::writeFile(path, contents);
        CVItem* item = CVItem::itemWithItemType(2, name, manager.managedObjectContext());
        manager.library()->libraryGroup()->addItemsObject(item);
        if (!tagName.isEmpty())
            item->addTags({CVTag::tagWithName(tagName, manager.managedObjectContext())});
        EXPECT_TRUE(manager.saveLibrary());
        return item;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    QString root;
    QString syncFolder;
    QString libraryA;
    QString libraryB;
    bool ended = false;
    bool succeeded = false;
    platform::Error error;
    QList<platform::SyncConflict> conflicts;
    QList<platform::SyncProblem> problems;
};

TEST_F(SyncSessionTest, AnItemWithItsFileAndTagMadeInOneLibraryArrivesInTheOtherAndItsDeletionReturns)
{
    open(libraryA);
    makeItem(QStringLiteral("Report.txt"), "the quarterly report", QStringLiteral("Work"));
    syncNow();

    open(libraryB);
    syncNow();
    CVItem* arrived = itemNamed(QStringLiteral("Report.txt"));
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(arrived->fileExists());
    EXPECT_EQ(test::readFile(arrived->absoluteFilename()), QByteArray("the quarterly report"));
    ASSERT_EQ(arrived->tags().size(), 1);
    EXPECT_EQ(arrived->tags().first()->name(), QStringLiteral("Work"));
    // Its file lies inside the library folder.
    EXPECT_TRUE(arrived->absoluteFilename().startsWith(QFileInfo(libraryB).path() + QLatin1Char('/')));

    // Deleted on the laptop, it goes from the desk too, file and all.
    const QString deskPath = QFileInfo(libraryA).path();
    manager.managedObjectContext()->deleteObject(arrived);
    ASSERT_TRUE(manager.saveLibrary());
    syncNow();
    open(libraryA);
    CVItem* original = itemNamed(QStringLiteral("Report.txt"));
    ASSERT_TRUE(original);
    const QString originalFile = original->absoluteFilename();
    syncNow();
    EXPECT_FALSE(itemNamed(QStringLiteral("Report.txt")));
    EXPECT_FALSE(QFile::exists(originalFile));
    EXPECT_TRUE(originalFile.startsWith(deskPath));
}

// The groups that follow a condition on the items check a new item in the background after the save.
// A check that ends while a session runs belongs to what that session pushes: left to a later session it
// would count as an edit newer than a deletion made meanwhile on the other computer, and the item would
// come back there.
TEST_F(SyncSessionTest, GroupChecksStillRunningWhenASessionStartsArePushedWithIt)
{
    open(libraryA);
    CVLibrary* library = manager.library();
    CVItemTypeGroup* typeGroup = library->standardSmartGroupWithItemType(2);
    ASSERT_TRUE(typeGroup);
    // A first item makes the groups' check queues; once it is a member they are idle.
    CVItem* first = makeItem(QStringLiteral("First.txt"), "first", QString());
    ASSERT_TRUE(test::runUntil([&] { return typeGroup->items().contains(first); }));
    QList<platform::OperationQueue*> queues{typeGroup->operationQueue()};
    for (CVRatingGroup* group : library->ratingGroups())
        queues << group->operationQueue();
    queues << library->untaggedGroup()->operationQueue();
    queues.removeAll(nullptr);
    ASSERT_FALSE(queues.isEmpty());
    for (platform::OperationQueue* queue : queues)
        queue->setSuspended(true);
    // The checks of the new item are held until the session has begun.
    CVItem* minutes = makeItem(QStringLiteral("Minutes.txt"), "the minutes", QStringLiteral("Board"));
    const QString identifier = minutes->identifier();
    const QString typeGroupIdentifier = typeGroup->identifier();
    platform::NotificationCenter::defaultCenter().addObserver(
        &queues, CVISyncOperation::CVISyncOperationDidStartNotification, nullptr, [&queues](const platform::Notification&) {
            for (platform::OperationQueue* queue : queues)
                queue->setSuspended(false);
        });
    syncNow();
    platform::NotificationCenter::defaultCenter().removeObserver(&queues);
    ASSERT_TRUE(typeGroup->items().contains(minutes));
    const QVariantList groups = CVISyncManager::sharedManager().engineForCurrentLibrary()->mergedRecord(identifier).value(QStringLiteral("groups")).toList();
    EXPECT_TRUE(groups.contains(typeGroupIdentifier));

    open(libraryB);
    syncNow();
    CVItem* arrived = itemNamed(QStringLiteral("Minutes.txt"));
    ASSERT_TRUE(arrived);
    manager.managedObjectContext()->deleteObject(arrived);
    ASSERT_TRUE(manager.saveLibrary());
    syncNow();

    open(libraryA);
    syncNow();
    EXPECT_FALSE(itemNamed(QStringLiteral("Minutes.txt")));
    EXPECT_TRUE(itemNamed(QStringLiteral("First.txt")));
}

// What only one computer can know of a file (its device and inode, say) stays out of the records: two
// libraries that share an item settle, and sessions with nothing changed write nothing. Were such values
// pushed, every session of either side would write a change newer than anything the other did meanwhile,
// bringing back an item deleted there and reporting a conflict each time.
TEST_F(SyncSessionTest, LibrariesThatShareAnItemSettleAndWriteNothingMoreUntilSomethingChanges)
{
    open(libraryA);
    CVItem* made = makeItem(QStringLiteral("Plan.txt"), "the plan", QStringLiteral("Work"));
    const QString identifier = made->identifier();
    EXPECT_FALSE(made->syncRecord().contains(QStringLiteral("fileAttributes")));
    syncNow();
    open(libraryB);
    // The lists showing the library are told of its new members once they are there.
    int announced = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        &announced, CVGroup::CVGroupItemsDidChangeNotification, nullptr, [&announced, this](const platform::Notification& n) {
            if (n.object == manager.library()->libraryGroup() && itemNamed(QStringLiteral("Plan.txt")))
                ++announced;
        });
    syncNow();
    platform::NotificationCenter::defaultCenter().removeObserver(&announced);
    EXPECT_GT(announced, 0);
    ASSERT_TRUE(itemNamed(QStringLiteral("Plan.txt")));
    const auto changeSets = [this] {
        QStringList names;
        QDirIterator it(syncFolder + QStringLiteral("/clients"), {QStringLiteral("*.changes")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next();
        names.sort();
        return names;
    };
    // The system objects each library made on its own take one identifier each in the first rounds, and a
    // membership one library's checks find late goes out once; after that a round writes nothing.
    QStringList settled = changeSets();
    for (int round = 0; round < 6; ++round) {
        for (const QString& library : {libraryA, libraryB}) {
            open(library);
            syncNow();
        }
        const QStringList now = changeSets();
        if (round > 0 && now == settled)
            break;
        settled = now;
    }
    for (const QString& library : {libraryA, libraryB}) {
        open(library);
        syncNow();
        EXPECT_TRUE(conflicts.isEmpty()) << conflicts.first().propertyName.toStdString();
    }
    const QStringList afterwards = changeSets();
    EXPECT_EQ(afterwards, settled);
    for (const QString& name : afterwards) {
        if (settled.contains(name))
            continue;
        const QVariantMap written = platform::PropertyList::fromFile(name).toMap();
        for (const QVariant& record : written.value(QStringLiteral("records")).toList())
            ADD_FAILURE() << "written after settling: " << name.toStdString() << " "
                          << QJsonDocument::fromVariant(record).toJson(QJsonDocument::Compact).toStdString();
    }

    // Deleted on the laptop; the desk, which synced meanwhile with nothing new, lets it go.
    CVItem* arrived = itemNamed(QStringLiteral("Plan.txt"));
    ASSERT_TRUE(arrived);
    manager.managedObjectContext()->deleteObject(arrived);
    ASSERT_TRUE(manager.saveLibrary());
    syncNow();
    open(libraryA);
    syncNow();
    EXPECT_FALSE(itemNamed(QStringLiteral("Plan.txt")));
    EXPECT_TRUE(CVISyncManager::sharedManager().engineForCurrentLibrary()->mergedRecord(identifier).isEmpty());
}

// Sync Now while files are being copied waits for the copies to end, then runs: whoever asked sees the
// session end. (The heartbeat and the start-up timer let such a moment pass.)
TEST_F(SyncSessionTest, SyncNowWaitsForTheFileCopiesUnderWayAndThenRuns)
{
    open(libraryA);
    makeItem(QStringLiteral("Report.txt"), "the quarterly report", QString());
    HeldJobs copies;
    copies.held << std::make_shared<platform::BlockOperation>([] {});
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::FileCopies, &copies);
    int made = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        &copies, CVISyncOperation::CVISyncOperationWillStartNotification, nullptr, [&made](const platform::Notification&) { ++made; });
    CVISyncManager& syncManager = CVISyncManager::sharedManager();
    ASSERT_TRUE(syncManager.canSyncNow());
    ended = false;
    syncManager.syncNow();
    ASSERT_TRUE(syncManager.syncHandlerThread());
    ASSERT_TRUE(test::runUntil([&] { return syncManager.syncHandlerThread()->isRequestWaiting(); }));
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(syncManager.canSyncNow());

    copies.held.clear();
    platform::NotificationCenter::defaultCenter().postNotificationName(CVFileCopyManager::CVFileCopyManagerDidRemoveJobNotification, nullptr);
    ASSERT_TRUE(test::runUntil([this] { return ended; }, 120000));
    EXPECT_TRUE(succeeded) << error.description().toStdString();
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(syncManager.syncHandlerThread()->isRequestWaiting());
    EXPECT_TRUE(CVISyncManager::sharedManager().engineForCurrentLibrary()->mergedRecord(itemNamed(QStringLiteral("Report.txt"))->identifier()).size() > 0);
    platform::NotificationCenter::defaultCenter().removeObserver(&copies);
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::FileCopies, nullptr);
}

TEST_F(SyncSessionTest, AnUnreachableSyncFolderFailsTheSessionWithTheFoldersReason)
{
    open(libraryA);
    CVISyncManager::sharedManager().setSyncFolderPath(root + QStringLiteral("/Unmounted"));
    ended = false;
    CVISyncManager::sharedManager().syncNow();
    ASSERT_TRUE(test::runUntil([this] { return ended; }, 120000));
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(error.code(), 10002);
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
}

} // namespace
