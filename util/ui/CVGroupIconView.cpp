/*
 * Turns an image view into an editable icon well that reports to a delegate. Cut and delete both
 * ask canClear and then run clear, which has the base class do the removal, tells the delegate and
 * plays the vanishing effect. Paste offers an icon family to a delegate that takes them and
 * otherwise falls to the base class. A drag is judged by type and file header while it moves, and
 * its image is loaded only on the drop.
 */
#include "util/ui/CVGroupIconView.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/view/DisappearingItemEffect.h"
#include "platform/ui/view/Event.h"
#include "util/ui/CVGroupIconViewDelegate.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

using namespace platform;

CVGroupIconView::CVGroupIconView(const QRectF& frame, QWidget* parent)
    : ImageView(std::make_unique<CVGroupIconCell>(), frame, parent)
{
    setEditable(true);
    // Strong focus lets the view take the keyboard by click and by Tab, which keyDown and the
    // cell's focus ring depend on.
    setFocusPolicy(Qt::StrongFocus);
    registerForDraggedTypes({PasteboardType::FileNames, PasteboardType::Png, PasteboardType::Tiff});
}

CVGroupIconView::~CVGroupIconView() = default;

QImage CVGroupIconView::imageFromIconFamilyData(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // The format is named outright, so reading needs Qt's icns plugin; without it, or with damaged
    // data, the result is a null image.
    QImageReader reader(&buffer, "icns");
    QImage largest;
    // Each representation is one image of the family; the largest stands for it.
    for (int index = 0; index < std::max(1, reader.imageCount()); ++index) {
        // The first image is read without a jump, and the loop makes that one attempt even when
        // the reader reports a count of 0.
        if (index > 0 && !reader.jumpToImage(index))
            break;
        const QImage image = reader.read();
        // Compared by area, so 32 by 32 (1024) replaces 16 by 16 (256); of two equal ones the
        // first stays.
        if (!image.isNull() && (largest.isNull() || image.width() * image.height() > largest.width() * largest.height()))
            largest = image;
    }
    return largest;
}

bool CVGroupIconView::canClear()
{
    // An answer from the delegate wins either way, even a yes for an empty view; only without one
    // does having an image decide.
    if (m_delegate)
        if (std::optional<bool> answer = m_delegate->groupIconViewCanClearIcon(this))
            return *answer;
    return !image().isNull();
}

void CVGroupIconView::clear(bool cut, QObject* sender)
{
    // Noted before the base class removes the image. The delegate is told in any case, but the
    // effect plays only if there was something to remove.
    const bool hadImage = !image().isNull();
    // The qualified calls matter: the plain names would reach this class's overrides, which call
    // clear again.
    if (cut)
        ImageView::cut(sender);
    else
        ImageView::delete_(sender);
    if (m_delegate)
        m_delegate->groupIconViewDidClearIcon(this);
    if (hadImage)
        showDisappearingAnimation();
}

void CVGroupIconView::cut(QObject* sender)
{
    if (canClear())
        clear(true, sender);
}

void CVGroupIconView::delete_(QObject* sender)
{
    if (canClear())
        clear(false, sender);
}

void CVGroupIconView::paste(QObject* sender)
{
    Pasteboard& pasteboard = Pasteboard::generalPasteboard();
    if (isEditable() && m_delegate && m_delegate->takesIconFamilies() &&
        !pasteboard.availableTypeFromArray({CVIconFamilyPboardType}).isEmpty()) {
        // A family goes to the delegate alone and the view's own image is not set here. Data that
        // yields no image falls through to the ordinary paste.
        const QImage family = imageFromIconFamilyData(pasteboard.dataForType(CVIconFamilyPboardType));
        if (!family.isNull()) {
            m_delegate->groupIconViewDidPasteIconFamily(this, family);
            return;
        }
    }
    ImageView::paste(sender);
}

bool CVGroupIconView::validateMenuItem(MenuItem* item)
{
    const QString action = item->action();
    // Copy is enabled by the same answer as cut and delete. Paste depends only on editability, not
    // on what the pasteboard holds, and other actions stay enabled.
    if (action == QLatin1String("copy:") || action == QLatin1String("cut:") || action == QLatin1String("delete:"))
        return canClear();
    if (action == QLatin1String("paste:"))
        return isEditable();
    return true;
}

void CVGroupIconView::keyDown(const Event& event)
{
    const QString characters = event.charactersIgnoringModifiers();
    // Takes the DEL character as well as the forward delete key. Both end here, with a beep when
    // clearing is refused, and never reach the base class.
    if (characters == QString(QChar(0x7F)) || characters == QString(QChar(Event::DeleteFunctionKey))) {
        if (canClear())
            delete_(this);
        else
            Application::sharedApplication().beep();
        return;
    }
    ImageView::keyDown(event);
}

void CVGroupIconView::showDisappearingAnimation()
{
    const QRectF rect = bounds();
    // Rounded down to whole units, so a width of 33 puts the centre 16 in. The effect is placed in
    // screen coordinates, hence the mapping.
    const QPointF centre(rect.x() + std::floor(rect.width() / 2), rect.y() + std::floor(rect.height() / 2));
    DisappearingItemEffect::show(mapToGlobal(centre.toPoint()));
}

Image CVGroupIconView::droppedImage(Pasteboard& pasteboard)
{
    // Image data is listed ahead of file names, as it needs no file to be read.
    const QString type = pasteboard.availableTypeFromArray({PasteboardType::Png, PasteboardType::Tiff, PasteboardType::FileNames});
    if (type.isEmpty())
        return Image();
    if (type != PasteboardType::FileNames)
        return Image::imageWithData(pasteboard.dataForType(type));
    // The first file that loads is used: of a text file and a picture dropped together, the
    // picture is taken.
    for (const QString& path : pasteboard.fileNames()) {
        const Image image = Image::imageWithContentsOfFile(path);
        if (!image.isNull())
            return image;
    }
    return Image();
}

unsigned CVGroupIconView::draggingEntered(const DraggingInfo& info) { return draggingUpdated(info); }

unsigned CVGroupIconView::draggingUpdated(const DraggingInfo& info)
{
    // A drag that began in this view is refused, as it would only bring back its own image.
    if (!isEditable() || !info.pasteboard || info.draggingSource == this)
        return DragOperation::None;
    if (!(info.sourceOperationMask & DragOperation::Copy))
        return DragOperation::None;
    // Only the headers are read while the drag moves; the image itself on the drop.
    Pasteboard& pasteboard = *info.pasteboard;
    if (!pasteboard.availableTypeFromArray({PasteboardType::Png, PasteboardType::Tiff}).isEmpty())
        return DragOperation::Copy;
    // One readable file is enough to accept the drag, matching the search in droppedImage.
    for (const QString& path : pasteboard.fileNames())
        if (QImageReader(path).canRead())
            return DragOperation::Copy;
    return DragOperation::None;
}

bool CVGroupIconView::performDragOperation(const DraggingInfo& info)
{
    if (!isEditable() || !info.pasteboard)
        return false;
    const Image image = droppedImage(*info.pasteboard);
    // A file can pass the header test during the drag and still fail to load; the drop is then
    // refused and the current image stays.
    if (image.isNull())
        return false;
    setImage(image);
    // Sent after the image is set, so a target that reads the view gets the new one.
    sendAction(action(), target());
    return true;
}
