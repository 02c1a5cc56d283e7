/*
 * Shows a value as a square picture or text, and lets the user drag a link to an item out of it.
 * setValue keeps the raw value and derives an image from it; drawRect looks at both, the marker
 * for multiple values first, then the image, then text. mouseDown asks the delegate for the item,
 * writes its link to the drag pasteboard, and only then starts the drag with the picture from
 * dragImageForItem.
 */
#include "items/CVFileIconView.h"

#include "exchange/CVItemPasteboard.h"
#include "model/CVItem.h"
#include "platform/binding/BindingMarker.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/cell/Cell.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/pasteboard/Pasteboard.h"

#include <QPainter>

#include <cmath>

using namespace platform;

namespace {

// Two sheets, one behind the other, unless an image folder provides the icon.
Image multipleDocumentsIcon()
{
    Image image = Image::imageNamed(QStringLiteral("MultipleDocumentsIcon"));
    if (image.isNull()) {
        image = Image::drawn(QSizeF(64, 64), true, [](GraphicsContext& context) {
            // The rear sheet is drawn first and the front one covers part of it. Each is a grey
            // rectangle with a lighter one inset by 1, which leaves a thin border.
            for (const QRectF& sheet : {QRectF(18, 4, 38, 48), QRectF(8, 12, 38, 48)}) {
                context.setFillColor(Color::calibratedWhite(0.6));
                context.fillRect(sheet);
                context.setFillColor(Color::calibratedWhite(0.98));
                context.fillRect(sheet.adjusted(1, 1, -1, -1));
            }
        });
        Image::registerImage(QStringLiteral("MultipleDocumentsIcon"), image);
    }
    // A private copy without the name, so the shared named image is never changed through this view.
    return Image(image.bitmap());
}

Image itemLinkIcon()
{
    // Returns the shared named image itself, so callers must only draw it.
    Image image = Image::imageNamed(QStringLiteral("ItemLink"));
    if (!image.isNull())
        return image;
    image = Image::drawn(QSizeF(32, 32), true, [](GraphicsContext& context) {
        BezierPath ring = BezierPath::bezierPathWithRoundedRect(QRectF(4, 10, 15, 12), 6, 6);
        ring.setLineWidth(3);
        context.setStrokeColor(Color::whiteColor());
        context.strokePath(ring);
        BezierPath other = BezierPath::bezierPathWithRoundedRect(QRectF(13, 10, 15, 12), 6, 6);
        other.setLineWidth(3);
        context.strokePath(other);
    });
    Image::registerImage(QStringLiteral("ItemLink"), image);
    return image;
}

} // namespace

CVFileIconView::CVFileIconView(const QRectF& frame, QWidget* parent)
    : View(frame, parent), m_multipleDocumentsIcon(multipleDocumentsIcon())
{
}

// Anything that is not an image clears the old one, so a string or marker never appears with the
// icon of the value before it. The raw value is kept because drawRect needs it for those two
// cases.
void CVFileIconView::setValue(const QVariant& value)
{
    m_value = value;
    // The exact type is checked as well, so a value that could merely be converted to an image is
    // not taken for one.
    if (value.canConvert<Image>() && value.userType() == qMetaTypeId<Image>())
        setImage(value.value<Image>());
    else if (value.userType() == QMetaType::QImage && !value.value<QImage>().isNull())
        setImage(Image(value.value<QImage>()));
    else
        setImage(Image());
}

void CVFileIconView::setImage(const Image& image)
{
    m_image = image;
    setNeedsDisplay();
}

void CVFileIconView::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // The width alone sets the square; the view's height is not consulted.
    const double side = bounds().width();
    const QRectF square(0, 0, side, side);
    if (isMultipleValuesMarker(m_value)) {
        context->drawImage(m_multipleDocumentsIcon, square);
    } else if (!m_image.isNull()) {
        context->setImageInterpolation(ImageInterpolation::High);
        context->drawImage(m_image, square);
        // Set back so that later drawing in the same context is not affected.
        context->setImageInterpolation(ImageInterpolation::Default);
    } else if (m_value.userType() == QMetaType::QString && !m_value.toString().isEmpty()) {
        TextAttributes attributes;
        attributes.foregroundColor = Color::grayColor();
        attributes.alignment = TextAlignment::Center;
        attributes.lineBreakMode = LineBreakMode::WordWrapping;
        const QString text = m_value.toString();
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Wrapped at the words to the square's width, centred in it; a smaller font where a word or the
        // lines would not fit ("No Item Selected" in the tall panel's small well).
        double height = 0;
        // Counts lines as a greedy wrap would. With a side of 60, a space of 3 and words of 15, 25
        // and 48, the first two share a line of 43; the third would make it 94, so it starts line
        // two. The first size from 11 down to 7 that fits is used.
        for (double fontSize = 11; fontSize >= 7; fontSize -= 1) {
            attributes.font = TextAttributes::boldSystemFont(fontSize);
            const double space = GraphicsContext::sizeOfString(QStringLiteral(" "), attributes).width();
            // Negative means no word has been placed yet, so the first word opens a line even if
            // it is wider than the square.
            double lineWidth = -1;
            double widest = 0;
            int lines = 0;
            for (const QString& word : words) {
                const double width = GraphicsContext::sizeOfString(word, attributes).width();
                widest = std::max(widest, width);
                if (lineWidth < 0 || lineWidth + space + width > side) {
                    ++lines;
                    lineWidth = width;
                } else {
                    lineWidth += space + width;
                }
            }
            // Text made only of spaces has no words and counts no lines; it still gets the height
            // of one.
            height = std::max(1, lines) * GraphicsContext::sizeOfString(text, attributes).height();
            if (widest <= side && height <= side)
                break;
        }
        // When even size 7 is too tall, the height is cut to the square, which keeps the top
        // offset from going negative.
        height = std::min(side, height);
        context->drawString(text, QRectF(0, (side - height) / 2, side, height), attributes);
    }
}

void CVFileIconView::mouseDown(const Event& event)
{
    Application& application = Application::sharedApplication();
    // The next release or drag decides: a release ends the click with nothing done, and only a
    // drag goes on to ask the delegate.
    const Event next = application.nextEventMatchingMask(
        Event::maskFor(Event::Type::LeftMouseUp) | Event::maskFor(Event::Type::LeftMouseDragged), -1);
    if (next.isNull() || next.type() != Event::Type::LeftMouseDragged || !m_delegate)
        return;
    CVItem* item = m_delegate->fileIconViewItemForDragEvent(this, next);
    if (!item)
        return;
    Pasteboard& pasteboard = Pasteboard::pasteboardWithName(Pasteboard::DragPboard);
    if (!CVItemPasteboard::writeLinkToPasteboard(item, pasteboard))
        return;
    const QImage image = dragImageForItem(item);
    const QPointF down = Cell::locationInView(event, this);
    // Placed from the point of the original press, not of the drag event, and centred on it
    // sideways: an image 101 wide starts 50 to its left.
    dragImage(image, QPointF(down.x() - std::floor(0.5 * image.width()), down.y() + 2), pasteboard, true);
}

QImage CVFileIconView::dragImageForItem(const CVItem* item)
{
    const QString title =
        platform::format(localizedString(QStringLiteral("Link to \"%@\"")), {item ? item->name() : QString()});
    TextAttributes attributes;
    attributes.font = TextAttributes::systemFont(12);
    attributes.foregroundColor = Color::whiteColor();
    attributes.lineBreakMode = LineBreakMode::TruncatingTail;
    const QSizeF titleSize = GraphicsContext::sizeOfString(title, attributes);
    // The text starts at 37, after the icon, and gets the width less 40. A title 100.2 wide gives
    // 101 + 43 = 144, so the text has 104 and 3 remain at the right. At the limit of 400 it has
    // 360, and a longer title loses its tail.
    const double width = std::min(400.0, std::ceil(titleSize.width()) + 3 + 40);
    const Image drawn = Image::drawn(QSizeF(width, 34), false, [&](GraphicsContext& context) {
        context.setFillColor(QColor::fromRgbF(0, 0, 0, 0.5));
        context.fillPath(BezierPath::bezierPathWithRoundedRect(QRectF(0, 0, width, 34), 4.5, 4.5));
        context.drawImage(itemLinkIcon(), QRectF(3, 1, 32, 32));
        const double height = std::ceil(titleSize.height());
        // Centred on a whole point: a height of 15 gives 9.5, rounded down to 9.
        context.drawString(title, QRectF(37, std::floor((34 - height) * 0.5), width - 40, height), attributes);
    });
    return drawn.bitmap();
}
