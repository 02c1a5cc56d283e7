/*
 * Extends an outline view with key commands, Escape handling, timed row reloads, a delete effect
 * and drag notices, leaving the decisions to a delegate that may be null. Escape reaches
 * cancelOperation either through keyPressEvent or through the event filter that edit puts on a
 * cell's editor. Animated rows are tracked by identifier and pending removals by number, so
 * neither depends on row positions that may shift meanwhile. Both lists are emptied in the
 * destructor.
 */
#include "util/ui/CVOutlineView.h"

#include "platform/core/Timer.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/table/OutlineViewDataSource.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/view/DisappearingItemEffect.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace platform;

CVOutlineView::CVOutlineView(QWidget* parent) : OutlineView(parent) {}

CVOutlineView::~CVOutlineView()
{
    // The timers repeat until invalidated, so dropping the list entries alone is not relied on to
    // stop them.
    for (AnimatedItem& animated : m_animatedItems)
        animated.timer->invalidate();
    m_animatedItems.clear();
    // A removal waiting for its effect still happens, once.
    while (!m_pendingDeletes.empty())
        finishDeleteAnimation(m_pendingDeletes.front().id);
}

void CVOutlineView::setDelegate(CVOutlineViewDelegate* delegate)
{
    m_delegate = delegate;
    // The base class gets the same object, so its own questions and the extra ones here go to one
    // delegate.
    setOutlineDelegate(delegate);
}

// Keys

void CVOutlineView::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken before keyDown and accepted even when nothing is being edited, so it does
    // not travel on to the base class.
    if (event->key() == Qt::Key_Escape) {
        cancelOperation(nullptr);
        event->accept();
        return;
    }
    if (keyDown(Event::fromQt(event, this))) {
        event->accept();
        return;
    }
    OutlineView::keyPressEvent(event);
}

bool CVOutlineView::keyDown(const Event& event)
{
    const QString characters = event.charactersIgnoringModifiers();
    if (characters.isEmpty())
        return false;
    const char16_t key = characters.at(0).unicode();
    // This key and the ones below count as handled even without a delegate; returning true keeps
    // them from the base class's key handling.
    if (key == Event::DeleteFunctionKey || key == 0x7F) {
        if (m_delegate)
            m_delegate->outlineViewDeleteSelection(this);
        return true;
    }
    if (key == 0x03 || key == 0x0D) {
        if (m_delegate)
            m_delegate->outlineViewEnterKeyPressed(this, event);
        return true;
    }
    if (key == u' ') {
        if (m_delegate)
            m_delegate->outlineViewSpaceKeyPressed(this, event);
        return true;
    }
    return false;
}

Menu* CVOutlineView::menuForEvent(const Event& event)
{
    // The event is in window coordinates: y up from the window's bottom.
    QWidget* top = QWidget::window();
    // Qt counts y downwards from the top, so the value is flipped: in a window 600 high, y = 580
    // becomes 20.
    const QPointF inTop(event.locationInWindow().x(), top->height() - event.locationInWindow().y());
    const QPointF inViewport = viewport()->mapFrom(top, inTop);
    const qsizetype row = rowAtPoint(inViewport);
    // A click on a row outside the selection selects that row alone, while one inside it leaves a
    // multiple selection whole for the menu to act on. This comes before the base class is asked
    // for the menu, so the menu sees the new selection.
    if (row >= 0 && !isRowSelected(row) && shouldSelectItem(itemAtRow(row)))
        selectRowIndexes({ row });
    setFocus(Qt::OtherFocusReason);
    return OutlineView::menuForEvent(event);
}

void CVOutlineView::performFindPanelAction(QObject* sender)
{
    if (m_delegate)
        m_delegate->performFindPanelAction(this, sender);
}

// Editing

bool CVOutlineView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!OutlineView::edit(index, trigger, event))
        return false;
    // Escape in the cell's editor comes here first.
    if (QWidget* editor = indexWidget(index); editor && editor != m_editor) {
        // The check against m_editor keeps a repeated edit of the same editor from adding a second
        // connection.
        editor->installEventFilter(this);
        m_editor = editor;
        // The pointer is cleared only if it still names this editor, since a newer one may have
        // taken its place before the old one is destroyed.
        connect(editor, &QObject::destroyed, this, [this, editor] {
            if (m_editor == editor)
                m_editor = nullptr;
        });
    }
    return true;
}

bool CVOutlineView::eventFilter(QObject* object, QEvent* event)
{
    // Returning true stops the event here, so the editor does not see the Escape as well.
    if (object == m_editor && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelOperation(nullptr);
        return true;
    }
    return OutlineView::eventFilter(object, event);
}

// Abandons the current edit. A data source takes precedence: its stored value is restored and the
// editor closed. Without one, a delegate that implements discarding does the work. With neither,
// the edit stays open and the focus where it is.
void CVOutlineView::cancelOperation(QObject*)
{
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
    if (outlineDataSource()) {
        // The stored value comes back into the editor and the edit ends without writing anything.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(outlineDataSource()->objectValueForTableColumn(this, tableColumn, node->item).toString());
        if (editor)
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    } else if (m_delegate && m_delegate->implementsDiscardEditing()) {
        m_delegate->discardEditingForColumn(this, tableColumn, node->item);
        // Whatever the delegate left open is dropped, not written, when the outline takes the focus back.
        if (QWidget* still = indexWidget(index))
            closeEditor(still, QAbstractItemDelegate::RevertModelCache);
    } else {
        return;
    }
    setFocus(Qt::OtherFocusReason);
}

// Row animation

bool CVOutlineView::isAnimatingItemWithIdentifier(const QVariant& identifier) const
{
    return std::any_of(m_animatedItems.begin(), m_animatedItems.end(),
                       [&](const AnimatedItem& animated) { return animated.identifier == identifier; });
}

QVariantList CVOutlineView::animatedIdentifiers() const
{
    QVariantList identifiers;
    for (const AnimatedItem& animated : m_animatedItems)
        identifiers.append(animated.identifier);
    return identifiers;
}

// Starts reloading the item's row at a fixed interval. An identifier that is already animated is
// ignored, so an identifier has at most one timer, and so is one for which the delegate finds no
// valid item.
void CVOutlineView::startAnimationForItemWithIdentifier(const QVariant& identifier)
{
    if (isAnimatingItemWithIdentifier(identifier) || !m_delegate)
        return;
    const std::optional<QVariant> item = m_delegate->itemWithIdentifier(this, identifier);
    if (!item || !item->isValid())
        return;
    QPointer<CVOutlineView> guard(this);
    auto timer = Timer::scheduledTimer(
        AnimationInterval, true,
        [guard, identifier](Timer& fired) {
            if (!guard) {
                fired.invalidate();
                return;
            }
            guard->animateCellForItem(identifier);
        },
        identifier);
    m_animatedItems.push_back({ identifier, timer });
}

void CVOutlineView::stopAnimationForItemWithIdentifier(const QVariant& identifier)
{
    const auto found = std::find_if(m_animatedItems.begin(), m_animatedItems.end(),
                                    [&](const AnimatedItem& animated) { return animated.identifier == identifier; });
    if (found != m_animatedItems.end()) {
        found->timer->invalidate();
        m_animatedItems.erase(found);
    }
    // The reload follows the removal, so a delegate that asks whether the item is animating while
    // the row is redrawn is told no. It happens even if no animation was running.
    reloadItemWithIdentifier(identifier);
}

void CVOutlineView::animateCellForItem(const QVariant& identifier) { reloadItemWithIdentifier(identifier); }

void CVOutlineView::reloadItemWithIdentifier(const QVariant& identifier)
{
    if (!m_delegate)
        return;
    const std::optional<QVariant> item = m_delegate->itemWithIdentifier(this, identifier);
    if (item && item->isValid())
        reloadItem(*item);
}

// The delete effect

QPoint CVOutlineView::deleteAnimationPointForRows(const QList<qsizetype>& rows) const
{
    if (rows.isEmpty())
        return QPoint();
    // The rows may come in any order; the lowest and highest span the area, including unselected
    // rows between them.
    const auto [first, last] = std::minmax_element(rows.begin(), rows.end());
    const QRectF united = rectOfRow(*first).united(rectOfRow(*last));
    const QRectF visible = visibleRect();
    // Rows are flipped: y grows downwards.
    const QPointF point(united.x() + std::floor(visible.width() / 2),
                        united.y() + std::floor(std::min(visible.height(), united.height()) / 2));
    // The point lies half the visible width across and half the rows' height down, the latter
    // capped by the visible height. Rows 60 high in a visible area of 300 x 400 give an offset of
    // 150, 30; rows 1000 high give 150, 200.
    return viewport()->mapToGlobal(point.toPoint());
}

void CVOutlineView::showDeleteAnimation(std::function<void()> didEnd)
{
    showDeleteAnimationForRows(selectedRowIndexes(), std::move(didEnd));
}

void CVOutlineView::showDeleteAnimationForRows(const QList<qsizetype>& rows, std::function<void()> didEnd)
{
    const quint64 id = m_nextDeleteId++;
    // The entry is stored before the effect starts, so the removal can be found however soon the
    // effect reports its end.
    m_pendingDeletes.push_back({ id, std::move(didEnd) });
    QPointer<CVOutlineView> guard(this);
    DisappearingItemEffect* effect = DisappearingItemEffect::show(deleteAnimationPointForRows(rows), QSize(), [guard, id] {
        if (guard)
            guard->finishDeleteAnimation(id);
    });
    // An effect that goes away before it has played (the program quitting) still ends the removal.
    connect(effect, &QObject::destroyed, this, [this, id] { finishDeleteAnimation(id); });
}

void CVOutlineView::finishDeleteAnimation(quint64 id)
{
    const auto found = std::find_if(m_pendingDeletes.begin(), m_pendingDeletes.end(),
                                    [id](const PendingDelete& pending) { return pending.id == id; });
    if (found == m_pendingDeletes.end())
        return;
    // The callback is moved out and its entry erased before it runs. It may start another removal,
    // which changes the list, or come back here with the same number, which must not run it twice.
    // No member is touched after the call.
    std::function<void()> didEnd = std::move(found->didEnd);
    m_pendingDeletes.erase(found);
    if (didEnd)
        didEnd();
}

// Drags

unsigned CVOutlineView::draggingEntered(const DraggingInfo& info)
{
    const unsigned operation = OutlineView::draggingEntered(info);
    // The delegate is told even if the base class refuses the drag, and the operation returned
    // stays the base class's.
    if (m_delegate)
        m_delegate->didStartDragOperation(this, info);
    return operation;
}

void CVOutlineView::draggingExited()
{
    OutlineView::draggingExited();
    // The null info tells the delegate that the drag left without a drop; a completed drop passes
    // its info to the same method.
    if (m_delegate)
        m_delegate->didConcludeDragOperation(this, nullptr);
}

void CVOutlineView::concludeDragOperation(const DraggingInfo& info)
{
    OutlineView::concludeDragOperation(info);
    if (m_delegate)
        m_delegate->didConcludeDragOperation(this, &info);
}

QImage CVOutlineView::dragImageForRows(const QList<qsizetype>& rows, QPointF& offset)
{
    if (m_delegate) {
        // The start is announced before the image is requested, so the delegate can prepare for
        // the drag first. If it returns no image, the base class draws one.
        m_delegate->outlineViewDidStartDragging(this);
        if (std::optional<QImage> image = m_delegate->dragImageForRows(this, rows, offset))
            return *image;
    }
    return OutlineView::dragImageForRows(rows, offset);
}

void CVOutlineView::draggedImageEndedAt(const QImage& image, const QPoint& endImage, const QPoint& startImage, unsigned operation)
{
    OutlineView::draggedImageEndedAt(image, endImage, startImage, operation);
    if (!m_delegate)
        return;
    // The end of the drag is reported before any deletion, so a delegate that clears its dragged
    // rows at this point would have none left for the call below.
    m_delegate->outlineViewDidEndDragging(this);
    // The comparison is for equality, so an operation that combines Delete with other bits does
    // not remove the rows.
    if (operation == DragOperation::Delete)
        m_delegate->outlineViewDeleteDraggedRows(this);
}
