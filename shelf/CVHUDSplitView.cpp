/*
 * Marks the divider with three 10 by 1 lines, centred across its width.
 */
#include "shelf/CVHUDSplitView.h"

#include "platform/ui/drawing/Color.h"

#include <QPainter>

using namespace platform;

CVHUDSplitView::CVHUDSplitView(QWidget* parent) : SplitView(parent) { setDividerThickness(9); }

QList<QRectF> CVHUDSplitView::gripLinesForDivider(const QRectF& divider)
{
    // A divider 200 wide at x = 0 gives 100 - 5 = 95. In its 9 points of height the lines leave 2
    // points free above and below.
    const double x = divider.x() + divider.width() / 2 - 5;
    return { QRectF(x, divider.y() + 2, 10, 1), QRectF(x, divider.y() + 4, 10, 1), QRectF(x, divider.y() + 6, 10, 1) };
}

void CVHUDSplitView::drawDividerInRect(QPainter& painter, const QRectF& rect)
{
    if (isVertical())
        SplitView::drawDividerInRect(painter, rect);
    for (const QRectF& line : gripLinesForDivider(rect))
        painter.fillRect(line, Color::deviceWhite(0.5, 1.0));
}
