#pragma once

#include "items/CVItemsTableHeaderCell.h"
#include "platform/ui/view/View.h"

// The corner above the items list's vertical scroller: an empty header cell without a right border, so
// the header bar runs on to the window's edge.
class CVItemsTableCornerView : public platform::View {
    Q_OBJECT

public:
    explicit CVItemsTableCornerView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    CVItemsTableHeaderCell& cell() { return m_cell; }
    bool isFlipped() const override { return true; }
    void drawRect(const QRectF& dirtyRect) override;

private:
    CVItemsTableHeaderCell m_cell;
};
