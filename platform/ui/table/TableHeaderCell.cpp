/*
 * Draws a column's header: a grey background, edge lines, the title and a triangle for the sort
 * direction. The cell looks up its column in the table by index at each draw, so sorting and
 * highlighting follow the table's present state. drawWithFrame leads to drawInteriorWithFrame,
 * which makes room for the triangle before the title is drawn.
 */
#include "platform/ui/table/TableHeaderCell.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableView.h"

#include <cmath>

namespace platform {

TableHeaderCell::TableHeaderCell(const QString& title)
    : TextFieldCell(title)
{
}

std::unique_ptr<Cell> TableHeaderCell::copy() const
{
    return std::unique_ptr<Cell>(new TableHeaderCell(*this));
}

QRectF TableHeaderCell::sortIndicatorRectForBounds(const QRectF& bounds) const
{
    // A strip 12 wide that ends 4 short of the right edge: bounds from 0 to 100 give 84 to 96.
    return QRectF(bounds.right() - 16, bounds.top(), 12, bounds.height());
}

// Compares the key of the column's prototype with the first sort descriptor; later descriptors
// don't mark a header. On false, ascending is left untouched, so the caller must give it a value
// first.
bool TableHeaderCell::isSortedColumn(bool* ascending) const
{
    if (!m_tableView || m_column < 0)
        return false;
    const QList<SortDescriptor> descriptors = m_tableView->sortDescriptors();
    TableColumn* column = m_tableView->tableColumns().value(m_column);
    if (descriptors.isEmpty() || !column || !column->sortDescriptorPrototype()
        || column->sortDescriptorPrototype()->key() != descriptors.first().key())
        return false;
    if (ascending)
        *ascending = descriptors.first().ascending();
    return true;
}

bool TableHeaderCell::isHighlightedColumn() const
{
    if (isHighlighted())
        return true;
    // The null check matters: with no highlighted column and an index out of range, both sides
    // would be null and compare equal.
    return m_tableView && m_column >= 0 && m_tableView->highlightedTableColumn()
           && m_tableView->highlightedTableColumn() == m_tableView->tableColumns().value(m_column);
}

void TableHeaderCell::drawSortIndicatorWithFrame(const QRectF& cellFrame, View*, bool ascending, int priority)
{
    // Only the primary sort column, priority 0, gets a triangle; drawInteriorWithFrame passes 1
    // for an unsorted column.
    if (priority != 0)
        return;
    const QRectF s = sortIndicatorRectForBounds(QRectF(0, 0, cellFrame.width(), cellFrame.height()));
    // Centres a base 7 wide in the strip on half units. In a frame 100 wide at x 0 it runs from
    // 86.5 to 93.5 with the apex at 90; a height of 17 puts the middle at 8.5.
    const double left = cellFrame.x() + s.x() + std::floor((s.width() - 7) / 2) + 0.5;
    const double apexX = cellFrame.x() + s.x() + s.width() / 2;
    const double middle = cellFrame.y() + std::floor(cellFrame.height() / 2) + 0.5;
    const double top = middle - 3.25;
    const double bottom = middle + 3.25;
    BezierPath triangle;
    // Flipped coordinates: ascending points up.
    triangle.moveToPoint(QPointF(left, ascending ? bottom : top));
    triangle.lineToPoint(QPointF(left + 7, ascending ? bottom : top));
    triangle.lineToPoint(QPointF(apexX, ascending ? top : bottom));
    triangle.closePath();
    if (GraphicsContext* context = GraphicsContext::current()) {
        context->setFillColor(QColor::fromRgbF(0.25f, 0.25f, 0.25f));
        context->fillPath(triangle);
    }
}

void TableHeaderCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    drawInteriorWithFrame(cellFrame, controlView);
}

void TableHeaderCell::drawInteriorWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // The on state outranks highlighting and gives the darkest grey.
    const float white = state() == OnState ? 0.8f : (isHighlightedColumn() ? 0.86f : 0.93f);
    context->fillRect(cellFrame, QColor::fromRgbF(white, white, white));
    const QColor line = QColor::fromRgbF(0.55f, 0.55f, 0.55f);
    context->fillRect(QRectF(cellFrame.left(), cellFrame.bottom() - 1, cellFrame.width(), 1), line);
    context->fillRect(QRectF(cellFrame.right() - 1, cellFrame.top(), 1, cellFrame.height()), line);
    bool ascending = true;
    const bool sorted = isSortedColumn(&ascending);
    QRectF title = cellFrame.adjusted(4, 0, -4, 0);
    // The title stops where the indicator strip begins, so long text can't run under the triangle:
    // in a frame 100 wide its right edge moves from 96 to 84.
    if (sorted)
        title.setRight(cellFrame.x() + sortIndicatorRectForBounds(QRectF(0, 0, cellFrame.width(), cellFrame.height())).x());
    TextFieldCell::drawInteriorWithFrame(title, controlView);
    drawSortIndicatorWithFrame(cellFrame, controlView, ascending, sorted ? 0 : 1);
}

} // namespace platform
