/*
 * Supplies the default cell for an outline's rows: the column's own, or none without a column.
 */
#include "platform/ui/table/OutlineViewDelegate.h"

#include "platform/ui/table/TableColumn.h"

namespace platform {

Cell* OutlineViewDelegate::dataCellForTableColumn(OutlineView*, TableColumn* column, const QVariant&)
{
    return column ? column->dataCell() : nullptr;
}

} // namespace platform
