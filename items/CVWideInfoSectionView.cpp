/*
 * Paints optional grey lines, one unit wide, over the left and top edges of a panel section and
 * ends field editing when the background is clicked; the setters store a flag and ask for a
 * redraw, and drawRect reads the flags.
 */
#include "items/CVWideInfoSectionView.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/window/Window.h"

using namespace platform;

CVWideInfoSectionView::CVWideInfoSectionView(const QRectF& frame, QWidget* parent) : CVInfoSectionView(frame, parent) {}

void CVWideInfoSectionView::setDrawsLeftBorder(bool flag)
{
    m_drawsLeftBorder = flag;
    setNeedsDisplay();
}

void CVWideInfoSectionView::setDrawsTopBorder(bool flag)
{
    m_drawsTopBorder = flag;
    setNeedsDisplay();
}

void CVWideInfoSectionView::drawRect(const QRectF& dirtyRect)
{
    // The base class paints first, so its drawing cannot cover the lines.
    CVInfoSectionView::drawRect(dirtyRect);
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // With both flags set the lines overlap in the corner, in the same colour.
    const QRectF all = bounds();
    if (m_drawsLeftBorder)
        context->fillRect(QRectF(all.x(), all.y(), 1, all.height()), Color::grayColor());
    if (m_drawsTopBorder)
        context->fillRect(QRectF(all.x(), all.y(), all.width(), 1), Color::grayColor());
}

void CVWideInfoSectionView::mouseDown(const Event&)
{
    if (Window* window = this->window())
    {
        window->endEditingFor(nullptr);
        window->makeFirstResponder(window);
    }
}
