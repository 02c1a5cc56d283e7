/*
 * Draws a row's separator by deriving a thin rectangle from the row's frame and filling it in the
 * current graphics context, if there is one.
 */
#include "items/CVTableRowSeparatorCell.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <cmath>

using namespace platform;

std::unique_ptr<Cell> CVTableRowSeparatorCell::copy() const
{
    return std::unique_ptr<Cell>(new CVTableRowSeparatorCell(*this));
}

QRectF CVTableRowSeparatorCell::lineRectForFrame(const QRectF& cellFrame, bool flipped)
{
    const QRectF inset = cellFrame.adjusted(3, 0, -3, 0);
    // A flipped row at y 100 and 17 high gives 100 + floor(7.5) = 107; rounding down keeps the
    // line on whole points when the row starts on one.
    const double y = flipped ? inset.y() + std::floor((inset.height() - 2) / 2) : inset.y();
    return QRectF(inset.x(), y, inset.width(), 2);
}

void CVTableRowSeparatorCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const bool flipped = controlView ? controlView->isFlipped() : context->isFlipped();
    context->fillRect(lineRectForFrame(cellFrame, flipped), Color::calibratedWhite(0.8, 1.0));
}
