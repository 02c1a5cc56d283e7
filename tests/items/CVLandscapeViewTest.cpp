/*
 * Drives a landscape view and a portrait view through layout, edge dragging, collapsing and
 * expanding, and checks the resulting frames, cursors and notifications. A fixture builds an 800
 * by 500 window holding a left part 580 wide and a column 220 wide, and records the collapse and
 * expand notifications as they arrive. Tests then call the view directly or send it mouse events
 * given in its own coordinates. The stored column width lives in the shared user defaults, so it
 * is cleared before and after each test.
 */
#include "items/CVLandscapeView.h"

#include "items/CVPortraitView.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/window/Window.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// A landscape view in a window with its two parts, and the notifications it posts.
class LayoutViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A width left behind by another test would replace the 220 that the starting frames and
        // most expectations rely on.
        UserDefaults::standardUserDefaults().removeObjectForKey(CVLandscapeView::CVTallInfoWidthKey);
        window = std::make_unique<Window>(QRectF(0, 0, 800, 500));
        landscape = new CVLandscapeView(QRectF(0, 0, 800, 500));
        window->contentView()->addSubview(landscape);
        left = new View(QRectF(0, 0, 580, 500));
        column = new View(QRectF(580, 0, 220, 500));
        landscape->setListAndPreviewView(left);
        landscape->setTallInfoView(column);
        for (const QString& name : {CVLandscapeView::CVTallInfoWillCollapseNotification, CVLandscapeView::CVTallInfoDidCollapseNotification,
                                    CVLandscapeView::CVTallInfoWillExpandNotification, CVLandscapeView::CVTallInfoDidExpandNotification,
                                    CVPortraitView::CVWideInfoDidCollapseNotification, CVPortraitView::CVWideInfoDidExpandNotification})
            NotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this](const Notification& notification) {
                posted.append(notification.name);
                animated.append(notification.userInfo.value(CVLandscapeView::AnimateKey));
            });
    }
    void TearDown() override
    {
        // The observers capture this, so they must go before the fixture does. Removing them first
        // also keeps the window's teardown from reaching the lists.
        NotificationCenter::defaultCenter().removeObserver(this);
        window.reset();
        UserDefaults::standardUserDefaults().removeObjectForKey(CVLandscapeView::CVTallInfoWidthKey);
    }

    // Passes the current size as the old one, so the layout runs again with no change of size and
    // picks up a newly stored width.
    void relayout() { landscape->resizeSubviewsWithOldSize(landscape->bounds().size()); }
    // Takes x and y in the landscape view's coordinates and converts them to the window's, which
    // mouse events carry. The default y is half the view's height.
    Event mouse(Event::Type type, double x, double y = 250)
    {
        return Event::mouseEvent(type, landscape->convertPointToView(QPointF(x, y), nullptr), 0, Event::currentTimestamp(),
                                 window.get());
    }

    std::unique_ptr<Window> window;
    // Plain pointers into the window's view tree. A test that takes landscape out of the window
    // deletes it itself.
    CVLandscapeView* landscape = nullptr;
    View* left = nullptr;
    View* column = nullptr;
    QStringList posted;
    // Grows in step with posted: entry i is the animate value of notification i, and is invalid if
    // that notification carried none.
    QVariantList animated;
};

} // namespace

TEST_F(LayoutViewsTest, TheColumnTakesTheStoredWidthRaisedToTheMinimum)
{
    struct Case {
        double stored, width;
    };
    // A stored 0 counts as no width and gives 220, while 120 is raised to 180. The 500 stays as it
    // is: layout does not apply the 280 limit that dragging has.
    for (const Case& each : {Case{0, 220}, Case{120, 180}, Case{250, 250}, Case{500, 500}}) {
        UserDefaults::standardUserDefaults().setFloat(float(each.stored), CVLandscapeView::CVTallInfoWidthKey);
        relayout();
        EXPECT_EQ(column->frame().width(), each.width) << each.stored;
        EXPECT_EQ(column->frame().x(), 800 - each.width);
        EXPECT_EQ(left->frame().width(), 800 - each.width);
    }
    // Narrower than 380 points: nothing moves.
    const QRectF before = column->frame();
    // The copy above was taken before this call, so a layout set off by the resize itself would be
    // caught too.
    landscape->setFrameSize(QSizeF(370, 500));
    relayout();
    EXPECT_EQ(column->frame(), before);
}

TEST_F(LayoutViewsTest, DraggingTheEdgeStopsAtTheLimitsAndWaitsForTheMouseToComeBack)
{
    relayout();
    ASSERT_EQ(column->frame().width(), 220);
    // The grab area reaches 3 points to each side of the edge: 800 - 220 = 580, so it runs from
    // 577 to 583.
    EXPECT_EQ(landscape->splitRect(), QRectF(577, 0, 6, 500));
    EXPECT_EQ(landscape->resizeCursor(), CVLandscapeView::ResizeCursor::ResizeLeftRight);

    landscape->mouseDown(mouse(Event::Type::LeftMouseDown, 580));
    landscape->mouseDragged(mouse(Event::Type::LeftMouseDragged, 540)); // 40 wider
    EXPECT_EQ(column->frame().width(), 260);
    // The pointer asks for 220 + (580 - 400) = 400, which is cut to 280.
    landscape->mouseDragged(mouse(Event::Type::LeftMouseDragged, 400)); // far past 280
    EXPECT_EQ(column->frame().width(), 280);
    EXPECT_EQ(left->frame().width(), 520);
    // The cursor shows the only way left to go: at its widest the column can only shrink, which
    // moves the edge right.
    EXPECT_EQ(landscape->resizeCursor(), CVLandscapeView::ResizeCursor::ResizeRight);
    // Back to the right, but not yet where 280 was reached (x 520): nothing changes.
    landscape->mouseDragged(mouse(Event::Type::LeftMouseDragged, 500));
    // At x 500 the pointer still asks for 300. Width follows the distance from the press, not the
    // last step, so 530 below gives 220 + 50 = 270.
    EXPECT_EQ(column->frame().width(), 280);
    landscape->mouseDragged(mouse(Event::Type::LeftMouseDragged, 530));
    EXPECT_EQ(column->frame().width(), 270);
    landscape->mouseDragged(mouse(Event::Type::LeftMouseDragged, 700));
    EXPECT_EQ(column->frame().width(), 180);
    EXPECT_EQ(landscape->resizeCursor(), CVLandscapeView::ResizeCursor::ResizeLeft);
    landscape->mouseUp(mouse(Event::Type::LeftMouseUp, 700));
    EXPECT_EQ(UserDefaults::standardUserDefaults().floatForKey(CVLandscapeView::CVTallInfoWidthKey), 180.0f);

    // A drag elsewhere resizes nothing.
    landscape->mouseDown(mouse(Event::Type::LeftMouseDown, 100));
    // The edge now lies at 620, so the press at 100 was far outside the grab area.
    landscape->mouseDragged(mouse(Event::Type::LeftMouseDragged, 50));
    EXPECT_EQ(column->frame().width(), 180);
}

TEST_F(LayoutViewsTest, CollapsingWithoutAnimationHidesTheColumnAtOnce)
{
    relayout();
    landscape->collapseTallInfoWithAnimation(false);
    EXPECT_TRUE(landscape->isTallInfoCollapsed());
    EXPECT_TRUE(column->isHidden());
    EXPECT_EQ(left->frame().width(), 800);
    // The column slides out past the right edge but keeps its width of 220, which the expansion
    // below brings back.
    EXPECT_EQ(column->frame().x(), 800);
    EXPECT_EQ(posted, (QStringList{CVLandscapeView::CVTallInfoWillCollapseNotification, CVLandscapeView::CVTallInfoDidCollapseNotification}));
    EXPECT_EQ(animated.first(), QVariant(false));
    // Collapsed: no cursor and no resizing.
    EXPECT_EQ(landscape->resizeCursor(), CVLandscapeView::ResizeCursor::None);
    // 797 is within 3 points of the collapsed edge at 800, so it would start a drag if collapsing
    // did not rule that out.
    landscape->mouseDown(mouse(Event::Type::LeftMouseDown, 797));
    landscape->mouseDragged(mouse(Event::Type::LeftMouseDragged, 700));
    EXPECT_EQ(column->frame().width(), 220);

    posted.clear();
    landscape->expandTallInfoWithAnimation(false);
    EXPECT_FALSE(column->isHidden());
    EXPECT_EQ(column->frame().x(), 580);
    EXPECT_EQ(left->frame().width(), 580);
    EXPECT_EQ(posted, (QStringList{CVLandscapeView::CVTallInfoWillExpandNotification, CVLandscapeView::CVTallInfoDidExpandNotification}));
}

TEST_F(LayoutViewsTest, AnAnimatedCollapseHidesTheColumnWhenTheAnimationEnds)
{
    relayout();
    window->orderFront(nullptr);
    landscape->collapseTallInfo();
    EXPECT_EQ(animated.first(), QVariant(true));
    EXPECT_TRUE(posted.contains(CVLandscapeView::CVTallInfoDidCollapseNotification)) << "posted as the animation starts";
    // The "did collapse" notification arrives while the column is still visible, so an observer
    // must not take it to mean hidden.
    EXPECT_FALSE(column->isHidden());
    // Hiding comes only at the end of the animation, so the test waits for that state instead of a
    // fixed time.
    EXPECT_TRUE(test::runUntil([&] { return column->isHidden(); }, 30000));
    EXPECT_EQ(left->frame().width(), 800);

    // Out of a window the plain forms do not animate.
    landscape->removeFromSuperview();
    landscape->setParent(nullptr);
    posted.clear();
    animated.clear();
    landscape->expandTallInfo();
    EXPECT_EQ(animated.first(), QVariant(false));
    EXPECT_FALSE(column->isHidden());
    delete landscape;
}

TEST_F(LayoutViewsTest, ThePortraitStripCollapsesBelowTheBottomEdge)
{
    auto* portrait = new CVPortraitView(QRectF(0, 0, 800, 500));
    window->contentView()->addSubview(portrait);
    auto* content = new View(QRectF(0, 150, 800, 350));
    auto* strip = new View(QRectF(0, 0, 800, 150));
    portrait->setContentView(content);
    portrait->setWideInfoView(strip);
    EXPECT_EQ(strip->frame(), QRectF(0, 0, 800, 150));
    EXPECT_EQ(content->frame(), QRectF(0, 150, 800, 350));
    portrait->collapseWideInfoWithAnimation(false);
    // The strip moves down by its own height of 150, and the content grows from 350 to 500 to fill
    // the space.
    EXPECT_EQ(strip->frame().y(), -150);
    EXPECT_TRUE(strip->isHidden());
    EXPECT_EQ(content->frame(), QRectF(0, 0, 800, 500));
    portrait->expandWideInfoWithAnimation(false);
    EXPECT_FALSE(strip->isHidden());
    EXPECT_EQ(strip->frame().y(), 0);
    EXPECT_EQ(content->frame(), QRectF(0, 150, 800, 350));
    // The fixture observes no "will" notifications of the portrait view, hence two entries here
    // and not four.
    EXPECT_EQ(posted, (QStringList{CVPortraitView::CVWideInfoDidCollapseNotification, CVPortraitView::CVWideInfoDidExpandNotification}));
}

TEST_F(LayoutViewsTest, TheColumnAnnouncesItsFrameWhileItIsShown)
{
    int announced = 0;
    // Registered under this, so TearDown removes it. The lambda refers to a local counter, and
    // landscape, the only sender it listens to, is deleted before that counter goes.
    NotificationCenter::defaultCenter().addObserver(this, CVLandscapeView::CVTallInfoFrameDidChangeNotification, landscape,
                                                    [&](const Notification&) { ++announced; });
    relayout();
    column->setFrame(QRectF(560, 0, 240, 500));
    // Only some announcement is required, since one frame change may post more than once.
    EXPECT_GT(announced, 0);
    announced = 0;
    column->setHidden(true);
    column->setFrame(QRectF(580, 0, 220, 500));
    EXPECT_EQ(announced, 0) << "hidden";
    // Shown again so that the missing superview is the only reason left for silence. The counter
    // is not reset, so showing and removing must not announce either.
    column->setHidden(false);
    landscape->removeFromSuperview();
    column->setFrame(QRectF(560, 0, 240, 500));
    EXPECT_EQ(announced, 0) << "out of its superview";
    delete landscape;
}
