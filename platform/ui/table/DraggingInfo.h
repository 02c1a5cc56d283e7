#pragma once

#include <QPointF>

namespace platform {

class Pasteboard;
class TableView;

// What a drop destination learns about a drag: the drag pasteboard, the operations the source offers
// (the full mask, generic and delete included), where the drag is in the destination's coordinates, and
// the source table when the drag started in one of the program's tables.
struct DraggingInfo {
    Pasteboard* pasteboard = nullptr;
    unsigned sourceOperationMask = 0;
    QPointF location;
    TableView* source = nullptr;
};

} // namespace platform
