/*
 * Keeps the cell white on dark: every background style asked for is replaced by Dark before it
 * reaches the base class, and the text colour is overridden after the base has built its
 * attributes.
 */
#include "shelf/CVShelfGroupsOutlineCell.h"

#include "platform/ui/drawing/Color.h"

using namespace platform;

CVShelfGroupsOutlineCell::CVShelfGroupsOutlineCell()
{
    setVerticalBorder(3);
    setVerticallyCentreText(true);
    setFont(TextAttributes::systemFont(12));
    setEditable(false);
    setLineBreakMode(LineBreakMode::TruncatingTail);
    setShowItemCount(false);
    CVGroupsOutlineCell::setBackgroundStyle(BackgroundStyle::Dark);
}

// Plain new, because std::make_unique cannot reach the protected copy constructor.
std::unique_ptr<Cell> CVShelfGroupsOutlineCell::copy() const { return std::unique_ptr<Cell>(new CVShelfGroupsOutlineCell(*this)); }

void CVShelfGroupsOutlineCell::setBackgroundStyle(BackgroundStyle) { CVGroupsOutlineCell::setBackgroundStyle(BackgroundStyle::Dark); }

TextAttributes CVShelfGroupsOutlineCell::textAttributes() const
{
    TextAttributes attributes = CVGroupsOutlineCell::textAttributes();
    attributes.foregroundColor = Color::whiteColor();
    return attributes;
}
