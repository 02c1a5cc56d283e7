#pragma once

#include "platform/ui/table/TableViewDelegate.h"

namespace platform {

class OutlineView;

// The optional hooks of an outline's delegate, by item; each default behaves as a delegate without it.
class OutlineViewDelegate {
public:
    virtual ~OutlineViewDelegate() = default;
    virtual bool selectionShouldChange(OutlineView* outlineView) { (void)outlineView; return true; }
    virtual bool shouldSelectItem(OutlineView* outlineView, const QVariant& item) { (void)outlineView, (void)item; return true; }
    virtual bool shouldEditTableColumn(OutlineView* outlineView, TableColumn* column, const QVariant& item)
    {
        (void)outlineView, (void)column, (void)item;
        return true;
    }
    virtual bool shouldExpandItem(OutlineView* outlineView, const QVariant& item) { (void)outlineView, (void)item; return true; }
    virtual bool shouldCollapseItem(OutlineView* outlineView, const QVariant& item) { (void)outlineView, (void)item; return true; }
    virtual bool isGroupItem(OutlineView* outlineView, const QVariant& item) { (void)outlineView, (void)item; return false; }
    virtual bool shouldTrackCell(OutlineView* outlineView, Cell* cell, TableColumn* column, const QVariant& item)
    {
        (void)outlineView, (void)cell, (void)column, (void)item;
        return true;
    }
    // Whether an expandable row shows its disclosure triangle (a row without one opens and closes only
    // from code or by double click, as the delegate decides).
    virtual bool shouldShowOutlineCellForItem(OutlineView* outlineView, const QVariant& item)
    {
        (void)outlineView, (void)item;
        return true;
    }
    virtual void willDisplayCell(OutlineView* outlineView, DisplayedCell& cell, TableColumn* column, const QVariant& item)
    {
        (void)outlineView, (void)cell, (void)column, (void)item;
    }
    virtual void willDisplayDataCell(OutlineView* outlineView, Cell* cell, TableColumn* column, const QVariant& item)
    {
        (void)outlineView, (void)cell, (void)column, (void)item;
    }
    // As the table delegate's, by item: the column's data cell by default, none for the whole row.
    virtual Cell* dataCellForTableColumn(OutlineView* outlineView, TableColumn* column, const QVariant& item);
    virtual bool implementsHeightOfRowByItem() const { return false; }
    virtual double heightOfRowByItem(OutlineView* outlineView, const QVariant& item) { (void)outlineView, (void)item; return 0; }
    virtual void selectionDidChange(OutlineView* outlineView) { (void)outlineView; }
    virtual void itemDidExpand(OutlineView* outlineView, const QVariant& item) { (void)outlineView, (void)item; }
    virtual void itemDidCollapse(OutlineView* outlineView, const QVariant& item) { (void)outlineView, (void)item; }
    virtual void dragOperationDidEnd(OutlineView* outlineView, unsigned operation) { (void)outlineView, (void)operation; }
};

} // namespace platform
