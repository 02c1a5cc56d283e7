#pragma once

#include "items/CVInfoSectionView.h"

class CVSourceHeaderView;

// A section of the tall info panel: a title bar along its top and the section's content below it.
class CVTallInfoSectionView : public CVInfoSectionView {
public:
    static constexpr double HeaderHeight = 20.0;

    explicit CVTallInfoSectionView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    CVSourceHeaderView* headerView() const { return m_headerView; }
    // The section's bounds below the title bar.
    QRectF contentRect() const;

    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override;

private:
    CVSourceHeaderView* m_headerView;
};
