/*
 * Drives a search bar through button clicks and setter calls, then checks the request behind it,
 * the buttons themselves and the overflow menu. A click changes the scope stored in the request,
 * and the request's searching state shows or hides the progress indicator. Choices also go into
 * the user defaults under one key, which the fixture clears around each test so that bars start
 * from the default state. The tests that depend on layout or on the end of a search run the event
 * loop by hand before they read widgets. The last test opens a real library, because it needs a
 * group object whose name can change.
 */
#include "model/CVItemGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "search/CVSearchBarController.h"
#include "search/CVSearchRequest.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <QAction>
#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Removes the stored choices both before and after a test: before, so that leftovers of an earlier
// run cannot preset the buttons, and after, so that a clicked toggle does not reach the next test.
class SearchBarTest : public ::testing::Test {
protected:
    void SetUp() override { platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVSearchBarController::CVDefaultSearchKey); }
    void TearDown() override { platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVSearchBarController::CVDefaultSearchKey); }

    // Writes the state of the five field buttons as digits, with button i at position i: "00110"
    // means that buttons 2 and 3 are chosen. One comparison then also catches a button that
    // changed when it should not have.
    static QString chosenFields(const CVSearchBarController& bar)
    {
        QString chosen;
        for (int i = 0; i < 5; ++i)
            chosen += CVSearchBarController::isChosen(bar.fieldButton(i)) ? QLatin1Char('1') : QLatin1Char('0');
        return chosen;
    }
};

TEST_F(SearchBarTest, FieldTogglesFollowTheAllOrNothingRule)
{
    CVSearchBarController bar;
    CVSearchRequest* request = bar.searchRequest();
    // Compares pointers, not contents: the bar must work on the very request that the lookup by
    // identifier returns, or a click would change an object other users of that identifier do not
    // see.
    EXPECT_EQ(request, CVSearchRequest::searchRequestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier));
    EXPECT_TRUE(CVSearchBarController::isChosen(bar.allContentButton()));
    EXPECT_TRUE(CVSearchBarController::isChosen(bar.allGroupsButton()));

    bar.fieldButton(0)->click();
    EXPECT_EQ(request->contentScope(), 1);
    EXPECT_TRUE(request->searchName());
    EXPECT_FALSE(CVSearchBarController::isChosen(bar.allContentButton()));
    EXPECT_EQ(chosenFields(bar), QStringLiteral("10000"));

    bar.fieldButton(0)->click(); // the only chosen toggle off: back to all content
    EXPECT_EQ(request->contentScope(), 0);
    EXPECT_TRUE(CVSearchBarController::isChosen(bar.allContentButton()));
    EXPECT_EQ(chosenFields(bar), QStringLiteral("00000"));

    // Starting from all off, four clicks give "11110". The fifth click would choose all five,
    // which means the same as all content, so the state folds back to scope 0 with the single
    // fields cleared.
    for (int i = 0; i < 4; ++i)
        bar.fieldButton(i)->click();
    EXPECT_EQ(chosenFields(bar), QStringLiteral("11110"));
    bar.fieldButton(4)->click(); // the fifth: all content, every field button off
    EXPECT_EQ(request->contentScope(), 0);
    EXPECT_FALSE(request->searchName());
    EXPECT_EQ(chosenFields(bar), QStringLiteral("00000"));

    bar.currentGroupButton()->click();
    EXPECT_EQ(request->groupScope(), 1);
    EXPECT_FALSE(CVSearchBarController::isChosen(bar.allGroupsButton()));
}

TEST_F(SearchBarTest, TheBusyIndicatorRunsWhileTheRequestSearches)
{
    CVSearchBarController bar;
    EXPECT_TRUE(bar.searchProgress()->isHidden());
    bar.searchRequest()->setSearchTerm(QStringLiteral("ferry"));
    // Read before any events are processed, so the indicator has to appear within the
    // setSearchTerm call itself.
    EXPECT_FALSE(bar.searchProgress()->isHidden());
    // No library is open: the search ends at once, with nothing found.
    QElapsedTimer timer;
    timer.start();
    // The end of the search reaches the bar through the event loop, so events are pumped here. The
    // limit of 10 seconds turns a search that does not end into a failed expectation rather than a
    // hang.
    while (!bar.searchProgress()->isHidden() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(bar.searchProgress()->isHidden()) << bar.searchRequest()->isSearching();
    bar.searchRequest()->setSearchTerm(QStringLiteral("ferry timetable"));
    // No events run between the two calls or before the check, so the emptied term must hide the
    // indicator directly, not through a later notification.
    bar.searchRequest()->setSearchTerm(QString());
    EXPECT_TRUE(bar.searchProgress()->isHidden()) << "an emptied term cancels";
    platform::Pasteboard::pasteboardWithName(platform::Pasteboard::FindPboard).clearContents();
}

TEST_F(SearchBarTest, ChoicesPersistForTheNextBar)
{
    {
        // The inner scope destroys the first bar before the second is built, so the two do not
        // exist side by side and the second has to pick up choices made earlier.
        CVSearchBarController bar;
        bar.fieldButton(2)->click();
        bar.fieldButton(3)->click();
        bar.currentGroupButton()->click();
    }
    CVSearchBarController next;
    CVSearchRequest* request = next.searchRequest();
    EXPECT_EQ(request->searchIdentifier(), CVSearchRequest::CVLibrarySearchIdentifier);
    EXPECT_EQ(request->contentScope(), 1);
    EXPECT_TRUE(request->searchTags());
    EXPECT_TRUE(request->searchComments());
    EXPECT_FALSE(request->searchName());
    EXPECT_EQ(request->groupScope(), 1);
    EXPECT_EQ(chosenFields(next), QStringLiteral("00110"));
    EXPECT_TRUE(CVSearchBarController::isChosen(next.currentGroupButton()));
    EXPECT_TRUE(request->searchTerm().isEmpty()) << "the term is not stored";
}

TEST_F(SearchBarTest, ALongGroupNameWidensItsButton)
{
    CVSearchBarController bar;
    bar.setCurrentGroupName(QStringLiteral("Inbox"));
    // The width is an int copied before the second name is set. No events are processed in this
    // test, so the new width must be in place when setCurrentGroupName returns.
    const int narrow = bar.currentGroupButton()->width();
    bar.setCurrentGroupName(QStringLiteral("A much longer name of a group"));
    EXPECT_GT(bar.currentGroupButton()->width(), narrow);
    EXPECT_EQ(bar.currentGroupButton()->text(), QStringLiteral("A much longer name of a group"));
}

TEST_F(SearchBarTest, ButtonsThatDoNotFitMoveIntoTheOverflowMenu)
{
    CVSearchBarController bar;
    QWidget* view = bar.view();
    // Showing the view and processing events lets pending resize and layout work finish; without
    // that the hidden flags would still describe the previous width.
    const auto layOut = [&](int width) {
        view->resize(width, 30);
        view->show();
        QCoreApplication::processEvents();
    };
    // "All", then the five field buttons.
    const auto hiddenButtons = [&] {
        // Position 0 is the "All" button and field i sits at position i + 1, so "000011" means
        // that fields 3 and 4 are hidden. isHidden() reads a widget's own flag, not whether its
        // parent is on screen.
        QString hidden;
        hidden += bar.allContentButton()->isHidden() ? QLatin1Char('1') : QLatin1Char('0');
        for (int i = 0; i < 5; ++i)
            hidden += bar.fieldButton(i)->isHidden() ? QLatin1Char('1') : QLatin1Char('0');
        return hidden;
    };
    const auto menuItems = [&] {
        // The menu is not popped up here, so its update is asked for by hand. Items of buttons
        // that still fit stay in the action list but are invisible, hence the filter below.
        bar.menuNeedsUpdate();
        QStringList items;
        for (QAction* item : bar.overflowMenu()->actions()) {
            if (item->isVisible())
                items << item->text() + (item->isChecked() ? QStringLiteral(" on") : QString());
        }
        return items;
    };
    layOut(1200);
    EXPECT_EQ(hiddenButtons(), QStringLiteral("000000"));
    EXPECT_FALSE(bar.showOverflow());
    EXPECT_TRUE(bar.overflowButton()->isHidden());

    // Narrowing hides the rightmost buttons one by one.
    bar.fieldButton(4)->click();
    int width = 1200;
    // Narrows in steps of 5 until field 3 disappears, so the exact pixel width, which depends on
    // the font, need not be known. The lower bound ends the loop if the button stays, and the
    // assertion after it reports that.
    while (!bar.fieldButton(3)->isHidden() && width > 100) {
        width -= 5;
        layOut(width);
        const QString hidden = hiddenButtons();
        // A "1" followed by a "0" would be a hidden button to the left of a visible one, as in
        // "000101".
        EXPECT_FALSE(hidden.contains(QStringLiteral("10"))) << "only a run at the right end is hidden";
    }
    ASSERT_TRUE(bar.fieldButton(3)->isHidden());
    EXPECT_EQ(hiddenButtons(), QStringLiteral("000011"));
    EXPECT_TRUE(bar.showOverflow());
    EXPECT_FALSE(bar.overflowButton()->isHidden());
    EXPECT_EQ(menuItems(), (QStringList{QStringLiteral("Comments"), QStringLiteral("Contents on")}))
        << "the hidden ones with their state";

    // Kept beside the test program to look at.
    view->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/search-bar-overflow.png"));

    // An item of the menu acts as its button.
    bar.overflowMenu()->actions().at(4)->trigger();
    // Index 4 counts the invisible items too: "All" is 0 and field i is i + 1, so 4 is field 3,
    // the "Comments" item.
    EXPECT_TRUE(bar.searchRequest()->searchComments());

    // A long group name takes room from the field buttons.
    bar.setCurrentGroupName(QStringLiteral("A group with a rather long name indeed"));
    QCoreApplication::processEvents();
    // The view keeps its width here. Two buttons were hidden before, so a count above 2 shows that
    // the longer name alone pushed out at least one more.
    EXPECT_GT(hiddenButtons().count(QLatin1Char('1')), 2);
    view->hide();
}

} // namespace

TEST_F(SearchBarTest, AToggleRestartsTheSearchOnceAndTheCurrentGroupTitleFollowsARename)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    // The manager is handed the addresses of two local objects, so both pointers are set back to
    // null at the end, before the objects go out of scope.
    manager.setAlertPresenter(&presenter);
    manager.setApplicationTerminator(&terminator);
    ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Bar/Bar.cvlibrary")));
    {
        CVSearchBarController bar;
        CVSearchRequest* request = bar.searchRequest();
        // Every restart is heard: without a term it ends at once with a cancel notice (and no index is
        // opened).
        int starts = 0;
        // The observer is limited to this request and registered under the fixture's address,
        // which is the key for removing it. The handler refers to the local counter, so it must be
        // removed before that counter goes away.
        platform::NotificationCenter::defaultCenter().addObserver(
            this, CVSearchRequest::CVSearchRequestDidCancelNotification, request, [&](const platform::Notification&) { ++starts; });
        // Traced from all content: field 0 on, field 2 on, field 0 off, then field 2 off, which
        // returns to all content. The first and last clicks also change the "All" button, and even
        // those may restart the search just once.
        const struct {
            int field;
            const char* chosen;
        } clicks[] = {{0, "10000"}, {2, "10100"}, {0, "00100"}, {2, "00000"}};
        for (const auto& click : clicks) {
            starts = 0;
            bar.fieldButton(click.field)->click();
            EXPECT_EQ(chosenFields(bar), QString::fromLatin1(click.chosen));
            EXPECT_EQ(starts, 1) << "one restart for the click on field " << click.field;
        }
        platform::NotificationCenter::defaultCenter().removeObserver(this);

        auto* group = dynamic_cast<CVItemGroup*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
        ASSERT_TRUE(group);
        group->setName(QStringLiteral("Receipts"));
        request->setSelectedGroups({group});
        bar.setCurrentGroupName(group->name());
        // Nothing is called on the bar after the rename, so the title and the stored name must
        // follow the selected group by themselves.
        group->setName(QStringLiteral("Receipts 2026"));
        EXPECT_EQ(bar.currentGroupButton()->text(), QStringLiteral("Receipts 2026"));
        EXPECT_EQ(bar.currentGroupName(), QStringLiteral("Receipts 2026"));
        // Lets go of the group while the library is still open, so the request does not keep a
        // group of a library that is closed below.
        request->setSelectedGroups({});
    }
    manager.saveAndCloseLibrary();
    manager.setAlertPresenter(nullptr);
    manager.setApplicationTerminator(nullptr);
    QDir(manager.librariesPath()).removeRecursively();
}
