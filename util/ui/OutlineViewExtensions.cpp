/*
 * Translates between an outline's selected rows and the items they show, with a negative row
 * standing for no row.
 */
#include "util/ui/OutlineViewExtensions.h"

#include "platform/ui/table/OutlineView.h"

namespace HSExtensions {

QVariant selectedItem(const platform::OutlineView& outline)
{
    const qsizetype row = outline.selectedRow();
    if (row < 0)
        return {};
    // A selected row alone is not enough: the delegate is asked about its item too, which
    // selectedItems does not do.
    const QVariant item = outline.itemAtRow(row);
    return outline.shouldSelectItem(item) ? item : QVariant();
}

bool selectItem(platform::OutlineView& outline, const QVariant& item)
{
    const qsizetype row = outline.rowForItem(item);
    if (row < 0)
        return false;
    outline.selectRowIndexes({ row });
    outline.scrollRowToVisible(row);
    return true;
}

QVariantList selectedItems(const platform::OutlineView& outline)
{
    QVariantList items;
    for (qsizetype row : outline.selectedRowIndexes())
        items.append(outline.itemAtRow(row));
    return items;
}

} // namespace HSExtensions
