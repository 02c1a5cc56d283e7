/*
 * A table view that hands keys, context menus, drag images, label colours and the end of an edit
 * to its delegate, and uses the base class for menus and drag images the delegate does not supply.
 * Escape ends an edit through cancelOperation, whether the table or the cell's editor receives it.
 * Delete animations are entries in a pending list, found by id, so that the end of the effect, its
 * destruction and the table's own destruction can all report the same removal while its callback
 * runs once.
 */
#include "items/CVTableView.h"

#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableItemModel.h"
#include "platform/ui/view/DisappearingItemEffect.h"
#include "util/ui/ColorExtensions.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace platform;

CVTableView::CVTableView(QWidget* parent) : TableView(parent) {}

// Callbacks still pending run here in the order they were requested, while the table's own members
// exist. Each call takes its entry out of the list, which is what ends the loop.
CVTableView::~CVTableView()
{
    // A removal waiting for its effect still happens, once.
    while (!m_pendingDeletes.empty())
        finishDeleteAnimation(m_pendingDeletes.front().id);
}

// The base class gets the same pointer; setting only one of the two would send its questions and
// this class's to different delegates.
void CVTableView::setDelegate(CVTableViewDelegate* delegate)
{
    m_delegate = delegate;
    TableView::setDelegate(delegate);
}

void CVTableView::setShowLabelColors(bool flag)
{
    m_showLabelColors = flag;
    viewport()->update();
}

void CVTableView::setLabelCornerRadius(double radius)
{
    m_labelCornerRadius = radius;
    viewport()->update();
}

// Keys

void CVTableView::keyPressEvent(QKeyEvent* event)
{
    // Escape is accepted even when no cell is being edited, so the base class does not get it from
    // here.
    if (event->key() == Qt::Key_Escape) {
        cancelOperation(nullptr);
        event->accept();
        return;
    }
    if (keyDown(Event::fromQt(event, this))) {
        event->accept();
        return;
    }
    TableView::keyPressEvent(event);
}

// Returns true for the keys it handles even when no delegate is set, which keeps keyPressEvent
// from passing them on to the base class.
bool CVTableView::keyDown(const Event& event)
{
    const QString characters = event.charactersIgnoringModifiers();
    if (characters.isEmpty())
        return false;
    const char16_t key = characters.at(0).unicode();
    if (key == Event::DeleteFunctionKey || key == 0x7F) {
        if (m_delegate)
            m_delegate->tableViewDeleteSelection(this);
        return true;
    }
    if (key == 0x03 || key == 0x0D) {
        if (m_delegate)
            m_delegate->tableViewEnterKeyPressed(this, event);
        return true;
    }
    if (characters == QLatin1String(" ")) {
        if (m_delegate)
            m_delegate->tableViewSpaceKeyPressed(this, (event.modifierFlags() & Event::ShiftKeyMask) != 0);
        return true;
    }
    return false;
}

Menu* CVTableView::menuForEvent(const Event& event)
{
    // The event is in window coordinates: y up from the window's bottom.
    QWidget* top = QWidget::window();
    // In a window 600 high, an event at y 580 lies 20 below the top; mapFrom then turns that into
    // the viewport's coordinates.
    const QPointF inTop(event.locationInWindow().x(), top->height() - event.locationInWindow().y());
    const qsizetype row = rowAtPoint(viewport()->mapFrom(top, inTop));
    // An event on an unselected row selects that row first, if the delegate allows it, so that the
    // menu applies to it. On a selected row a multiple selection stays as it is.
    if (row >= 0 && !isRowSelected(row) && (!m_delegate || m_delegate->shouldSelectRow(this, row)))
        selectRowIndexes({ row });
    setFocus(Qt::OtherFocusReason);
    if (m_delegate)
        if (Menu* menu = m_delegate->menuForEvent(this, event))
            return menu;
    return TableView::menuForEvent(event);
}

void CVTableView::performFindPanelAction(QObject* sender)
{
    if (m_delegate)
        m_delegate->performFindPanelAction(this, sender);
}

// Editing

bool CVTableView::isCellEditable(TableColumn* column, const QVariant& item) const
{
    // The flag is set only while edit() asks whether a cell may be edited. At other times the
    // column's own setting is the whole answer.
    if (m_startingEdit)
        return TableView::isCellEditable(column, item);
    return column && column->isEditable();
}

bool CVTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (TableItemModel::Node* node = index.isValid() ? itemModel()->nodeForIndex(index) : nullptr) {
        m_startingEdit = true;
        const bool editable = TableView::isCellEditable(tableColumns().value(index.column()), node->item);
        m_startingEdit = false;
        if (!editable)
            return false;
    }
    if (!TableView::edit(index, trigger, event))
        return false;
    // Escape in the cell's editor comes here first.
    if (QWidget* editor = indexWidget(index); editor && editor != m_editor) {
        // An editor already remembered is skipped above, since a second pass would connect to its
        // destruction again.
        editor->installEventFilter(this);
        m_editor = editor;
        // An old editor may be destroyed after a new one has opened; the comparison keeps that
        // from clearing the pointer to the new one.
        connect(editor, &QObject::destroyed, this, [this, editor] {
            if (m_editor == editor)
                m_editor = nullptr;
        });
    }
    return true;
}

bool CVTableView::eventFilter(QObject* object, QEvent* event)
{
    // Returning true stops the key here, so that neither the editor nor a filter installed on it
    // earlier acts on the same Escape.
    if (object == m_editor && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelOperation(nullptr);
        return true;
    }
    return TableView::eventFilter(object, event);
}

void CVTableView::cancelOperation(QObject*)
{
    // With a data source the table restores the text itself; without one the delegate discards the
    // edit, if it implements that. With neither, the edit stays open and the focus does not move.
    const qsizetype row = editedRow();
    const qsizetype column = editedColumn();
    if (row < 0 || column < 0)
        return;
    TableItemModel::Node* node = nodeAtRow(row);
    TableColumn* tableColumn = tableColumns().value(column);
    if (!node || !tableColumn)
        return;
    const QModelIndex index = itemModel()->indexForNode(node, int(column));
    QWidget* editor = indexWidget(index);
    if (dataSource()) {
        // The stored value comes back into the editor and the edit ends without writing anything.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(dataSource()->objectValueForTableColumn(this, tableColumn, row).toString());
        if (editor)
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    } else if (m_delegate && m_delegate->implementsDiscardEditing()) {
        m_delegate->discardEditingForColumn(this, column, row);
        // The delegate may have closed the editor already, so it is looked up again rather than
        // reached through the earlier pointer.
        if (QWidget* still = indexWidget(index))
            closeEditor(still, QAbstractItemDelegate::RevertModelCache);
    } else {
        return;
    }
    setFocus(Qt::OtherFocusReason);
}

void CVTableView::textDidEndEditing(const QVariantMap& userInfo)
{
    // The base class finishes its own handling first, so the delegate hears of the edit once that
    // is done.
    TableView::textDidEndEditing(userInfo);
    if (m_delegate)
        m_delegate->tableViewEndedEditing(this, userInfo);
}

// Drags

QImage CVTableView::dragImageForRows(const QList<qsizetype>& rows, QPointF& offset)
{
    // The delegate learns of the drag before it is asked for an image. An empty optional means the
    // base class's image; an optional holding a null image is used as it is.
    if (m_delegate) {
        m_delegate->tableViewDragOperationDidStart(this);
        if (std::optional<QImage> image = m_delegate->dragImageForRows(this, rows, offset))
            return *image;
    }
    return TableView::dragImageForRows(rows, offset);
}

// Label colours

void CVTableView::drawBackgroundOfRow(QPainter& painter, qsizetype row, const QRectF& rect)
{
    // The label band is painted over the base background, and a selected row keeps the base
    // background alone.
    TableView::drawBackgroundOfRow(painter, row, rect);
    if (!m_showLabelColors || !m_delegate || row < 0 || isRowSelected(row))
        return;
    const QColor color = m_delegate->labelColorForRow(this, row);
    if (!color.isValid())
        return;
    // One point stays free on each side, so a row of 200 by 20 gets a band of 198 by 18.
    const QRectF band = rect.adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(band, m_labelCornerRadius, m_labelCornerRadius);
    // Rows are flipped: the lighter colour at the top.
    QLinearGradient gradient(band.topLeft(), band.bottomLeft());
    gradient.setColorAt(0, CVExtensions::labelGradientStartColor(color));
    gradient.setColorAt(1, CVExtensions::labelGradientEndColor(color));
    // Saving and restoring keeps the antialiasing hint from affecting what the caller draws next
    // with this painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, gradient);
    painter.restore();
}

// The delete effect

QPoint CVTableView::deleteAnimationPointForRows(const QList<qsizetype>& rows) const
{
    // For an empty list the search below would return end iterators, which must not be
    // dereferenced.
    if (rows.isEmpty())
        return QPoint();
    // The rows may come in any order; the rectangles of the lowest and highest one together cover
    // those between.
    const auto [first, last] = std::minmax_element(rows.begin(), rows.end());
    const QRectF united = rectOfRow(*first).united(rectOfRow(*last));
    const QRectF visible = visibleRect();
    // Rows from y 40 to 100 at x 0, with a visible area of 300 by 200, give the point 150, 40 + 30
    // = 70. For rows taller than the visible area, half the visible height is added instead.
    const QPointF point(united.x() + std::floor(visible.width() / 2),
                        united.y() + std::floor(std::min(visible.height(), united.height()) / 2));
    return viewport()->mapToGlobal(point.toPoint());
}

void CVTableView::showDeleteAnimation(std::function<void()> didEnd)
{
    showDeleteAnimationForRows(selectedRowIndexes(), std::move(didEnd));
}

void CVTableView::showDeleteAnimationForRows(const QList<qsizetype>& rows, std::function<void()> didEnd)
{
    // The entry is stored before the effect starts, so that an end reported at once would still
    // find it.
    const quint64 id = m_nextDeleteId++;
    m_pendingDeletes.push_back({ id, std::move(didEnd) });
    // The effect can outlive the table. Its report then does nothing, the destructor having run
    // the callback.
    QPointer<CVTableView> guard(this);
    DisappearingItemEffect* effect = DisappearingItemEffect::show(deleteAnimationPointForRows(rows), QSize(), [guard, id] {
        if (guard)
            guard->finishDeleteAnimation(id);
    });
    // Covers an effect destroyed without reporting its end; after a normal end the id is no longer
    // found and this call does nothing.
    connect(effect, &QObject::destroyed, this, [this, id] { finishDeleteAnimation(id); });
}

void CVTableView::finishDeleteAnimation(quint64 id)
{
    const auto found = std::find_if(m_pendingDeletes.begin(), m_pendingDeletes.end(),
                                    [id](const PendingDelete& pending) { return pending.id == id; });
    if (found == m_pendingDeletes.end())
        return;
    // The callback is moved out and its entry erased before it runs, because it may start another
    // delete animation and so change the list.
    std::function<void()> didEnd = std::move(found->didEnd);
    m_pendingDeletes.erase(found);
    if (didEnd)
        didEnd();
}
