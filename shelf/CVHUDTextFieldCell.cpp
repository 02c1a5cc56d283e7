/*
 * Sets the dark style and white text at construction; copy() goes through the copy constructor, so
 * a copy keeps this type.
 */
#include "shelf/CVHUDTextFieldCell.h"

#include "platform/ui/drawing/Color.h"

using namespace platform;

CVHUDTextFieldCell::CVHUDTextFieldCell(const QString& text) : TextFieldCell(text)
{
    setBackgroundStyle(BackgroundStyle::Dark);
    setTextColor(Color::whiteColor());
}

std::unique_ptr<Cell> CVHUDTextFieldCell::copy() const { return std::unique_ptr<Cell>(new CVHUDTextFieldCell(*this)); }
