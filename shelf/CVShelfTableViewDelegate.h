#pragma once

#include "items/CVTableViewDelegate.h"

class CVShelfTableView;

// What the shelf's tables ask beyond the item tables' questions; each call is optional and its default
// does nothing: a drag came over the table or left it (or was dropped), Escape, and Command-Up arrow.
class CVShelfTableViewDelegate : public CVTableViewDelegate {
public:
    virtual void tableViewDidStartDragOperation(CVShelfTableView* table, const platform::DraggingInfo& info)
    {
        (void)table, (void)info;
    }
    virtual void tableViewDidConcludeDragOperation(CVShelfTableView* table, const platform::DraggingInfo* info)
    {
        (void)table, (void)info;
    }
    virtual void tableViewCancelOperation(CVShelfTableView* table, QObject* sender) { (void)table, (void)sender; }
    virtual void tableViewCommandUpArrowKeyPressed(CVShelfTableView* table, const platform::Event& event)
    {
        (void)table, (void)event;
    }
};
