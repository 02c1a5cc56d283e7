#include "platform/ui/control/ImageView.h"

#include "platform/core/Accessors.h"

namespace platform {

ImageView::ImageView(const QRectF& frame, QWidget* parent) : ImageView(std::make_unique<ImageCell>(), frame, parent) {}

ImageView::ImageView(std::unique_ptr<ImageCell> cell, const QRectF& frame, QWidget* parent)
    : Control(std::move(cell), frame, parent)
{
}

const KeyValueAccessors* ImageView::accessors() const
{
    static const Accessors<ImageView> table =
        Accessors<ImageView>(Control::accessors()).property("image", &ImageView::image, &ImageView::setImage);
    return &table;
}

void ImageView::setImage(const Image& image)
{
    willChangeValueForKey(QStringLiteral("image"));
    cell()->setImage(image);
    didChangeValueForKey(QStringLiteral("image"));
    update();
}

void ImageView::setImageScaling(ImageCell::ImageScaling scaling)
{
    imageCell()->setImageScaling(scaling);
    update();
}

void ImageView::setImageAlignment(ImageCell::ImageAlignment alignment)
{
    imageCell()->setImageAlignment(alignment);
    update();
}

void ImageView::setImageFrameStyle(ImageCell::FrameStyle style)
{
    imageCell()->setImageFrameStyle(style);
    update();
}

} // namespace platform
