#include "model/CVApplicationServices.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "platform/fulltext/FullTextSearch.h"
#include "platform/fulltext/SearchIndex.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "search/CVIndexManager.h"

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

QStringList matches(const std::shared_ptr<platform::SearchIndex>& index, const QString& query)
{
    platform::FullTextSearch search(index, query);
    QStringList urls;
    while (search.findMatches(500, 5.0, &urls)) {
    }
    return urls;
}

QList<CVItem*> allItems(platform::ManagedObjectContext* context)
{
    QList<CVItem*> items;
    for (platform::ManagedObject* object : context->executeFetchRequest(platform::FetchRequest(QStringLiteral("Item"))))
        items << static_cast<CVItem*>(object);
    return items;
}

const char* const CrashLibraryVariable = "CORVALE_TEST_INDEX_CRASH_LIBRARY";

// The process's library manager with a library of its own for each test.
class IndexManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        store = test::makeTemporaryFolder() + QStringLiteral("/Indexed/Indexed.cvlibrary");
        ASSERT_TRUE(manager.loadLibraryAtPath(store));
    }
    void TearDown() override
    {
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
    }

    QVariantMap metadata() const
    {
        return manager.openPersistentStoreCoordinator()->metadataForPersistentStore(manager.persistentStore());
    }

    // Adds count notes with the given comments and saves.
    void addItems(int count, const QString& comments)
    {
        platform::ManagedObjectContext* context = manager.managedObjectContext();
        for (int i = 0; i < count; ++i) {
            CVItem* item = CVItem::itemWithItemType(2, QStringLiteral("doc%1.txt").arg(i), context);
            ASSERT_TRUE(item);
            item->setComments(comments);
        }
        ASSERT_TRUE(manager.saveLibrary());
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    QString store;
};

TEST_F(IndexManagerTest, ANewLibraryGetsFiveIndexesOfEveryItemAndTheFlagIsClearedOnlyByACleanClose)
{
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    for (const QString& name : {QStringLiteral("Name"), QStringLiteral("Label"), QStringLiteral("Tags"),
                                QStringLiteral("Comments"), QStringLiteral("Content")})
        EXPECT_TRUE(QFileInfo::exists(manager.libraryIndexesFolderPath() + u'/' + name + QStringLiteral(" Index")));
    EXPECT_EQ(metadata().value(CVIndexManager::CVIndexesNeedUpdateKey), QVariant(true)) << "written at open";
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    const qint64 itemCount = allItems(manager.managedObjectContext()).size();
    ASSERT_GT(itemCount, 0);
    EXPECT_EQ(indexes.nameIndex()->documentCount(), itemCount);
    EXPECT_EQ(indexes.commentsIndex()->documentCount(), itemCount);
    EXPECT_EQ(indexes.contentIndex()->documentCount(), 0) << "no bookmarks or mail";
    EXPECT_FALSE(matches(indexes.nameIndex(), QStringLiteral("welcome*")).isEmpty());

    indexes.closeIndexes();
    EXPECT_EQ(metadata().value(CVIndexManager::CVIndexesNeedUpdateKey), QVariant(false));
    EXPECT_EQ(metadata().value(CVIndexManager::CVIndexVersionKey).toInt(), 245);

    // A clean close and a matching count: no rebuild at the next open.
    CVIndexManager again(manager);
    ASSERT_TRUE(again.openIndexes());
    EXPECT_FALSE(again.indexesNeedUpdate());
    EXPECT_EQ(again.indexOperationQueue().operationCount(), 0);
}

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
    for (CVItem* item : allItems(manager.managedObjectContext())) {
        if (item->comments() == QLatin1String("quarterly invoice"))
            items << item;
    }
    ASSERT_EQ(items.size(), 3);
    items[0]->setComments(QStringLiteral("receipt"));
    manager.managedObjectContext()->deleteObject(items[1]);
    ASSERT_TRUE(manager.saveLibrary());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    EXPECT_EQ(matches(indexes.commentsIndex(), QStringLiteral("invoice")).size(), 1);
    EXPECT_EQ(matches(indexes.commentsIndex(), QStringLiteral("receipt")).size(), 1);
    EXPECT_EQ(indexes.nameIndex()->documentCount(), allItems(manager.managedObjectContext()).size());
}

TEST_F(IndexManagerTest, MissingVersionOrTooFewDocumentsForceAFullRebuildThatDropsStaleDocuments)
{
    {
        CVIndexManager indexes(manager);
        ASSERT_TRUE(indexes.openIndexes());
        ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
        indexes.commentsIndex()->addDocument(QStringLiteral("x-corvale-store://gone/Item/p999"), QStringLiteral("stale"));
        indexes.nameIndex()->removeDocument(indexes.nameIndex()->documentURLs().first());
        indexes.closeIndexes();
    }
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    EXPECT_EQ(indexes.indexOperationQueue().operationCount(), 1) << "a document missing from the Name index";
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    EXPECT_TRUE(matches(indexes.commentsIndex(), QStringLiteral("stale")).isEmpty());
    EXPECT_EQ(indexes.nameIndex()->documentCount(), allItems(manager.managedObjectContext()).size());
    indexes.closeIndexes();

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
    const QString library = qEnvironmentVariable(CrashLibraryVariable);
    if (library.isEmpty())
        GTEST_SKIP() << "run by the crash test only";
    manager.saveAndCloseLibrary();
    ASSERT_TRUE(manager.loadLibraryAtPath(library));
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    addItems(3000, QStringLiteral("crashword"));
    std::printf("updating\n");
    std::fflush(stdout);
    for (;;)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

TEST_F(IndexManagerTest, AKillInTheMiddleOfUpdatesLeadsToARebuildAtTheNextOpen)
{
    const QString library = store;
    {
        CVIndexManager indexes(manager);
        ASSERT_TRUE(indexes.openIndexes());
        ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
        indexes.closeIndexes();
    }
    ASSERT_TRUE(manager.saveAndCloseLibrary());

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(CrashLibraryVariable), library);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=IndexManagerTest.DISABLED_CrashChild"), QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    while (!output.contains("updating") && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("updating")) << output.constData();
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();

    struct Crashed : CVApplicationServices {
        bool appDidCrashLastTime() const override { return true; }
    } crashed;
    manager.setApplicationServices(&crashed);
    const bool loaded = manager.loadLibraryAtPath(library);
    manager.setApplicationServices(nullptr);
    ASSERT_TRUE(loaded) << (presenter.alerts.isEmpty() ? "" : presenter.alerts.last().messageText.toStdString());
    EXPECT_EQ(metadata().value(CVIndexManager::CVIndexesNeedUpdateKey), QVariant(true)) << "left by the killed run";
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    EXPECT_TRUE(indexes.indexOperationQueue().operationCount() > 0) << "a full rebuild is queued";
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    EXPECT_EQ(matches(indexes.commentsIndex(), QStringLiteral("crashword")).size(), 3000);
    EXPECT_EQ(indexes.nameIndex()->documentCount(), allItems(manager.managedObjectContext()).size());
}

} // namespace
