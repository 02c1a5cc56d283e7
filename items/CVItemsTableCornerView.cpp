/*
 * Fills its bounds with one empty header cell whose right border is switched off.
 */
#include "items/CVItemsTableCornerView.h"

CVItemsTableCornerView::CVItemsTableCornerView(const QRectF& frame, QWidget* parent) : View(frame, parent), m_cell(QString())
{
    m_cell.setDrawRightBorder(false);
}

void CVItemsTableCornerView::drawRect(const QRectF&)
{
    m_cell.drawWithFrame(bounds(), this);
}
