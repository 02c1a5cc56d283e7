/*
 * Lays the segments side by side from x 0 and uses the same rectangles for drawing and hit
 * testing. A press records its segment twice: the original stays fixed during the drag, while the
 * current one falls to -1 when the mouse leaves that segment and returns when it comes back. The
 * release selects the current segment, if there is one, and clears it. Drawing darkens the segment
 * that is current.
 */
#include "util/ui/CVResizingSegmentedCell.h"

#include "platform/ui/control/SegmentedControl.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"

using namespace platform;

std::unique_ptr<Cell> CVResizingSegmentedCell::copy() const
{
    return std::unique_ptr<Cell>(new CVResizingSegmentedCell(*this));
}

// Adds up the widths before the segment: with widths 40, 50 and 60, segment 2 starts at x 90. An
// index out of range gives an empty rectangle, which contains no point.
QRectF CVResizingSegmentedCell::frameOfSegment(int segment, const View* controlView) const
{
    if (segment < 0 || segment >= segmentCount())
        return QRectF();
    const double height = controlView ? controlView->bounds().height() : 0.0;
    double x = 0;
    for (int i = 0; i < segment; ++i)
        x += widthForSegment(i);
    return QRectF(x, 0, widthForSegment(segment), height);
}

int CVResizingSegmentedCell::segmentUnderPoint(const QPointF& point, const View* controlView) const
{
    // QRectF counts its edges as inside, so a point on a shared edge goes to the lower index.
    for (int i = 0; i < segmentCount(); ++i)
        if (frameOfSegment(i, controlView).contains(point))
            return i;
    return -1;
}

bool CVResizingSegmentedCell::startTrackingAt(const QPointF& startPoint, View* controlView)
{
    const int segment = segmentUnderPoint(startPoint, controlView);
    // A disabled segment is stored as -1, and continueTracking then keeps -1 for the whole drag.
    m_mouseDownSegment = isEnabledForSegment(segment) ? segment : -1;
    m_originalMouseDownSegment = m_mouseDownSegment;
    if (controlView)
        controlView->setNeedsDisplay(true);
    return true;
}

bool CVResizingSegmentedCell::continueTracking(const QPointF&, const QPointF& currentPoint, View* controlView)
{
    const bool inside = m_originalMouseDownSegment >= 0 &&
                        frameOfSegment(m_originalMouseDownSegment, controlView).contains(currentPoint);
    m_mouseDownSegment = inside ? m_originalMouseDownSegment : -1;
    if (controlView)
        controlView->setNeedsDisplay(true);
    return true;
}

void CVResizingSegmentedCell::stopTracking(const QPointF&, const QPointF& stopPoint, View* controlView, bool mouseIsUp)
{
    // The stop point decides too: a release outside the segment chooses nothing.
    if (m_mouseDownSegment >= 0 && !frameOfSegment(m_mouseDownSegment, controlView).contains(stopPoint))
        m_mouseDownSegment = -1;
    if (m_mouseDownSegment >= 0 && mouseIsUp) {
        // Only a segmented control sends the action; in another view the cell just takes the
        // selection.
        if (auto* control = qobject_cast<SegmentedControl*>(controlView)) {
            control->setSelectedSegment(m_mouseDownSegment);
            control->sendAction(action(), target());
        } else {
            setSelectedSegment(m_mouseDownSegment);
        }
    }
    m_mouseDownSegment = -1;
    if (controlView)
        controlView->setNeedsDisplay(true);
}

void CVResizingSegmentedCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    for (int i = 0; i < segmentCount(); ++i) {
        const QRectF frame = frameOfSegment(i, controlView).translated(cellFrame.topLeft()).intersected(cellFrame);
        drawSegment(i, frame, controlView);
        if (i == m_mouseDownSegment)
            context->fillRect(frame, Color::calibratedWhite(0.0, 0.15));
    }
}
