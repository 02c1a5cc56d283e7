/*
 * Plays a scripted drag by sending drag events straight to widgets. For each point of the path it
 * finds the widget that takes drops there, sends a leave and an enter when that widget changes,
 * then a move whose answer is recorded. After the last point the drag ends in a drop or a leave,
 * which settles the action returned. A held point runs an event loop in which widgets may be
 * destroyed, so the target and the current destination are tracked through QPointer.
 */
#include "platform/ui/pasteboard/ScriptedDragRunner.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QTimer>

namespace platform {

namespace {

// childAt gives null where no child lies under the point, so the target itself is tried then. The
// climb stops at the target, so widgets above it never get the drag.
QWidget* destinationAt(QWidget* target, const QPoint& point)
{
    QWidget* widget = target->childAt(point);
    if (!widget)
        widget = target;
    while (widget && !widget->acceptDrops()) {
        if (widget == target)
            return nullptr;
        widget = widget->parentWidget();
    }
    return widget;
}

} // namespace

ScriptedDragRunner::ScriptedDragRunner(QWidget* target, QList<QPoint> path, bool drop)
    : m_target(target)
    , m_path(std::move(path))
    , m_drop(drop)
{
}

Qt::DropAction ScriptedDragRunner::run(QDrag& drag, Qt::DropActions actions, Qt::DropAction)
{
    ++m_runs;
    m_answers.clear();
    m_destinations.clear();
    if (!m_target || m_path.isEmpty())
        return Qt::IgnoreAction;
    const QMimeData* mime = drag.mimeData();
    QPointer<QWidget> over;
    bool accepted = false;
    auto leave = [&] {
        if (over) {
            QDragLeaveEvent event;
            QCoreApplication::sendEvent(over, &event);
        }
        over = nullptr;
    };
    QPoint local;
    for (const QPoint& point : m_path) {
        if (!m_target)
            return Qt::IgnoreAction;
        QWidget* widget = destinationAt(m_target, point);
        // A refused enter leaves over null, so a widget that refuses gets a fresh enter at each
        // further point on it, and no moves.
        if (widget != over) {
            leave();
            accepted = false;
            if (widget) {
                local = widget->mapFrom(m_target, point);
                QDragEnterEvent enter(local, actions, mime, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(widget, &enter);
                if (enter.isAccepted())
                    over = widget;
            }
        }
        Qt::DropAction action = Qt::IgnoreAction;
        if (over) {
            // Qt follows every enter with a move at the same place.
            local = over->mapFrom(m_target, point);
            QDragMoveEvent move(local, actions, mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(over, &move);
            accepted = move.isAccepted();
            action = accepted ? move.dropAction() : Qt::IgnoreAction;
        }
        m_answers.append(action);
        m_destinations.append(over);
        if (m_holdMsecs > 0) {
            QEventLoop loop;
            QTimer::singleShot(m_holdMsecs, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    if (!over)
        return Qt::IgnoreAction;
    // A drop needs the move at the last point to have been accepted; an accepted enter alone is
    // not enough.
    if (!m_drop || !accepted) {
        leave();
        return Qt::IgnoreAction;
    }
    QDropEvent drop(local, actions, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(over, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

} // namespace platform
