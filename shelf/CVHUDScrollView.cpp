/*
 * Swaps both scrollers of a scroll view for HUD ones at construction, and paints a frame line
 * around the view on request.
 */
#include "shelf/CVHUDScrollView.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "shelf/CVHUDScroller.h"

using namespace platform;

CVHUDScrollView::CVHUDScrollView(const QRectF& frame, QWidget* parent) : ScrollView(frame, parent) { replaceScrollers(); }

void CVHUDScrollView::replaceScrollers()
{
    auto replace = [this](QScrollBar* old, Qt::Orientation orientation) {
        auto* scroller = new CVHUDScroller(orientation);
        // The new scroller takes the place and size of the one it replaces.
        if (old)
            scroller->setGeometry(old->geometry());
        scroller->setShowsArrows(false);
        return scroller;
    };
    setVerticalScroller(replace(verticalScroller(), Qt::Vertical));
    setHorizontalScroller(replace(horizontalScroller(), Qt::Horizontal));
}

// Answers null if a scroller of another class has been set since.
CVHUDScroller* CVHUDScrollView::hudVerticalScroller() const { return qobject_cast<CVHUDScroller*>(verticalScroller()); }

CVHUDScroller* CVHUDScrollView::hudHorizontalScroller() const { return qobject_cast<CVHUDScroller*>(horizontalScroller()); }

void CVHUDScrollView::setBorderType(BorderType type)
{
    m_borderType = type;
    setNeedsDisplay(true);
}

void CVHUDScrollView::drawRect(const QRectF& dirtyRect)
{
    // The base draws first so that the frame line lies on top. The three bordered types all get
    // the same line.
    ScrollView::drawRect(dirtyRect);
    if (m_borderType == BorderType::NoBorder)
        return;
    if (GraphicsContext* context = GraphicsContext::current()) {
        context->setFillColor(Color::calibratedWhite(0.0, 0.9));
        context->frameRect(bounds(), 1.0);
    }
}
