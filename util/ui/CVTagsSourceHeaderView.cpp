/*
 * Draws a search button over the left end of the base header and tracks the mouse on it. Press and
 * drag events refresh m_mouseDownOnSearchButton, which drawRect reads together with
 * m_searchVisible to choose the pressed look. The release clears the flag and may send the action,
 * and each of these steps asks for a redraw.
 */
#include "util/ui/CVTagsSourceHeaderView.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/view/Event.h"

using namespace platform;

CVTagsSourceHeaderView::CVTagsSourceHeaderView(const QRectF& frame, QWidget* parent) : CVSourceHeaderView(frame, parent) {}

void CVTagsSourceHeaderView::setSearchVisible(bool visible)
{
    if (visible == m_searchVisible)
        return;
    m_searchVisible = visible;
    setNeedsDisplay();
}

QRectF CVTagsSourceHeaderView::searchButtonRect() const
{
    const QRectF b = bounds();
    return QRectF(b.x(), b.y() + 1, CVSearchButtonWidth, b.height());
}

bool CVTagsSourceHeaderView::pointInButton(const Event& event) const
{
    // The event's location is in window coordinates, so it is converted to the view's own before
    // the test.
    return searchButtonRect().contains(convertPointFromView(event.locationInWindow(), nullptr));
}

void CVTagsSourceHeaderView::mouseDown(const Event& event)
{
    m_mouseDownOnSearchButton = pointInButton(event);
    setNeedsDisplay();
}

void CVTagsSourceHeaderView::mouseDragged(const Event& event)
{
    // Tested again on each move, so the button comes up when the mouse slides off it and goes down
    // when it returns.
    m_mouseDownOnSearchButton = pointInButton(event);
    setNeedsDisplay();
}

void CVTagsSourceHeaderView::mouseUp(const Event& event)
{
    m_mouseDownOnSearchButton = false;
    // The release point decides: a press that is dragged off the button and let go elsewhere sends
    // nothing, and neither does an empty action.
    if (pointInButton(event) && !m_searchAction.isEmpty())
        Application::sharedApplication().sendAction(m_searchAction, m_target, this);
    setNeedsDisplay();
}

void CVTagsSourceHeaderView::drawRect(const QRectF& dirtyRect)
{
    // The base paints the bar first; the button then covers its left end.
    CVSourceHeaderView::drawRect(dirtyRect);
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const QRectF button = searchButtonRect();
    if (m_searchVisible || m_mouseDownOnSearchButton) {
        const bool active = drawsActive();
        Gradient(Color::calibratedWhite(active ? 0.9 : 0.95), Color::calibratedWhite(active ? 0.55 : 0.7)).drawInRect(button, 90);
    }
    // The magnifier, drawn in code.
    context->saveGraphicsState();
    context->setStrokeColor(Color::calibratedWhite(0.25));
    // The centre sits 1 point left and 1 point up in y, leaving room for the handle on the other
    // side.
    const QPointF centre(button.center().x() - 1, button.center().y() + 1);
    BezierPath lens = BezierPath::bezierPathWithOvalInRect(QRectF(centre.x() - 3.5, centre.y() - 3.5, 7, 7));
    lens.setLineWidth(1.5);
    lens.stroke();
    BezierPath handle;
    // 2.5 on both axes is about 3.54 from the centre, so the handle starts on the rim of the lens,
    // whose radius is 3.5.
    handle.moveToPoint(QPointF(centre.x() + 2.5, centre.y() - 2.5));
    handle.lineToPoint(QPointF(centre.x() + 5.5, centre.y() - 5.5));
    handle.setLineWidth(2);
    handle.stroke();
    context->restoreGraphicsState();
    // A one-point line right of the button. The button starts 1 above the bar's origin, so the
    // height is cut by 1: in a bar 23 high the line runs from 1 to 23.
    context->fillRect(QRectF(button.x() + CVSearchButtonWidth, button.y(), 1, button.height() - 1), Color::calibratedWhite(0.4));
}
