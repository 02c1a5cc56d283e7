/*
 * Places the rating beside a row's thumbnail and turns mouse positions into whole ratings. In a
 * table, drawing and hit-testing both go through boundsFrameForCellFrame, so the dots respond
 * where they are painted. Press, drag and release each store the rating under the pointer and ask
 * for a redraw, unless the flag to ignore the press is set.
 */
#include "items/CVThumbnailRatingCell.h"

#include "platform/ui/table/TableView.h"

#include <cmath>

using namespace platform;

CVThumbnailRatingCell::CVThumbnailRatingCell() = default;

std::unique_ptr<Cell> CVThumbnailRatingCell::copy() const
{
    // Plain new, because make_unique cannot reach the protected copy constructor; the value-change
    // handler is copied along.
    return std::unique_ptr<Cell>(new CVThumbnailRatingCell(*this));
}

QRectF CVThumbnailRatingCell::boundsFrameForCellFrame(const QRectF& cellFrame, View*) const
{
    const QSizeF size = cellSizeForBounds(cellFrame);
    // The thumbnail counts as a square 2 less than the row's height: a row 50 high puts the dots
    // at x + 52.
    const double side = cellFrame.height() - 2;
    return QRectF(cellFrame.x() + side + 4, cellFrame.y() + cellFrame.height() / 2 - size.height() / 2, size.width(),
                  size.height());
}

double CVThumbnailRatingCell::ratingAtPoint(const QPointF& point, View* controlView) const
{
    QRectF rect = controlView ? controlView->bounds() : QRectF();
    if (TableView* table = TableView::tableViewForControlView(controlView)) {
        const qsizetype row = table->rowAtPoint(point);
        const qsizetype column = std::max<qsizetype>(0, table->columnAtPoint(point));
        if (row >= 0)
            rect = boundsFrameForCellFrame(table->frameOfCell(column, row), controlView);
    }
    if (isBordered())
        rect.adjust(CVRatingCellBorderWidth, CVRatingCellBorderWidth, -CVRatingCellBorderWidth, -CVRatingCellBorderWidth);
    const double lowest = std::trunc(minValue());
    const double highest = std::trunc(maxValue());
    if (maxValue() <= 0 || rect.width() <= 0)
        return lowest;
    // With a width of 65 and a maximum of 5, each step is 13 wide: 30 from the left gives 2.3, so
    // 2, and 33 gives 2.5, so 3.
    const double rating = double(std::lround((point.x() - rect.x()) / (rect.width() / maxValue())));
    if (rating < lowest)
        return lowest;
    if (rating > highest)
        return highest;
    return rating;
}

void CVThumbnailRatingCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    CVRatingIndicatorCell::drawWithFrame(boundsFrameForCellFrame(cellFrame, controlView), controlView);
}

void CVThumbnailRatingCell::takeRatingAt(const QPointF& point, View* controlView)
{
    const double rating = ratingAtPoint(point, controlView);
    // Compared before the new value is stored, since afterwards the two would be equal.
    const bool changed = rating != doubleValue();
    setDoubleValue(rating);
    if (controlView)
        controlView->update();
    if (changed && isContinuous() && m_valueChanged)
        m_valueChanged();
}

bool CVThumbnailRatingCell::startTrackingAt(const QPointF& startPoint, View* controlView)
{
    if (!ignoreNextMouseDown())
        takeRatingAt(startPoint, controlView);
    return true;
}

bool CVThumbnailRatingCell::continueTracking(const QPointF&, const QPointF& currentPoint, View* controlView)
{
    if (!ignoreNextMouseDown())
        takeRatingAt(currentPoint, controlView);
    return true;
}

void CVThumbnailRatingCell::stopTracking(const QPointF&, const QPointF& stopPoint, View* controlView, bool)
{
    // The flag covers the whole press, drag and release, so it is cleared only here.
    if (ignoreNextMouseDown()) {
        setIgnoreNextMouseDown(false);
        return;
    }
    takeRatingAt(stopPoint, controlView);
}
