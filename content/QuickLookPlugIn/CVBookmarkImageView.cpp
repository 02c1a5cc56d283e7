/*
 * Waits inside mouseDown for the mouse-up and judges the click by that later event, so the first
 * click of a pair ends with a count of 1 and sends nothing.
 */
#include "content/QuickLookPlugIn/CVBookmarkImageView.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/view/Event.h"

CVBookmarkImageView::CVBookmarkImageView(const QRectF& frame, QWidget* parent) : platform::ImageView(frame, parent) {}

void CVBookmarkImageView::mouseDown(const platform::Event& event)
{
    using platform::Event;
    if (event.type() != Event::Type::LeftMouseDown) {
        platform::ImageView::mouseDown(event);
        return;
    }
    // Everything up to the mouse-up is this view's: no drag of the image starts.
    const Event up = platform::Application::sharedApplication().nextEventMatchingMask(
        Event::maskFor(Event::Type::LeftMouseUp), -1);
    // The event's location is in window coordinates, while bounds() is in the view's own.
    const QPointF location = convertPointFromView(up.locationInWindow(), nullptr);
    if (up.clickCount() == 2 && bounds().contains(location))
        sendAction(action(), target());
}
