/*
 * Measures and paints one token as a capsule. Measuring and drawing both take their height from
 * tokenHeight and their font from titleFont, so a change to either has to go through those methods
 * to keep the two in step. The height also serves as the horizontal padding, half of it at each
 * round end.
 */
#include "shelf/CVHUDTokenAttachmentCell.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "shelf/CVHUDStyle.h"

#include <cmath>

using namespace platform;

CVHUDTokenAttachmentCell::CVHUDTokenAttachmentCell(const QString& title) : Cell(title), m_textColor(Color::whiteColor()) {}

std::unique_ptr<Cell> CVHUDTokenAttachmentCell::copy() const
{
    return std::unique_ptr<Cell>(new CVHUDTokenAttachmentCell(*this));
}

// Highlighting shows in the title alone: tokenBackgroundColor returns the same colour in both
// states.
QColor CVHUDTokenAttachmentCell::tokenForegroundColor() const
{
    return isHighlighted() ? Color::deviceRGB(60.0 / 255, 62.0 / 255, 63.0 / 255, 1.0)
                           : Color::calibratedRGB(78.0 / 255, 78.0 / 255, 79.0 / 255, 1.0);
}

QColor CVHUDTokenAttachmentCell::tokenBackgroundColor() const { return CVHUDStyle::borderColor(); }

double CVHUDTokenAttachmentCell::tokenHeight() const
{
    switch (controlSize()) {
    case ControlSize::Regular: return 16;
    case ControlSize::Small: return 14;
    case ControlSize::Mini: return 12;
    }
    return 0;
}

QFont CVHUDTokenAttachmentCell::titleFont() const
{
    switch (controlSize()) {
    case ControlSize::Small: return TextAttributes::systemFont(10);
    case ControlSize::Mini: return TextAttributes::systemFont(8);
    default: return TextAttributes::systemFont(TextAttributes::smallSystemFontSize());
    }
}

QSizeF CVHUDTokenAttachmentCell::cellSize() const
{
    const double height = tokenHeight();
    TextAttributes attributes;
    attributes.font = titleFont();
    attributes.lineBreakMode = LineBreakMode::Clipping;
    // A title 30.2 points wide in a regular token gives 16 + 31 = 47. Rounding up matters because
    // the title is clipped, not shortened, when space runs out.
    return QSizeF(height + std::ceil(GraphicsContext::sizeOfString(stringValue(), attributes).width()), height);
}

void CVHUDTokenAttachmentCell::drawWithFrame(const QRectF& cellFrame, View*)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const double height = tokenHeight();
    // The capsule is centred in a taller frame: 16 points in a frame of 20 start at y + 2.
    const QRectF capsule(cellFrame.x(), cellFrame.y() + (cellFrame.height() - height) / 2, cellFrame.width(), height);
    const BezierPath path = BezierPath::bezierPathWithRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), height / 2, height / 2);
    context->setFillColor(tokenBackgroundColor());
    context->fillPath(path);
    TextAttributes attributes;
    attributes.font = titleFont();
    attributes.foregroundColor = tokenForegroundColor();
    attributes.lineBreakMode = LineBreakMode::Clipping;
    const QSizeF text = GraphicsContext::sizeOfString(stringValue(), attributes);
    // A title 13 points high in a 16-point capsule gets an offset of 1.5, floored to 1, so it sits
    // a whole number of points below the capsule's y.
    const double y = capsule.y() + std::floor((height - text.height()) / 2);
    context->drawString(stringValue(), QRectF(capsule.x() + height / 2, y, capsule.width() - height, text.height()), attributes);
}
