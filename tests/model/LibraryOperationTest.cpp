/*
 * Runs operations on worker threads against the process's library manager. An operation works in
 * its own context over the coordinator it shares with the main context, and passes results to the
 * main thread as object IDs. Closing the library cancels the registered queues' operations and
 * waits for them before the store goes. Further tests cover the selection across a reopen,
 * refreshing after a background save and the sync flag in the store's metadata. The manager
 * outlives each test, so a queue added to it has to be removed before the queue goes out of scope.
 */
#include "model/CVItem.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVLibraryOperation.h"
#include "model/CVSyncService.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqliteDatabase.h"

#include "tests/support/StandardErrorCapture.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <functional>

namespace {

// An operation that runs a function on its own thread.
class ProbeOperation : public CVLibraryOperation {
public:
    // The body receives the operation as an argument, so a test need not capture the shared
    // pointer in it. An operation whose stored function held its own shared pointer would keep
    // itself alive for good.
    explicit ProbeOperation(std::function<void(ProbeOperation&)> body)
        : m_body(std::move(body))
    {
    }
    void main() override { m_body(*this); }
    using CVLibraryOperation::handOverObjectIDs;
    using CVLibraryOperation::mainContextObjectsWithIDs;

private:
    std::function<void(ProbeOperation&)> m_body;
};

// The process's manager, as the operations find it, with a library of its own for each test.
class LibraryOperationTest : public ::testing::Test {
protected:
    // Presenter and terminator are installed before the library is loaded, so an alert raised
    // during loading already reaches the scripted one.
    void SetUp() override
    {
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        store = test::makeTemporaryFolder() + QStringLiteral("/Shared/Shared.cvlibrary");
        ASSERT_TRUE(manager.loadLibraryAtPath(store));
    }
    void TearDown() override
    {
        // The close comes first, while the scripted presenter can still answer an alert about a
        // failed save. The two pointers are then cleared because they refer to members of this
        // fixture, which the manager outlives.
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    QString store;
};

} // namespace

TEST_F(LibraryOperationTest, AnOperationSeesTheSameLibraryInAContextOfItsOwn)
{
    platform::OperationQueue queue(QStringLiteral("probe"));
    // Both bodies wait for each other, so they must run at the same time. With a limit of one, the
    // first would spin forever.
    queue.setMaxConcurrentOperationCount(2);
    std::atomic<int> arrived{0};
    // What one operation observed. The undo flag starts as true, the opposite of the expected
    // value, so an operation that never filled in its entry is noticed.
    struct Seen {
        platform::ManagedObjectID library;
        platform::ManagedObjectContext* context = nullptr;
        platform::PersistentStoreCoordinator* coordinator = nullptr;
        bool hadUndoManager = true;
        QList<platform::ManagedObject*> handedBack;
    } seen[2];
    auto body = [&](int index) {
        return [&, index](ProbeOperation& operation) {
            CVLibrary* library = operation.threadedLibrary();
            ASSERT_TRUE(library);
            seen[index].library = library->objectID();
            seen[index].context = operation.managedObjectContext();
            seen[index].hadUndoManager = seen[index].context->undoManager() != nullptr;
            seen[index].coordinator = operation.persistentStoreCoordinator().get();
            // Both run at once: each waits until the other has its context.
            ++arrived;
            while (arrived.load() < 2)
                std::this_thread::yield();
            // Object IDs cross the thread boundary here, not managed objects, since those belong
            // to the context they came from. The function passed in runs on the main thread and
            // turns the IDs into the main context's own objects.
            operation.handOverObjectIDs({{QStringLiteral("library"), {seen[index].library}}},
                                        [&](const CVLibraryOperation::ObjectIDSets& sets) {
                                            seen[index].handedBack =
                                                ProbeOperation::mainContextObjectsWithIDs(sets.value(QStringLiteral("library")));
                                        });
        };
    };
    queue.addOperation(std::make_shared<ProbeOperation>(body(0)));
    queue.addOperation(std::make_shared<ProbeOperation>(body(1)));
    // The hand-overs run on this thread while it waits. An operation ends after its hand-over has
    // been answered, so a wait that did not serve them would never finish.
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());

    for (const Seen& one : seen) {
        EXPECT_EQ(one.library, manager.library()->objectID());
        // One coordinator but separate contexts: the operations share the open store with the main
        // context and not its objects. Undo is kept for the main context alone.
        EXPECT_EQ(one.coordinator, manager.openPersistentStoreCoordinator().get());
        EXPECT_NE(one.context, manager.managedObjectContext());
        EXPECT_FALSE(one.hadUndoManager);
        EXPECT_EQ(one.handedBack, (QList<platform::ManagedObject*>{manager.library()}))
            << "the hand-over reaches the main context's own object";
    }
    EXPECT_NE(seen[0].context, seen[1].context);
    EXPECT_TRUE(manager.managedObjectContext()->undoManager());
}

TEST_F(LibraryOperationTest, AnOperationKeepsTheCoordinatorItTookAndALateOneTakesTheNextLibrarys)
{
    // Neither operation is put on a queue. Their methods are called from this thread, which leaves
    // the test in control of when each one first asks for its coordinator.
    auto early = std::make_shared<ProbeOperation>([](ProbeOperation&) {});
    auto late = std::make_shared<ProbeOperation>([](ProbeOperation&) {});
    // The first request settles which coordinator the operation uses. Holding the shared pointer
    // also keeps the old coordinator alive, so the later comparison cannot be misled by a new one
    // at the same address.
    const auto first = early->persistentStoreCoordinator();
    ASSERT_TRUE(first);
    ASSERT_TRUE(manager.saveAndCloseLibrary());
    // A hand-over that comes after the close finds no main context, and opens no store again for it.
    EXPECT_TRUE(ProbeOperation::mainContextObjectsWithIDs({early->threadedLibrary()->objectID()}).isEmpty());
    EXPECT_FALSE(manager.openPersistentStoreCoordinator());
    ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Next/Next.cvlibrary")));
    EXPECT_EQ(early->persistentStoreCoordinator(), first);
    EXPECT_TRUE(early->threadedLibrary()) << "the closed library is still readable through the kept coordinator";
    // This operation was created before the close but asks for the first time now, so it gets the
    // coordinator of the library that is open at this moment.
    EXPECT_EQ(late->persistentStoreCoordinator(), manager.openPersistentStoreCoordinator());
    EXPECT_NE(late->persistentStoreCoordinator(), first);
}

TEST_F(LibraryOperationTest, ClosingCancelsTheOperationsAndWaitsForThemBeforeTheStoreGoes)
{
    platform::OperationQueue queue(QStringLiteral("serial"));
    // With one operation at a time, the second is still queued when the library closes. That gives
    // one running and one waiting operation to cancel.
    queue.setMaxConcurrentOperationCount(1);
    // Closing reaches the operations through this registration.
    manager.addOperationQueue(&queue);
    std::atomic<bool> running{false};
    bool handedOver = false;
    bool handOverAnswered = true;
    auto busy = std::make_shared<ProbeOperation>([&](ProbeOperation& operation) {
        // Makes the operation open its context before it reports that it is running, so the store
        // is in use when the close begins.
        operation.threadedLibrary();
        running = true;
        // Cancellation is the only way out of this loop. If closing waited without cancelling
        // first, the test would hang here.
        while (!operation.isCancelled())
            std::this_thread::yield();
        // A last answer for the main thread, which is waiting for this operation to end: a cancelled
        // operation's hand-over is dropped, so nothing reaches the library being closed.
        handOverAnswered = operation.handOverObjectIDs({}, [&](const CVLibraryOperation::ObjectIDSets&) { handedOver = true; });
    });
    std::atomic<bool> queuedRan{false};
    auto queued = std::make_shared<ProbeOperation>([&](ProbeOperation&) { queuedRan = true; });
    queue.addOperation(busy);
    queue.addOperation(queued);
    // Without this wait, the close could cancel the operation before it starts, and the body would
    // never run.
    ASSERT_TRUE(test::runUntil([&] { return running.load(); }));

    ASSERT_TRUE(manager.saveAndCloseLibrary());
    // Closing has waited for the operation, so its plain bool results can be read here without
    // further synchronisation.
    EXPECT_TRUE(busy->isFinished());
    EXPECT_FALSE(handedOver);
    EXPECT_FALSE(handOverAnswered);
    EXPECT_TRUE(queued->isCancelled());
    EXPECT_FALSE(queuedRan.load());
    EXPECT_FALSE(manager.openPersistentStoreCoordinator());
    manager.removeOperationQueue(&queue);
}

TEST_F(LibraryOperationTest, ASaveThatFailsInsideAHandOverShowsTheAlertAndEndsTheProgramInsteadOfHanging)
{
    {
        // The disk refuses every new item.
        platform::SqliteDatabase database;
        // A second connection to the store's file adds the trigger. The block closes it again
        // before the manager tries to save.
        ASSERT_TRUE(database.open(store, platform::SqliteDatabase::OpenMode::ReadWrite));
        ASSERT_TRUE(database.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Z_Item BEGIN SELECT RAISE(ABORT, 'disk says no'); END")));
    }
    // Answers count up from the first button: plus 0 is Retry, plus 1 is Save Elsewhere and plus 2
    // is Quit.
    presenter.answers = {CVAlertPresenter::FirstButtonReturn + 2}; // "Quit"
    platform::OperationQueue queue(QStringLiteral("serial"));
    manager.addOperationQueue(&queue);
    // Starts as true so that false can only come from the hand-over itself.
    std::atomic<bool> answered{true};
    bool appliedAfterSave = false;
    // The worker waits for its hand-over, and the hand-over, on the main thread, meets the failing
    // save. Choosing Quit closes the library, which cancels this operation and waits for it. The
    // cancelled worker stops waiting and gets false, the operation ends, and the close can go on.
    // If the worker ignored the cancellation, the two threads would wait for each other.
    auto operation = std::make_shared<ProbeOperation>([&](ProbeOperation& self) {
        answered = self.handOverObjectIDs({}, [&, raw = &self](const CVLibraryOperation::ObjectIDSets&) {
            // The result applied on the main thread changes the library and saves; the save fails, and the
            // failure waits for this very operation before the store goes.
            manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Item"));
            {
                test::StandardErrorCapture capture;
                EXPECT_FALSE(manager.saveLibrary());
            }
            appliedAfterSave = !raw->isCancelled();
        });
    });
    queue.addOperation(operation);
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(answered.load()) << "the operation stopped waiting once it was cancelled";
    EXPECT_FALSE(appliedAfterSave) << "the call sees the cancellation after the failed save";
    // One alert means that the save was not tried again after Quit.
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.first().buttons, (QStringList{QStringLiteral("Retry"), QStringLiteral("Save Elsewhere"), QStringLiteral("Quit")}));
    EXPECT_EQ(terminator.requests, 1);
    // Quitting has closed the library, so the main context is gone although the save never
    // succeeded.
    EXPECT_FALSE(manager.managedObjectContext());
    manager.removeOperationQueue(&queue);
}

TEST_F(LibraryOperationTest, TheSelectionSurvivesARelaunchThroughLastViewedItems)
{
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    platform::ManagedObject* item = context->insertNewObjectForEntityForName(QStringLiteral("Item"));
    // The item is saved before it is selected, so that it has a permanent ID. The group below is
    // deliberately not saved at that point.
    ASSERT_TRUE(manager.saveLibrary());
    // The URI is kept as a value because the item itself goes away with its context at the close.
    const QUrl uri = item->objectID().URIRepresentation();
    manager.library()->setSelectedItems({item});
    // A group not saved yet is kept under its temporary ID, which names nothing in the store.
    platform::ManagedObject* unsaved = context->insertNewObjectForEntityForName(QStringLiteral("ItemGroup"));
    manager.library()->setSelectedGroups({unsaved});
    ASSERT_TRUE(manager.saveAndCloseLibrary());

    ASSERT_TRUE(manager.loadLibraryAtPath(store));
    const QList<platform::ManagedObject*> selected = manager.library()->selectedItems();
    ASSERT_EQ(selected.size(), 1) << "every item is in the main context once the library is open";
    // The reopened library has new objects, so identity is checked by URI and not by pointer.
    EXPECT_EQ(selected.first()->objectID().URIRepresentation(), uri);
    EXPECT_TRUE(manager.library()->selectedGroups().isEmpty());
}

TEST_F(LibraryOperationTest, RefreshingTakesInWhatAnOperationSaved)
{
    CVLibraryGroup* libraryGroup = manager.library()->libraryGroup();
    ASSERT_TRUE(libraryGroup);
    const qsizetype before = libraryGroup->countOfItems();
    platform::OperationQueue queue(QStringLiteral("writer"));
    bool saved = false;
    auto writer = std::make_shared<ProbeOperation>([&](ProbeOperation& operation) {
        platform::ManagedObjectContext* context = operation.managedObjectContext();
        auto* item = dynamic_cast<CVItem*>(context->insertNewObjectForEntityForName(QStringLiteral("Item")));
        // Items of type 2 belong to the documents group, which the last check of this test relies
        // on.
        item->setItemType(2);
        operation.threadedLibrary()->libraryGroup()->addItemsObject(item);
        // Saves the operation's context. The file then has the new item, but the main context
        // keeps the values it has already read.
        saved = context->save();
    });
    queue.addOperation(writer);
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    ASSERT_TRUE(saved);
    EXPECT_EQ(libraryGroup->countOfItems(), before) << "the main context has not looked yet";

    manager.refreshLibrary();
    EXPECT_EQ(libraryGroup->countOfItems(), before + 1);
    // The computed groups follow some time after the refresh, so the test waits for them up to a
    // limit. The result of the wait is ignored, and the check after it reports the actual count on
    // a timeout.
    test::runUntil([&] { return manager.library()->documentsGroup()->countOfItems() == 1; }, 60000);
    EXPECT_EQ(manager.library()->documentsGroup()->countOfItems(), 1) << "the computed groups follow";
}

TEST_F(LibraryOperationTest, TheSyncFlagLivesInEachStoresMetadata)
{
    CVSyncService& sync = CVSyncService::shared();
    QStringList announced;
    // The handler holds a reference to the local list, so the observer has to be removed before
    // this test returns.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, CVSyncService::CVLibrarySyncStatusChangedNotification, nullptr, [&](const platform::Notification& notification) {
            announced << notification.userInfo.value(CVSyncService::StorePathKey).toString()
                             + (notification.userInfo.value(CVSyncService::CVISyncEnabledKey).toBool() ? " on" : " off");
        });
    EXPECT_FALSE(sync.syncEnabledForLibraryAtPath(store));
    EXPECT_FALSE(sync.syncEnabledForLibraryAtPath(QString()));
    // The library is open here, and the flag must be visible at once without a close in between.
    sync.enableSync(true, store);
    EXPECT_TRUE(sync.syncEnabledForLibraryAtPath(store));

    // Closed, the flag is read from the file; another library's flag is written into its file.
    ASSERT_TRUE(manager.saveAndCloseLibrary());
    EXPECT_TRUE(sync.syncEnabledForLibraryAtPath(store));
    const QString fastSync = manager.fastSyncFilePathForLibraryFileAtPath(store);
    // The contents do not matter, because the test only looks at whether the file still exists
    // afterwards.
    test::writeFile(fastSync, "bookkeeping");
    sync.enableSync(false, store);
    EXPECT_FALSE(sync.syncEnabledForLibraryAtPath(store));
    EXPECT_FALSE(QFileInfo::exists(fastSync)) << "turning sync off drops the bookkeeping";
    // One notice per change, in order and with the store's path. The reads in between announce
    // nothing.
    EXPECT_EQ(announced, (QStringList{store + " on", store + " off"}));
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Shows that the store still opens after its metadata was changed while closed, and gives
    // TearDown an open library to close.
    ASSERT_TRUE(manager.loadLibraryAtPath(store));
}
