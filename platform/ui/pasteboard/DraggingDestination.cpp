/*
 * Turns Qt's drag events into the phases a destination overrides. Whether the drag is inside, the
 * last answer and the last info are kept between events, because a leave or a drop relies on what
 * earlier events established. Events whose data has no registered type are ignored before any
 * phase runs.
 */
#include "platform/ui/pasteboard/DraggingDestination.h"

#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/DragSession.h"
#include "platform/ui/pasteboard/Pasteboard.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QWidget>

namespace platform {

void DraggingDestination::registerForDraggedTypes(const QStringList& types)
{
    // Types add up over several calls, with duplicates skipped and the first order kept.
    for (const QString& type : types)
        if (!m_draggedTypes.contains(type))
            m_draggedTypes.append(type);
    draggedTypesDidChange();
}

void DraggingDestination::unregisterDraggedTypes()
{
    m_draggedTypes.clear();
    draggedTypesDidChange();
}

unsigned DraggingDestination::draggingEntered(const DraggingInfo&) { return DragOperation::None; }

unsigned DraggingDestination::draggingUpdated(const DraggingInfo&) { return m_lastOperation; }

void DraggingDestination::draggingExited(const DraggingInfo&) {}

bool DraggingDestination::prepareForDragOperation(const DraggingInfo&) { return true; }

bool DraggingDestination::performDragOperation(const DraggingInfo&) { return false; }

void DraggingDestination::concludeDragOperation(const DraggingInfo&) {}

bool DraggingDestination::handleDragEvent(QWidget* widget, QEvent* event,
                                          const std::function<QPointF(const QPointF&)>& location)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::DragLeave) {
        // A leave event carries neither data nor position, so the info of the last matching event
        // is passed on. The flag keeps a drag that was not entered from hearing an exit.
        if (m_inside) {
            m_inside = false;
            draggingExited(m_lastInfo);
        }
        event->accept();
        return true;
    }
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // Qt's enter and move events derive from QDropEvent, so the cast holds for the three types let
    // through above.
    auto* drop = static_cast<QDropEvent*>(event);
    DraggingInfo info = DragSession::infoForEvent(drop);
    info.location = location(drop->position());
    if (m_draggedTypes.isEmpty() || info.pasteboard->availableTypeFromArray(m_draggedTypes).isEmpty()) {
        drop->ignore();
        return true;
    }
    m_lastInfo = info;
    unsigned operation = DragOperation::None;
    // A move or drop that arrives without an enter, for example right after an earlier drop
    // cleared the flag, still runs draggingEntered first.
    if (type == QEvent::DragEnter || !m_inside) {
        m_inside = true;
        m_lastOperation = DragOperation::None;
        operation = m_lastOperation = draggingEntered(info);
    }
    if (type == QEvent::DragMove)
        operation = m_lastOperation = draggingUpdated(info);
    if (type == QEvent::Drop) {
        // The destination is not asked again on a drop; its last answer decides. If that was None,
        // the short circuit skips both prepare and perform.
        operation = m_lastOperation;
        m_inside = false;
        const bool taken = operation != DragOperation::None && prepareForDragOperation(info) && performDragOperation(info);
        if (!taken) {
            draggingExited(info);
            drop->ignore();
            return true;
        }
        // The exact operation is reported because the Qt action set below cannot carry it: Generic
        // (4) would reach the source as a move.
        DragSession::reportDrop(operation);
        concludeDragOperation(info);
        drop->setDropAction(DragOperation::toDropAction(operation));
        drop->accept();
        return true;
    }
    // An entered drag is taken even when its answer is none, so the moves that follow still come here.
    if (operation == DragOperation::None && type != QEvent::DragEnter) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(DragOperation::toDropAction(operation));
    drop->accept();
    return true;
}

} // namespace platform
