/*
 * Supplies the default cell from the column alone, ignoring the row; a null column gives null.
 */
#include "platform/ui/table/TableViewDelegate.h"

#include "platform/ui/table/TableColumn.h"

namespace platform {

Cell* TableViewDelegate::dataCellForTableColumn(TableView*, TableColumn* column, qsizetype)
{
    return column ? column->dataCell() : nullptr;
}

} // namespace platform
