/*
 * Fills the view with the window background colour set on waking from the nib, then draws a line
 * one unit high at the far y end of its bounds.
 */
#include "util/ui/CVPathView.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "util/ui/ColorExtensions.h"

using namespace platform;

CVPathView::CVPathView(const QRectF& frame, QWidget* parent) : CVSolidColorView(frame, parent) {}

void CVPathView::awakeFromNib()
{
    CVSolidColorView::awakeFromNib();
    setBackgroundColor(Color::windowBackgroundColor());
}

void CVPathView::drawRect(const QRectF& dirtyRect)
{
    // The background goes first, or it would cover the line.
    CVSolidColorView::drawRect(dirtyRect);
    const QRectF rect = bounds();
    GraphicsContext::current()->fillRect(QRectF(rect.x(), rect.y() + rect.height() - 1, rect.width(), 1),
                                         CVExtensions::frameColorForView(this));
}
