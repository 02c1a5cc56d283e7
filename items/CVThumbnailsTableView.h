#pragma once

#include "items/CVItemsTableView.h"
#include "items/CVThumbnailsTableViewDelegate.h"

// The thumbnails table: an items table of one column whose rows a thumbnail cell draws. Its delegate is
// an items table delegate that also answers the thumbnail cell (CVThumbnailsTableViewDelegate).
class CVThumbnailsTableView : public CVItemsTableView {
    Q_OBJECT

public:
    explicit CVThumbnailsTableView(QWidget* parent = nullptr);

    // The delegate as the thumbnail cell sees it; null when the delegate does not answer the cell.
    CVThumbnailsTableViewDelegate* thumbnailsDelegate() const;
};
