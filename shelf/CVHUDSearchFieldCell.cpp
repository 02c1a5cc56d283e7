/*
 * Draws a search field as a pill with two buttons, and works out where buttons and text go. The
 * base cell gives the search button's rectangle, the cancel button's is derived from that, and the
 * text stops short of the cancel button. drawWithFrame() paints the pill and passes on a frame 2
 * smaller on each side; drawInteriorWithFrame() adds the 2 back, so its rectangles match those
 * worked out from the full bounds. Those two numbers must change together.
 */
#include "shelf/CVHUDSearchFieldCell.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "shelf/CVHUDImages.h"
#include "shelf/CVHUDStyle.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

// The template images are scaled, up or down, to the button's square, keeping their proportions.
Image hudButtonImage(const QString& name, double side)
{
    // A 24 by 18 image with side 12 is scaled by 0.5 to 12 by 9. A null or empty image goes back
    // untouched, which also avoids a division by zero.
    Image image = CVHUDImages::imageNamed(name);
    const QSizeF size = image.size();
    if (image.isNull() || size.isEmpty())
        return image;
    const double scale = side / std::max(size.width(), size.height());
    image.setSize(QSizeF(size.width() * scale, size.height() * scale));
    return image;
}

} // namespace

CVHUDSearchFieldCell::CVHUDSearchFieldCell(const QString& text)
    : SearchFieldCell(text)
    , m_searchImage(hudButtonImage(QStringLiteral("SearchTemplate"), 12))
    , m_cancelImage(hudButtonImage(QStringLiteral("CancelTemplate"), 12))
{
    setBackgroundStyle(BackgroundStyle::Dark);
    setTextColor(Color::whiteColor());
    // Bezel, border and background are off so that the base classes add none of their own to the
    // pill.
    setBezeled(false);
    setBordered(false);
    setDrawsBackground(false);
}

std::unique_ptr<Cell> CVHUDSearchFieldCell::copy() const { return std::unique_ptr<Cell>(new CVHUDSearchFieldCell(*this)); }

QRectF CVHUDSearchFieldCell::searchButtonRectForBounds(const QRectF& bounds) const
{
    return SearchFieldCell::searchButtonRectForBounds(bounds);
}

QRectF CVHUDSearchFieldCell::cancelButtonRectForBounds(const QRectF& bounds) const
{
    // The standard button is a square of the search button's size at the right end.
    const QRectF search = searchButtonRectForBounds(bounds);
    // The 4 added here is taken off again by the inset of 2 on each side. With a search button 16
    // high in bounds of 200 by 24, the standard square is 20 wide at (176, 2) and the result 16
    // wide at (178, 4).
    const double side = search.height() + 4;
    const QRectF standard(bounds.right() - 4 - side, bounds.y() + std::floor((bounds.height() - side) / 2), side, side);
    return standard.adjusted(2, 2, -2, -2);
}

QRectF CVHUDSearchFieldCell::titleRectForBounds(const QRectF& bounds) const
{
    QRectF rect = SearchFieldCell::titleRectForBounds(bounds);
    // Room for the cancel button at the right end.
    rect.setRight(std::min(rect.right(), cancelButtonRectForBounds(bounds).left() - 2));
    // The text ends at least 3 before the cancel button, 2 from above and 1 from here, even while
    // the button is not drawn.
    return rect.adjusted(1, 0, -1, 0);
}

void CVHUDSearchFieldCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const double radius = cellFrame.height() / 2;
    context->setFillColor(Color::calibratedWhite(0.0, 0.5));
    context->fillPath(BezierPath::bezierPathWithRoundedRect(cellFrame, radius, radius));
    // The radius is taken anew from the inset height to keep the ends half circles: 12 for a fill
    // 24 high, 11.5 for its stroke.
    const QRectF stroked = cellFrame.adjusted(0.5, 0.5, -0.5, -0.5);
    context->setStrokeColor(CVHUDStyle::borderColor());
    context->strokePath(BezierPath::bezierPathWithRoundedRect(stroked, stroked.height() / 2, stroked.height() / 2));
    drawInteriorWithFrame(cellFrame.adjusted(2, 2, -2, -2), controlView);
}

void CVHUDSearchFieldCell::drawInteriorWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const QRectF bounds = cellFrame.adjusted(-2, -2, 2, 2);
    const auto drawButton = [&](const Image& image, const QRectF& rect) {
        if (image.isNull())
            return;
        // The image keeps its size and is centred: 12 by 9 in a square of 16 at (178, 4) lands at
        // (180, 7.5).
        const QSizeF size = image.size();
        const QRectF placed(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2,
                            size.width(), size.height());
        context->drawImage(image.isTemplate() ? image.tinted(Color::whiteColor()) : image, placed);
    };
    drawButton(m_searchImage, searchButtonRectForBounds(bounds));
    if (!stringValue().isEmpty())
        drawButton(m_cancelImage, cancelButtonRectForBounds(bounds));
    // The text (or the placeholder) as a plain text field draws it.
    TextFieldCell::drawInteriorWithFrame(bounds, controlView);
}
