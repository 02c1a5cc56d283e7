#include "tests/util/ui/ControlsTestSupport.h"

#include "platform/core/NotificationCenter.h"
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
    void tabViewWillAddTab(CVTabView* view) override { log << QStringLiteral("willAdd %1").arg(view->numberOfTabs()); }
    void tabViewDidAddTab(CVTabView*, CVTabItem* tab) override { log << QStringLiteral("didAdd ") + tab->identifier(); }
    void tabViewWillDeactivateTab(CVTabView*, CVTabItem* tab) override
    {
        log << QStringLiteral("willDeactivate %1 %2").arg(tab->identifier()).arg(tab->isActiveTab());
    }
    void tabViewDidActivateTab(CVTabView*, CVTabItem* tab) override { log << QStringLiteral("didActivate ") + tab->identifier(); }
    int tabViewShouldCloseTab(CVTabView*, CVTabItem* tab) override
    {
        log << QStringLiteral("shouldClose ") + tab->identifier();
        if (answers.empty())
            return CloseNow;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void tabViewDidRemoveTab(CVTabView* view, CVTabItem* tab) override
    {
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
        activations = NotificationCenter::defaultCenter().addObserver(
            this, CVTabView::CVTabViewDidActivateTabNotification, nullptr,
            [this](const Notification& n) { log() << QStringLiteral("posted ") + static_cast<CVTabItem*>(n.userInfo.value(CVTabView::CVTabItemKey).value<void*>())->identifier(); });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(this);
        tabs->setDelegate(nullptr);
        ControlsTest::TearDown();
    }
    QStringList& log() { return delegate.log; }
    // The group tab, which cannot be closed or moved, then closeable item tabs.
    void addTabs(const QStringList& items)
    {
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
    // The bar's tabs from left to right, by where they stand.
    QStringList barOrder() const
    {
        QList<CVTabItemView*> views;
        for (View* view : tabs->tabItemContainerView()->subviews())
            if (auto* item = qobject_cast<CVTabItemView*>(view))
                views << item;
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
        View content;
        EXPECT_THROW(tabs->addTab(c.title, c.identifier, &content, true, false), std::logic_error) << c.name;
        EXPECT_EQ(order(), (QStringList{"Group", "B"})) << c.name;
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
    for (int step = 0; step < 40; ++step) {
        view->mouseDragged(Event::mouseEvent(Event::Type::LeftMouseDragged,
                                             view->convertPointToView(QPointF(grip.x() - 10, 12), nullptr), 0,
                                             Event::currentTimestamp(), window.get()));
    }
    view->mouseUp(mouse(Event::Type::LeftMouseUp, view, grip));
    EXPECT_EQ(order(), (QStringList{"Group", "D", "B", "C"}));
    EXPECT_EQ(barOrder(), order());
    EXPECT_DOUBLE_EQ(itemView(QStringLiteral("Group"))->frame().x(), CVTabItemContainerView::HorizontalBorder);
}

TEST_F(TabViewTest, ClosingAnEditedTabWaitsForTheSaveQuestion)
{
    addTabs({QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    tabs->setActiveTab(tabs->tabItemWithIdentifier(QStringLiteral("C")));
    log().clear();

    // The question is open (2): the tab stays; "Cancel" (0) keeps it.
    delegate.answers = {CVTabViewDelegate::CloseLater};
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
    EXPECT_EQ(log(), (QStringList{"willDeactivate C 0", "didActivate B", "posted B", "didRemove C, active B"}));
    EXPECT_EQ(barOrder(), order());

    // Removing an inactive tab leaves the active one; closing an unknown tab does nothing.
    tabs->closeTabWithIdentifier(QStringLiteral("D"));
    tabs->closeTabWithIdentifier(QStringLiteral("nothing"));
    EXPECT_EQ(order(), (QStringList{"Group", "B"}));
    EXPECT_EQ(tabs->activeTab()->identifier(), QStringLiteral("B"));
}

TEST_F(TabViewTest, CloseAllClosesEachTabInTurnUntilOneIsRefused)
{
    struct Case {
        const char* name;
        std::deque<int> answers;
        QStringList left;
        QStringList questions;
    };
    const Case cases[] = {
        {"all answered close", {1, 1}, {"Group"}, {"shouldClose B", "shouldClose C"}},
        {"the second refused", {1, 0}, {"Group", "C"}, {"shouldClose B", "shouldClose C"}},
        {"one answered later", {2}, {"Group", "B", "C"}, {"shouldClose B"}},
    };
    for (const Case& c : cases) {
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
        EXPECT_EQ(tabs->isClosingAll(), c.answers.back() == 2) << c.name;
        if (tabs->isClosingAll()) {
            // The late answer goes on with the run.
            tabs->replyToClose(1, QStringLiteral("B"));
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
    EXPECT_GT(bView->frame().width(), narrow);
    EXPECT_EQ(bView->frame().width(), CVTabItemView::widthForTabItem(b));
    EXPECT_GT(cView->frame().x(), cLeft);
}
