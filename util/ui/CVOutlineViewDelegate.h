#pragma once

#include "platform/ui/table/DraggingInfo.h"
#include "platform/ui/table/OutlineViewDelegate.h"
#include "platform/ui/view/Event.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QVariant>

#include <optional>

class QObject;
class CVOutlineView;

// What a source list's outline asks of its delegate beyond the standard outline questions. Every
// operation is optional: the defaults behave as a delegate without it. Where leaving an operation out
// changes what the outline does, the delegate says whether it has it: implementsDiscardEditing, and an
// empty answer of itemWithIdentifier and dragImageForRows.
class CVOutlineViewDelegate : public platform::OutlineViewDelegate {
public:
    // Delete or Forward Delete; Return or Enter; the space bar. The outline takes these keys either way.
    virtual void outlineViewDeleteSelection(CVOutlineView* outline) { (void)outline; }
    virtual void outlineViewEnterKeyPressed(CVOutlineView* outline, const platform::Event& event) { (void)outline, (void)event; }
    virtual void outlineViewSpaceKeyPressed(CVOutlineView* outline, const platform::Event& event) { (void)outline, (void)event; }
    // A find command sent to the outline.
    virtual void performFindPanelAction(CVOutlineView* outline, QObject* sender) { (void)outline, (void)sender; }
    // Escape while a cell of an outline without a data source is edited.
    virtual bool implementsDiscardEditing() const { return false; }
    virtual void discardEditingForColumn(CVOutlineView* outline, platform::TableColumn* column, const QVariant& item)
    {
        (void)outline, (void)column, (void)item;
    }
    // The item showing an animated identifier: nothing when the delegate has no such answer, an invalid
    // item when no row shows it.
    virtual std::optional<QVariant> itemWithIdentifier(CVOutlineView* outline, const QVariant& identifier)
    {
        (void)outline, (void)identifier;
        return std::nullopt;
    }
    // A drag came in; a drag left (info null) or a drop on the outline concluded.
    virtual void didStartDragOperation(CVOutlineView* outline, const platform::DraggingInfo& info) { (void)outline, (void)info; }
    virtual void didConcludeDragOperation(CVOutlineView* outline, const platform::DraggingInfo* info) { (void)outline, (void)info; }
    // Rows dragged out: the start, the image (nothing for the standard one), the end, and the end with the
    // delete operation (the rows were dropped on the trash).
    virtual void outlineViewDidStartDragging(CVOutlineView* outline) { (void)outline; }
    virtual std::optional<QImage> dragImageForRows(CVOutlineView* outline, const QList<qsizetype>& rows, QPointF& offset)
    {
        (void)outline, (void)rows, (void)offset;
        return std::nullopt;
    }
    virtual void outlineViewDidEndDragging(CVOutlineView* outline) { (void)outline; }
    virtual void outlineViewDeleteDraggedRows(CVOutlineView* outline) { (void)outline; }
};
