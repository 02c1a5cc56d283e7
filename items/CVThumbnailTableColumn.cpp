/*
 * Builds the thumbnails table's column and offers a "rating" key, through key-value accessors,
 * whose writes repaint the table that holds the column.
 */
#include "items/CVThumbnailTableColumn.h"

#include "platform/core/Accessors.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableView.h"

using namespace platform;

CVThumbnailTableColumn::CVThumbnailTableColumn(TableColumn* column) : m_column(column) {}

CVThumbnailTableColumn::~CVThumbnailTableColumn() = default;

std::unique_ptr<TableColumn> CVThumbnailTableColumn::makeColumn()
{
    auto column = std::make_unique<TableColumn>(CVThumbnailColumnIdentifier);
    column->setEditable(true);
    return column;
}

void CVThumbnailTableColumn::setRating(const QVariant&)
{
    if (m_column && m_column->tableView())
        m_column->tableView()->viewport()->update();
}

const KeyValueAccessors* CVThumbnailTableColumn::accessors() const
{
    // Built at the first call and shared by all instances. It starts from the base class's table,
    // so the keys of Object stay reachable beside "rating".
    static const Accessors<CVThumbnailTableColumn> table =
        Accessors<CVThumbnailTableColumn>(Object::accessors())
            .property("rating", &CVThumbnailTableColumn::rating, &CVThumbnailTableColumn::setRating);
    return &table;
}
