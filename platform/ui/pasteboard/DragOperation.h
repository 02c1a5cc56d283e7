#pragma once

#include <Qt>

namespace platform {

// Drag operation masks with the platform's values. Generic (4) and delete (32) have no Qt drop action:
// they travel beside the drag data (PasteboardTypes::MimeDragOperations) and are given back to the
// program's own drag destinations and sources.
namespace DragOperation {
constexpr unsigned None = 0;
constexpr unsigned Copy = 1;
constexpr unsigned Link = 2;
constexpr unsigned Generic = 4;
constexpr unsigned Private = 8;
constexpr unsigned Move = 16;
constexpr unsigned Delete = 32;
constexpr unsigned Every = 0xFFFFFFFFu;

// The Qt actions of a mask; generic counts as a move, as the desktop's default for a plain drag.
Qt::DropActions toDropActions(unsigned mask);
unsigned fromDropActions(Qt::DropActions actions);
Qt::DropAction toDropAction(unsigned operation);
// One operation from a mask, in the order the platform prefers: copy, link, generic, private, move, delete.
unsigned firstOperation(unsigned mask);
} // namespace DragOperation

} // namespace platform
