/*
 * Runs the program's drags and keeps a process-wide record of the one in progress. run() writes
 * the offered masks into the drag's data, marks the session active and hands over to the runner.
 * While the runner works, destinations call infoForEvent to learn what is offered and reportDrop
 * to say what they did. Once the runner returns, a reported operation takes precedence over Qt's
 * action.
 */
#include "platform/ui/pasteboard/DragSession.h"

#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/table/TableView.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>

namespace platform {

namespace {

class ScreenRunner : public DragSession::Runner {
public:
    Qt::DropAction run(QDrag& drag, Qt::DropActions actions, Qt::DropAction defaultAction) override
    {
        return drag.exec(actions, defaultAction);
    }
};

std::unique_ptr<DragSession::Runner>& installed()
{
    static std::unique_ptr<DragSession::Runner> runner = std::make_unique<ScreenRunner>();
    return runner;
}

struct Current {
    QPointer<QObject> source;
    bool active = false;
    // Separates a destination that reported None from no report at all; in the latter case run()
    // falls back on Qt's action.
    bool reported = false;
    unsigned operation = DragOperation::None;
};

Current& current()
{
    static Current session;
    return session;
}

} // namespace

std::unique_ptr<DragSession::Runner> DragSession::installRunner(std::unique_ptr<Runner> runner)
{
    std::unique_ptr<Runner> previous = std::move(installed());
    installed() = runner ? std::move(runner) : std::make_unique<ScreenRunner>();
    return previous;
}

unsigned DragSession::run(QDrag* drag, QObject* source, unsigned localMask, unsigned outsideMask)
{
    // Both masks travel as decimal text: 20 inside and 1 outside gives "20 1", which infoForEvent
    // splits at the space.
    if (drag->mimeData())
        drag->mimeData()->setData(PasteboardTypes::MimeDragOperations,
                                  QByteArray::number(localMask) + ' ' + QByteArray::number(outsideMask));
    // The outer session is saved so that a drag started while another runs does not wipe its
    // state. The ended session must be copied before the outer one is put back, or its report
    // would be lost.
    const Current outer = current();
    current() = Current { source, true, false, DragOperation::None };
    // Qt accepts one set of actions for all destinations, so it gets the union; infoForEvent picks
    // the mask that applies to the receiver.
    const Qt::DropAction action = installed()->run(*drag, DragOperation::toDropActions(localMask | outsideMask), Qt::CopyAction);
    const Current ended = current();
    current() = outer;
    drag->deleteLater();
    if (ended.reported)
        return ended.operation;
    return action == Qt::IgnoreAction ? DragOperation::None : DragOperation::fromDropActions(action);
}

QObject* DragSession::currentSource() { return current().active ? current().source.data() : nullptr; }

void DragSession::reportDrop(unsigned operation)
{
    if (!current().active)
        return;
    current().reported = true;
    current().operation = operation;
}

DraggingInfo DragSession::infoForEvent(QDropEvent* event)
{
    DraggingInfo info;
    Pasteboard& pasteboard = Pasteboard::pasteboardWithName(Pasteboard::DragPboard);
    // A drag of ours already holds its data on the drag pasteboard, lazily provided types included; any
    // other (another program's, or a Qt widget's of its own) is read into it.
    QObject* kit = currentSource();
    // When the event names no source, the running drag's own object is assumed, which keeps it
    // recognised as ours.
    QObject* source = event->source() ? event->source() : kit;
    if (!kit || source != kit) {
        // A null source marks the drag as foreign for the rest of the method, including the choice
        // of mask below.
        source = nullptr;
        if (event->mimeData())
            pasteboard.readMimeData(*event->mimeData());
    }
    info.pasteboard = &pasteboard;
    info.draggingSource = source;
    info.source = qobject_cast<TableView*>(source);
    info.location = event->position();
    const QByteArray carried = event->mimeData() ? event->mimeData()->data(PasteboardTypes::MimeDragOperations) : QByteArray();
    const QList<QByteArray> masks = carried.split(' ');
    // With "20 1", a drag of ours offers 20 and a foreign one offers 1. Data without the two masks
    // does not split into two parts, so the offer comes from Qt's possible actions.
    if (masks.size() == 2)
        info.sourceOperationMask = (source ? masks.at(0) : masks.at(1)).toUInt();
    else
        info.sourceOperationMask = DragOperation::fromDropActions(event->possibleActions());
    return info;
}

} // namespace platform
