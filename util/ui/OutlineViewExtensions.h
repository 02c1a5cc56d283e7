#pragma once

#include <QVariant>

namespace platform {
class OutlineView;
}

// Selection helpers of outlines. Main thread only.
namespace HSExtensions {

// The item of the selected row, or an invalid item with no selection or when the delegate would not let
// that item be selected.
QVariant selectedItem(const platform::OutlineView& outline);
// Selects item's row alone and scrolls it into view; false when item has no row (a collapsed parent).
bool selectItem(platform::OutlineView& outline, const QVariant& item);
// The items of the selected rows, in row order.
QVariantList selectedItems(const platform::OutlineView& outline);

} // namespace HSExtensions
