/*
 * Paints a table's cells and runs the line edit that changes their text. Painting reads the value
 * from the model, then either hands it to a data cell that draws itself or fills a DisplayedCell
 * that the view may alter before the style draws it. Editing passes from createEditor through
 * setEditorData to selectEditedText, which share m_editor. The event filter leaves the key that
 * may end the edit in the view's m_textMovement.
 */
#include "platform/ui/table/TableCellDelegate.h"

#include "platform/ui/cell/Cell.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/table/KnownCellValue.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/table/TableViewDelegate.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace platform {

TableCellDelegate::TableCellDelegate(TableView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

void TableCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cell's value is asked for once: the style option's text is made from the same value.
    const QVariant value = index.data(TableView::ObjectValueRole);
    QStyleOptionViewItem opt = option;
    {
        // The inner block destroys this object as soon as the option is filled, before any of the
        // view's display hooks run.
        const KnownCellValue known(m_view->itemModel(), index, value);
        initStyleOption(&opt, index);
    }
    TableItemModel::Node* node = m_view->itemModel()->nodeForIndex(index);
    TableColumn* column = m_view->tableColumns().value(index.column());
    // A spanned first column is a whole row: the delegate's row cell draws it when it gives one.
    Cell* dataCell = nullptr;
    if (index.column() == 0 && m_view->isFirstColumnSpanned(index.row(), index.parent()))
        dataCell = m_view->dataCellFor(nullptr, node->item);
    // Reached for ordinary cells and also for a spanned row whose delegate gave no row cell. The
    // column is null when the index lies past the table's columns.
    if (!dataCell && column)
        dataCell = m_view->dataCellFor(column, node->item);
    if (dataCell) {
        // The row's selection background first, then the column's cell over it.
        QStyleOptionViewItem background = opt;
        // Text and decoration are taken out so that the style paints the background alone;
        // otherwise the plain text would show beneath what the cell draws.
        background.text.clear();
        background.features &= ~QStyleOptionViewItem::HasDecoration;
        if (const QWidget* widget = option.widget)
            widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        const bool selected = opt.state & QStyle::State_Selected;
        // One cell serves many rows, so value, highlight and background style are set again before
        // each draw, or the previous row's would show. The hook comes last and can override them.
        // For a spanned row it still receives the first column, though the cell was asked for with
        // none.
        dataCell->setObjectValue(value);
        dataCell->setHighlighted(selected);
        dataCell->setBackgroundStyle(selected ? Cell::BackgroundStyle::Dark : Cell::BackgroundStyle::Light);
        m_view->willDisplayDataCellFor(dataCell, column, node->item);
        // Saved and restored so that pen, clip or transform changes made by the cell don't reach
        // the cells painted after it.
        painter->save();
        GraphicsContext context(painter, true);
        GraphicsContext::Scope scope(&context);
        dataCell->drawWithFrame(QRectF(option.rect), m_view->cellControlView());
        painter->restore();
        return;
    }
    // Without a data cell, this record carries the look to the hook and back. Text, font, text
    // colour and image are copied back into the option; changes to objectValue or highlighted have
    // no effect on the drawing.
    DisplayedCell cell;
    cell.objectValue = value;
    cell.text = opt.text;
    cell.font = opt.font;
    cell.textColor = opt.palette.color(QPalette::Text);
    cell.highlighted = opt.state & QStyle::State_Selected;
    if (cell.objectValue.metaType().id() == QMetaType::QImage)
        cell.image = cell.objectValue.value<QImage>();
    m_view->willDisplayCellFor(cell, column, node->item);
    opt.text = cell.text;
    opt.font = cell.font;
    opt.palette.setColor(QPalette::Text, cell.textColor);
    if (!cell.image.isNull()) {
        opt.features |= QStyleOptionViewItem::HasDecoration;
        opt.icon = QIcon(QPixmap::fromImage(cell.image));
        // Width and height are limited separately: with a row height of 17, a 32 by 16 image gets
        // a decoration size of 17 by 16.
        opt.decorationSize = cell.image.size().boundedTo(QSize(int(m_view->rowHeight()), int(m_view->rowHeight())));
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

QSize TableCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant hint = index.data(Qt::SizeHintRole);
    if (hint.isValid())
        return hint.toSize();
    return QStyledItemDelegate::sizeHint(option, index);
}

QWidget* TableCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // The guarded pointer turns null by itself when the editor is destroyed, so later calls need
    // only a null check.
    m_editor = editor;
    return editor;
}

void TableCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return;
    // The row refreshed while its text is edited (its item changed, the list was told so): what the user
    // typed stays.
    if (line->isModified())
        return;
    // setText clears the modified flag, so refreshes keep replacing the text until the user first
    // changes it.
    line->setText(index.data(Qt::EditRole).toString());
    m_editor = line;
    selectEditedText(index);
}

void TableCellDelegate::selectEditedText(const QModelIndex& index) const
{
    QLineEdit* line = m_editor;
    if (!line)
        return;
    if (!m_view->m_selectEditedText) {
        line->end(false);
        return;
    }
    // The column's cell for the row decides how much of the text starts selected.
    TableItemModel::Node* node = m_view->itemModel()->nodeForIndex(index);
    TableColumn* column = m_view->tableColumns().value(index.column());
    // A missing node, column or cell all end in the whole text being selected.
    Cell* cell = node && column ? m_view->dataCellFor(column, node->item) : nullptr;
    if (!cell) {
        line->selectAll();
        return;
    }
    // The cell answers a start and a length, not an end: (2, 3) selects the characters at
    // positions 2, 3 and 4.
    const auto [start, length] = cell->selectionForEditingText(line->text(), QRectF(m_view->visualRect(index)), m_view->cellControlView());
    line->setSelection(start, length);
}

// Notes the movement before the base class sees the key, because the base class may commit and
// close the editor in response. Other keys leave the last noted movement as it was.
bool TableCellDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Tab:
            m_view->m_textMovement = TableView::TabTextMovement;
            break;
        case Qt::Key_Backtab:
            m_view->m_textMovement = TableView::BacktabTextMovement;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_view->m_textMovement = TableView::ReturnTextMovement;
            break;
        case Qt::Key_Escape:
            m_view->m_textMovement = TableView::CancelTextMovement;
            break;
        default:
            break;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace platform
