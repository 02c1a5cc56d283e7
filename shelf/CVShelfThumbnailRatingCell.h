#pragma once

#include "items/CVThumbnailRatingCell.h"

// The rating dots of a shelf item row: at the row's bottom right, 3 points in from the edges.
class CVShelfThumbnailRatingCell : public CVThumbnailRatingCell {
public:
    CVShelfThumbnailRatingCell() = default;
    std::unique_ptr<platform::Cell> copy() const override;
    QRectF boundsFrameForCellFrame(const QRectF& cellFrame, platform::View* controlView) const override;

protected:
    CVShelfThumbnailRatingCell(const CVShelfThumbnailRatingCell& other) = default;
};
