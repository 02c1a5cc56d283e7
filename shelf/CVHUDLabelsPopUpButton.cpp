/*
 * Builds a labels pop-up, then swaps its cell for the HUD one.
 */
#include "shelf/CVHUDLabelsPopUpButton.h"

CVHUDLabelsPopUpButton::CVHUDLabelsPopUpButton(const QRectF& frame, QWidget* parent) : CVLabelsPopupButton(frame, parent)
{
    CVHUDPopUpButtonCell::installIn(this);
}
