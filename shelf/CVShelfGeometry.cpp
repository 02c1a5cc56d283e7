/*
 * Computes where the shelf window and its parts go, with no state kept between calls. Settings and
 * screens become an edge and a Docking, which the window functions turn into x, height and y. The
 * docking screen and the reference screen can differ, so gaps are taken between one screen's
 * visible area and another's frame. The height is settled before y, because the top and middle
 * positions derive y from it.
 */
#include "shelf/CVShelfGeometry.h"

#include <algorithm>
#include <cmath>

namespace CVShelfGeometry {

int screenEdge(qint64 setting, int dock)
{
    if (setting == LeftEdge || setting == RightEdge)
        return int(setting);
    return dock == DockRight ? LeftEdge : RightEdge;
}

int dockEdge(const Screen& reference)
{
    const QRectF& s = reference.frame;
    const QRectF& v = reference.visibleFrame;
    if (v.isEmpty())
        return DockBottom;
    // The gaps the panels leave, in y-up coordinates.
    const double left = v.x() - s.x();
    const double right = (s.x() + s.width()) - (v.x() + v.width());
    const double bottom = v.y() - s.y();
    const double top = (s.y() + s.height()) - (v.y() + v.height());
    // Ties go to the bottom, then left, then right. For a frame 1920 by 1080 at the origin and a
    // visible frame 1920 by 1040 at y 0, the gaps are 0, 0, 0 and 40, which gives DockTop.
    const double widest = std::max({left, right, bottom, top});
    if (widest <= 0 || bottom == widest)
        return DockBottom;
    if (left == widest)
        return DockLeft;
    if (right == widest)
        return DockRight;
    return DockTop;
}

int leftmostScreen(const QList<Screen>& screens, int reference)
{
    if (screens.isEmpty())
        return -1;
    // The clamp turns a negative or too large reference into a valid index, and with the strict
    // comparison below an equal screen does not replace the best so far.
    int best = std::clamp(reference, 0, int(screens.size()) - 1);
    for (int index = 0; index < screens.size(); ++index)
        if (screens[index].frame.x() < screens[best].frame.x())
            best = index;
    return best;
}

int rightmostScreen(const QList<Screen>& screens, int reference)
{
    if (screens.isEmpty())
        return -1;
    int best = std::clamp(reference, 0, int(screens.size()) - 1);
    for (int index = 0; index < screens.size(); ++index)
        if (screens[index].frame.x() + screens[index].frame.width() > screens[best].frame.x() + screens[best].frame.width())
            best = index;
    return best;
}

std::optional<Docking> docking(const QList<Screen>& screens, int reference, int edge, qint64 tabPosition, bool hideTab)
{
    if (screens.isEmpty())
        return std::nullopt;
    // An index out of range means the first screen here, so the helpers' own clamp, which would
    // take the last screen for a large index, does not come into play.
    const int ref = reference < 0 || reference >= screens.size() ? 0 : reference;
    const int dock = edge == LeftEdge ? leftmostScreen(screens, ref) : rightmostScreen(screens, ref);
    Docking result;
    result.screenFrame = screens[dock].frame;
    result.referenceVisible = screens[ref].visibleFrame.isEmpty() ? screens[ref].frame : screens[ref].visibleFrame;
    result.edge = edge == LeftEdge ? LeftEdge : RightEdge;
    result.tabPosition = int(tabPosition);
    result.hideTab = hideTab;
    return result;
}

std::optional<double> heightCap(const Docking& d)
{
    const QRectF& v = d.referenceVisible;
    const QRectF& s = d.screenFrame;
    const double bottomGap = v.y() - s.y();
    const double topGap = (s.y() + s.height()) - (v.y() + v.height());
    switch (d.tabPosition) {
    case TabTop:
        return v.height();
    case TabMiddle:
        // The window is centred on the full frame, so the larger gap has to stay free at both
        // ends: 1080 high with gaps of 70 below and 25 above leaves 1080 - 140 = 940.
        return s.height() - 2.0 * std::max(bottomGap, topGap);
    case TabBottom:
        return s.height() - topGap;
    default:
        return std::nullopt;
    }
}

double openX(const Docking& d, double width)
{
    return d.edge == LeftEdge ? d.screenFrame.x() : d.screenFrame.x() + d.screenFrame.width() - width;
}

double closedX(const Docking& d, double width)
{
    const QRectF& s = d.screenFrame;
    // A window 300 wide on a screen from x 0 to 1920 closes to x -272 at the left or 1892 at the
    // right, leaving 28 points visible; a hidden tab makes it -271 or 1891.
    double x = d.edge == LeftEdge ? s.x() - (width - TabControlHeight) : s.x() + s.width() - TabControlHeight;
    if (d.hideTab)
        x += d.edge == LeftEdge ? 1.0 : -1.0;
    return x;
}

QRectF windowFrameForFrame(const Docking& d, const QRectF& wanted, bool open)
{
    double h = wanted.height();
    const std::optional<double> cap = heightCap(d);
    if (cap)
        h = std::min(h, *cap);
    const double w = wanted.width();
    const double x = open ? openX(d, w) : closedX(d, w);
    const QRectF& v = d.referenceVisible;
    const QRectF& s = d.screenFrame;
    double y = wanted.y();
    switch (d.tabPosition) {
    case TabTop:
        y = v.y() + v.height() - h;
        break;
    case TabMiddle:
        y = s.y() + s.height() * 0.5 - std::floor(h * 0.5);
        break;
    case TabBottom:
        y = s.y();
        break;
    default:
        // An unknown tab position keeps the wanted y and height.
        break;
    }
    return QRectF(x, y, w, h);
}

double tabLength(double titleWidth, double viewHeight) { return std::min(viewHeight, std::ceil(titleWidth + 20.0)); }

ViewLayout viewLayout(const QRectF& b, int edge, qint64 tabPosition, double length, const QSizeF& handle)
{
    const double t = TabControlHeight;
    ViewLayout layout;
    const bool left = edge == LeftEdge;
    layout.tabRotation = left ? -90.0 : 90.0;
    const double l = length;
    double x = 0;
    double y = 0;
    if (left) {
        x = b.x() + b.width() - t;
        // y is the tab's upper end here and its lower end in the other branch, because the turns
        // run in opposite directions. In bounds 400 high from y 0 with a length of 100, the middle
        // gives 250 here and 150 there, and both tabs cover 150 to 250.
        y = tabPosition == TabTop ? b.y() + b.height() : tabPosition == TabBottom ? b.y() + l : std::floor(b.y() + b.height() / 2 + l / 2);
    } else {
        x = b.x() + t;
        y = tabPosition == TabTop ? b.y() + b.height() - l : tabPosition == TabBottom ? b.y() : std::floor(b.y() + b.height() / 2 - l / 2);
    }
    layout.tabFrame = QRectF(x, y, l, t);
    // Turned about its frame origin: clockwise at the left edge (hanging down from the origin), counter-
    // clockwise at the right edge (standing up, to the origin's left).
    layout.tabRect = left ? QRectF(x, y - l, t, l) : QRectF(x - t, y, t, l);
    layout.contentFrame = left ? QRectF(b.x(), b.y(), b.width() - t, b.height()) : QRectF(b.x() + t, b.y(), b.width() - t, b.height());
    const double rw = handle.width();
    const double rh = handle.height();
    const double hx = left ? b.width() - (rw + t + ResizeViewIndent) : t + ResizeViewIndent;
    // With the tab at the bottom the window's lower end stays fixed on the screen, so the handle
    // goes to the upper end, which moves.
    if (tabPosition == TabBottom) {
        layout.resizeImage = left ? QStringLiteral("ShelfResizeControlBottomLeft") : QStringLiteral("ShelfResizeControlBottomRight");
        layout.resizeFrame = QRectF(hx, b.y() + b.height() - (rh + ResizeViewIndent), rw, rh);
    } else {
        layout.resizeImage = left ? QStringLiteral("ShelfResizeControlLeft") : QStringLiteral("ShelfResizeControlRight");
        layout.resizeFrame = QRectF(hx, ResizeViewIndent, rw, rh);
    }
    return layout;
}

ResizeStep resizeStep(double width, double height, const QPointF& start, const QPointF& point, int edge, qint64 tabPosition,
                      double visibleHeight)
{
    // The distance moved, turned so that outward is positive: the handle faces away from the screen
    // edge, and down (or up, with the tab at the bottom).
    const double sx = edge == RightEdge ? -1.0 : 1.0;
    const double sy = tabPosition == TabBottom ? 1.0 : -1.0;
    // The start is in handle coordinates, which follow the window. At the left edge, width 440
    // with start x 10 and point x 30 gives 460; the limit cuts it to 450 and start x becomes 20,
    // just where the pointer lies once the handle has moved 10 points.
    ResizeStep step{width + sx * (point.x() - start.x()), height + sy * (point.y() - start.y()), start};
    // What a limit takes moves the start the same way, so it is not counted again.
    if (step.width > MaxShelfWidth) {
        step.start.rx() += sx * (step.width - MaxShelfWidth);
        step.width = MaxShelfWidth;
    } else if (step.width < MinShelfWidth) {
        step.start.rx() -= sx * (MinShelfWidth - step.width);
        step.width = MinShelfWidth;
    }
    // The visible height limits only when it is at least the minimum, so the two limits can't pull
    // against each other.
    if (step.height > visibleHeight && visibleHeight >= MinShelfHeight) {
        step.start.ry() += sy * (step.height - visibleHeight);
        step.height = visibleHeight;
    } else if (step.height < MinShelfHeight) {
        step.start.ry() -= sy * (MinShelfHeight - step.height);
        step.height = MinShelfHeight;
    }
    return step;
}

QRectF frameFittingDropList(const Docking& d, const QRectF& current, double rows, double rowHeight, double tabLength)
{
    const QRectF& v = d.referenceVisible;
    const QRectF& s = d.screenFrame;
    const double bottomGap = v.y() - s.y();
    const double topGap = (s.y() + s.height()) - (v.y() + v.height());
    double h = current.height();
    double y = current.y();
    const double wanted = rows * rowHeight;
    switch (d.tabPosition) {
    case TabTop:
        h = std::min(wanted, v.height());
        break;
    case TabMiddle:
        h = std::min(wanted, s.height() - 2.0 * std::max(bottomGap, topGap));
        break;
    case TabBottom:
        h = std::min(wanted, s.height() - topGap);
        break;
    default:
        break;
    }
    // The minimum is applied after the room on the screen and wins over it, also for an unknown
    // position. Five rows of 20 with a tab 100 long ask for 100 and get 24 + 100 = 124.
    h = std::max(h, 4.0 * WindowCornerRadius + tabLength);
    switch (d.tabPosition) {
    case TabTop:
        y = v.y() + v.height() - h;
        break;
    case TabMiddle:
        y = s.y() + s.height() * 0.5 - std::floor(h * 0.5);
        break;
    case TabBottom:
        y = s.y();
        break;
    default:
        break;
    }
    return QRectF(current.x(), y, current.width(), h);
}

} // namespace CVShelfGeometry
