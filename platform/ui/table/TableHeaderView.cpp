/*
 * Draws the sections of a table's header through the header cells of its columns, and leaves a
 * section without one to Qt. Mouse presses and releases record which section is down and ask for a
 * repaint, so the next paint hands that state to the cell. A request for a context menu opens the
 * table's header menu, if it has one.
 */
#include "platform/ui/table/TableHeaderView.h"

#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableHeaderCell.h"
#include "platform/ui/table/TableView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace platform {

TableHeaderView::TableHeaderView(TableView* tableView)
    : QHeaderView(Qt::Horizontal, tableView)
    , m_tableView(tableView)
{
}

void TableHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The model reports one column even for a table without any, so a section may have no column
    // behind it; value() then gives null and Qt paints it.
    TableColumn* column = m_tableView->tableColumns().value(logicalIndex);
    Cell* cell = column ? column->headerCell() : nullptr;
    if (!cell) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    cell->setStringValue(column->title());
    cell->setState(logicalIndex == m_pressed ? Cell::OnState : Cell::OffState);
    if (auto* header = dynamic_cast<TableHeaderCell*>(cell))
        header->setDrawingContext(m_tableView, logicalIndex);
    // Save and restore keep pen, brush or clip changes made by one cell from reaching the section
    // painted next.
    painter->save();
    GraphicsContext context(painter, true);
    GraphicsContext::Scope scope(&context);
    cell->drawWithFrame(QRectF(rect), nullptr);
    painter->restore();
}

void TableHeaderView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = logicalIndexAt(event->position().toPoint());
    viewport()->update();
    QHeaderView::mousePressEvent(event);
}

void TableHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    // -1 matches no section, so after the release each cell is drawn with its state off.
    m_pressed = -1;
    viewport()->update();
    QHeaderView::mouseReleaseEvent(event);
}

void TableHeaderView::contextMenuEvent(QContextMenuEvent* event)
{
    Menu* menu = m_tableView->headerMenu();
    if (!menu) {
        event->ignore();
        return;
    }
    event->accept();
    menu->qMenu()->popup(event->globalPos());
}

} // namespace platform
