/*
 * Keeps a title bar 20 points high across the top of a section at each size and leaves the rest to
 * the content.
 */
#include "items/CVTallInfoSectionView.h"

#include "util/ui/CVSourceHeaderView.h"

CVTallInfoSectionView::CVTallInfoSectionView(const QRectF& frame, QWidget* parent)
    : CVInfoSectionView(frame, parent), m_headerView(new CVSourceHeaderView(QRectF(0, 0, frame.width(), HeaderHeight)))
{
    addSubview(m_headerView);
    m_headerView->awakeFromNib();
}

QRectF CVTallInfoSectionView::contentRect() const
{
    const QRectF all = bounds();
    // A section only 15 high gets a content height of 0, not -5.
    return QRectF(all.x(), all.y() + HeaderHeight, all.width(), std::max(0.0, all.height() - HeaderHeight));
}

void CVTallInfoSectionView::resizeSubviewsWithOldSize(const QSizeF& oldSize)
{
    CVInfoSectionView::resizeSubviewsWithOldSize(oldSize);
    // Done after the base class has resized the subviews, so this frame has the last word.
    m_headerView->setFrame(QRectF(0, 0, bounds().width(), HeaderHeight));
}
