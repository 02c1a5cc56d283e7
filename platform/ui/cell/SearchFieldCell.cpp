/*
 * Lays out and draws a rounded search field: a magnifier on the left, the text beside it and an
 * optional message at the right end. The rectangles build on one another: the magnifier sets the
 * left limit, the message takes a share of the remaining room, and the title rectangle gets what
 * is left. Changing one offset therefore moves the others. Drawing paints the magnifier and
 * message first and leaves the rest to the text field class.
 */
#include "platform/ui/cell/SearchFieldCell.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <cmath>

namespace platform {

SearchFieldCell::SearchFieldCell(const QString& text) : TextFieldCell(text)
{
    setBezeled(true);
    setBezelStyle(BezelStyle::Rounded);
    setDrawsBackground(true);
    setEditable(true);
    setPlaceholderString(QStringLiteral("Search"));
    setFont(TextAttributes::systemFont(12));
}

std::unique_ptr<Cell> SearchFieldCell::copy() const { return std::unique_ptr<Cell>(new SearchFieldCell(*this)); }

QRectF SearchFieldCell::searchButtonRectForBounds(const QRectF& bounds) const
{
    // The magnifier keeps two points clear above and below: a 22-point field gives the full 14, a
    // 16-point field gives 12.
    const double side = std::min(14.0, bounds.height() - 4);
    return QRectF(bounds.x() + 6, bounds.y() + std::floor((bounds.height() - side) / 2), side, side);
}

namespace {

// Measuring and drawing the message both use these attributes; if they differed, the text would no
// longer match its rectangle.
TextAttributes messageAttributes()
{
    TextAttributes attributes;
    attributes.font = TextAttributes::systemFont(TextAttributes::smallSystemFontSize());
    attributes.foregroundColor = Color::calibratedRGB(0.8, 0.1, 0.1);
    attributes.lineBreakMode = LineBreakMode::Clipping;
    return attributes;
}

} // namespace

QRectF SearchFieldCell::messageRectForBounds(const QRectF& bounds) const
{
    // Without a message the result is a zero-size rectangle at the right margin, so nothing is
    // measured.
    if (m_message.isEmpty())
        return QRectF(bounds.right() - 8, bounds.y() + 3, 0, 0);
    const QRectF button = searchButtonRectForBounds(bounds);
    const QSizeF size = GraphicsContext::sizeOfString(m_message, messageAttributes());
    // The note never takes more than two thirds of the room beside the magnifier.
    const double room = std::max(0.0, bounds.right() - 8 - (button.right() + 3));
    // In bounds 200 wide and 22 high, the magnifier ends at 20 and the room runs from 23 to 192,
    // or 169 points, so the message gets at most 112. One measuring 50.3 takes 52, and a longer
    // one is clipped.
    const double width = std::min(std::ceil(size.width()) + 1, std::floor(room * 2 / 3));
    const double height = std::ceil(size.height());
    return QRectF(bounds.right() - 8 - width, bounds.y() + std::floor((bounds.height() - height) / 2), width, height);
}

QRectF SearchFieldCell::titleRectForBounds(const QRectF& bounds) const
{
    const QRectF button = searchButtonRectForBounds(bounds);
    // The text stops four points short of the message. In the 200-point example a 52-point message
    // starts at 140, so the text runs from 23 to 136; without a message it runs to 192.
    const double right = m_message.isEmpty() ? bounds.right() - 8 : messageRectForBounds(bounds).left() - 4;
    return QRectF(button.right() + 3, bounds.y() + 3, std::max(0.0, right - (button.right() + 3)),
                  std::max(0.0, bounds.height() - 5));
}

QSizeF SearchFieldCell::cellSizeForBounds(const QRectF& bounds) const
{
    const QSizeF size = TextFieldCell::cellSizeForBounds(bounds);
    // The minimum height of 22 is enough for the magnifier to reach its full size.
    return QSizeF(size.width() + 22, std::max(size.height(), 22.0));
}

void SearchFieldCell::drawInteriorWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const QRectF glass = searchButtonRectForBounds(cellFrame);
    const double radius = glass.width() * 0.32;
    const QPointF centre(glass.x() + radius + 1, glass.y() + radius + 1);
    BezierPath lens = BezierPath::bezierPathWithOvalInRect(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius));
    lens.setLineWidth(1.5);
    context->setStrokeColor(Color::calibratedWhite(0.4));
    context->strokePath(lens);
    BezierPath handle;
    handle.setLineWidth(2);
    // 0.7071 is the sine and cosine of 45 degrees, which puts the start of the handle on the rim
    // of the lens, diagonally from its centre.
    const double offset = radius * 0.7071;
    // A missing control view is treated as flipped, with y growing downwards.
    const double direction = controlView && !controlView->isFlipped() ? -1.0 : 1.0;
    handle.moveToPoint(QPointF(centre.x() + offset, centre.y() + direction * offset));
    handle.lineToPoint(QPointF(glass.right() - 1, centre.y() + direction * (glass.height() - radius - 2)));
    context->strokePath(handle);
    if (!m_message.isEmpty())
        context->drawString(m_message, messageRectForBounds(cellFrame), messageAttributes());
    TextFieldCell::drawInteriorWithFrame(cellFrame, controlView);
}

} // namespace platform
