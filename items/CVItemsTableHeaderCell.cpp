/*
 * Paints a column header by hand: a vertical grey gradient, a dark line along the bottom, an
 * optional one at the right, then the title and the sort triangle. drawWithFrame goes straight to
 * the interior drawing, which picks the greys from the cell's state and the column's highlight.
 * Title and triangle both measure from sortIndicatorRectForBounds, so the text stops short of the
 * triangle. The title cell holds no text of its own between passes that matters; it is given the
 * header's string anew for each drawing.
 */
#include "items/CVItemsTableHeaderCell.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "platform/data/FontSize.h"
#include "util/ui/WindowExtensions.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

using namespace platform;

CVItemsTableHeaderCell::CVItemsTableHeaderCell(const QString& title) : TableHeaderCell(title)
{
    setUpTitleCell();
}

// The title cell is set up afresh rather than copied, so changes made through titleCell() do not
// carry over to a copy; the border flag does.
CVItemsTableHeaderCell::CVItemsTableHeaderCell(const CVItemsTableHeaderCell& other)
    : TableHeaderCell(other), m_drawRightBorder(other.m_drawRightBorder)
{
    setUpTitleCell();
}

void CVItemsTableHeaderCell::setUpTitleCell()
{
    m_titleCell.setBezeled(false);
    m_titleCell.setBackgroundStyle(BackgroundStyle::Raised);
    m_titleCell.setLineBreakMode(LineBreakMode::TruncatingMiddle);
    m_titleCell.setControlSize(ControlSize::Small);
    QFont font = m_titleCell.font();
    setFontSize(font, TextAttributes::smallSystemFontSize());
    m_titleCell.setFont(font);
}

std::unique_ptr<Cell> CVItemsTableHeaderCell::copy() const
{
    // The copy constructor is protected, out of reach of std::make_unique, hence the plain new.
    return std::unique_ptr<Cell>(new CVItemsTableHeaderCell(*this));
}

bool CVItemsTableHeaderCell::isHighlightedColumnInView(View* controlView) const
{
    // An inactive program or a window behind others wins over everything below, even a cell that
    // is itself highlighted.
    if (!Application::sharedApplication().isActive())
        return false;
    auto* window = controlView ? qobject_cast<Window*>(controlView->window()) : nullptr;
    if (!window || !HSExtensions::isFrontmostWindow(window))
        return false;
    if (isHighlighted())
        return true;
    TableView* table = tableView();
    TableColumn* column = table ? table->tableColumns().value(this->column()) : nullptr;
    if (!column)
        return false;
    return table->highlightedTableColumn() == column || table->isColumnSelected(this->column()) || isSortedColumn();
}

void CVItemsTableHeaderCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    drawInteriorWithFrame(cellFrame, controlView);
}

void CVItemsTableHeaderCell::drawInteriorWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // The bar spans the host view's whole height.
    const double height = controlView ? controlView->bounds().height() : cellFrame.height();
    const QRectF r(cellFrame.x(), controlView ? controlView->bounds().y() : cellFrame.y(), cellFrame.width(), height);
    const bool highlighted = isHighlightedColumnInView(controlView);
    // The on state wins over the highlight: a cell with both runs from 0.85 to 0.5, not from 0.9
    // to 0.55.
    double top = 0.95, bottom = 0.7;
    if (state() == OnState)
        top = 0.85, bottom = 0.5;
    else if (highlighted)
        top = 0.9, bottom = 0.55;
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgbF(float(top), float(top), float(top)));
    gradient.setColorAt(1, QColor::fromRgbF(float(bottom), float(bottom), float(bottom)));
    context->painter()->fillRect(r, gradient);
    context->fillRect(QRectF(r.x(), r.bottom() - 1, r.width(), 1), QColor::fromRgbF(0.4f, 0.4f, 0.4f));
    if (m_drawRightBorder)
        context->fillRect(QRectF(r.right() - 1, r.y(), 1, r.height()), QColor::fromRgbF(0.55f, 0.55f, 0.55f));
    drawTitleWithFrame(r, controlView);
    // Columns that are not sorted pass priority 1, which the indicator drawing refuses. A cell
    // without a table gets no triangle.
    if (tableView()) {
        bool ascending = true;
        const bool sorted = isSortedColumn(&ascending);
        drawSortIndicatorWithFrame(r, controlView, ascending, sorted ? 0 : 1);
    }
}

void CVItemsTableHeaderCell::drawTitleWithFrame(const QRectF& frame, View* controlView)
{
    m_titleCell.setStringValue(stringValue());
    const QSizeF size = m_titleCell.cellSizeForBounds(frame);
    // Measured from a zero origin, indicator.x() is the distance from the cell's left edge. Taking
    // 8 off leaves 4 units on both sides of the text: with the indicator at 85 the title runs from
    // 4 to 81. A very narrow column gets width 0, not a negative one.
    const QRectF indicator = sortIndicatorRectForBounds(QRectF(0, 0, frame.width(), frame.height()));
    QRectF area(frame.x() + 4, 0, std::max(0.0, indicator.x() - 8), size.height());
    area.moveTop(frame.y() + std::floor((frame.height() - size.height()) / 2));
    m_titleCell.drawInteriorWithFrame(area, controlView);
}

void CVItemsTableHeaderCell::drawSortIndicatorWithFrame(const QRectF& cellFrame, View*, bool ascending, int priority)
{
    if (priority != 0)
        return;
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const QRectF s = sortIndicatorRectForBounds(QRectF(0, 0, cellFrame.width(), cellFrame.height()));
    const double left = cellFrame.x() + s.x() + std::floor((s.width() - 7) / 2) + 0.5;
    const double apexX = cellFrame.x() + s.x() + s.width() / 2;
    // Flipped: the top of the indicator's rectangle is its smallest y.
    const double middle = cellFrame.y() + std::floor(cellFrame.height() / 2) + 0.5;
    const double top = middle - 3.25;
    const double bottom = middle + 3.25;
    // Ascending puts the base at the larger y and the apex above it, so the triangle points up; dy
    // shifts the whole shape.
    auto triangle = [&](double dy) {
        BezierPath path;
        path.moveToPoint(QPointF(left, (ascending ? bottom : top) + dy));
        path.lineToPoint(QPointF(left + 7, (ascending ? bottom : top) + dy));
        path.lineToPoint(QPointF(apexX, (ascending ? top : bottom) + dy));
        path.closePath();
        return path;
    };
    // The light triangle goes first, one unit lower, so only its lower edge shows beneath the dark
    // one.
    context->setFillColor(QColor::fromRgbF(0.87f, 0.87f, 0.87f));
    context->fillPath(triangle(1));
    context->setFillColor(QColor::fromRgbF(0.25f, 0.25f, 0.25f));
    context->fillPath(triangle(0));
}
