/*
 * Gives the divider zero thickness and clears any divider area it is still asked to draw.
 */
#include "util/ui/CVZeroPixelSplitView.h"

#include <QPainter>

CVZeroPixelSplitView::CVZeroPixelSplitView(QWidget* parent) : SplitView(parent) { setDividerThickness(0); }

void CVZeroPixelSplitView::drawDividerInRect(QPainter& painter, const QRectF& rect)
{
    painter.save();
    // Source mode overwrites the pixels; in the default mode a transparent fill would change
    // nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect, Qt::transparent);
    painter.restore();
}
