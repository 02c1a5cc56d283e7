#pragma once

#include "platform/ui/table/TableViewDelegate.h"
#include "platform/ui/view/Event.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QVariantMap>

#include <optional>

class CVTableView;
class QObject;

namespace platform {
class Menu;
}

// What a CVTableView asks of its delegate beyond the standard table questions. Every operation is
// optional: the defaults behave as a delegate without it. Where leaving one out changes what the table
// does, the answer says so: implementsDiscardEditing, a null menu, an empty drag image, an invalid label
// colour.
class CVTableViewDelegate : public platform::TableViewDelegate {
public:
    // Delete or Forward Delete; Return or Enter (the event tells which, and its modifiers); the space
    // bar, with whether Shift is held. The table takes these keys either way.
    virtual void tableViewDeleteSelection(CVTableView* table) { (void)table; }
    virtual void tableViewEnterKeyPressed(CVTableView* table, const platform::Event& event) { (void)table, (void)event; }
    virtual void tableViewSpaceKeyPressed(CVTableView* table, bool shiftKeyDown) { (void)table, (void)shiftKeyDown; }
    // An in-place edit ended; userInfo holds its "NSTextMovement".
    virtual void tableViewEndedEditing(CVTableView* table, const QVariantMap& userInfo) { (void)table, (void)userInfo; }
    // Escape during an edit when the data source cannot give the stored value back.
    virtual bool implementsDiscardEditing() const { return false; }
    virtual void discardEditingForColumn(CVTableView* table, qsizetype column, qsizetype row)
    {
        (void)table, (void)column, (void)row;
    }
    // The context menu for a click (after the clicked row was selected); null: the table's own menu.
    virtual platform::Menu* menuForEvent(CVTableView* table, const platform::Event& event)
    {
        (void)table, (void)event;
        return nullptr;
    }
    // A drag of rows starts, and its image (nothing: the standard image).
    virtual void tableViewDragOperationDidStart(CVTableView* table) { (void)table; }
    virtual std::optional<QImage> dragImageForRows(CVTableView* table, const QList<qsizetype>& rows, QPointF& offset)
    {
        (void)table, (void)rows, (void)offset;
        return std::nullopt;
    }
    // The background colour of an unselected row while label colours show; invalid: none.
    virtual QColor labelColorForRow(CVTableView* table, qsizetype row)
    {
        (void)table, (void)row;
        return {};
    }
    virtual void performFindPanelAction(CVTableView* table, QObject* sender) { (void)table, (void)sender; }
};
