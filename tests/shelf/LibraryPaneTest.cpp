/*
 * Drives the shelf's library pane over a real library with search indexes of its own, checking how
 * the pane moves between its groups view and its items view. A test makes its items first and then
 * calls openPane(), which waits for indexing, so that a search can find them. type() plays the
 * user by filling the field and calling the pane's search action. Results come in later, so the
 * tests poll with runUntil() before they trust listed(). The search request is looked up by
 * identifier and can outlive the pane, so TearDown() empties it for the next test.
 */
#include "platform/core/NotificationCenter.h"
#include "search/CVIndexManager.h"
#include "search/CVSearchRequest.h"
#include "shelf/CVHUDProgressIndicator.h"
#include "shelf/CVHUDSearchField.h"
#include "shelf/CVShelfLibraryController.h"
#include "shelf/CVShelfOutlineView.h"
#include "shelf/CVShelfPaneHost.h"
#include "shelf/CVShelfTableView.h"
#include "tests/shelf/ShelfFixture.h"

namespace shelf_test {
namespace {

class LibraryPaneTest : public ShelfFixture {
protected:
    void TearDown() override
    {
        // Null when a test stops before openPane() made the indexes. Otherwise the queue is
        // drained, so that no operation is still running when its index manager is destroyed.
        if (indexes)
            indexes->indexOperationQueue().waitUntilAllOperationsAreFinished();
        // The pane goes first, so it is not there to react when the request is emptied below.
        pane.reset();
        // Found by identifier because the pane that gave access to it is gone. The request holds a
        // plain pointer to the index manager, so that pointer must be cleared before
        // indexes.reset().
        if (CVSearchRequest* request = CVSearchRequest::searchRequestWithIdentifier(CVSearchRequest::CVShelfSearchIdentifier)) {
            request->setSearchTerm(QString());
            request->setIndexManager(nullptr);
        }
        indexes.reset();
        // Last, because the indexes were built over the library manager whose library the base
        // class closes.
        ShelfFixture::TearDown();
    }
    // The pane over the library, searching with indexes of its own, once the items are indexed.
    void openPane()
    {
        // The assertions here leave only this helper, not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE.
        indexes = std::make_unique<CVIndexManager>(manager);
        ASSERT_TRUE(indexes->openIndexes());
        ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());
        pane = std::make_unique<CVShelfLibraryController>();
        pane->view()->resize(260, 400);
        ASSERT_TRUE(pane->searchRequest());
        pane->searchRequest()->setIndexManager(indexes.get());
    }
    QList<CVItem*> listed() const { return pane->itemsController()->itemsOfList(); }
    void type(const QString& term)
    {
        // Setting the text is followed by a direct call of the action, with the field as sender.
        // An empty string ends the search.
        pane->searchField()->setStringValue(term);
        pane->search(pane->searchField());
    }

    // Declared before the pane, so it is destroyed after it even where no reset() has run.
    std::unique_ptr<CVIndexManager> indexes;
    std::unique_ptr<CVShelfLibraryController> pane;
};

TEST_F(LibraryPaneTest, TypingATermNarrowsTheListToWhatIsFoundAndAnEmptyFieldGoesBackToTheGroups)
{
    CVItem* tart = makeItem(QStringLiteral("Quince tart.txt"));
    CVItem* jelly = makeItem(QStringLiteral("Quince jelly.txt"));
    CVItem* cake = makeItem(QStringLiteral("Plum cake.txt"));
    ASSERT_NO_FATAL_FAILURE(openPane());
    CVSearchRequest* request = pane->searchRequest();
    EXPECT_EQ(request->groupScope(), 0);
    EXPECT_EQ(request->contentScope(), 0);
    EXPECT_EQ(pane->contentView(), pane->groupsView());

    // An open group lists its items by name.
    CVItemGroup* baking = makeGroup(QStringLiteral("Baking"));
    // Added in an order other than by name, so the expected cake, jelly, tart cannot be mere
    // insertion order.
    baking->addItems({ tart, jelly, cake });
    pane->setSelectedGroup(baking);
    EXPECT_EQ(pane->contentView(), pane->itemsView());
    EXPECT_EQ(pane->firstResponderView(), pane->itemsTable());
    EXPECT_EQ(listed(), (QList<CVItem*>{ cake, jelly, tart }));

    // The spinner turns from the request's start on.
    QList<bool> spinningAtStart;
    // Registered before typing, so that a start posted from within search() is caught as well.
    NotificationCenter::defaultCenter().addObserver(this, CVSearchRequest::CVSearchRequestDidStartNotification, request,
                                                    [&](const Notification&) { spinningAtStart.append(pane->searchProgress()->isAnimating()); });
    type(QStringLiteral("quince"));
    // Checked without waiting: the term, the view and the dropped group change within the call,
    // and only the results take time.
    EXPECT_EQ(request->searchTerm(), QStringLiteral("quince"));
    EXPECT_EQ(pane->contentView(), pane->itemsView());
    EXPECT_EQ(pane->selectedGroup(), nullptr) << "a search replaces the open group";
    // Both conditions are needed, since a request that is not searching does not by itself prove
    // that the list has been filled.
    ASSERT_TRUE(test::runUntil([&] { return !request->isSearching() && listed() == QList<CVItem*>{ jelly, tart }; }))
        << listed().size();
    EXPECT_FALSE(pane->searchProgress()->isAnimating()) << "stopped at the end";
    ASSERT_FALSE(spinningAtStart.isEmpty());
    EXPECT_TRUE(spinningAtStart.first());

    // The arrows move through the results only while a term is typed.
    pane->itemsController()->setSelectionIndexes({ 0 });
    // Of the two results, row 0 (jelly) is selected: nothing lies before it and tart lies after
    // it, so one step down selects tart. Comparing with a filled optional also rules out an empty
    // answer, which is not the same as false.
    EXPECT_EQ(pane->searchFieldCanSelectPreviousResult(pane->searchField()), std::optional<bool>(false));
    EXPECT_EQ(pane->searchFieldCanSelectNextResult(pane->searchField()), std::optional<bool>(true));
    pane->searchFieldSelectNextResult(pane->searchField());
    EXPECT_EQ(pane->itemsController()->selectedItems(), QList<CVItem*>{ tart });

    type(QString());
    EXPECT_EQ(request->searchTerm(), QString());
    EXPECT_EQ(pane->contentView(), pane->groupsView());
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(pane->searchFieldCanSelectNextResult(pane->searchField()), std::optional<bool>(false));
    EXPECT_FALSE(pane->searchProgress()->isAnimating());
    // The observer refers to a local list and to this fixture, while the center lives on, so it
    // must go before the test returns.
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(LibraryPaneTest, ClosingTheShelfEmptiesTheSearchAndReturnsToTheGroupsList)
{
    CVItem* jelly = makeItem(QStringLiteral("Quince jelly.txt"));
    // A second item that does not match, so that a list holding only the jelly proves the search
    // did narrow it.
    makeItem(QStringLiteral("Plum cake.txt"));
    ASSERT_NO_FATAL_FAILURE(openPane());
    CVSearchRequest* request = pane->searchRequest();
    type(QStringLiteral("quince"));
    ASSERT_TRUE(test::runUntil([&] { return !request->isSearching() && listed() == QList<CVItem*>{ jelly }; }));

    // Stands in for a real close. The checks follow at once, so the pane has to finish its reset
    // while the notification is being delivered.
    NotificationCenter::defaultCenter().postNotificationName(CVShelfPaneHost::CVShelfWindowDidCloseTabNotification);
    EXPECT_TRUE(pane->searchField()->stringValue().isEmpty());
    EXPECT_TRUE(request->searchTerm().isEmpty());
    EXPECT_EQ(pane->contentView(), pane->groupsView());
    EXPECT_EQ(pane->selectedGroup(), nullptr);
    EXPECT_EQ(pane->firstResponderView(), pane->groupsOutline());

    // A double click below the last row changes nothing.
    pane->groupDoubleClicked(pane->groupsOutline());
    EXPECT_EQ(pane->contentView(), pane->groupsView());
}

} // namespace
} // namespace shelf_test
