#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVIndexManager.h"
#include "search/CVSearchOperation.h"
#include "search/CVSearchRequest.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

class SearchRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        store = test::makeTemporaryFolder() + QStringLiteral("/Searched/Searched.cvlibrary");
        ASSERT_TRUE(manager.loadLibraryAtPath(store));
        indexes = std::make_unique<CVIndexManager>(manager);
        ASSERT_TRUE(indexes->openIndexes());
        platform::ManagedObjectContext* context = manager.managedObjectContext();
        const std::pair<const char*, const char*> items[] = {
            {"alpha.txt", "budget report"}, {"beta.txt", "budget meeting"}, {"gamma.txt", "holiday photos"}};
        for (const auto& [name, comments] : items) {
            CVItem* item = CVItem::itemWithItemType(2, QString::fromLatin1(name), context);
            ASSERT_TRUE(item);
            item->setComments(QString::fromLatin1(comments));
            m_items[QString::fromLatin1(name)] = item;
        }
        ASSERT_TRUE(manager.saveLibrary());
        ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());
        request = CVSearchRequest::requestWithIdentifier(QStringLiteral("test search"));
        request->setIndexManager(indexes.get());
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const QString& name : {CVSearchRequest::CVSearchRequestDidStartNotification,
                                    CVSearchRequest::CVSearchRequestDidEndNotification,
                                    CVSearchRequest::CVSearchRequestDidCancelNotification,
                                    CVSearchRequest::CVSearchRequestTermDidChangeNotification})
            center.addObserver(this, name, request, [this](const platform::Notification& n) { posted << n.name; });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        request->setSearchTerm(QString());
        request->setIndexManager(nullptr);
        indexes.reset();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
    }

    // Serves the main thread until the request's index leg has ended.
    void waitForEnd()
    {
        QElapsedTimer timer;
        timer.start();
        while (request->isSearching() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(request->isSearching());
    }

    QStringList foundNames() const
    {
        QStringList names;
        for (CVItem* item : request->foundItems())
            names << item->filename();
        names.sort();
        return names;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    QString store;
    std::unique_ptr<CVIndexManager> indexes;
    CVSearchRequest* request = nullptr;
    QMap<QString, CVItem*> m_items;
    QStringList posted;
};

TEST_F(SearchRequestTest, ATermFindsItemsThroughTheIndexesWithItsNotifications)
{
    EXPECT_EQ(CVSearchRequest::searchRequestWithIdentifier(QStringLiteral("test search")), request);
    request->setSearchTerm(QStringLiteral("budg"));
    waitForEnd();
    EXPECT_EQ(foundNames(), (QStringList{QStringLiteral("alpha.txt"), QStringLiteral("beta.txt")})) << "a plain word is a prefix";
    EXPECT_EQ(posted, (QStringList{CVSearchRequest::CVSearchRequestDidStartNotification,
                                   CVSearchRequest::CVSearchRequestTermDidChangeNotification,
                                   CVSearchRequest::CVSearchRequestDidEndNotification}));

    posted.clear();
    request->setSearchTerm(QStringLiteral("budg"));
    EXPECT_TRUE(posted.isEmpty()) << "the same term again changes nothing";

    request->setSearchTerm(QStringLiteral("budget !meeting"));
    waitForEnd();
    EXPECT_EQ(foundNames(), QStringList{QStringLiteral("alpha.txt")});

    // Only the Name index: comments no longer match, file names do.
    request->setContentScope(1);
    request->setSearchName(true);
    waitForEnd();
    EXPECT_TRUE(foundNames().isEmpty());
    request->setSearchTerm(QStringLiteral("gamma"));
    waitForEnd();
    EXPECT_EQ(foundNames(), QStringList{QStringLiteral("gamma.txt")});
    request->setContentScope(0);
    EXPECT_FALSE(request->searchName()) << "all content clears the toggles";

    posted.clear();
    request->setSearchTerm(QString());
    EXPECT_TRUE(request->foundItems().isEmpty());
    EXPECT_EQ(posted, (QStringList{CVSearchRequest::CVSearchRequestDidCancelNotification,
                                   CVSearchRequest::CVSearchRequestTermDidChangeNotification}));
}

TEST_F(SearchRequestTest, DeletedItemsAreNotFoundAndALibrarySwitchDropsTheResults)
{
    manager.managedObjectContext()->deleteObject(m_items.value(QStringLiteral("beta.txt")));
    ASSERT_TRUE(manager.saveLibrary());
    // Searched before the index job has run: the index may still name the deleted item.
    request->setSearchTerm(QStringLiteral("budget"));
    waitForEnd();
    EXPECT_EQ(foundNames(), QStringList{QStringLiteral("alpha.txt")});

    request->setSearchTerm(QStringLiteral("holiday"));
    platform::NotificationCenter::defaultCenter().postNotificationName(CVSearchRequest::CVActiveLibraryWillChangeNotification);
    EXPECT_FALSE(request->isSearching());
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(request->foundItems().isEmpty()) << "nothing of the closing library is delivered or kept";
}

TEST(SearchOperationTest, OnlyASinglePlainWordGetsAWildcard)
{
    EXPECT_EQ(CVSearchOperation::preparedTerm(QStringLiteral("word")), QStringLiteral("word*"));
    for (const char* term : {"two words", "\"phrase\"", "a|b", "a&b", "!a", "wild*"})
        EXPECT_EQ(CVSearchOperation::preparedTerm(QString::fromLatin1(term)), QString::fromLatin1(term));
}

} // namespace
