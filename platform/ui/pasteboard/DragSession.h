#pragma once

#include "platform/ui/table/DraggingInfo.h"

#include <QPointF>
#include <Qt>

#include <memory>

class QDrag;
class QDropEvent;
class QObject;

namespace platform {

// The program's drags: how they run, which of them is running, and what its destination made of it.
// Drags run through the installed runner: on screen the desktop's drag loop; tests install a
// ScriptedDragRunner that moves the drag over a widget of their choosing, so drags between views run
// headless through the same event path.
class DragSession {
public:
    class Runner {
    public:
        virtual ~Runner() = default;
        virtual Qt::DropAction run(QDrag& drag, Qt::DropActions actions, Qt::DropAction defaultAction) = 0;
    };

    // Installs runner (null: the on-screen one again) and hands back the one it replaces.
    static std::unique_ptr<Runner> installRunner(std::unique_ptr<Runner> runner);

    // Runs drag for source, carrying the operations it offers inside the program and outside it, and
    // answers the operation performed: exactly as a destination of ours reported it (generic and delete
    // included), else what the desktop says. The drag is deleted afterwards.
    static unsigned run(QDrag* drag, QObject* source, unsigned localMask, unsigned outsideMask);
    // The object whose drag is running now (null when none, or the drag came from another program).
    static QObject* currentSource();
    // A destination of ours took the drop with operation.
    static void reportDrop(unsigned operation);

    // What a destination learns from a Qt drag event, location in the widget's coordinates. A drag from
    // another program is read into the drag pasteboard first.
    static DraggingInfo infoForEvent(QDropEvent* event);
};

} // namespace platform
