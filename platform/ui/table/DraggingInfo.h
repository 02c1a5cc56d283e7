#pragma once

#include <QObject>
#include <QPointF>

namespace platform {

class Pasteboard;
class TableView;

// What a drop destination learns about a drag: the drag pasteboard, the operations the source offers
// (the full mask, generic and delete included), where the drag is in the destination's coordinates, and
// the source (any view, window or table of the program whose drag it is, and the table again when it is one).
struct DraggingInfo {
    Pasteboard* pasteboard = nullptr;
    unsigned sourceOperationMask = 0;
    QPointF location;
    QObject* draggingSource = nullptr;
    TableView* source = nullptr;
};

} // namespace platform
