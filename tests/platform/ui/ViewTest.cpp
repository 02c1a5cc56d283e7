/*
 * Checks view geometry, drawing, hit testing, hooks and tracking, and the widget that shows a
 * vanishing item. A typical test builds a small view tree, changes it and compares view frames,
 * whose y counts from the bottom unless the parent is flipped, with Qt geometry, which counts from
 * the top. Where exposure or visibility matters, the window is ordered front and the event loop
 * runs until the condition holds. View tests share a fixture that empties the application's event
 * queue before and after them; the effect test does without it.
 */
#include "platform/core/NotificationCenter.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/view/DisappearingItemEffect.h"
#include "platform/ui/view/TrackingArea.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

using namespace platform;

namespace {

// Writes one word per hook so that tests can compare their order. The will-hooks judge by their
// argument, null when leaving; the did-hooks ask window() or superview(), so they also show that
// the link has already changed.
class HookView : public View {
public:
    using View::View;
    QStringList hooks;
    QList<Event::Type> mouse;
    void viewWillMoveToWindow(Window* window) override { hooks.append(window ? "willMoveToWindow" : "willLeaveWindow"); }
    void viewDidMoveToWindow() override { hooks.append(window() ? "didMoveToWindow" : "didLeaveWindow"); }
    void viewWillMoveToSuperview(View* view) override { hooks.append(view ? "willMoveToSuperview" : "willLeaveSuperview"); }
    void viewDidMoveToSuperview() override { hooks.append(superview() ? "didMoveToSuperview" : "didLeaveSuperview"); }
    void mouseEntered(const Event& event) override { mouse.append(event.type()); }
    void mouseExited(const Event& event) override { mouse.append(event.type()); }
};

} // namespace

class ViewTest : public uitest::UiTest {};

TEST_F(ViewTest, FlippedAndUnflippedViewsDrawARectAtTheSameVisualPlace)
{
    Window window(QRectF(100, 100, 100, 100));
    // Unflipped, y 70 to 90 in a view 100 high gives rows 100 - 90 = 10 to 100 - 70 = 30; the
    // flipped view names rows 10 to 30 directly.
    auto* unflipped = new uitest::RectView(QRectF(0, 0, 50, 100), false, QRectF(10, 70, 20, 20));
    auto* flipped = new uitest::RectView(QRectF(50, 0, 50, 100), true, QRectF(10, 10, 20, 20));
    window.contentView()->addSubview(unflipped);
    window.contentView()->addSubview(flipped);
    window.orderFront(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    const QImage image = window.contentView()->grab().toImage();
    // Both rects cover visual rows 10...30 from the top of their view.
    for (int x : {15, 65}) {
        // Column 15 lies in the unflipped fill; the other view starts at x 50, so its fill spans
        // 60 to 80 and holds column 65.
        EXPECT_TRUE(uitest::near(image.pixel(x, 12), Qt::red)) << x;
        EXPECT_TRUE(uitest::near(image.pixel(x, 28), Qt::red)) << x;
        EXPECT_FALSE(uitest::near(image.pixel(x, 35), Qt::red)) << x;
        EXPECT_FALSE(uitest::near(image.pixel(x, 5), Qt::red)) << x;
    }
    // display() draws at once.
    int draws = 0;
    // The callback replaces the red fill. No event loop runs before the check, so a repaint that
    // was merely queued would leave the count at 0.
    flipped->paint = [&](View*) { ++draws; };
    flipped->display();
    EXPECT_EQ(draws, 1);
}

TEST_F(ViewTest, FramesInUnflippedSuperviewsCountFromTheBottom)
{
    View superview(QRectF(0, 0, 200, 100));
    auto* child = new View(QRectF(10, 20, 50, 30));
    superview.addSubview(child);
    // Qt's top is the parent's height less the frame's y and height: 100 - 20 - 30 = 50.
    EXPECT_EQ(child->geometry(), QRect(10, 50, 50, 30));
    // Growing the superview keeps a fixed-margin child at the bottom; a height-sizable one grows.
    auto* tall = new View(QRectF(100, 10, 50, 80));
    tall->setAutoresizingMask(View::HeightSizable | View::MinXMargin);
    superview.addSubview(tall);
    // The parent gains 100 both ways. The plain child's Qt top becomes 200 - 20 - 30 = 150; the
    // tall one puts the width into its left margin (x 100 to 200) and the height into itself (80
    // to 180).
    superview.setFrameSize(QSizeF(300, 200));
    EXPECT_EQ(child->frame(), QRectF(10, 20, 50, 30));
    EXPECT_EQ(child->geometry(), QRect(10, 150, 50, 30));
    EXPECT_EQ(tall->frame(), QRectF(200, 10, 50, 180));
    // Flipped superviews keep Qt's top-left origin.
    struct Flipped : View {
        using View::View;
        bool isFlipped() const override { return true; }
    } flippedSuper(QRectF(0, 0, 100, 100));
    auto* inFlipped = new View(QRectF(10, 20, 30, 30));
    flippedSuper.addSubview(inFlipped);
    EXPECT_EQ(inFlipped->geometry(), QRect(10, 20, 30, 30));
}

TEST_F(ViewTest, HitTestingAndConversion)
{
    Window window(QRectF(0, 0, 200, 100));
    View* content = window.contentView();
    // In content coordinates the box spans 20 to 120 by 10 to 60, and the inner view covers 20 to
    // 30 by 10 to 20 in its corner.
    auto* box = new View(QRectF(20, 10, 100, 50));
    auto* inner = new View(QRectF(0, 0, 10, 10));
    content->addSubview(box);
    box->addSubview(inner);
    // Points in the content view's (unflipped) coordinates.
    EXPECT_EQ(content->hitTest(QPointF(25, 15)), inner);
    EXPECT_EQ(content->hitTest(QPointF(60, 40)), box);
    EXPECT_EQ(content->hitTest(QPointF(150, 90)), content);
    inner->setHidden(true);
    EXPECT_EQ(content->hitTest(QPointF(25, 15)), box);
    EXPECT_TRUE(inner->isHiddenOrHasHiddenAncestor());
    inner->setHidden(false);
    box->setHidden(true);
    // Hiding the box leaves the inner view's own flag alone; the ancestor-aware query is the one
    // that notices.
    EXPECT_FALSE(inner->isHidden());
    EXPECT_TRUE(inner->isHiddenOrHasHiddenAncestor());
    box->setHidden(false);
    EXPECT_EQ(inner->convertPointToView(QPointF(5, 5), content), QPointF(25, 15));
    EXPECT_EQ(content->convertPointToView(QPointF(25, 15), inner), QPointF(5, 5));
    EXPECT_EQ(inner->convertPointToView(QPointF(5, 5), nullptr), QPointF(25, 15));
    EXPECT_EQ(box->convertRectToView(QRectF(0, 0, 10, 10), content), QRectF(20, 10, 10, 10));
}

TEST_F(ViewTest, MoveHooksFrameNotificationsAndTracking)
{
    Window window(QRectF(0, 0, 200, 100));
    auto* view = new HookView(QRectF(0, 0, 50, 50));
    window.contentView()->addSubview(view);
    EXPECT_EQ(view->hooks, (QStringList{"willMoveToSuperview", "willMoveToWindow", "didMoveToSuperview", "didMoveToWindow"}));
    view->hooks.clear();
    int frameChanges = 0;
    NotificationCenter::defaultCenter().addObserver(this, View::FrameDidChangeNotification, view,
                                                    [&](const Notification&) { ++frameChanges; });
    view->setFrame(QRectF(10, 10, 60, 60));
    // With posting off the next setFrame still moves the view but sends nothing, so the count
    // stays at 1.
    view->setPostsFrameChangedNotifications(false);
    view->setFrame(QRectF(0, 0, 60, 60));
    EXPECT_EQ(frameChanges, 1);
    // The observer captures a local by reference, so it has to go before the test returns.
    NotificationCenter::defaultCenter().removeObserver(this);

    view->addTrackingArea(std::make_unique<TrackingArea>(QRectF(0, 0, 20, 20), TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveAlways, view));
    window.orderFront(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return view->isVisible(); }));
    // Widget pixels: the view is 60 high, so its point (5, 5) is the pixel (5, 55).
    auto move = [&](QPointF pixel) {
        QMouseEvent event(QEvent::MouseMove, pixel, view->mapToGlobal(pixel), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    // The first move enters the area, the second, at point (6, 6), stays inside and must add
    // nothing, and the third, at point (40, 50), leaves it.
    move(QPointF(5, 55));
    move(QPointF(6, 54));
    move(QPointF(40, 10));
    EXPECT_EQ(view->mouse, (QList<Event::Type>{Event::Type::MouseEntered, Event::Type::MouseExited}));

    view->removeFromSuperview();
    EXPECT_EQ(view->hooks.mid(view->hooks.size() - 4), (QStringList{"willLeaveSuperview", "willLeaveWindow", "didLeaveSuperview", "didLeaveWindow"}));
    // Once removed, the view has no parent that would delete it.
    delete view;
}

TEST(DisappearingItemEffectTest, CentredOnItsPointFadesAndReportsItsEndOnce)
{
    int ended = 0;
    QPointer<DisappearingItemEffect> effect = DisappearingItemEffect::show(QPoint(200, 150), {}, [&] { ++ended; });
    ASSERT_TRUE(effect);
    EXPECT_TRUE(effect->isVisible());
    EXPECT_EQ(effect->pos(), QPoint(200 - DisappearingItemEffect::DefaultSide / 2, 150 - DisappearingItemEffect::DefaultSide / 2));
    EXPECT_EQ(effect->size(), QSize(DisappearingItemEffect::DefaultSide, DisappearingItemEffect::DefaultSide));
    EXPECT_TRUE(effect->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(ended, 0);
    ASSERT_TRUE(test::runUntil([&] { return ended > 0; }, 30000));
    // The completion may run before the object is deleted, so the count is checked again after
    // deletion: the end must not be reported twice.
    EXPECT_TRUE(test::runUntil([&] { return effect.isNull(); }, 30000));
    EXPECT_EQ(ended, 1);

    // A given size is kept; no completion is fine too.
    QPointer<DisappearingItemEffect> small = DisappearingItemEffect::show(QPoint(10, 10), QSize(20, 30));
    EXPECT_EQ(small->size(), QSize(20, 30));
    EXPECT_TRUE(test::runUntil([&] { return small.isNull(); }, 30000));
}
