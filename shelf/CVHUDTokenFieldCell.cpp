/*
 * Supplies the field's text style and prepares the cells that draw its tokens. Each prepared cell
 * is new and belongs to the caller; none is kept here.
 */
#include "shelf/CVHUDTokenFieldCell.h"

#include "platform/ui/drawing/Color.h"

using namespace platform;

CVHUDTokenFieldCell::CVHUDTokenFieldCell()
{
    setBackgroundStyle(BackgroundStyle::Dark);
    setTextColor(Color::whiteColor());
    setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
}

std::unique_ptr<Cell> CVHUDTokenFieldCell::copy() const { return std::unique_ptr<Cell>(new CVHUDTokenFieldCell(*this)); }

std::unique_ptr<CVHUDTokenAttachmentCell> CVHUDTokenFieldCell::setUpTokenAttachmentCell(const QString& text,
                                                                                        const QVariant& representedObject) const
{
    auto token = std::make_unique<CVHUDTokenAttachmentCell>(text);
    token->setRepresentedObject(representedObject);
    token->setTextColor(Color::whiteColor());
    // The token derives its height and title font from the control size, so this must be set
    // before it is measured or drawn.
    token->setControlSize(controlSize());
    return token;
}

TextAttributes CVHUDTokenFieldCell::textAttributes() const
{
    // The other inherited attributes are kept. Font and colour are replaced on each call, so
    // different ones set on the cell do not show up here.
    TextAttributes attributes = TextFieldCell::textAttributes();
    attributes.font = TextAttributes::systemFont(TextAttributes::smallSystemFontSize());
    attributes.foregroundColor = Color::whiteColor();
    return attributes;
}
