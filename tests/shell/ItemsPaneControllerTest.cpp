/*
 * Runs a real library window against test items and checks how its items pane behaves through its
 * two layouts, landscape (orientation 0) and portrait (orientation 1). The tests drive the pane
 * mostly by writing user defaults, selecting groups and moving dividers, then read the result back
 * from the items controllers, the preview and the split views. Those defaults are shared by the
 * whole process, so the fixture clears them around every test. Where a list may follow a change
 * later, the tests poll for the expected state; where nothing should change, they wait a fixed
 * time and look again.
 */
#include "tests/shell/GroupsListFixture.h"

#include "content/CVBuiltInPlugIns.h"
#include "items/CVInfoController.h"
#include "model/CVTag.h"
#include "items/CVItemsArrayController.h"
#include "items/CVLandscapeView.h"
#include "items/CVListArrayController.h"
#include "items/CVPortraitView.h"
#include "items/CVPreviewView.h"
#include "items/CVTallInfoController.h"
#include "items/CVThumbnailsArrayController.h"
#include "items/CVWideInfoController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/splitview/SplitView.h"
#include "platform/ui/splitview/SplitViewDelegate.h"
#include "search/CVSearchBarController.h"
#include "search/CVSearchRequest.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTextEdit>

using namespace groups_list;

namespace {

// Adds the pane's settings and small lookup helpers to the groups list fixture. Its helpers hold
// no state of their own; what carries over from one test to the next would be in the user
// defaults, which SetUp and TearDown both clear.
class ItemsPaneControllerTest : public GroupsListFixture {
protected:
    void SetUp() override
    {
        CVBuiltInPlugIns::installSharedManager(); // as at start-up; it stays for the life of the process
        // The settings go before the base fixture sets up, so nothing built from here on can pick
        // up an orientation, divider position or panel state that an earlier run left behind.
        clearPaneSettings();
        GroupsListFixture::SetUp();
    }
    void TearDown() override
    {
        GroupsListFixture::TearDown();
        // Cleared after the base teardown, so that anything written to the defaults while the
        // fixture comes down is removed as well.
        clearPaneSettings();
    }
    static void clearPaneSettings()
    {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        // Divider positions are stored under a key derived from the split view's name, so these
        // two names must go through autosaveKeyForName; the keys in the second loop are used as
        // they stand.
        for (const QString& key : {CVLibraryItemsController::CVLandscapeSplitViewIdentifier,
                                   CVLibraryItemsController::CVPortraitSplitViewIdentifier})
            defaults.removeObjectForKey(SplitView::autosaveKeyForName(key));
        for (const QString& key : {CVLibraryItemsController::PreviewOrientationKey, CVLibraryItemsController::InfoViewVisibleKey,
                                   CVLandscapeView::CVTallInfoWidthKey, CVSearchBarController::CVDefaultSearchKey})
            defaults.removeObjectForKey(key);
    }
    // Returns the rows in the order the controller shows them. An object that is not a CVItem
    // becomes a null entry instead of being dropped, so the size still equals the number of rows
    // and a comparison with real items fails.
    static QList<CVItem*> arranged(CVItemsArrayController* controller)
    {
        QList<CVItem*> shown;
        for (const QVariant& object : controller->arrangedObjects())
            shown.append(dynamic_cast<CVItem*>(toObject(object)));
        return shown;
    }
    // Works on its own copy and orders by filename, so a test can compare contents without
    // depending on the list's sort order. The expected lists must then be written in filename
    // order, and the names must differ for the result to be definite.
    static QList<CVItem*> sorted(QList<CVItem*> items)
    {
        std::sort(items.begin(), items.end(), [](CVItem* a, CVItem* b) { return a->filename() < b->filename(); });
        return items;
    }
    static void setOrientation(int orientation)
    {
        // Writes the setting and nothing else. A window already open is expected to switch its
        // layout in response, and one opened later to start in it.
        UserDefaults::standardUserDefaults().setInteger(orientation, CVLibraryItemsController::PreviewOrientationKey);
    }
    // The window, shown at a known size, on the library group.
    void openWindow(CVLibraryController& window, int width = 1000, int height = 640)
    {
        window.showWindow(nullptr);
        window.window()->resize(width, height);
        QCoreApplication::processEvents();
    }
    // The layout roots the items pane view holds.
    static int shownRoots(CVLibraryItemsController* items)
    {
        // Counts direct children only: 1 means one layout is in the pane, 2 would mean the old
        // layout stayed when the new one went in, and 0 that neither is there.
        int roots = 0;
        for (QObject* child : items->itemsPaneView()->children())
            if (child == items->landscapeView() || child == items->portraitSplitView())
                ++roots;
        return roots;
    }
};

// Several selected groups show each of their items once, and follow changes to either group's members.
TEST_F(ItemsPaneControllerTest, SelectedGroupsShowTheDistinctUnionOfTheirItems)
{
    CVItem* apple = makeItem(CVDocumentItemType, QStringLiteral("Apple.txt"));
    CVItem* bread = makeItem(CVDocumentItemType, QStringLiteral("Bread.txt"));
    CVItem* cheese = makeItem(CVDocumentItemType, QStringLiteral("Cheese.txt"));
    CVItem* dates = makeItem(CVDocumentItemType, QStringLiteral("Dates.txt"));
    CVItemGroup* lunch = makeGroup(QStringLiteral("Lunch"));
    CVItemGroup* picnic = makeGroup(QStringLiteral("Picnic"));
    // Bread goes into both groups on purpose: two groups of two items make four memberships but
    // only three distinct items.
    lunch->addItems({apple, bread});
    picnic->addItems({bread, cheese});
    save();

    // The orientation is set before the window is made, so each pass tests a window that opened in
    // that layout, not one that switched to it.
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        setOrientation(orientation);
        CVLibraryController window;
        openWindow(window);
        CVLibraryItemsController* items = window.libraryItemsController();
        // The casts give both branches the common base type, which the conditional operator needs
        // because the two controllers are of different classes.
        CVItemsArrayController* shown = orientation == 1 ? static_cast<CVItemsArrayController*>(items->thumbnailsArrayController())
                                                         : items->listArrayController();
        ASSERT_EQ(items->itemsArrayController(), shown);

        window.groupsController()->setSelectedGroups({lunch, picnic});
        // The list may follow the selection later, hence the polling. Waiting for three rows also
        // catches duplicates, since a plain joining of the groups would give four.
        ASSERT_TRUE(test::runUntil([&] { return arranged(shown).size() == 3; }));
        EXPECT_EQ(sorted(arranged(shown)), (QList<CVItem*>{apple, bread, cheese})) << "the item in both groups shows once";

        // Dates is in neither group at first, so its appearance shows that the list follows a
        // member added to a group that is already selected.
        picnic->addItemsObject(dates);
        ASSERT_TRUE(test::runUntil([&] { return arranged(shown).contains(dates); }));
        // Apple is in Lunch alone, so leaving that group must take it out of the union.
        lunch->removeItemsObject(apple);
        ASSERT_TRUE(test::runUntil([&] { return !arranged(shown).contains(apple); }));
        EXPECT_EQ(sorted(arranged(shown)), (QList<CVItem*>{bread, cheese, dates}));
        lunch->removeItemsObject(bread);
        // Bread should stay, and there is no change to poll for. A fixed 50 ms gives a wrong
        // removal the time to show itself.
        test::runFor(50);
        EXPECT_TRUE(arranged(shown).contains(bread)) << "still in the other selected group";
        CVItemsArrayController* hidden = orientation == 1 ? static_cast<CVItemsArrayController*>(items->listArrayController())
                                                          : items->thumbnailsArrayController();
        EXPECT_TRUE(hidden->contentList().isEmpty()) << "the hidden layout's controller holds nothing";

        // Undo the changes for the next layout.
        lunch->addItems({apple, bread});
        // Picnic gave up nothing but gained Dates, so taking that out restores it. The second pass
        // starts again from Lunch with Apple and Bread, and Picnic with Bread and Cheese.
        picnic->removeItemsObject(dates);
        save();
    }
}

// A switch of the layout carries the selection over to the other items controller and moves the one
// preview into the new layout's container; switching to the layout shown rebinds and announces again.
TEST_F(ItemsPaneControllerTest, SwitchingOrientationKeepsTheSelectionAndMovesThePreview)
{
    CVItem* plan = makeItem(CVDocumentItemType, QStringLiteral("Plan.txt"));
    CVItem* budget = makeItem(CVDocumentItemType, QStringLiteral("Budget.txt"));
    CVLibraryController window;
    openWindow(window);
    window.groupsController()->selectGroup(libraryGroup());
    CVLibraryItemsController* items = window.libraryItemsController();
    CVListArrayController* list = items->listArrayController();
    CVThumbnailsArrayController* thumbnails = items->thumbnailsArrayController();
    // Both items must be listed before one can be selected. The test asks only whether they are
    // there, as the library group may hold others.
    ASSERT_TRUE(test::runUntil([&] { return arranged(list).contains(plan) && arranged(list).contains(budget); }));
    EXPECT_TRUE(items->isLandscapeShown());
    EXPECT_EQ(shownRoots(items), 1);
    EXPECT_EQ(items->previewView()->superview(), items->landscapePreviewContainerView());
    EXPECT_EQ(items->infoController(), items->tallInfoController());
    // Select something before switching, so that there is a selection to carry over and an item in
    // the preview to keep.
    list->selectItem(budget);
    ASSERT_EQ(items->previewView()->item(), budget);

    int announced = 0;
    // Only the address of this variable matters: it identifies the observer when it is added and
    // again when it is removed.
    int token = 0;
    NotificationCenter::defaultCenter().addObserver(&token, CVLibraryItemsController::CVPreviewOrientationDidChangeNotification, items,
                                                    [&](const Notification&) { ++announced; });

    // The checks that follow come without any event processing between, so they require the switch
    // to be complete when the setting has been written.
    setOrientation(1);
    EXPECT_TRUE(items->isPortraitShown());
    EXPECT_FALSE(items->isLandscapeShown());
    EXPECT_EQ(shownRoots(items), 1) << "the landscape layout was taken out";
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(items->itemsArrayController(), thumbnails);
    EXPECT_EQ(items->infoController(), items->wideInfoController());
    EXPECT_EQ(thumbnails->selectedItems(), QList<CVItem*>{budget});
    // The controller of the layout that was left must let go of its items; otherwise it would go
    // on holding a second copy of the list behind the scenes.
    EXPECT_TRUE(list->contentList().isEmpty());
    EXPECT_EQ(items->previewView()->superview(), items->portraitPreviewContainerView());
    EXPECT_EQ(items->previewView()->item(), budget);
    // Pending layout and show events have to run before visibility is asked for, as the preview
    // has just changed its parent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(items->previewView()->isVisible());
    EXPECT_TRUE(items->thumbnailsTableView()->isVisible());

    // The layout shown: nothing moves, the binding and the announcement happen all the same.
    QWidget* root = items->portraitSplitView();
    // The selection moves to the other item first, so the check below shows that rebinding keeps
    // the current selection and does not bring back Budget.
    thumbnails->selectItem(plan);
    // The method is called directly here because the setting already holds 1 and the point is a
    // switch to the same value.
    items->switchToPreviewOrientation(1);
    EXPECT_EQ(items->portraitSplitView(), root);
    EXPECT_EQ(root->parentWidget(), items->itemsPaneView());
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(thumbnails->selectedItems(), QList<CVItem*>{plan});

    // Back to landscape, the third announcement after the first switch and the repeated one. Plan,
    // chosen in the thumbnails, must now be the list's selection.
    setOrientation(0);
    EXPECT_TRUE(items->isLandscapeShown());
    EXPECT_EQ(shownRoots(items), 1);
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(list->selectedItems(), QList<CVItem*>{plan});
    EXPECT_TRUE(thumbnails->contentList().isEmpty());
    EXPECT_EQ(items->previewView()->superview(), items->landscapePreviewContainerView());
    EXPECT_EQ(items->previewView()->item(), plan);
    // The observer's block refers to a local counter, so it has to be removed before this function
    // returns.
    NotificationCenter::defaultCenter().removeObserver(&token);
}

// The search bar shown binds the active items controller to the found items, in either layout; hidden,
// the selected groups' items come back.
TEST_F(ItemsPaneControllerTest, TheSearchBarShownBindsToTheFoundItemsAndHiddenToTheSource)
{
    CVItem* plan = makeItem(CVDocumentItemType, QStringLiteral("Plan.txt"));
    CVItem* budget = makeItem(CVDocumentItemType, QStringLiteral("Budget.txt"));
    CVLibraryController window;
    openWindow(window);
    window.groupsController()->selectGroup(libraryGroup());
    CVLibraryItemsController* items = window.libraryItemsController();
    CVListArrayController* list = items->listArrayController();
    ASSERT_TRUE(test::runUntil([&] { return arranged(list).contains(plan) && arranged(list).contains(budget); }));
    ASSERT_TRUE(window.searchBarController());
    QWidget* bar = items->searchBarController()->view();
    // The bar is a child of the pane even while hidden, and showing it moves it into view.
    ASSERT_EQ(bar->parentWidget(), items->itemsPaneView());
    EXPECT_FALSE(items->searchBarVisible());
    // The full height is the reference for both layouts below: with the bar shown, bar and layout
    // together must fill exactly this.
    const int paneHeight = items->itemsPaneView()->height();
    EXPECT_EQ(items->landscapeView()->height(), paneHeight) << "the hidden bar takes no room";

    items->showSearchBar();
    EXPECT_TRUE(items->searchBarVisible());
    EXPECT_EQ(bar->geometry().top(), 0) << "flush with the top edge";
    EXPECT_EQ(items->landscapeView()->geometry().top(), bar->height());
    EXPECT_EQ(items->landscapeView()->height(), paneHeight - bar->height());
    // Once the bar is shown the controller is bound to the found items, which are still empty, so
    // the library's items must be gone from the list.
    EXPECT_TRUE(list->contentList().isEmpty()) << "nothing found yet";
    items->showSearchResults({budget});
    EXPECT_EQ(arranged(list), QList<CVItem*>{budget});
    const QRect shownAt = bar->geometry();
    // A second call while the bar is visible must not move it again or push the layout further
    // down.
    items->showSearchBar();
    EXPECT_EQ(bar->geometry(), shownAt);

    // A group change while searching leaves the results alone.
    CVItem* third = makeItem(CVDocumentItemType, QStringLiteral("Third.txt"));
    // The new item must not appear in the list, so there is no state to poll for and a fixed wait
    // is used.
    test::runFor(50);
    EXPECT_EQ(arranged(list), QList<CVItem*>{budget});

    setOrientation(1);
    EXPECT_TRUE(items->searchBarVisible());
    // The results were given to the landscape list. The thumbnails can show them only if the
    // switch binds the new controller to the found items and not to the selected group.
    EXPECT_EQ(arranged(items->thumbnailsArrayController()), QList<CVItem*>{budget}) << "the new layout shows the results";
    EXPECT_EQ(items->portraitSplitView()->height(), paneHeight - bar->height());

    items->hideSearchBar();
    EXPECT_FALSE(items->searchBarVisible());
    // QRect's bottom is its top plus its height less one. A bar 30 high placed at -30 has its
    // bottom at -1, and adding one gives 0, the edge of the pane.
    EXPECT_EQ(bar->geometry().bottom() + 1, 0) << "just above the top edge";
    EXPECT_EQ(items->portraitSplitView()->height(), paneHeight);
    // Third was added during the search and kept out of the results, so finding it here shows that
    // the group's present items are back, not a list remembered from before.
    for (CVItem* item : {budget, plan, third})
        EXPECT_TRUE(arranged(items->thumbnailsArrayController()).contains(item));
    // Hiding a bar that is already hidden must change nothing.
    items->hideSearchBar();
    EXPECT_FALSE(items->searchBarVisible());
}

// The info panel toggle flips "InfoViewVisible" and the panel of the layout shown.
TEST_F(ItemsPaneControllerTest, TheInfoToggleStoresInfoViewVisible)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Stored before the window is made, so the first check sees the state the panel opens in,
    // before any toggle.
    defaults.setBool(true, CVLibraryItemsController::InfoViewVisibleKey);
    CVLibraryController window;
    openWindow(window);
    CVLibraryItemsController* items = window.libraryItemsController();
    EXPECT_FALSE(items->landscapeView()->isTallInfoCollapsed()) << "shown as stored";
    EXPECT_EQ(items->tallInfoController()->infoView()->superview(), items->tallInfoContainerView());

    // Each toggle has to change the stored value and the panel together. The stored flag means
    // visible while the view reports collapsed, so the two expectations are opposites.
    items->toggleInfo(nullptr);
    EXPECT_FALSE(defaults.boolForKey(CVLibraryItemsController::InfoViewVisibleKey));
    EXPECT_TRUE(items->landscapeView()->isTallInfoCollapsed());
    items->toggleInfo(nullptr);
    EXPECT_TRUE(defaults.boolForKey(CVLibraryItemsController::InfoViewVisibleKey));
    EXPECT_FALSE(items->landscapeView()->isTallInfoCollapsed());

    // The portrait layout shows the setting as it stands, and its toggle is the wide panel's.
    items->toggleInfo(nullptr);
    // The toggle just above left the setting false, so the wide panel must open collapsed although
    // it was never toggled itself.
    setOrientation(1);
    EXPECT_TRUE(items->portraitView()->isWideInfoCollapsed());
    EXPECT_EQ(items->wideInfoController()->infoView()->superview(), items->wideInfoContainerView());
    items->toggleInfo(nullptr);
    EXPECT_TRUE(defaults.boolForKey(CVLibraryItemsController::InfoViewVisibleKey));
    EXPECT_FALSE(items->portraitView()->isWideInfoCollapsed());
    // The action is named in selector form, with its closing colon, and has to be enabled while
    // the panel is on show.
    EXPECT_TRUE(window.validateAction(QStringLiteral("toggleInfo:")));
}

// Comments still being typed in the info panel reach the item when the window's Save runs, in either layout,
// though the text never left the field.
TEST_F(ItemsPaneControllerTest, SaveCommitsWhatIsBeingTypedInTheInfoPanel)
{
    UserDefaults::standardUserDefaults().setBool(true, CVLibraryItemsController::InfoViewVisibleKey);
    CVItem* plan = makeItem(CVDocumentItemType, QStringLiteral("Plan.txt"));
    CVLibraryController window;
    openWindow(window);
    window.groupsController()->selectGroup(libraryGroup());
    CVLibraryItemsController* items = window.libraryItemsController();
    // One window serves both passes, so the second also covers a save after a layout switch, when
    // infoController gives the other panel.
    for (const int orientation : {0, 1}) {
        setOrientation(orientation);
        CVItemsArrayController* shown = items->itemsArrayController();
        ASSERT_TRUE(test::runUntil([&] { return arranged(shown).contains(plan); }));
        shown->selectItem(plan);
        CVInfoController* info = items->infoController();
        ASSERT_TRUE(info && info->commentsText());
        // The two texts differ, so the second pass cannot succeed on the comment the first one
        // stored.
        const QString typed = orientation ? QStringLiteral("Typed in the wide panel") : QStringLiteral("Typed in the tall panel");
        info->commentsText()->setPlainText(typed);
        // Setting text from code leaves Qt's document marked as unmodified, while typing marks it
        // as modified. The flag is set by hand so that the field looks as if the user had typed.
        info->commentsText()->document()->setModified(true);
        window.saveDocument(nullptr);
        // Compared as standard strings so that a failure prints readable text.
        EXPECT_EQ(plan->comments().toStdString(), typed.toStdString()) << "layout " << orientation;
    }
}

// In the library window, tags typed one after another in the info panel, each ended with Return, all reach
// the item: a click into the field types after the tags it shows, and the field keeps the keyboard while
// the model and the lists take up each new tag (the item leaving Untagged among them).
TEST_F(ItemsPaneControllerTest, TagsTypedWithReturnInTheWindowsInfoPanelAllReachTheItem)
{
    UserDefaults::standardUserDefaults().setBool(true, CVLibraryItemsController::InfoViewVisibleKey);
    CVItem* plan = makeItem(CVDocumentItemType, QStringLiteral("Plan.txt"));
    // The item begins with one tag, so the test can tell adding to the tags from replacing them.
    CVTag::tagWithName(QStringLiteral("home"), context())->addItems({plan});
    save();
    CVLibraryController window;
    openWindow(window);
    window.window()->makeKeyAndOrderFront(nullptr);
    // Qt reports no focus widget while no window of the application is active, so the focus checks
    // below mean something only after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    window.groupsController()->selectGroup(libraryGroup());
    CVLibraryItemsController* items = window.libraryItemsController();
    CVItemsArrayController* shown = items->itemsArrayController();
    ASSERT_TRUE(test::runUntil([&] { return arranged(shown).contains(plan); }));
    shown->selectItem(plan);
    CVInfoController* info = items->infoController();
    ASSERT_TRUE(info && info->tagsField());
    // Clicked into, as the user does; the click leaves the caret after the tags shown.
    QTest::mouseClick(info->tagsField(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    for (const QString& name : {QStringLiteral("work"), QStringLiteral("travel")}) {
        // Lets the updates set off by the click, or by the previous Return, run before the focus
        // is looked up again.
        QCoreApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        // Checked before every tag: if the update after the first Return took the focus away, the
        // second name would be typed elsewhere, and the message says where.
        ASSERT_TRUE(focus && static_cast<QWidget*>(info->tagsField()->currentEditor()) == focus)
            << "typing " << name.toStdString() << " goes to " << (focus ? focus->metaObject()->className() : "nothing");
        QTest::keyClicks(focus, name);
        QTest::keyClick(focus, Qt::Key_Return);
    }
    QCoreApplication::processEvents();
    QStringList names;
    for (CVTag* tag : plan->tags())
        names.append(tag->name());
    // The item's tags come in no order the test relies on, so the names are sorted before they are
    // joined.
    names.sort();
    EXPECT_EQ(names.join(QLatin1Char(',')).toStdString(), "home,travel,work") << "the tag it had stays";
}

// The landscape divider keeps 100 points for the list and for the preview, which alone may collapse; a
// resize goes to the preview.
TEST_F(ItemsPaneControllerTest, TheLandscapeSplitViewKeepsItsLimits)
{
    CVLibraryController window;
    openWindow(window);
    CVLibraryItemsController* items = window.libraryItemsController();
    SplitView* split = items->landscapeSplitView();
    ASSERT_EQ(split->subviews().size(), 2);
    QWidget* listSide = split->subviews().at(0);
    QWidget* previewSide = split->subviews().at(1);
    EXPECT_EQ(listSide, items->listTableView());
    const double height = split->height();
    // With more than 300 points the two limits of 100 leave free room between them, so the
    // position of 200 used further down is valid.
    ASSERT_GT(height, 300);

    // Asks for less than the list's minimum; the divider must stop at the minimum and not collapse
    // the list.
    split->setPosition(20, 0);
    EXPECT_EQ(split->frameOfSubview(0).height(), CVLibraryItemsController::CVMinListHeight);
    // Leaves the preview less than its minimum. In a split view 500 high, the request for 420 has
    // to end at 400, which keeps 100 below the divider.
    split->setPosition(height - 80, 0);
    EXPECT_EQ(split->frameOfSubview(0).height(), height - CVLibraryItemsController::CVMinLandscapePreviewHeight);

    // The collapse rules are asked of the delegate directly, since dragging alone would not tell a
    // refused collapse from a limited position.
    SplitViewDelegate* rules = split->delegate();
    ASSERT_TRUE(rules);
    EXPECT_FALSE(rules->canCollapseSubview(split, listSide));
    EXPECT_TRUE(rules->canCollapseSubview(split, previewSide));
    EXPECT_TRUE(rules->shouldCollapseSubviewForDoubleClickOnDivider(split, previewSide, 0));
    EXPECT_FALSE(rules->shouldCollapseSubviewForDoubleClickOnDivider(split, listSide, 0));

    split->setPosition(200, 0);
    // The window grows by 120 points. The divider was put at 200 first, so any share of the growth
    // given to the list would show.
    window.window()->resize(1000, 760);
    QCoreApplication::processEvents();
    EXPECT_GT(split->height(), height);
    EXPECT_EQ(split->frameOfSubview(0).height(), 200) << "the list keeps its height";
}

// The portrait divider starts at 200 points, keeps 180 for the thumbnails and 350 for the preview; a
// resize goes to the preview until it would fall under 350, then the thumbnails give way.
TEST_F(ItemsPaneControllerTest, ThePortraitSplitViewKeepsItsLimits)
{
    setOrientation(1);
    CVLibraryController window;
    openWindow(window, 1100);
    CVLibraryItemsController* items = window.libraryItemsController();
    SplitView* split = items->portraitSplitView();
    ASSERT_TRUE(items->isPortraitShown());
    // The fixture removed the saved frames, so this is the width the pane sets by itself.
    EXPECT_EQ(split->frameOfSubview(0).width(), CVLibraryItemsController::CVDefaultThumbnailsListWidth) << "no saved layout yet";
    EXPECT_EQ(split->autosaveName(), CVLibraryItemsController::CVPortraitSplitViewIdentifier);
    EXPECT_TRUE(items->landscapeSplitView()->autosaveName().isEmpty()) << "only the shown layout's split view saves";

    // Both ends are tried in turn: 50 is under the thumbnails' 180, and stopping 100 short of the
    // right edge is under the preview's 350.
    split->setPosition(50, 0);
    EXPECT_EQ(split->frameOfSubview(0).width(), CVLibraryItemsController::CVMinThumbnailsListWidth);
    const double width = split->width();
    split->setPosition(width - 100, 0);
    EXPECT_EQ(split->frameOfSubview(0).width(), width - CVLibraryItemsController::CVMinPortraitPreviewWidth);
    EXPECT_FALSE(split->delegate()->canCollapseSubview(split, split->subviews().at(1)));

    split->setPosition(300, 0);
    window.window()->resize(1200, 640);
    QCoreApplication::processEvents();
    EXPECT_EQ(split->frameOfSubview(0).width(), 300) << "widening goes to the preview";
    // Narrow enough that the preview would fall under its least width.
    const double narrower = split->width() - (300 + 1 + 350) + 60;
    // Shrinks the split view to 60 under the 651 that both sides and the divider would need. If it
    // is 900 wide, the window loses 309 and leaves 591: the preview keeps 350, the divider 1, and
    // the thumbnails drop from 300 to 240, still over their 180.
    window.window()->resize(int(1200 - narrower), 640);
    QCoreApplication::processEvents();
    // Makes sure the window really became that narrow; otherwise the next two checks would not
    // reach the case they are meant for.
    ASSERT_LT(split->width(), 300 + 1 + 350);
    EXPECT_EQ(split->frameOfSubview(1).width(), CVLibraryItemsController::CVMinPortraitPreviewWidth);
    EXPECT_EQ(split->frameOfSubview(0).width(), split->width() - split->dividerThickness() - CVLibraryItemsController::CVMinPortraitPreviewWidth);
}

// A later window restores the portrait divider from the saved frames instead of placing it at 200.
TEST_F(ItemsPaneControllerTest, ThePortraitDividerComesBackFromTheSavedFrames)
{
    setOrientation(1);
    {
        // The block ends the first window's life before the second is made, so the position can
        // pass between them only through the defaults.
        CVLibraryController window;
        openWindow(window);
        // 260 differs from the default of 200, so the last check can tell a restored divider from
        // a freshly placed one.
        window.libraryItemsController()->portraitSplitView()->setPosition(260, 0);
        window.close();
    }
    EXPECT_TRUE(UserDefaults::standardUserDefaults()
                    .objectForKey(SplitView::autosaveKeyForName(CVLibraryItemsController::CVPortraitSplitViewIdentifier))
                    .isValid());
    CVLibraryController window;
    openWindow(window);
    EXPECT_EQ(window.libraryItemsController()->portraitSplitView()->frameOfSubview(0).width(), 260);
}

} // namespace
