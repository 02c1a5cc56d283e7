#pragma once

#include "items/CVItemThumbnailCell.h"

// What the delegate of a thumbnails table answers beyond an items table's delegate: a rating the user
// set over a row's dots (required), and the item of a row for the cell's rename. The thumbnails table
// reaches it through the items delegate it is given.
class CVThumbnailsTableViewDelegate : public CVItemThumbnailCellDelegate {
public:
    void thumbnailCellDidChangeRating(CVItemThumbnailCell* cell, double rating, qsizetype row) override = 0;
};
