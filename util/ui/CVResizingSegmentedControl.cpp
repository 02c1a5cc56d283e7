/*
 * Divides the view's width among the segments whenever its frame or bounds change. awakeFromNib
 * turns on both notifications and listens for this view's own. viewGeometryDidChange then writes
 * the widths into the cell, which lays out and hit tests by them, and asks for a redraw.
 */
#include "util/ui/CVResizingSegmentedControl.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <cmath>

using namespace platform;

CVResizingSegmentedControl::CVResizingSegmentedControl(const QRectF& frame, QWidget* parent)
    : SegmentedControl(std::make_unique<CVResizingSegmentedCell>(), frame, parent)
{
}

CVResizingSegmentedControl::~CVResizingSegmentedControl() { NotificationCenter::defaultCenter().removeObserver(this); }

void CVResizingSegmentedControl::awakeFromNib()
{
    SegmentedControl::awakeFromNib();
    setPostsFrameChangedNotifications(true);
    setPostsBoundsChangedNotifications(true);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Drops earlier registrations first, so a second awakeFromNib does not leave two observers per
    // notification.
    center.removeObserver(this);
    const auto changed = [this](const Notification&) { viewGeometryDidChange(); };
    center.addObserver(this, FrameDidChangeNotification, this, changed);
    center.addObserver(this, BoundsDidChangeNotification, this, changed);
}

void CVResizingSegmentedControl::viewGeometryDidChange()
{
    const int count = segmentCount();
    if (count <= 0)
        return;
    const double width = bounds().width();
    const double share = std::floor(width / count);
    for (int i = 0; i < count - 1; ++i)
        segmentedCell()->setWidth(share, i);
    // Shares are whole points, so the last segment takes the rest: 100 points over 3 segments give
    // 33, 33 and 34.
    segmentedCell()->setWidth(std::max(0.0, width - (count - 1) * share), count - 1);
    update();
}

void CVResizingSegmentedControl::drawRect(const QRectF& dirtyRect)
{
    SegmentedControl::drawRect(dirtyRect);
    const QRectF rect = bounds();
    GraphicsContext::current()->fillRect(QRectF(rect.x(), rect.y() + rect.height() - 1, 1, 1), Color::grayColor());
}
