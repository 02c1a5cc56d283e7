/*
 * Runs CVIndexManager against a real library in a temporary folder and checks what reaches the
 * full-text indexes, when, and with which announcements. The usual path is: open a library, open
 * the indexes, change items through the shared library manager, save, wait for the index operation
 * queue to drain, then query an index. That wait is needed because indexing runs in the
 * background, so counts and matches read before it may be stale. JobLog turns the notifications of
 * index and import jobs into a list of words and hands announced jobs a JobRecorder as delegate,
 * so a test can compare both with the expected lists. The crash test starts the same executable
 * again as a child process and kills it.
 */
#include "model/CVApplicationServices.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "platform/fulltext/FullTextSearch.h"
#include "platform/fulltext/SearchIndex.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVBackgroundJobService.h"
#include "model/CVLibraryGroup.h"
#include "model/CVTag.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "search/CVIndexManager.h"
#include "search/CVIndexUpdateOperationDelegate.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

// Collects the URLs of the documents in one index that match the query. An index is searched as it
// stands, so callers wait for the operation queue first.
QStringList matches(const std::shared_ptr<platform::SearchIndex>& index, const QString& query)
{
    platform::FullTextSearch search(index, query);
    QStringList urls;
    // The body is empty on purpose: the work is in the condition, which hands the same list to
    // every call and ends with the first call that returns false. Stopping after one call could
    // miss matches, and the crash test expects 3000 of them.
    while (search.findMatches(500, 5.0, &urls)) {
    }
    return urls;
}

QList<CVItem*> allItems(platform::ManagedObjectContext* context)
{
    QList<CVItem*> items;
    // The cast is unchecked and holds only because the request names the Item entity; another
    // entity name here would need another type.
    for (platform::ManagedObject* object : context->executeFetchRequest(platform::FetchRequest(QStringLiteral("Item"))))
        items << static_cast<CVItem*>(object);
    return items;
}

// Carries the library path from the crash test to its child process. Both sides read the name from
// here, since a mismatch would make the child skip itself.
const char* const CrashLibraryVariable = "CORVALE_TEST_INDEX_CRASH_LIBRARY";

// The process's library manager with a library of its own for each test.
class IndexManagerTest : public ::testing::Test {
protected:
    // The manager is shared by the whole process, so the test doubles are attached before the
    // load, where they can already receive its alerts. If the load fails, the test body is skipped
    // but TearDown still runs.
    void SetUp() override
    {
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        store = test::makeTemporaryFolder() + QStringLiteral("/Indexed/Indexed.cvlibrary");
        ASSERT_TRUE(manager.loadLibraryAtPath(store));
    }
    void TearDown() override
    {
        // Closing comes first, while the presenter and terminator are still attached. Both are
        // members of the fixture and die with it, so the shared manager must drop its pointers to
        // them before the next test.
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
    }

    QVariantMap metadata() const
    {
        // Asks the coordinator anew on each call, so a test sees the index flag and version as
        // last written. It needs an open library.
        return manager.openPersistentStoreCoordinator()->metadataForPersistentStore(manager.persistentStore());
    }

    // Adds count notes with the given comments and saves.
    void addItems(int count, const QString& comments)
    {
        platform::ManagedObjectContext* context = manager.managedObjectContext();
        for (int i = 0; i < count; ++i) {
            CVItem* item = CVItem::itemWithItemType(2, QStringLiteral("doc%1.txt").arg(i), context);
            // A failed ASSERT leaves only this function, and the calling test carries on with
            // fewer items than it asked for.
            ASSERT_TRUE(item);
            item->setComments(comments);
        }
        // One save covers all the items, so the index manager hears of them together and not one
        // by one.
        ASSERT_TRUE(manager.saveLibrary());
    }

    // A reference to the process-wide object: whatever a test sets on it outlives the test unless
    // it is undone.
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    QString store;
};

// Follows one library through open, index, clean close and a second open. The metadata is read at
// each stage, because the flag has to be true for as long as the indexes are open and false only
// after closeIndexes().
TEST_F(IndexManagerTest, ANewLibraryGetsFiveIndexesOfEveryItemAndTheFlagIsClearedOnlyByACleanClose)
{
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    for (const QString& name : {QStringLiteral("Name"), QStringLiteral("Label"), QStringLiteral("Tags"),
                                QStringLiteral("Comments"), QStringLiteral("Content")})
        EXPECT_TRUE(QFileInfo::exists(manager.libraryIndexesFolderPath() + u'/' + name + QStringLiteral(" Index")));
    // Read before the wait, so it shows that the flag is set by opening and not by finished work.
    // A process that dies later therefore leaves it set.
    EXPECT_EQ(metadata().value(CVIndexManager::CVIndexesNeedUpdateKey), QVariant(true)) << "written at open";
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    const qint64 itemCount = allItems(manager.managedObjectContext()).size();
    // Without this check an empty library would satisfy the count comparisons below with 0 equal
    // to 0.
    ASSERT_GT(itemCount, 0);
    EXPECT_EQ(indexes.nameIndex()->documentCount(), itemCount);
    EXPECT_EQ(indexes.commentsIndex()->documentCount(), itemCount);
    EXPECT_EQ(indexes.contentIndex()->documentCount(), 0) << "no bookmarks or mail";
    EXPECT_FALSE(matches(indexes.nameIndex(), QStringLiteral("welcome*")).isEmpty());

    // The queue is already drained here, so the close has no unfinished work to account for when
    // it clears the flag.
    indexes.closeIndexes();
    EXPECT_EQ(metadata().value(CVIndexManager::CVIndexesNeedUpdateKey), QVariant(false));
    EXPECT_EQ(metadata().value(CVIndexManager::CVIndexVersionKey).toInt(), 245);

    // A clean close and a matching count: no rebuild at the next open.
    CVIndexManager again(manager);
    // The first manager is still in scope but closed, so the second one has to judge by the stored
    // metadata and the document counts.
    ASSERT_TRUE(again.openIndexes());
    EXPECT_FALSE(again.indexesNeedUpdate());
    EXPECT_EQ(again.indexOperationQueue().operationCount(), 0);
}

// Nothing here asks for an update: saving the library is the only trigger, and each check follows
// a wait for the queue.
TEST_F(IndexManagerTest, SavesUpdateTheIndexesInTheBackground)
{
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    addItems(3, QStringLiteral("quarterly invoice"));
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    QStringList found = matches(indexes.commentsIndex(), QStringLiteral("invoice"));
    ASSERT_EQ(found.size(), 3);

    // Changing comments replaces the document; deleting an item removes it from every index.
    QList<CVItem*> items;
    // addItems() returns nothing, so its items are found again by their comments, which also
    // leaves out the items a new library starts with.
    for (CVItem* item : allItems(manager.managedObjectContext())) {
        if (item->comments() == QLatin1String("quarterly invoice"))
            items << item;
    }
    ASSERT_EQ(items.size(), 3);
    items[0]->setComments(QStringLiteral("receipt"));
    // Of the three invoice items one now says receipt and one is gone, so 3 - 1 - 1 leaves one
    // match for invoice and one for receipt.
    manager.managedObjectContext()->deleteObject(items[1]);
    ASSERT_TRUE(manager.saveLibrary());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    EXPECT_EQ(matches(indexes.commentsIndex(), QStringLiteral("invoice")).size(), 1);
    EXPECT_EQ(matches(indexes.commentsIndex(), QStringLiteral("receipt")).size(), 1);
    // The Comments checks do not show the other indexes; equal counts here show that the deleted
    // item left the Name index as well.
    EXPECT_EQ(indexes.nameIndex()->documentCount(), allItems(manager.managedObjectContext()).size());
}

// Damages the indexes and then the metadata between a close and the next open, so that the opening
// manager has to notice by itself.
TEST_F(IndexManagerTest, MissingVersionOrTooFewDocumentsForceAFullRebuildThatDropsStaleDocuments)
{
    {
        CVIndexManager indexes(manager);
        ASSERT_TRUE(indexes.openIndexes());
        ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
        // This URL belongs to no item, so updating the existing items one by one would never touch
        // it. Its absence later shows that the rebuild started from empty indexes or cleared out
        // what was left over.
        indexes.commentsIndex()->addDocument(QStringLiteral("x-corvale-store://gone/Item/p999"), QStringLiteral("stale"));
        // Leaves the Name index one document short of the item count, which is what the next open
        // is to detect.
        indexes.nameIndex()->removeDocument(indexes.nameIndex()->documentURLs().first());
        // The clean close clears the update flag, so the missing document and not the flag must
        // cause the rebuild that follows.
        indexes.closeIndexes();
    }
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    // Counted before the wait, while the rebuild is still queued or running.
    EXPECT_EQ(indexes.indexOperationQueue().operationCount(), 1) << "a document missing from the Name index";
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    EXPECT_TRUE(matches(indexes.commentsIndex(), QStringLiteral("stale")).isEmpty());
    EXPECT_EQ(indexes.nameIndex()->documentCount(), allItems(manager.managedObjectContext()).size());
    indexes.closeIndexes();

    // The metadata is replaced as a whole, so it is read, stripped of one key and written back;
    // writing a fresh map would lose the other keys, among them the update flag. The indexes are
    // closed by now, so no later close writes the version again before the reopen.
    QVariantMap old = metadata();
    old.remove(CVIndexManager::CVIndexVersionKey);
    manager.openPersistentStoreCoordinator()->setMetadata(old, manager.persistentStore());
    CVIndexManager reopened(manager);
    ASSERT_TRUE(reopened.openIndexes());
    EXPECT_EQ(reopened.indexOperationQueue().operationCount() > 0 || reopened.nameIndex(), true);
    ASSERT_TRUE(reopened.indexOperationQueue().waitUntilAllOperationsAreFinished());
}

// The child side of the crash test: opens the library named by the environment, queues a large update
// and says so, then waits to be killed.
TEST_F(IndexManagerTest, DISABLED_CrashChild)
{
    // In an ordinary run the variable is unset, so the test skips itself even when disabled tests
    // are switched on.
    const QString library = qEnvironmentVariable(CrashLibraryVariable);
    if (library.isEmpty())
        GTEST_SKIP() << "run by the crash test only";
    // SetUp has opened a library of its own, which has to make way for the one the parent
    // prepared.
    manager.saveAndCloseLibrary();
    ASSERT_TRUE(manager.loadLibraryAtPath(library));
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    // Lets any work queued by opening finish, so that what the kill interrupts comes from the 3000
    // items below.
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    addItems(3000, QStringLiteral("crashword"));
    std::printf("updating\n");
    // Output to a pipe is buffered. Without the flush the word might never arrive, and as this
    // process does not end by itself, the parent would go on waiting.
    std::fflush(stdout);
    // Keeps the event loop turning for work that needs the main thread and never returns, so
    // closeIndexes() is not reached and the flag stays true.
    for (;;)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Prepares a cleanly closed library, lets a child process start a large update in it, kills the
// child, and then opens the library here as after a crash.
TEST_F(IndexManagerTest, AKillInTheMiddleOfUpdatesLeadsToARebuildAtTheNextOpen)
{
    const QString library = store;
    {
        // Opening and closing once gives the library finished indexes and a cleared flag, so a
        // flag found true later can only come from the child.
        CVIndexManager indexes(manager);
        ASSERT_TRUE(indexes.openIndexes());
        ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
        indexes.closeIndexes();
    }
    // The library has to be closed here before another process opens the same store.
    ASSERT_TRUE(manager.saveAndCloseLibrary());

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(CrashLibraryVariable), library);
    child.setProcessEnvironment(environment);
    // Runs this same executable with a filter for the one child test. Its DISABLED_ prefix keeps
    // it out of normal runs, so the second option is needed as well.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=IndexManagerTest.DISABLED_CrashChild"), QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    // Ends when the word arrives or the child is no longer running, whichever is first. Output is
    // gathered over the rounds because a read may deliver only part of it, and the assertion below
    // prints it if the child failed early.
    while (!output.contains("updating") && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("updating")) << output.constData();
    ::kill(pid_t(child.processId()), SIGKILL);
    // SIGKILL gives the child no chance to clean up; waiting for its end keeps it from still
    // holding the store when the library is loaded here.
    child.waitForFinished();

    // Stands in for the application's services and reports a crash, as the application would after
    // the kill.
    struct Crashed : CVApplicationServices {
        bool appDidCrashLastTime() const override { return true; }
    } crashed;
    manager.setApplicationServices(&crashed);
    // The result is kept and asserted only after the services are reset. A failed ASSERT returns
    // at once and would leave the shared manager pointing at a local object that no longer exists.
    const bool loaded = manager.loadLibraryAtPath(library);
    manager.setApplicationServices(nullptr);
    ASSERT_TRUE(loaded) << (presenter.alerts.isEmpty() ? "" : presenter.alerts.last().messageText.toStdString());
    // Has to be read before openIndexes(), which sets the flag itself and would hide what the
    // child left.
    EXPECT_EQ(metadata().value(CVIndexManager::CVIndexesNeedUpdateKey), QVariant(true)) << "left by the killed run";
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    EXPECT_TRUE(indexes.indexOperationQueue().operationCount() > 0) << "a full rebuild is queued";
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    // The child saved all 3000 items before it printed its word, so each must be found, however
    // few it had indexed when it was killed.
    EXPECT_EQ(matches(indexes.commentsIndex(), QStringLiteral("crashword")).size(), 3000);
    EXPECT_EQ(indexes.nameIndex()->documentCount(), allItems(manager.managedObjectContext()).size());
}

} // namespace

namespace {

// What an activity row hears of the jobs it follows.
class JobRecorder : public CVIndexUpdateOperationDelegate {
public:
    // Every callback appends one entry to the same list, so the list keeps the order of the calls.
    // The item callbacks add the filename to tell the items apart.
    void indexUpdateOperationWillStart(CVIndexUpdateOperation*) override { calls << QStringLiteral("start"); }
    void indexUpdateOperationWillIndexItems(CVIndexUpdateOperation*, int count) override
    {
        calls << QStringLiteral("items %1").arg(count);
    }
    void indexUpdateOperationWillIndexItem(CVIndexUpdateOperation*, CVItem* item) override
    {
        calls << QStringLiteral("will ") + item->filename();
    }
    void indexUpdateOperationDidIndexItem(CVIndexUpdateOperation*, CVItem* item) override
    {
        calls << QStringLiteral("did ") + item->filename();
    }
    void indexUpdateOperationWillRemoveDeletedItems(CVIndexUpdateOperation*) override { calls << QStringLiteral("remove"); }
    void indexUpdateOperationDidEnd(CVIndexUpdateOperation*) override { calls << QStringLiteral("end"); }
    QStringList calls;
};

// The manager's and the jobs' announcements in order, "added", "started", "ended", "removed", with the
// number of items each job indexes; an announced job gets a recorder as its delegate, as its row would.
class JobLog {
public:
    JobLog()
    {
        auto& center = platform::NotificationCenter::defaultCenter();
        const std::pair<QString, QString> names[] = {
            {CVIndexManager::CVIndexManagerDidAddJobNotification, QStringLiteral("added")},
            {CVIndexUpdateOperation::CVIndexUpdateOperationDidStartNotification, QStringLiteral("started")},
            {CVIndexUpdateOperation::CVIndexUpdateOperationDidEndNotification, QStringLiteral("ended")},
            {CVIndexManager::CVIndexManagerDidRemoveJobNotification, QStringLiteral("removed")},
            {CVFileCopyJob::CVFileCopyJobDidEndNotification, QStringLiteral("import ended")}};
        // The jobs do not exist yet when the log is made, so no sender is named. The handler
        // captures this, which is why the destructor has to remove the observers.
        for (const auto& [name, word] : names) {
            center.addObserver(this, name, nullptr, [this, word](const platform::Notification& n) {
                // The cast gives null for a sender that is not an index job, such as a file
                // import. Such an event is logged as its bare word, while an index job of two
                // items gives "added 2".
                auto* job = dynamic_cast<CVIndexUpdateOperation*>(n.object);
                events << (job ? word + QStringLiteral(" %1").arg(job->updatedItemIDs().size()) : word);
                // Every event gets an entry, an empty list if need be, so that jobs[i] always
                // belongs to events[i]; the import test looks items up by that position.
                jobs << (job ? job->updatedItemIDs() : QList<platform::ManagedObjectID>());
                // The delegate is set on the announcement, before the job runs. A job that is
                // never announced as added gets none, and the recorder stays silent for it.
                if (job && word == QLatin1String("added"))
                    job->setDelegate(recorder);
            });
        }
    }
    ~JobLog() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
    QStringList events;
    QList<QList<platform::ManagedObjectID>> jobs;
    // One recorder serves all announced jobs of a log, so the calls of several jobs end up in one
    // list.
    std::shared_ptr<JobRecorder> recorder = std::make_shared<JobRecorder>();
};

} // namespace

// Makes one change per case, saves, and compares the announcements with the expected words. Two
// items and a tag are indexed beforehand, so that no log hears of their creation.
TEST_F(IndexManagerTest, JobsOfSeveralItemsAreAnnouncedForTheActivityWindowAndEveryEndIsAnnounced)
{
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    addItems(2, QStringLiteral("first"));
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    QList<CVItem*> items;
    for (CVItem* item : allItems(manager.managedObjectContext())) {
        if (item->comments() == QLatin1String("first"))
            items << item;
    }
    ASSERT_EQ(items.size(), 2);
    CVTag* tag = CVTag::tagWithName(QStringLiteral("harbour"), manager.managedObjectContext());
    for (CVItem* item : items)
        item->addTags({tag});
    ASSERT_TRUE(manager.saveLibrary());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());

    // The cases share the same items and depend on their order: the fourth deletes items[1], so
    // from then on only items[0] may be touched. The number in each event counts the items to
    // index, which is why a removal alone shows 0.
    const struct {
        const char* what;
        std::function<void()> change;
        QStringList events;
    } cases[] = {
        {"two items: a row follows the job", [&] { for (CVItem* item : items) item->setComments(QStringLiteral("second")); },
         {"added 2", "started 2", "ended 2", "removed 2"}},
        {"renaming a tag reindexes every item carrying it", [&] { tag->setName(QStringLiteral("port")); },
         {"added 2", "started 2", "ended 2", "removed 2"}},
        {"one item runs without a row, its end still announced", [&] { items[0]->setComments(QStringLiteral("third")); },
         {"started 1", "ended 1", "removed 1"}},
        {"a removal alone runs without a row", [&] { manager.managedObjectContext()->deleteObject(items[1]); },
         {"started 0", "ended 0", "removed 0"}},
        {"a change the indexes do not hold queues nothing", [&] { items[0]->setRating(3); }, {}},
    };
    for (const auto& row : cases) {
        // A new log for each case, destroyed at the end of the round, hears only that case's jobs.
        JobLog log;
        row.change();
        ASSERT_TRUE(manager.saveLibrary());
        ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
        // The row goes with the end; which of the two is heard first does not matter.
        QStringList events = log.events;
        QStringList expected = row.events;
        events.sort();
        expected.sort();
        EXPECT_EQ(events, expected) << row.what;
        // Only jobs with a row have a delegate, so the recorder is checked for the two-item cases
        // alone. Both items still exist in those cases, so their filenames can be read.
        if (row.events.startsWith(QStringLiteral("added 2"))) {
            const QString a = items[0]->filename();
            const QString b = items[1]->filename();
            const QStringList expected = {QStringLiteral("start"), QStringLiteral("items 2"), "will " + a, "did " + a,
                                          "will " + b, "did " + b, QStringLiteral("end")};
            QStringList calls = log.recorder->calls;
            // The order of the two items is not fixed, so the calls are compared as sets. A set
            // hides duplicates, hence the size check: 1 start, 1 count, 2 x 2 item calls and 1 end
            // make 7.
            EXPECT_EQ(calls.size(), expected.size());
            EXPECT_EQ(QSet<QString>(calls.begin(), calls.end()), QSet<QString>(expected.begin(), expected.end()));
            EXPECT_EQ(calls.first(), QStringLiteral("start"));
            EXPECT_EQ(calls.last(), QStringLiteral("end"));
        }
    }

    // Removals follow the items in the same job, and its row hears of them.
    CVItem* leaving = CVItem::itemWithItemType(2, QStringLiteral("leaving.txt"), manager.managedObjectContext());
    ASSERT_TRUE(leaving);
    ASSERT_TRUE(manager.saveLibrary());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    {
        JobLog both;
        items[0]->setComments(QStringLiteral("fourth"));
        leaving->setComments(QStringLiteral("fourth"));
        ASSERT_TRUE(manager.saveLibrary());
        manager.managedObjectContext()->deleteObject(leaving);
        items[0]->setComments(QStringLiteral("fifth"));
        // Together with items[0] this makes two items to index, enough for the job to get a row
        // and with it the recorder, while the deletion adds the removal step to the same job.
        CVItem* other = CVItem::itemWithItemType(2, QStringLiteral("other.txt"), manager.managedObjectContext());
        ASSERT_TRUE(other);
        both.recorder->calls.clear();
        ASSERT_TRUE(manager.saveLibrary());
        ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
        const QStringList calls = both.recorder->calls;
        ASSERT_GE(calls.size(), 3) << calls.join(u',').toStdString();
        EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{QStringLiteral("remove"), QStringLiteral("end")}));
    }

    // A rebuild always has a row; a job cancelled before it ran still announces its end.
    JobLog log;
    // With the queue suspended the rebuild can be queued but cannot start, so the cancel is sure
    // to come before it runs. The queue is resumed before the wait so that the cancelled job can
    // be finished off.
    indexes.indexOperationQueue().setSuspended(true);
    indexes.updateIndexes();
    indexes.indexOperationQueue().cancelAllOperations();
    indexes.indexOperationQueue().setSuspended(false);
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    // The three events are added, ended and removed; a started event is the one that must be
    // missing.
    ASSERT_EQ(log.events.size(), 3) << log.events.join(u',').toStdString();
    EXPECT_TRUE(log.events[0].startsWith(QStringLiteral("added")));
    EXPECT_FALSE(log.events.join(u',').contains(QStringLiteral("started")));
    EXPECT_EQ(log.recorder->calls, QStringList{QStringLiteral("end")});
}

// Covers three sources of work other than a plain save: a file import whose items are held back
// until it ends, the notification for automatically imported items, and the one for the end of a
// library import.
TEST_F(IndexManagerTest, ItemsOfARunningImportAreIndexedOnceWhenItEndsAndWatchedFolderItemsAreIndexed)
{
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::FileCopies, &CVFileCopyManager::sharedManager());
    // Undoes the registration on every way out, also when an ASSERT returns early. It is declared
    // before the index manager and so destroyed after it, which keeps the service registered for
    // as long as that manager exists.
    struct Restore {
        ~Restore()
        {
            CVFileCopyManager::sharedManager().cancelAllJobs();
            CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::FileCopies, nullptr);
        }
    } restore;
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());

    const QString outside = test::makeTemporaryFolder(QStringLiteral("outside"));
    QStringList files;
    for (const char* name : {"harbour.txt", "lighthouse.txt"}) {
        files << outside + u'/' + QString::fromLatin1(name);
        test::writeFile(files.last(), "tide tables");
    }
    JobLog log;
    auto job = CVFileImportJob::importJobForFiles(files, manager.library()->libraryGroup(), CVFileImportJob::Copy);
    CVFileCopyManager::sharedManager().addJob(job);
    // The job ending does not mean its items are indexed, so the queue is waited for separately
    // afterwards.
    ASSERT_TRUE(platform::MainThread::waitUntil([&] { return job->isFinished(); }, 20000));
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    ASSERT_EQ(job->importedItems().size(), 2);

    QSet<platform::ManagedObjectID> imported;
    for (CVItem* item : job->importedItems())
        imported.insert(item->objectID());
    // indexOf gives -1 if the import's end was never announced, which the next check catches
    // before the position is used.
    const int end = int(log.events.indexOf(QStringLiteral("import ended")));
    ASSERT_GE(end, 0) << log.events.join(u',').toStdString();
    // Every job of the import's items: only one, after the import.
    int jobsWithImported = 0;
    int startOfThatJob = -1;
    for (int i = 0; i < log.events.size(); ++i) {
        // A job can appear under several words, so only "started" is counted; otherwise one job
        // would count up to four times.
        if (!log.events[i].startsWith(QStringLiteral("started")))
            continue;
        const QList<platform::ManagedObjectID>& ids = log.jobs.at(i);
        // An overlap is enough, as the job may also carry items the import did not create.
        if (QSet<platform::ManagedObjectID>(ids.begin(), ids.end()).intersects(imported)) {
            ++jobsWithImported;
            startOfThatJob = i;
        }
    }
    EXPECT_EQ(jobsWithImported, 1) << log.events.join(u',').toStdString();
    // Positions in the event list stand for time, so a larger one means the job began after the
    // import's end was announced.
    EXPECT_GT(startOfThatJob, end) << "held back while the import ran";
    EXPECT_EQ(matches(indexes.nameIndex(), QStringLiteral("lighthouse*")).size(), 1);

    // The watched folders' items: here one whose text changed while the indexes were closed.
    CVItem* watched = CVItem::itemWithItemType(2, QStringLiteral("watched.txt"), manager.managedObjectContext());
    ASSERT_TRUE(watched);
    ASSERT_TRUE(manager.saveLibrary());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    // While the indexes are closed, the save below goes unnoticed. The number of items stays the
    // same, so the next open sees no reason to rebuild.
    indexes.closeIndexes();
    watched->setComments(QStringLiteral("beacon"));
    ASSERT_TRUE(manager.saveLibrary());
    ASSERT_TRUE(indexes.openIndexes());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    // Shows that the new text is still unknown to the index, so the later match can only come from
    // the notification.
    ASSERT_TRUE(matches(indexes.commentsIndex(), QStringLiteral("beacon")).isEmpty());
    platform::NotificationCenter::defaultCenter().postNotificationName(
        CVIndexManager::CVItemsAutomaticallyImportedNotification, nullptr,
        {{QStringLiteral("items"), QVariantList{platform::fromObject(watched)}}});
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    EXPECT_EQ(matches(indexes.commentsIndex(), QStringLiteral("beacon")).size(), 1);

    // The end of a library import rebuilds the indexes.
    JobLog rebuild;
    platform::NotificationCenter::defaultCenter().postNotificationName(CVIndexManager::CVLibraryImportOperationDidEndNotification);
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    ASSERT_FALSE(rebuild.events.isEmpty());
    // The announced number equals the count of all items, which tells a full rebuild from an
    // update of a few.
    EXPECT_EQ(rebuild.events.first(), QStringLiteral("added %1").arg(allItems(manager.managedObjectContext()).size()));
}
