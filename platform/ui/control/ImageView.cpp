/*
 * Puts image editing on top of an image cell: the cell holds the image and its display settings,
 * and this class adds the pasteboard commands and the delete keys. setImage notifies observers and
 * repaints but sends no action; paste and delete_ send it themselves, so the target hears of the
 * user's edits and not of changes made by code.
 */
#include "platform/ui/control/ImageView.h"

#include "platform/core/Accessors.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"

#include <QBuffer>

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

// There is no comparison with the old image, so setting the same one again still notifies and
// repaints.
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

// Needs no editable view, as the image is only read. It is offered in two formats, TIFF and PNG,
// so that more receivers can use it.
void ImageView::copy(QObject*)
{
    if (image().isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image().bitmap().save(&buffer, "PNG");
    Pasteboard& pasteboard = Pasteboard::generalPasteboard();
    pasteboard.declareTypes({ PasteboardType::Tiff, PasteboardType::Png }, nullptr);
    pasteboard.setData(image().tiffRepresentation(), PasteboardType::Tiff);
    pasteboard.setData(png, PasteboardType::Png);
}

// The copy has to come first, because delete_ empties the view. The action is sent once, by
// delete_.
void ImageView::cut(QObject* sender)
{
    if (!isEditable() || image().isNull())
        return;
    copy(sender);
    delete_(sender);
}

void ImageView::paste(QObject*)
{
    if (!isEditable())
        return;
    Pasteboard& pasteboard = Pasteboard::generalPasteboard();
    // An empty type means the pasteboard has neither format, and the view is left alone.
    const QString type = pasteboard.availableTypeFromArray({ PasteboardType::Png, PasteboardType::Tiff });
    if (type.isEmpty())
        return;
    const Image pasted = Image::imageWithData(pasteboard.dataForType(type));
    // Data that is no image leaves the view as it was.
    if (pasted.isNull())
        return;
    setImage(pasted);
    sendAction(action(), target());
}

// Does nothing on an empty view, so no action is sent without a change.
void ImageView::delete_(QObject*)
{
    if (!isEditable() || image().isNull())
        return;
    setImage(Image());
    sendAction(action(), target());
}

void ImageView::keyDown(const Event& event)
{
    const QString characters = event.charactersIgnoringModifiers();
    // Accepts the delete character 0x7F as well as the forward-delete function key. In an editable
    // view the key is used up even when there is no image to remove.
    if (isEditable() && (characters == QString(QChar(0x7F)) || characters == QString(QChar(Event::DeleteFunctionKey)))) {
        delete_(this);
        return;
    }
    Control::keyDown(event);
}

} // namespace platform
