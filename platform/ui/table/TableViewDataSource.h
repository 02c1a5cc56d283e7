#pragma once

#include "platform/store/SortDescriptor.h"
#include "platform/ui/table/DraggingInfo.h"

#include <QList>
#include <QVariant>

namespace platform {

class Pasteboard;
class TableColumn;
class TableView;

// Where a drop lands in a table: on a row, or above it (row count: below the last row).
enum class TableDropOperation { On = 0, Above = 1 };

// The rows of a table. numberOfRows and objectValue are needed; the rest is optional and defaults to
// "not implemented" (no editing, no dragging, drops refused).
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual qsizetype numberOfRowsInTableView(TableView* tableView) = 0;
    virtual QVariant objectValueForTableColumn(TableView* tableView, TableColumn* column, qsizetype row) = 0;
    virtual void setObjectValue(TableView* tableView, const QVariant& value, TableColumn* column, qsizetype row)
    {
        (void)tableView, (void)value, (void)column, (void)row;
    }
    virtual void sortDescriptorsDidChange(TableView* tableView, const QList<SortDescriptor>& oldDescriptors)
    {
        (void)tableView, (void)oldDescriptors;
    }
    // Writes the rows to the drag pasteboard; false refuses the drag.
    virtual bool writeRowsWithIndexes(TableView* tableView, const QList<qsizetype>& rows, Pasteboard& pasteboard)
    {
        (void)tableView, (void)rows, (void)pasteboard;
        return false;
    }
    // The operation a drop would perform (0 refuses); may retarget with setDropRow.
    virtual unsigned validateDrop(TableView* tableView, const DraggingInfo& info, qsizetype row,
                                  TableDropOperation operation)
    {
        (void)tableView, (void)info, (void)row, (void)operation;
        return 0;
    }
    virtual bool acceptDrop(TableView* tableView, const DraggingInfo& info, qsizetype row, TableDropOperation operation)
    {
        (void)tableView, (void)info, (void)row, (void)operation;
        return false;
    }
};

} // namespace platform
