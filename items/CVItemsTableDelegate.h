#pragma once

#include "items/CVTableViewDelegate.h"

class CVItem;
class CVItemsTableView;

// The delegate of the items tables: told which rows are about to be drawn, given the pinch and swipe
// gestures, and asked for the item of a row.
class CVItemsTableDelegate : public CVTableViewDelegate {
public:
    virtual void willDrawRowsAtIndexes(CVItemsTableView* table, const QList<qsizetype>& rows) { (void)table, (void)rows; }
    virtual void swipeWithEvent(CVItemsTableView* table, const platform::Event& event) { (void)table, (void)event; }
    virtual void magnifyWithEvent(CVItemsTableView* table, const platform::Event& event) { (void)table, (void)event; }
    virtual CVItem* itemForRow(CVItemsTableView* table, qsizetype row)
    {
        (void)table, (void)row;
        return nullptr;
    }
};
