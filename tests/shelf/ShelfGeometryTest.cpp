#include "shelf/CVShelfGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CVShelfGeometry;

namespace {

// Two screen sizes, each with a 22-point menu bar gap at the top and a 40-point panel at the bottom.
Screen screenOf(double w, double h) { return {QRectF(0, 0, w, h), QRectF(0, 40, w, h - 40 - 22)}; }

} // namespace

// The docked frame of a 300 x 500 window for every edge, tab position and state, on two screen sizes.
TEST(ShelfGeometryTest, DockedFramesForEveryEdgeAndTabPosition)
{
    struct Row {
        double screenWidth, screenHeight;
        int edge;
        int position;
        bool open;
        QRectF expected;
    };
    // Middle cap: h - 2 * max(40, 22) = h - 80; bottom cap: h - 22; top cap: the visible height h - 62.
    const Row rows[] = {
        {1600, 1000, RightEdge, TabTop, true, QRectF(1300, 1000 - 22 - 500, 300, 500)},
        {1600, 1000, RightEdge, TabTop, false, QRectF(1600 - 28, 478, 300, 500)},
        {1600, 1000, RightEdge, TabMiddle, true, QRectF(1300, 500 - 250, 300, 500)},
        {1600, 1000, RightEdge, TabBottom, false, QRectF(1572, 0, 300, 500)},
        {1600, 1000, LeftEdge, TabTop, true, QRectF(0, 478, 300, 500)},
        {1600, 1000, LeftEdge, TabTop, false, QRectF(-(300 - 28), 478, 300, 500)},
        {1600, 1000, LeftEdge, TabMiddle, false, QRectF(-272, 250, 300, 500)},
        {1600, 1000, LeftEdge, TabBottom, true, QRectF(0, 0, 300, 500)},
        // A small screen caps the height: top 400 - 62 = 338, middle 400 - 80 = 320, bottom 400 - 22 = 378.
        {640, 400, RightEdge, TabTop, true, QRectF(340, 400 - 22 - 338, 300, 338)},
        {640, 400, RightEdge, TabMiddle, false, QRectF(612, 200 - 160, 300, 320)},
        {640, 400, LeftEdge, TabBottom, false, QRectF(-272, 0, 300, 378)},
        {640, 400, LeftEdge, TabMiddle, true, QRectF(0, 40, 300, 320)},
    };
    for (const Row& row : rows) {
        const std::optional<Docking> d = docking({screenOf(row.screenWidth, row.screenHeight)}, 0, row.edge, row.position, false);
        ASSERT_TRUE(d);
        EXPECT_EQ(windowFrameForFrame(*d, QRectF(55, 66, 300, 500), row.open), row.expected)
            << row.screenWidth << "x" << row.screenHeight << " edge " << row.edge << " position " << row.position << " open " << row.open;
    }
}

TEST(ShelfGeometryTest, HiddenTabLeavesOnePointAndMiddleCapFollowsTheWiderGap)
{
    // Closed at the right edge with the tab hidden: one point more off the edge.
    const Screen wide{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 878)};
    std::optional<Docking> d = docking({wide}, 0, RightEdge, TabMiddle, true);
    ASSERT_TRUE(d);
    EXPECT_EQ(closedX(*d, 300), 1440 - 29);
    d->hideTab = false;
    EXPECT_EQ(closedX(*d, 300), 1440 - 28);
    // A 22-point menu bar and no panel: the middle cap is 900 - 44 = 856, a 400-high window sits at 450 - 200.
    EXPECT_EQ(*heightCap(*d), 856);
    EXPECT_EQ(windowFrameForFrame(*d, QRectF(0, 0, 300, 400), true).y(), 250);
    // An unknown tab position keeps the wanted height and y.
    d->tabPosition = 7;
    EXPECT_FALSE(heightCap(*d));
    EXPECT_EQ(windowFrameForFrame(*d, QRectF(0, 33, 300, 2000), true), QRectF(1140, 33, 300, 2000));
}

TEST(ShelfGeometryTest, EdgeAndScreenChoice)
{
    // The panel on the right puts the shelf on the left; anywhere else (or none) on the right.
    EXPECT_EQ(screenEdge(0, DockRight), LeftEdge);
    EXPECT_EQ(screenEdge(0, DockBottom), RightEdge);
    EXPECT_EQ(screenEdge(0, DockLeft), RightEdge);
    EXPECT_EQ(screenEdge(1, DockRight), LeftEdge);
    EXPECT_EQ(screenEdge(2, DockRight), RightEdge);
    EXPECT_EQ(dockEdge({QRectF(0, 0, 1000, 800), QRectF(0, 0, 950, 800)}), DockRight);
    EXPECT_EQ(dockEdge({QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 800)}), DockBottom);
    // Two screens with equal left ends keep the reference; the rightmost is the one reaching furthest.
    const QList<Screen> screens = {{QRectF(0, 0, 1000, 800), {}}, {QRectF(0, 800, 1200, 800), {}}, {QRectF(-500, 0, 500, 800), {}}};
    EXPECT_EQ(leftmostScreen(screens, 0), 2);
    EXPECT_EQ(leftmostScreen(screens.mid(0, 2), 1), 1);
    EXPECT_EQ(rightmostScreen(screens, 0), 1);
    const std::optional<Docking> left = docking(screens, 0, LeftEdge, TabTop, false);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->screenFrame, QRectF(-500, 0, 500, 800));
}

// The tab, content and handle frames of the shelf view.
TEST(ShelfGeometryTest, ViewLayoutPlacesTabContentAndHandle)
{
    // Left edge, tab at the top, view 300 x 600, tab length 100, handle 12 x 12.
    ViewLayout layout = viewLayout(QRectF(0, 0, 300, 600), LeftEdge, TabTop, 100, QSizeF(12, 12));
    EXPECT_EQ(layout.tabFrame, QRectF(272, 600, 100, 28));
    EXPECT_EQ(layout.tabRotation, -90);
    EXPECT_EQ(layout.tabRect, QRectF(272, 500, 28, 100));
    EXPECT_EQ(layout.contentFrame, QRectF(0, 0, 272, 600));
    EXPECT_EQ(layout.resizeFrame, QRectF(300 - 12 - 36, 8, 12, 12));
    EXPECT_EQ(layout.resizeImage, QStringLiteral("ShelfResizeControlLeft"));
    // Right edge, tab at the bottom.
    layout = viewLayout(QRectF(0, 0, 300, 600), RightEdge, TabBottom, 100, QSizeF(12, 12));
    EXPECT_EQ(layout.tabFrame, QRectF(28, 0, 100, 28));
    EXPECT_EQ(layout.tabRotation, 90);
    EXPECT_EQ(layout.tabRect, QRectF(0, 0, 28, 100));
    EXPECT_EQ(layout.contentFrame, QRectF(28, 0, 272, 600));
    EXPECT_EQ(layout.resizeFrame, QRectF(36, 600 - 12 - 8, 12, 12));
    EXPECT_EQ(layout.resizeImage, QStringLiteral("ShelfResizeControlBottomRight"));
    // Middle positions centre the tab.
    EXPECT_EQ(viewLayout(QRectF(0, 0, 300, 600), RightEdge, TabMiddle, 101, QSizeF(12, 12)).tabFrame.y(), std::floor(300 - 50.5));
    EXPECT_EQ(viewLayout(QRectF(0, 0, 300, 600), LeftEdge, TabMiddle, 101, QSizeF(12, 12)).tabFrame.y(), std::floor(300 + 50.5));
    // A title wider than the view is as long as the view is high.
    EXPECT_EQ(tabLength(900, 600), 600);
    EXPECT_EQ(tabLength(80.2, 600), 101);
}

// A resize drag stops at the limits, and turning back shrinks again at once.
TEST(ShelfGeometryTest, ResizeKeepsLimitsAndFollowsThePointerBack)
{
    // Right edge, tab at the top: outward is to the left (x falls) and down (y falls).
    ResizeStep step = resizeStep(400, 500, QPointF(10, 10), QPointF(-90, -20), RightEdge, TabTop, 700);
    EXPECT_EQ(step.width, 450);
    EXPECT_EQ(step.height, 530);
    // The handle moved 50 points left with the window (the pointer now reads 50 further right in its
    // coordinates, and 30 higher as the window grew down); moving back 20 points shrinks by 20.
    step = resizeStep(step.width, step.height, step.start, QPointF(-90 + 50 + 20, -20 + 30), RightEdge, TabTop, 700);
    EXPECT_EQ(step.width, 430);
    // Left edge: outward is to the right; the same holds mirrored, and the height stops at the screen.
    step = resizeStep(400, 500, QPointF(10, 10), QPointF(110, -300), LeftEdge, TabTop, 700);
    EXPECT_EQ(step.width, 450);
    EXPECT_EQ(step.height, 700);
    // The handle moved 50 right and 200 down with the window; back 30 left and 10 up from there.
    step = resizeStep(step.width, step.height, step.start, QPointF(110 - 50 - 30, -300 + 200 + 10), LeftEdge, TabTop, 700);
    EXPECT_EQ(step.width, 420);
    EXPECT_EQ(step.height, 690);
    // Below the minimums.
    step = resizeStep(230, 310, QPointF(0, 0), QPointF(50, -50), RightEdge, TabBottom, 700);
    EXPECT_EQ(step.width, 220);
    EXPECT_EQ(step.height, 300);
}

TEST(ShelfGeometryTest, DropListFitsItsRows)
{
    const std::optional<Docking> d = docking({screenOf(1600, 1000)}, 0, RightEdge, TabTop, false);
    ASSERT_TRUE(d);
    // 10 rows of 20 points at the top: 200 high under the menu bar.
    EXPECT_EQ(frameFittingDropList(*d, QRectF(1300, 0, 300, 600), 10, 20, 100), QRectF(1300, 978 - 200, 300, 200));
    // Few rows still leave room for the tab and the corners.
    EXPECT_EQ(frameFittingDropList(*d, QRectF(1300, 0, 300, 600), 1, 20, 100).height(), 124);
    // Many rows stop at the visible height.
    EXPECT_EQ(frameFittingDropList(*d, QRectF(1300, 0, 300, 600), 500, 20, 100).height(), 938);
}
