/*
 * Gives the button a CVHUDButtonCell, the type hudCell()'s static cast counts on.
 */
#include "shelf/CVHUDButton.h"

CVHUDButton::CVHUDButton(const QRectF& frame, QWidget* parent)
    : Button(std::make_unique<CVHUDButtonCell>(), frame, parent)
{
}
