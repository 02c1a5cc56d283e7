/*
 * Builds a plain pop-up, then installs the cell hudCell() casts to.
 */
#include "shelf/CVHUDPopUpButton.h"

CVHUDPopUpButton::CVHUDPopUpButton(const QRectF& frame, bool pullsDown, QWidget* parent) : PopUpButton(frame, pullsDown, parent)
{
    CVHUDPopUpButtonCell::installIn(this);
}
