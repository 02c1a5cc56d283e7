/*
 * Draws and edits a text cell with a square icon at its left. imageRectForBounds places the icon
 * and titleRectForBounds gives the title what remains; drawing, hit testing, editing and the
 * expansion frame all start from these two. Both are virtual, so a subclass that overrides them
 * changes the layout for the drawing code here too.
 */
#include "util/ui/CVImageAndTextCell.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <cmath>

using namespace platform;

CVImageAndTextCell::CVImageAndTextCell(const QString& text) : TextFieldCell(text)
{
    m_imageCell.setFocusRingType(FocusRingType::None);
    // Large images shrink to fit the icon square; small ones are not enlarged.
    m_imageCell.setImageScaling(ImageCell::ImageScaling::ProportionallyDown);
}

CVImageAndTextCell::CVImageAndTextCell(const CVImageAndTextCell& other)
    : TextFieldCell(other), m_verticalBorder(other.m_verticalBorder), m_verticallyCentreText(other.m_verticallyCentreText)
{
    // A copy starts from the default horizontal border.
    m_imageCell.setFocusRingType(FocusRingType::None);
    // The image itself is handed to this inner cell at each draw, so only the scaling is taken
    // over here.
    m_imageCell.setImageScaling(other.m_imageCell.imageScaling());
}

std::unique_ptr<Cell> CVImageAndTextCell::copy() const { return std::unique_ptr<Cell>(new CVImageAndTextCell(*this)); }

QRectF CVImageAndTextCell::imageRectForBounds(const QRectF& bounds) const
{
    if (image().isNull())
        return QRectF();
    // The square is centred in the height: 20 high with a border of 1 gives a side of 18, starting
    // 1 point down.
    const double side = bounds.height() - 2 * m_verticalBorder;
    return QRectF(std::floor(bounds.x() + m_horizontalBorder), bounds.y() + bounds.height() / 2 - side / 2, side, side);
}

QRectF CVImageAndTextCell::titleRectForBounds(const QRectF& bounds) const
{
    QRectF title = TextFieldCell::titleRectForBounds(bounds);
    const QRectF icon = imageRectForBounds(bounds);
    // The title runs from the icon's right edge (the cell's left edge without one) to the cell's right
    // edge, never past it.
    title.setX(icon.isNull() ? bounds.x() : icon.x() + icon.width());
    // setX and setRight each move one edge and leave the other in place. With an icon 18 wide at
    // 2, in a cell from 0 to 200, the title runs from 20 to 200.
    title.setRight(bounds.x() + bounds.width());
    if (m_verticallyCentreText) {
        title.setY(title.y() + std::floor((bounds.height() - 16) / 2));
        title.setHeight(16);
    }
    return title;
}

QSizeF CVImageAndTextCell::cellSize() const
{
    QSizeF size = TextFieldCell::cellSize();
    double extra = m_horizontalBorder;
    // The text height serves as the row height for working out the icon's side: 17 high with a
    // border of 1 adds 15 to the width.
    if (!image().isNull())
        extra += size.height() - 2 * m_verticalBorder;
    size.setWidth(size.width() + extra);
    return size;
}

void CVImageAndTextCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    if (!image().isNull()) {
        const QRectF icon = imageRectForBounds(cellFrame);
        if (drawsBackground())
            context->fillRect(icon, backgroundColor());
        context->setImageInterpolation(ImageInterpolation::High);
        // The inner cell is brought up to date only here, so a change to the row's image, enabled
        // state or background style reaches it at the next draw.
        m_imageCell.setImage(image());
        m_imageCell.setEnabled(isEnabled());
        m_imageCell.setBackgroundStyle(backgroundStyle());
        m_imageCell.drawWithFrame(icon, controlView);
        context->setImageInterpolation(ImageInterpolation::Default);
    }
    drawTitleInRect(titleRectForBounds(cellFrame));
}

void CVImageAndTextCell::drawTitleInRect(const QRectF& titleRect)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // Filled before the check for empty text, so a cell with neither title nor placeholder still
    // gets its background.
    if (drawsBackground())
        context->fillRect(titleRect, backgroundColor());
    const QString text = stringValue();
    if (text.isEmpty()) {
        if (placeholderString().isEmpty())
            return;
        // Works on a local copy, so the grey and the missing shadow do not carry over to a real
        // title.
        TextAttributes attributes = textAttributes();
        attributes.foregroundColor = Color::calibratedWhite(0.5);
        attributes.shadow.reset();
        context->drawString(placeholderString(), titleRect, attributes);
        return;
    }
    context->drawString(text, titleRect, textAttributes());
}

unsigned CVImageAndTextCell::hitTestForEvent(const Event& event, const QRectF& cellFrame, View* controlView)
{
    const QPointF point = locationInView(event, controlView);
    if (!controlView || !controlView->mouseInRect(point, cellFrame))
        return CellHitNone;
    return titleRectForBounds(cellFrame).contains(point) ? CellHitContentArea | CellHitEditableTextArea : CellHitContentArea;
}

void CVImageAndTextCell::editWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate,
                                       const Event& event)
{
    (void)event;
    // The rectangle passed in is the whole cell; the title part is cut out here, which keeps the
    // editor off the icon.
    TextFieldCell::selectWithFrame(titleRectForBounds(rect), controlView, editor, delegate, -1, 0);
}

void CVImageAndTextCell::selectWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate,
                                         int selectionStart, int selectionLength)
{
    TextFieldCell::selectWithFrame(titleRectForBounds(rect), controlView, editor, delegate, selectionStart, selectionLength);
}

QRectF CVImageAndTextCell::expansionFrameForTitleRect(const QRectF& titleRect) const
{
    TextAttributes attributes = textAttributes();
    const double width = GraphicsContext::sizeOfString(stringValue(), attributes).width();
    // Text that just fits needs no expansion: 100 wide in a title of 100 gives an empty rectangle,
    // while 120 gives one 124 wide.
    if (width <= titleRect.width())
        return QRectF();
    return QRectF(titleRect.x(), titleRect.y(), width + 4, titleRect.height());
}

QRectF CVImageAndTextCell::expansionFrameWithFrame(const QRectF& cellFrame, View*) const
{
    return expansionFrameForTitleRect(titleRectForBounds(cellFrame));
}
