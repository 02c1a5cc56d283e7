/*
 * Works out where an image lands inside a frame and draws it there. drawWithFrame gets its target
 * from imageFrameInRect, which takes the scaled size from sizeFittedInSize and centres it. Both of
 * those are pure geometry and need no graphics context.
 */
#include "util/ui/CVImageCell.h"

#include "platform/ui/drawing/GraphicsContext.h"

#include <cmath>

using namespace platform;

CVImageCell::CVImageCell(const Image& image) : ImageCell(image) { setImageFrameStyle(FrameStyle::None); }

std::unique_ptr<Cell> CVImageCell::copy() const { return std::unique_ptr<Cell>(new CVImageCell(*this)); }

QSizeF CVImageCell::sizeFittedInSize(const QSizeF& size, const QSizeF& maxSize)
{
    // An empty image leaves here, which also keeps the divisions below from dividing by zero.
    if (size.width() <= 0 || size.height() <= 0)
        return QSizeF();
    if (size.width() <= maxSize.width() && size.height() <= maxSize.height())
        return size;
    // The smaller ratio wins so that both sides fit: 400 x 200 into 100 x 100 gives min(0.25, 0.5)
    // = 0.25, hence 100 x 50.
    const double scale = std::min(maxSize.width() / size.width(), maxSize.height() / size.height());
    return QSizeF(size.width() * scale, size.height() * scale);
}

QRectF CVImageCell::imageFrameInRect(const QRectF& rect) const
{
    const QSizeF fitted = sizeFittedInSize(image().size(), rect.size());
    if (fitted.isEmpty())
        return QRectF();
    // Rounding the margin down keeps the image a whole number of units from the frame's origin: a
    // spare width of 5 gives an offset of 2.
    return QRectF(rect.x() + std::floor((rect.width() - fitted.width()) * 0.5),
                  rect.y() + std::floor((rect.height() - fitted.height()) * 0.5), fitted.width(), fitted.height());
}

void CVImageCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || image().isNull())
        return;
    const bool live = controlView && controlView->inLiveResize();
    if (!live)
        context->setImageInterpolation(ImageInterpolation::High);
    context->drawImage(image(), imageFrameInRect(cellFrame), QRectF(), CompositingOperation::SourceOver, 1.0);
    // The context outlives this call and its state is not saved here, so the interpolation is put
    // back by hand.
    context->setImageInterpolation(ImageInterpolation::Default);
}
