/*
 * Works out where an image sits in a cell and paints it there inside an optional border.
 * drawWithFrame paints the border and then passes the same outer frame to drawInteriorWithFrame,
 * which insets it with drawingRectForBounds before imageFrameInRect scales and aligns the image.
 * The interior step does the inset itself, so it must be given the full cell frame, not one
 * already inset. cellSizeForBounds applies the same inset in reverse, which keeps size and drawing
 * in step.
 */
#include "platform/ui/cell/ImageCell.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <cmath>

namespace platform {

ImageCell::ImageCell(const Image& image) : Cell(image) {}

std::unique_ptr<Cell> ImageCell::copy() const { return std::unique_ptr<Cell>(new ImageCell(*this)); }

QRectF ImageCell::drawingRectForBounds(const QRectF& bounds) const
{
    switch (m_frameStyle) {
    case FrameStyle::None: return bounds;
    // Right and bottom give up one point more than left and top, because drawWithFrame leaves a
    // one-point strip of shadow along those two edges.
    case FrameStyle::Photo: return bounds.adjusted(2, 2, -3, -3);
    default: return bounds.adjusted(3, 3, -3, -3);
    }
}

QSizeF ImageCell::cellSizeForBounds(const QRectF&) const
{
    const QSizeF size = image().size();
    // Measures the border with a 100 by 100 probe instead of repeating its widths: Photo leaves 95
    // by 95, so 5 is added each way, and the bezelled styles leave 94 by 94, so 6 is added.
    const QRectF drawn = drawingRectForBounds(QRectF(0, 0, 100, 100));
    return size + QSizeF(100 - drawn.width(), 100 - drawn.height());
}

QRectF ImageCell::imageFrameInRect(const QRectF& rect, bool flipped) const
{
    const QSizeF original = image().size();
    // With no image area or no room the result is a null rectangle, and the scaling below never
    // starts from a zero dimension.
    if (original.isEmpty() || rect.isEmpty())
        return QRectF();
    QSizeF size = original;
    switch (m_scaling) {
    case ImageScaling::ProportionallyDown:
        // Shrinks only when a side overflows: in a 50 by 50 rect a 200 by 100 image becomes 50 by
        // 25, while a 20 by 10 image keeps its size.
        if (size.width() > rect.width() || size.height() > rect.height())
            size.scale(rect.size(), Qt::KeepAspectRatio);
        break;
    case ImageScaling::ProportionallyUpOrDown:
        size.scale(rect.size(), Qt::KeepAspectRatio);
        break;
    case ImageScaling::AxesIndependently:
        size = rect.size();
        break;
    case ImageScaling::None:
        break;
    }
    const double left = rect.x();
    const double right = rect.right() - size.width();
    // Rounding down keeps the offset whole, so a 25 wide image in a 50 wide rect starts 12 points
    // in. An unscaled image wider than the rect gets a negative offset and overhangs both sides.
    const double centreX = rect.x() + std::floor((rect.width() - size.width()) / 2);
    // "Top" is the visual top: the low y of a flipped view, the high y of an unflipped one.
    const double top = flipped ? rect.y() : rect.bottom() - size.height();
    const double bottom = flipped ? rect.bottom() - size.height() : rect.y();
    const double centreY = rect.y() + std::floor((rect.height() - size.height()) / 2);
    double x = centreX, y = centreY;
    switch (m_alignment) {
    case ImageAlignment::Center: break;
    case ImageAlignment::Top: y = top; break;
    case ImageAlignment::TopLeft: x = left, y = top; break;
    case ImageAlignment::TopRight: x = right, y = top; break;
    case ImageAlignment::Left: x = left; break;
    case ImageAlignment::Bottom: y = bottom; break;
    case ImageAlignment::BottomLeft: x = left, y = bottom; break;
    case ImageAlignment::BottomRight: x = right, y = bottom; break;
    case ImageAlignment::Right: x = right; break;
    }
    return QRectF(x, y, size.width(), size.height());
}

void ImageCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    switch (m_frameStyle) {
    case FrameStyle::None:
        break;
    case FrameStyle::Photo:
        // The shadow goes down first; the white sheet, shifted up and left by one, then covers all
        // of it but the strip along the far edges.
        context->fillRect(cellFrame.adjusted(1, 1, 0, 0), Color::calibratedWhite(0.5, 0.5));
        context->fillRect(cellFrame.adjusted(0, 0, -1, -1), Color::whiteColor());
        context->setFillColor(Color::calibratedWhite(0.7));
        context->frameRect(cellFrame.adjusted(0, 0, -1, -1));
        break;
    default:
        context->setFillColor(Color::calibratedWhite(0.6));
        context->frameRect(cellFrame);
        context->setFillColor(Color::calibratedWhite(0.85));
        context->frameRect(cellFrame.adjusted(1, 1, -1, -1));
        break;
    }
    drawInteriorWithFrame(cellFrame, controlView);
}

void ImageCell::drawInteriorWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || image().isNull())
        return;
    // Without a control view the coordinates are taken as flipped, which decides what top and
    // bottom alignment mean.
    const QRectF rect = imageFrameInRect(drawingRectForBounds(cellFrame), controlView ? controlView->isFlipped() : true);
    context->drawImage(image(), rect, QRectF(), CompositingOperation::SourceOver, isEnabled() ? 1.0 : 0.5);
}

} // namespace platform
