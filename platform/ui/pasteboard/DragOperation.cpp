/*
 * Translates between the platform's drag masks and Qt's drop actions. The trip loses detail:
 * Private and Delete have no counterpart, and Generic comes back as Move.
 */
#include "platform/ui/pasteboard/DragOperation.h"

namespace platform {

namespace DragOperation {

Qt::DropActions toDropActions(unsigned mask)
{
    Qt::DropActions actions;
    if (mask & Copy)
        actions |= Qt::CopyAction;
    if (mask & Link)
        actions |= Qt::LinkAction;
    if (mask & (Move | Generic))
        actions |= Qt::MoveAction;
    return actions;
}

unsigned fromDropActions(Qt::DropActions actions)
{
    unsigned mask = None;
    if (actions & Qt::CopyAction)
        mask |= Copy;
    if (actions & Qt::LinkAction)
        mask |= Link;
    if (actions & Qt::MoveAction)
        mask |= Move;
    return mask;
}

// Qt wants a single action here, so the first match wins: Copy | Move (17) gives CopyAction, and
// Delete alone gives IgnoreAction.
Qt::DropAction toDropAction(unsigned operation)
{
    if (operation & Copy)
        return Qt::CopyAction;
    if (operation & Link)
        return Qt::LinkAction;
    if (operation & (Move | Generic))
        return Qt::MoveAction;
    return Qt::IgnoreAction;
}

unsigned firstOperation(unsigned mask)
{
    // The list's order is the preference, not the bit values alone: Generic | Move (20) gives
    // Generic (4).
    for (unsigned operation : { Copy, Link, Generic, Private, Move, Delete })
        if (mask & operation)
            return operation;
    return None;
}

} // namespace DragOperation

} // namespace platform
