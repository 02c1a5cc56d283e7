/*
 * Places the rating of a shelf row by measuring back from the row's far corner.
 */
#include "shelf/CVShelfThumbnailRatingCell.h"

#include "shelf/CVShelfItemThumbnailCell.h"

using namespace platform;

std::unique_ptr<Cell> CVShelfThumbnailRatingCell::copy() const
{
    // The copy constructor is protected, which std::make_unique could not call.
    return std::unique_ptr<Cell>(new CVShelfThumbnailRatingCell(*this));
}

QRectF CVShelfThumbnailRatingCell::boundsFrameForCellFrame(const QRectF& cellFrame, View*) const
{
    const QSizeF size = cellSize();
    const double border = CVShelfItemThumbnailCell::CVShelfThumbnailBorder;
    // With a border of 3, a 200 by 40 row at the origin and a 50 by 10 rating give x = 200 - 53 =
    // 147 and y = 40 - 13 = 27.
    return QRectF(cellFrame.x() + cellFrame.width() - (border + size.width()),
                  cellFrame.y() + cellFrame.height() - (size.height() + border), size.width(), size.height());
}
