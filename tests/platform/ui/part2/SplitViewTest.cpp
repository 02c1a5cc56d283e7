/*
 * Checks how a split view shares its space between two subviews and one divider, through code,
 * mouse events, resizing and saved defaults. A fixture builds a view 601 wide with a divider of 1,
 * so 600 remain and each side starts at 300. Positions pass through the subviews' minimum sizes
 * and the delegate's limits before they become frames. Frames are stored in the defaults once an
 * autosave name is set, and setting the same name on another view restores them.
 */
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/splitview/SplitView.h"
#include "platform/ui/splitview/SplitViewDelegate.h"
#include "tests/support/TestHelpers.h"

#include <QMouseEvent>
#include <QApplication>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Lets one chosen subview collapse, caps the divider position and counts resizes. While
// collapsible is null, neither subview may collapse.
class CollapsingDelegate : public SplitViewDelegate {
public:
    bool canCollapseSubview(SplitView*, QWidget* subview) override { return subview == collapsible; }
    double constrainMaxCoordinate(SplitView*, double proposed, int) override { return std::min(proposed, maxPosition); }
    void splitViewDidResizeSubviews(SplitView*) override { ++resizes; }
    QWidget* collapsible = nullptr;
    // Far beyond the 600 available here, so the cap has no effect until a test lowers it.
    double maxPosition = 10000;
    int resizes = 0;
};

// Builds a shown split view with two plain subviews. The defaults are handed over in the
// constructor, before a test can set an autosave name that reads them.
struct Fixture {
    SplitView split;
    QWidget* left = new QWidget;
    QWidget* right = new QWidget;
    Fixture(UserDefaults* defaults)
    {
        split.setUserDefaults(defaults);
        split.setDividerThickness(1);
        split.resize(601, 400);
        split.addSubview(left);
        split.addSubview(right);
        split.show();
    }
};

// On release the buttons argument is empty, because Qt reports the buttons still held after the
// event.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(SplitViewTest, RestoresItsFramesFromTheDefaults)
{
    UserDefaults defaults(test::makeTemporaryFolder() + "/defaults.plist");
    {
        Fixture a(&defaults);
        EXPECT_EQ(a.split.frameOfSubview(0), QRectF(0, 0, 300, 400));
        // Without an autosave name nothing is written, even though the view has frames.
        EXPECT_FALSE(defaults.hasKey("NSSplitView Subview Frames PortraitSplitView"));
        a.split.setAutosaveName("PortraitSplitView");
        a.split.setPosition(200, 0);
        // The divider takes 200 to 201, which leaves 601 - 201 = 400 for the right side.
        EXPECT_EQ(a.split.frameOfSubview(1), QRectF(201, 0, 400, 400));
    }
    // The first view is gone by now, so what is read here and restored below can come from the
    // defaults alone.
    const QVariantList saved = defaults.arrayForKey("NSSplitView Subview Frames PortraitSplitView");
    ASSERT_EQ(saved.size(), 2);
    // A record has one string per subview: x, y, width and height with six decimals, then two
    // flags.
    EXPECT_EQ(saved[0].toString(), "0.000000, 0.000000, 200.000000, 400.000000, NO, NO");

    Fixture b(&defaults);
    b.split.setAutosaveName("PortraitSplitView");
    EXPECT_EQ(b.split.frameOfSubview(0), QRectF(0, 0, 200, 400));
    EXPECT_EQ(b.left->geometry(), QRect(0, 0, 200, 400));

    // A record that does not fit the subviews is ignored.
    defaults.setObject(QVariantList { "garbage" }, "NSSplitView Subview Frames Other");
    Fixture c(&defaults);
    c.split.setAutosaveName("Other");
    EXPECT_EQ(c.split.frameOfSubview(0), QRectF(0, 0, 300, 400));
}

TEST(SplitViewTest, LimitsConstraintsCollapseAndDoubleClick)
{
    UserDefaults defaults(test::makeTemporaryFolder() + "/defaults.plist");
    Fixture f(&defaults);
    CollapsingDelegate delegate;
    delegate.collapsible = f.right;
    delegate.maxPosition = 500;
    f.split.setDelegate(&delegate);
    f.split.setMinimumSizeOfSubview(f.left, 100);
    f.split.setMinimumSizeOfSubview(f.right, 80);

    struct Move {
        double proposed;
        double leftWidth;
        bool rightCollapsed;
    };
    // The moves run in order on one view. At 530 the right side would keep 70, so the cap of 500
    // applies. At 590 it would keep 601 - 590 - 1 = 10, under half of 80, so it collapses despite
    // the cap and the left side gets all 600. The last move opens it again.
    const QList<Move> moves = {
        { 250, 250, false },
        { 20, 100, false },  // the left minimum holds; left cannot collapse
        { 530, 500, false }, // the delegate's maximum holds
        { 590, 600, true },  // pushed past half the right minimum: it collapses
        { 300, 300, false },
    };
    for (const Move& m : moves) {
        f.split.setPosition(m.proposed, 0);
        EXPECT_EQ(f.split.frameOfSubview(0).width(), m.leftWidth) << m.proposed;
        EXPECT_EQ(f.split.isSubviewCollapsed(f.right), m.rightCollapsed) << m.proposed;
    }
    EXPECT_GE(delegate.resizes, 5);

    int notices = 0;
    // Registered after the moves above, so the count covers just the two double clicks. The
    // address of notices identifies the observer for removal.
    NotificationCenter::defaultCenter().addObserver(&notices, SplitView::DidResizeSubviewsNotification, &f.split,
                                                    [&](const Notification& n) {
                                                        ++notices;
                                                        EXPECT_EQ(n.userInfo.value(SplitView::DividerIndexKey), 0);
                                                    });
    // A double click on the divider collapses the right subview and a second one brings it back.
    sendMouse(&f.split, QEvent::MouseButtonDblClick, QPointF(300.5, 100));
    EXPECT_TRUE(f.split.isSubviewCollapsed(f.right));
    EXPECT_TRUE(f.right->isHidden());
    EXPECT_EQ(f.split.frameOfSubview(0).width(), 600);
    sendMouse(&f.split, QEvent::MouseButtonDblClick, QPointF(600.5, 100));
    EXPECT_FALSE(f.split.isSubviewCollapsed(f.right));
    // The width from before the collapse comes back.
    EXPECT_EQ(f.split.frameOfSubview(0).width(), 300);
    EXPECT_EQ(notices, 2);

    // Dragging the divider.
    sendMouse(&f.split, QEvent::MouseButtonPress, QPointF(300.5, 50));
    // Moving the pointer by 50 moves the divider by 50, from 300 to 350.
    sendMouse(&f.split, QEvent::MouseMove, QPointF(350.5, 50));
    sendMouse(&f.split, QEvent::MouseButtonRelease, QPointF(350.5, 50));
    EXPECT_EQ(f.split.frameOfSubview(0).width(), 350);
    // The callback captures locals by reference, so it is removed before they go out of scope.
    NotificationCenter::defaultCenter().removeObserver(&notices);
}

TEST(SplitViewTest, ResizingKeepsProportionsAndFixedSubviews)
{
    class KeepLeft : public SplitViewDelegate {
    public:
        bool shouldAdjustSizeOfSubview(SplitView*, QWidget* subview) override { return subview != left; }
        QWidget* left = nullptr;
    };
    UserDefaults defaults(test::makeTemporaryFolder() + "/defaults.plist");
    Fixture f(&defaults);
    f.split.setPosition(200, 0);
    f.split.resize(901, 400);
    // The left side had 200 of 600, one third, and gets one third of 900.
    EXPECT_EQ(f.split.frameOfSubview(0).width(), 300);

    KeepLeft keep;
    keep.left = f.left;
    f.split.setDelegate(&keep);
    f.split.resize(601, 400);
    // Proportional sharing would shrink the left side to 200; the delegate keeps it at 300 and the
    // right side gives up all the space.
    EXPECT_EQ(f.split.frameOfSubview(0).width(), 300);
    EXPECT_EQ(f.split.frameOfSubview(1).width(), 300);

    f.split.setVertical(false);
    f.split.resize(200, 301);
    // QRectF::bottom is top plus height, so the 1 added here is exactly the divider's thickness.
    EXPECT_EQ(f.split.frameOfSubview(1).top(), f.split.frameOfSubview(0).bottom() + 1);
}
