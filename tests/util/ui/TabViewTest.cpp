/*
 * Checks the tab view through what its delegate hears, what its notification says and where its
 * bar puts the tabs. ScriptedTabDelegate writes the calls into one log and answers the close
 * question from a queue; the fixture adds the posted activations to the same log, so the order
 * between the two can be compared. Several tests read the tab order twice, from the view's list
 * and from the positions in the bar once the sliding has ended. addTabs makes the usual start: a
 * fixed group tab, which is active, then closeable tabs, with the log emptied.
 */
#include "tests/util/ui/ControlsTestSupport.h"

#include "tests/support/TestHelpers.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/animation/AnimationEngine.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "util/ui/CVTabItem.h"
#include "util/ui/CVTabItemContainerView.h"
#include "util/ui/CVTabItemView.h"
#include "util/ui/CVTabView.h"

#include <QStringList>

#include <deque>
#include <stdexcept>

using namespace controlstest;
using namespace platform;

namespace {

// Stands in for the items pane: records what it hears and answers the close question from a script
// (1 close, 0 keep, 2 the save question is open and the answer comes later).
class ScriptedTabDelegate : public CVTabViewDelegate {
public:
    // Called before the tab is in, so the count is that of the tabs already there: 0 for the
    // first.
    void tabViewWillAddTab(CVTabView* view) override { log << QStringLiteral("willAdd %1").arg(view->numberOfTabs()); }
    void tabViewDidAddTab(CVTabView*, CVTabItem* tab) override { log << QStringLiteral("didAdd ") + tab->identifier(); }
    void tabViewWillDeactivateTab(CVTabView*, CVTabItem* tab) override
    {
        // The flag is written as 0 or 1 and tells whether the view still counted the tab as active
        // when it gave notice.
        log << QStringLiteral("willDeactivate %1 %2").arg(tab->identifier()).arg(tab->isActiveTab());
    }
    void tabViewDidActivateTab(CVTabView*, CVTabItem* tab) override { log << QStringLiteral("didActivate ") + tab->identifier(); }
    int tabViewShouldCloseTab(CVTabView*, CVTabItem* tab) override
    {
        log << QStringLiteral("shouldClose ") + tab->identifier();
        // With no answer left the tab closes at once, so tests that set no script can close
        // freely.
        if (answers.empty())
            return CloseNow;
        // An answer is used up by one question, which lets a test script several tabs in turn.
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void tabViewDidRemoveTab(CVTabView* view, CVTabItem* tab) override
    {
        // The active tab is part of the line to show that a neighbour has taken over before the
        // removal is announced.
        log << QStringLiteral("didRemove %1, active %2")
                   .arg(tab->identifier(), view->activeTab() ? view->activeTab()->identifier() : QStringLiteral("none"));
    }

    QStringList log;
    std::deque<int> answers;
};

class TabViewTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        tabs = new CVTabView(QRectF(0, 0, 400, 300));
        content()->addSubview(tabs);
        window->show();
        tabs->setDelegate(&delegate);
        // The handler writes into the delegate's log, which shows the notification coming after
        // didActivate. TearDown removes it by this, the observer given here.
        activations = NotificationCenter::defaultCenter().addObserver(
            this, CVTabView::CVTabViewDidActivateTabNotification, nullptr,
            [this](const Notification& n) { log() << QStringLiteral("posted ") + static_cast<CVTabItem*>(n.userInfo.value(CVTabView::CVTabItemKey).value<void*>())->identifier(); });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(this);
        // The delegate goes with the fixture, so the tabs must drop their pointer to it first.
        tabs->setDelegate(nullptr);
        ControlsTest::TearDown();
    }
    QStringList& log() { return delegate.log; }
    // The group tab, which cannot be closed or moved, then closeable item tabs.
    void addTabs(const QStringList& items)
    {
        // The first tab added becomes active, so a test starts with Group active.
        CVTabItem* group = tabs->addTab(QStringLiteral("Library"), QStringLiteral("Group"), new View, false, false);
        group->setCanDragTab(false);
        group->setCanReorderTab(false);
        for (const QString& item : items)
            tabs->addTab(QStringLiteral("Item ") + item, item, new View, true, false);
        log().clear();
    }
    QStringList order() const
    {
        QStringList ids;
        for (CVTabItem* tab : tabs->tabItems())
            ids << tab->identifier();
        return ids;
    }
    // The tabs slide to their places: waits until they stand there.
    static void settle() { ASSERT_TRUE(test::runUntil([] { return AnimationEngine::runningCount() == 0; })); }
    // The bar's tabs from left to right, by where they stand once settled.
    QStringList barOrder() const
    {
        settle();
        // A copy of the list is sorted, so the bar's own order is left as it is.
        QList<CVTabItemView*> views = tabs->tabItemContainerView()->itemViews();
        std::sort(views.begin(), views.end(), [](auto* a, auto* b) { return a->frame().x() < b->frame().x(); });
        QStringList ids;
        for (CVTabItemView* view : views)
            ids << view->tabItem()->identifier();
        return ids;
    }
    CVTabItemView* itemView(const QString& id) const { return tabs->tabItemContainerView()->itemViewWithIdentifier(id); }

    CVTabView* tabs = nullptr;
    ScriptedTabDelegate delegate;
    quint64 activations = 0;
};

TEST_F(TabViewTest, TheFirstTabIsActivatedAndContentFollowsTheActiveTab)
{
    View* first = new View;
    tabs->addTab(QStringLiteral("Library"), QStringLiteral("Group"), first, false, false);
    EXPECT_EQ(log(), (QStringList{"willAdd 0", "didAdd Group", "didActivate Group", "posted Group"}));
    View* second = new View;
    tabs->addTab(QStringLiteral("Note"), QStringLiteral("B"), second, true, false);
    // A tab added later stays in the background, and its content is hidden until it is activated.
    EXPECT_EQ(tabs->activeTab()->identifier(), QStringLiteral("Group"));
    EXPECT_EQ(tabs->currentContentView(), first);
    EXPECT_FALSE(second->isVisible());

    log().clear();
    tabs->setActiveTab(tabs->tabItemWithIdentifier(QStringLiteral("Group")));
    EXPECT_TRUE(log().isEmpty()) << "activating the active tab again says nothing";
    tabs->setActiveTab(tabs->tabItemWithIdentifier(QStringLiteral("B")));
    EXPECT_EQ(log(), (QStringList{"willDeactivate Group 0", "didActivate B", "posted B"}));
    EXPECT_EQ(tabs->currentContentView(), second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(second->frame(), tabs->contentContainerView()->bounds());
    EXPECT_EQ(tabs->contentContainerView()->frame(), QRectF(0, 0, 400, 300 - CVTabView::BarHeight));

    // The bar is 24 high and leaves 276 of the 300 points to the content. Hiding it gives the
    // content the rest, and showing it puts the bar back on top, from 276.
    tabs->hideTabControl();
    EXPECT_EQ(tabs->contentContainerView()->frame(), QRectF(0, 0, 400, 300));
    tabs->showTabControl();
    EXPECT_EQ(tabs->tabItemContainerView()->frame(), QRectF(0, 276, 400, 24));
}

TEST_F(TabViewTest, BadTabsAreRefusedBeforeAnythingChanges)
{
    addTabs({QStringLiteral("B")});
    const struct {
        const char* name;
        QString title;
        QString identifier;
    } cases[] = {{"no identifier", QStringLiteral("T"), QString()},
                 {"no title", QString(), QStringLiteral("C")},
                 {"identifier in use", QStringLiteral("T"), QStringLiteral("B")}};
    for (const auto& c : cases) {
        // This view dies at the end of the round, so a refused call must not have kept it.
        View content;
        EXPECT_THROW(tabs->addTab(c.title, c.identifier, &content, true, false), std::logic_error) << c.name;
        EXPECT_EQ(order(), (QStringList{"Group", "B"})) << c.name;
        // Not even willAdd is logged: the arguments are checked before the delegate is told.
        EXPECT_TRUE(log().isEmpty()) << c.name;
    }
}

TEST_F(TabViewTest, TabsReorderByMoveAndByDraggingTheActiveTab)
{
    addTabs({QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    CVTabItem* b = tabs->tabItemWithIdentifier(QStringLiteral("B"));
    CVTabItem* d = tabs->tabItemWithIdentifier(QStringLiteral("D"));
    tabs->moveTabItemAfterItem(b, d);
    EXPECT_EQ(order(), (QStringList{"Group", "C", "D", "B"}));
    EXPECT_EQ(barOrder(), order());
    tabs->moveTabItemBeforeItem(b, tabs->tabItemWithIdentifier(QStringLiteral("C")));
    EXPECT_EQ(order(), (QStringList{"Group", "B", "C", "D"}));
    EXPECT_EQ(barOrder(), order());
    EXPECT_EQ(tabs->activeTab()->identifier(), QStringLiteral("Group")) << "moving does not activate";

    // Dragging D to the far left: it passes C and B but never the group tab.
    CVTabItemView* view = itemView(QStringLiteral("D"));
    const QPointF grip(view->frame().width() / 2 + 10, 12);
    view->mouseDown(mouse(Event::Type::LeftMouseDown, view, grip));
    EXPECT_EQ(tabs->activeTab()->identifier(), QStringLiteral("D"));
    // Each step asks for a point ten points left of the grip in the view's present place,
    // converted anew because the view moves along. Forty steps could carry it 400 points, the
    // width of the bar, so something other than the mouse must stop it at the group tab.
    for (int step = 0; step < 40; ++step) {
        view->mouseDragged(Event::mouseEvent(Event::Type::LeftMouseDragged,
                                             view->convertPointToView(QPointF(grip.x() - 10, 12), nullptr), 0,
                                             Event::currentTimestamp(), window.get()));
    }
    view->mouseUp(mouse(Event::Type::LeftMouseUp, view, grip));
    EXPECT_EQ(order(), (QStringList{"Group", "D", "B", "C"}));
    EXPECT_EQ(barOrder(), order());
    // The group tab has not been pushed aside either.
    EXPECT_DOUBLE_EQ(itemView(QStringLiteral("Group"))->frame().x(), CVTabItemContainerView::HorizontalBorder);
}

TEST_F(TabViewTest, ClosingAnEditedTabWaitsForTheSaveQuestion)
{
    addTabs({QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    tabs->setActiveTab(tabs->tabItemWithIdentifier(QStringLiteral("C")));
    log().clear();

    // The question is open (2): the tab stays; "Cancel" (0) keeps it.
    delegate.answers = {CVTabViewDelegate::CloseLater};
    // CloseLater leaves the tab in place until replyToClose brings the answer.
    tabs->closeTabWithIdentifier(QStringLiteral("C"));
    EXPECT_EQ(order(), (QStringList{"Group", "B", "C", "D"}));
    tabs->replyToClose(CVTabViewDelegate::CloseCancel, QStringLiteral("C"));
    EXPECT_EQ(order(), (QStringList{"Group", "B", "C", "D"}));

    // Asked again, "Save" or "Don't Save" (1): the tab goes and its left neighbour becomes active first.
    delegate.answers = {CVTabViewDelegate::CloseLater};
    tabs->closeTabWithIdentifier(QStringLiteral("C"));
    log().clear();
    tabs->replyToClose(CVTabViewDelegate::CloseNow, QStringLiteral("C"));
    EXPECT_EQ(order(), (QStringList{"Group", "B", "D"}));
    // B is activated before the removal of C is announced, so didRemove finds B active and the
    // view is not left without an active tab.
    EXPECT_EQ(log(), (QStringList{"willDeactivate C 0", "didActivate B", "posted B", "didRemove C, active B"}));
    EXPECT_EQ(barOrder(), order());

    // Removing an inactive tab leaves the active one; closing an unknown tab does nothing.
    tabs->closeTabWithIdentifier(QStringLiteral("D"));
    tabs->closeTabWithIdentifier(QStringLiteral("nothing"));
    // D was asked about with an empty script and so closed; B stayed active since D was not the
    // active tab.
    EXPECT_EQ(order(), (QStringList{"Group", "B"}));
    EXPECT_EQ(tabs->activeTab()->identifier(), QStringLiteral("B"));
}

TEST_F(TabViewTest, CloseAllClosesEachTabInTurnUntilOneIsRefused)
{
    struct Case {
        const char* name;
        // Answers for B and C in the order of the questions; left and questions are what must
        // remain and be asked.
        std::deque<int> answers;
        QStringList left;
        QStringList questions;
    };
    // With 1 and 0, B goes, C stays and the run ends. With 2 the run stops at B, so C is not asked
    // about yet.
    const Case cases[] = {
        {"all answered close", {1, 1}, {"Group"}, {"shouldClose B", "shouldClose C"}},
        {"the second refused", {1, 0}, {"Group", "C"}, {"shouldClose B", "shouldClose C"}},
        {"one answered later", {2}, {"Group", "B", "C"}, {"shouldClose B"}},
    };
    for (const Case& c : cases) {
        // removeTabWithIdentifier takes the group tab as well, though that one cannot be closed; a
        // tab left over would make addTabs throw on an identifier in use.
        for (CVTabItem* tab : tabs->tabItems())
            tabs->removeTabWithIdentifier(tab->identifier());
        // The last tab removed leaves none to activate.
        addTabs({QStringLiteral("B"), QStringLiteral("C")});
        delegate.answers = c.answers;
        tabs->closeAllTabs();
        QStringList questions;
        for (const QString& line : log())
            if (line.startsWith(QStringLiteral("shouldClose")))
                questions << line;
        EXPECT_EQ(order(), c.left) << c.name;
        EXPECT_EQ(questions, c.questions) << c.name;
        // A last answer of 2 means that the run is still waiting; 1 or 0 there ends it.
        EXPECT_EQ(tabs->isClosingAll(), c.answers.back() == 2) << c.name;
        if (tabs->isClosingAll()) {
            // The late answer goes on with the run.
            tabs->replyToClose(1, QStringLiteral("B"));
            // The reply closes B, then C is asked about; the script is empty by now, so it closes
            // too.
            EXPECT_EQ(order(), (QStringList{"Group"})) << c.name;
            EXPECT_FALSE(tabs->isClosingAll()) << c.name;
        }
    }
    // Nothing closeable: nothing changes.
    tabs->closeAllTabs();
    EXPECT_FALSE(tabs->isClosingAll());
    EXPECT_EQ(order(), (QStringList{"Group"}));
}

TEST_F(TabViewTest, NextAndPreviousStopAtTheEnds)
{
    addTabs({QStringLiteral("B")});
    EXPECT_FALSE(tabs->canSelectPreviousTab());
    EXPECT_TRUE(tabs->canSelectNextTab());
    tabs->selectNextTab(nullptr);
    EXPECT_EQ(tabs->activeTab()->identifier(), QStringLiteral("B"));
    EXPECT_FALSE(tabs->canSelectNextTab());
    // At the last tab the command does nothing; it does not wrap round to Group.
    tabs->selectNextTab(nullptr);
    EXPECT_EQ(tabs->activeTab()->identifier(), QStringLiteral("B"));
    tabs->selectPreviousTab(nullptr);
    EXPECT_EQ(tabs->activeTab()->identifier(), QStringLiteral("Group"));
}

} // namespace

namespace {

TEST_F(TabViewTest, TheActiveTabDrawsLighterThanTheOthers)
{
    addTabs({QStringLiteral("B")});
    tabs->setActiveTab(tabs->tabItemWithIdentifier(QStringLiteral("B")));
    tabs->tabItemWithIdentifier(QStringLiteral("B"))->setIsEdited(true);
    const QImage image = render(tabs->tabItemContainerView());
    keepRender(image, QStringLiteral("tab-bar-two-tabs"));
    const QRectF group = itemView(QStringLiteral("Group"))->frame();
    const QRectF b = itemView(QStringLiteral("B"))->frame();
    // Sample the right end of each tab, clear of titles and marks.
    EXPECT_GT(grey(image, int(b.right()) - 4, 8), grey(image, int(group.right()) - 4, 8) + 20);
}

} // namespace

TEST_F(TabViewTest, ARetitledTabTakesTheWidthOfItsNewTitleAndMovesTheTabsAfterIt)
{
    addTabs({QStringLiteral("B"), QStringLiteral("C")});
    CVTabItem* b = tabs->tabItemWithIdentifier(QStringLiteral("B"));
    CVTabItemView* bView = itemView(QStringLiteral("B"));
    CVTabItemView* cView = itemView(QStringLiteral("C"));
    const double narrow = bView->frame().width();
    const double cLeft = cView->frame().x();

    b->setTitle(QStringLiteral("A much longer title than before"));
    // The widths are read without settle(), so the new size must be there as soon as the title is
    // set.
    EXPECT_GT(bView->frame().width(), narrow);
    EXPECT_EQ(bView->frame().width(), CVTabItemView::widthForTabItem(b));
    EXPECT_GT(cView->frame().x(), cLeft);
}

// Tabs past the bar's right edge are reached by scrolling the row, sideways or by bringing a tab to the
// front; the row pulls back when tabs go.
TEST_F(TabViewTest, TheRowScrollsToTabsPastTheEdge)
{
    QStringList items;
    for (int n = 1; n <= 8; ++n)
        items << QStringLiteral("Tab %1").arg(n);
    addTabs(items);
    settle();
    CVTabItemContainerView* bar = tabs->tabItemContainerView();
    // If the tabs fitted, there would be nothing to scroll and the checks below would lose their
    // meaning.
    ASSERT_GT(bar->tabsDocumentView()->frame().width(), bar->bounds().width()) << "eight tabs do not fit in 400 points";
    EXPECT_EQ(bar->scrollOffset(), 0);
    const auto visible = [&](const QString& id) {
        // Tab frames are in the coordinates of the row. A tab from 420 to 500 with the row
        // scrolled by 120 stands at 300 to 380 in the bar and is in view.
        const QRectF frame = itemView(id)->frame().translated(-bar->scrollOffset(), 0);
        return frame.left() >= 0 && frame.right() <= bar->bounds().width();
    };
    EXPECT_FALSE(visible(QStringLiteral("Tab 8")));

    // A sideways scroll moves the row, never past its ends; an up-and-down one does not.
    Event wheel = Event::mouseEvent(Event::Type::ScrollWheel, {}, 0, Event::currentTimestamp(), window.get());
    // A delta far beyond the row's length shows that the offset is clamped: -10000 ends at
    // maximumScrollOffset and 10000 at 0.
    wheel.setDeltas(-10000, 0);
    bar->tabsDocumentView()->scrollWheel(wheel);
    EXPECT_EQ(bar->scrollOffset(), bar->maximumScrollOffset());
    EXPECT_TRUE(visible(QStringLiteral("Tab 8")));
    wheel.setDeltas(0, 50);
    bar->tabsDocumentView()->scrollWheel(wheel);
    EXPECT_EQ(bar->scrollOffset(), bar->maximumScrollOffset());
    wheel.setDeltas(10000, 0);
    bar->tabsDocumentView()->scrollWheel(wheel);
    EXPECT_EQ(bar->scrollOffset(), 0);

    // Next Tab to the last brings it into view.
    tabs->setActiveTab(tabs->tabItemWithIdentifier(QStringLiteral("Tab 7")));
    // Tab 7 is made active first so that the command itself has to bring the last tab into view.
    tabs->selectNextTab(nullptr);
    EXPECT_EQ(tabs->activeTab()->identifier(), QStringLiteral("Tab 8"));
    EXPECT_TRUE(visible(QStringLiteral("Tab 8")));

    // Closing tabs pulls the row back so that the last tab ends at the right edge.
    for (int n = 8; n >= 4; --n)
        tabs->removeTabWithIdentifier(QStringLiteral("Tab %1").arg(n));
    settle();
    // Group and the three tabs left fit into the bar, so there is nothing to scroll; the row is
    // kept as wide as the bar.
    EXPECT_EQ(bar->scrollOffset(), 0);
    EXPECT_EQ(bar->tabsDocumentView()->frame().width(), bar->bounds().width());
}

// The tab's context menu closes it or every tab; a tab that cannot be closed offers only the second.
TEST_F(TabViewTest, TheTabMenuClosesOneTabOrAll)
{
    addTabs({QStringLiteral("B"), QStringLiteral("C")});
    CVTabItemView* b = itemView(QStringLiteral("B"));
    Menu* menu = b->menuForEvent(Event());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), QStringLiteral("Tab Menu"));
    ASSERT_EQ(menu->numberOfItems(), 2);
    MenuItem* closeTab = menu->itemAtIndex(0);
    MenuItem* closeAll = menu->itemAtIndex(1);
    EXPECT_EQ(closeTab->title(), QStringLiteral("Close Tab"));
    EXPECT_EQ(closeAll->title(), QStringLiteral("Close All Tabs"));
    // The same menu comes back, so closeTab and closeAll stay good for the checks that follow.
    EXPECT_EQ(b->menuForEvent(Event()), menu) << "made once";
    EXPECT_TRUE(b->validateMenuItem(closeTab));
    EXPECT_TRUE(b->validateMenuItem(closeAll));
    Menu* groupMenu = itemView(QStringLiteral("Group"))->menuForEvent(Event());
    // The group tab was added as not closeable, so its first item is off; closing the others from
    // here is still allowed.
    EXPECT_FALSE(itemView(QStringLiteral("Group"))->validateMenuItem(groupMenu->itemAtIndex(0)));
    EXPECT_TRUE(itemView(QStringLiteral("Group"))->validateMenuItem(groupMenu->itemAtIndex(1)));

    ASSERT_TRUE(closeTab->performAction());
    EXPECT_EQ(order(), (QStringList{"Group", "C"}));
    // The menu is taken from C this time, since B has been closed by the first command.
    MenuItem* closeAllOfC = itemView(QStringLiteral("C"))->menuForEvent(Event())->itemAtIndex(1);
    ASSERT_TRUE(closeAllOfC->performAction());
    EXPECT_EQ(order(), QStringList{"Group"});
}

// A drag held over an inactive tab brings it to the front a third of a second later; one that leaves
// sooner, or one over the active tab, does not; nothing is dropped on a tab.
TEST_F(TabViewTest, ADragHeldOverATabBringsItToTheFront)
{
    tabs->setItemDragTypes({QStringLiteral("public.utf8-plain-text")});
    addTabs({QStringLiteral("B"), QStringLiteral("C")});
    CVTabItemView* b = itemView(QStringLiteral("B"));
    // The drag types were set before the tabs were made, and B's view must have them registered by
    // now.
    EXPECT_EQ(b->registeredDraggedTypes(), QStringList{QStringLiteral("public.utf8-plain-text")});
    const DraggingInfo info;
    EXPECT_EQ(b->draggingEntered(info), DragOperation::Generic);
    // Leaving stops the wait, so Group is still active.
    b->draggingExited(info);
    EXPECT_FALSE(b->isWaitingToActivate()) << "it left before the time was up";
    EXPECT_EQ(tabs->activeTab()->identifier(), QStringLiteral("Group"));

    // Entering again starts a new wait, and runUntil gives it time until B comes forward.
    EXPECT_EQ(b->draggingEntered(info), DragOperation::Generic);
    ASSERT_TRUE(test::runUntil([&] { return tabs->activeTab()->identifier() == QStringLiteral("B"); }));
    // There is nothing to bring forward, so the tab refuses the drag and starts no wait.
    EXPECT_EQ(b->draggingEntered(info), DragOperation::None) << "over the active tab";
    EXPECT_FALSE(b->isWaitingToActivate());
    EXPECT_FALSE(b->performDragOperation(info));
}

// The line under the bar lies over the tall info panel: as wide as the stored panel width (at least the
// panel's narrowest), outside the right edge while the panel is collapsed, hidden in the thumbnails
// layout.
TEST_F(TabViewTest, TheBorderLineFollowsTheTallInfoPanel)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setDouble(150, QStringLiteral("TallInfoWidth"));
    defaults.setBool(false, QStringLiteral("InfoViewVisible"));
    defaults.setInteger(0, QStringLiteral("PreviewOrientation"));
    // The bar is made after the defaults are set, because its first layout follows them: the
    // stored 150 is raised to 220, and the collapsed panel puts the line at 400.
    auto* bar = new CVTabItemContainerView(QRectF(0, 0, 400, 24));
    content()->addSubview(bar);
    CVTabViewAdditionalBorderView* line = bar->additionalBorderView();
    EXPECT_EQ(line->frame().width(), 220);
    EXPECT_EQ(line->frame().x(), 400) << "outside the right edge";
    EXPECT_FALSE(line->isHidden());

    auto* panel = new View(QRectF(0, 0, 100, 100));
    content()->addSubview(panel);
    panel->show();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Animation is off in the notice, so the new place can be checked at once: 400 - 220 = 180,
    // and 400 - 250 = 150 after the width is changed.
    center.postNotificationName(QStringLiteral("CVTallInfoWillExpandNotification"), panel, {{QStringLiteral("animate"), false}});
    EXPECT_EQ(line->frame().x(), 180);
    bar->setAdditionalBorderWidth(250);
    EXPECT_EQ(line->frame(), QRectF(150, 0, 250, 1));
    center.postNotificationName(QStringLiteral("CVTallInfoWillCollapseNotification"), panel, {{QStringLiteral("animate"), false}});
    EXPECT_EQ(line->frame().x(), 400);
    panel->setHidden(true);
    center.postNotificationName(QStringLiteral("CVTallInfoWillExpandNotification"), panel, {{QStringLiteral("animate"), false}});
    EXPECT_EQ(line->frame().x(), 400) << "a hidden panel's notice is not followed";

    defaults.setInteger(1, QStringLiteral("PreviewOrientation"));
    // The bar learns of the changed default through this notice, and orientation 1 hides the line.
    center.postNotificationName(QStringLiteral("CVPreviewOrientationDidChangeNotification"), nullptr);
    EXPECT_TRUE(line->isHidden());
    // The defaults are shared, so they are removed again and later tests start without them.
    defaults.removeObjectForKey(QStringLiteral("TallInfoWidth"));
    defaults.removeObjectForKey(QStringLiteral("InfoViewVisible"));
    defaults.removeObjectForKey(QStringLiteral("PreviewOrientation"));
}
