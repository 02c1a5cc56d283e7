#pragma once

#include "platform/ui/pasteboard/DragSession.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace platform {

// Runs a drag headless, as the desktop would over a window: the path's points are in the coordinates of
// target (a window or any widget); at each the drag goes to the deepest widget under it that takes drops,
// entering it, moving over it, leaving the one it was over before. At the last point it drops there, or
// leaves, as scripted. It answers what the destination accepted.
class ScriptedDragRunner : public DragSession::Runner {
public:
    ScriptedDragRunner(QWidget* target, QList<QPoint> path, bool drop = true);

    Qt::DropAction run(QDrag& drag, Qt::DropActions actions, Qt::DropAction defaultAction) override;
    // Holds the drag still at each point for msecs, the event loop running (timers of the destination
    // fire, as while the user hovers).
    void setHoldMsecs(int msecs) { m_holdMsecs = msecs; }
    // The drags run so far.
    int runs() const { return m_runs; }
    // The action answered at each point of the last run (IgnoreAction where it was refused or nothing took
    // drops) and the widgets that answered.
    QList<Qt::DropAction> answers() const { return m_answers; }
    QList<QWidget*> destinations() const { return m_destinations; }

private:
    QPointer<QWidget> m_target;
    QList<QPoint> m_path;
    bool m_drop;
    int m_runs = 0;
    int m_holdMsecs = 0;
    QList<Qt::DropAction> m_answers;
    QList<QWidget*> m_destinations;
};

} // namespace platform
