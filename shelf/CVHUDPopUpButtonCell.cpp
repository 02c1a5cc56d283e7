/*
 * Paints a pop-up button by hand and fits that painting into an existing button. installIn()
 * carries the old cell's settings over to a new one, and drawWithFrame() then paints bezel,
 * arrows, icon and title in that order. arrowsRectForFrame() both places the arrows and tells the
 * title where to stop.
 */
#include "shelf/CVHUDPopUpButtonCell.h"

#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "shelf/CVHUDImages.h"
#include "shelf/CVHUDStyle.h"
#include "util/ui/ImageExtensions.h"

#include <cmath>

using namespace platform;

CVHUDPopUpButtonCell::CVHUDPopUpButtonCell(bool pullsDown) : PopUpButtonCell(pullsDown)
{
    setBackgroundStyle(BackgroundStyle::Dark);
}

// Uses plain new because the copy constructor is protected and std::make_unique could not reach
// it.
std::unique_ptr<Cell> CVHUDPopUpButtonCell::copy() const { return std::unique_ptr<Cell>(new CVHUDPopUpButtonCell(*this)); }

void CVHUDPopUpButtonCell::installIn(PopUpButton* button)
{
    if (!button || dynamic_cast<CVHUDPopUpButtonCell*>(button->cell()))
        return;
    // All of this is read before setCell() replaces the old cell. The selection goes back last, by
    // index, once the new cell and its menu are in place.
    Menu* menu = button->menu();
    const int selected = button->indexOfSelectedItem();
    auto cell = std::make_unique<CVHUDPopUpButtonCell>(button->pullsDown());
    cell->setMenu(menu);
    cell->setFont(button->cell()->font());
    cell->setAction(button->action());
    cell->setTarget(button->target());
    button->setCell(std::move(cell));
    button->selectItemAtIndex(selected);
}

const Image& CVHUDPopUpButtonCell::whiteArrows() const
{
    // Only a non-null result is kept; a null one is asked for again on the next call.
    if (m_whiteArrows.isNull())
        m_whiteArrows = HSExtensions::imageWithColorOverlay(CVHUDImages::imageNamed(QStringLiteral("PopupArrows")), Color::whiteColor());
    return m_whiteArrows;
}

QRectF CVHUDPopUpButtonCell::arrowsRectForFrame(const QRectF& frame) const
{
    // With a 100 by 20 frame at the origin and arrows of 8 by 10, x is 99.5 - 14 = 85.5 and y is
    // 10 - 5 = 5, which leaves 6 free at the right.
    const QRectF inset = frame.adjusted(0.5, 0.5, -0.5, -0.5);
    const QSizeF size = whiteArrows().size();
    return QRectF(inset.right() - (size.width() + 6), inset.center().y() - std::floor(size.height() / 2), size.width(), size.height());
}

QColor CVHUDPopUpButtonCell::bezelStartColor() const
{
    return isHighlighted() ? Color::calibratedWhite(0.64, 1.0) : Color::calibratedWhite(1.0, 0.4);
}

QColor CVHUDPopUpButtonCell::bezelEndColor() const
{
    return isHighlighted() ? Color::calibratedWhite(0.42, 1.0) : Color::calibratedWhite(0.0, 0.1);
}

void CVHUDPopUpButtonCell::drawWithFrame(const QRectF& cellFrame, View*)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const QRectF inset = cellFrame.adjusted(0.5, 0.5, -0.5, -0.5);
    const BezierPath bezel = BezierPath::bezierPathWithRoundedRect(inset, 3, 3);
    Gradient(bezelStartColor(), bezelEndColor()).drawInBezierPath(bezel, 90);
    context->setStrokeColor(CVHUDStyle::borderColor());
    context->strokePath(bezel);
    context->drawImage(whiteArrows(), arrowsRectForFrame(cellFrame));

    Menu* items = menu();
    // A pull-down shows its first item whatever is selected; without an item to show, the cell's
    // own title stands in.
    MenuItem* shown = pullsDown() ? (items ? items->itemAtIndex(0) : nullptr) : selectedItem();
    const QString text = shown ? shown->title() : title();
    const Image icon = shown ? shown->image() : Image();
    const QRectF arrows = arrowsRectForFrame(cellFrame);
    double x = inset.x() + 6;
    if (!icon.isNull()) {
        // Small icons keep their size and larger ones are capped at 16 a side: 12 by 12 stays, 32
        // by 32 becomes 16 by 16.
        const QSizeF size = icon.size().boundedTo(QSizeF(16, 16));
        context->drawImage(icon, QRectF(x, inset.center().y() - size.height() / 2, size.width(), size.height()));
        x += size.width() + 4;
    }
    TextAttributes attributes;
    attributes.font = font();
    attributes.foregroundColor = isEnabled() ? Color::whiteColor() : Color::calibratedWhite(1.0, 0.5);
    attributes.lineBreakMode = LineBreakMode::TruncatingTail;
    // An empty title is measured as "X" so that it still has a line's height. The width below ends
    // 4 before the arrows and stops at 0 on a narrow button.
    const double height = GraphicsContext::sizeOfString(text.isEmpty() ? QStringLiteral("X") : text, attributes).height();
    context->drawString(text, QRectF(x, inset.center().y() - height / 2, std::max(0.0, arrows.left() - 4 - x), height), attributes);
}
