/*
 * A table that finds its thumbnail delegate by casting its current delegate at each call.
 */
#include "items/CVThumbnailsTableView.h"

CVThumbnailsTableView::CVThumbnailsTableView(QWidget* parent) : CVItemsTableView(parent) {}

CVThumbnailsTableViewDelegate* CVThumbnailsTableView::thumbnailsDelegate() const
{
    return dynamic_cast<CVThumbnailsTableViewDelegate*>(delegate());
}
