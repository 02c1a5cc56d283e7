/*
 * Lays out and paints one list row from the values last set on the cell. The rectangles are worked
 * out anew from the cell frame passed in, so a caller can ask for them without drawing, as the
 * items controller does for the icon's place. drawWithFrame ties them together: it settles whether
 * the row is selected, then paints from back to front. Inner cells paint the icon, the lock and
 * the rating; both constructors run setUp to configure them. Text colours follow the background
 * style, which setBackgroundStyle decides for itself.
 */
#include "shelf/CVShelfItemThumbnailCell.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/table/TableView.h"
#include "util/ui/ColorExtensions.h"
#include "util/ui/ImageExtensions.h"

#include <cmath>

using namespace platform;

namespace {

// The closed padlock after an encrypted item's name, unless an image folder provides one.
Image shelfLockImage()
{
    // The drawing below is registered under this same name, so later cells can find it here
    // instead of drawing it again.
    Image image = Image::imageNamed(QStringLiteral("LockLockedTemplate"));
    if (!image.isNull())
        return image;
    // The body fills y 5 to 12 and the shackle's outline runs from 0.75 to 8.75, so its lower end
    // lies within the body and an arch remains visible. The 1.5 line reaches 0.75 outwards, which
    // puts the top of the arch exactly at 0.
    image = Image::drawn(QSizeF(10, 12), true, [](GraphicsContext& context) {
        context.setFillColor(Color::calibratedWhite(0.9));
        context.fillPath(BezierPath::bezierPathWithRoundedRect(QRectF(0, 5, 10, 7), 1.5, 1.5));
        BezierPath shackle = BezierPath::bezierPathWithRoundedRect(QRectF(2, 0.75, 6, 8), 3, 3);
        shackle.setLineWidth(1.5);
        context.setStrokeColor(Color::calibratedWhite(0.9));
        context.strokePath(shackle);
    });
    // Marked before it is registered, so what later lookups get carries the mark too.
    image.setTemplate(true);
    Image::registerImage(QStringLiteral("LockLockedTemplate"), image);
    return image;
}

} // namespace

CVShelfItemThumbnailCell::CVShelfItemThumbnailCell()
{
    setUp();
    setWraps(false);
    setScrollable(true);
    setEditable(false);
    // The override ignores its argument; the call is needed to pass the dark style on to the
    // rating and lock cells.
    setBackgroundStyle(BackgroundStyle::Dark);
}

// The inner cells are not copied but built anew, so setUp runs again and the rating is handed back
// to its cell. The icon is not carried over: a copy needs its image set before it draws, as
// willDisplayDataCell does.
CVShelfItemThumbnailCell::CVShelfItemThumbnailCell(const CVShelfItemThumbnailCell& other)
    : TextFieldCell(other)
    , m_labelColor(other.m_labelColor)
    , m_kind(other.m_kind)
    , m_rating(other.m_rating)
    , m_locked(other.m_locked)
    , m_drawingExpansionCell(other.m_drawingExpansionCell)
{
    setUp();
    setRating(other.m_rating);
    setBackgroundStyle(other.backgroundStyle());
}

void CVShelfItemThumbnailCell::setUp()
{
    // Each axis is scaled by itself, so the icon fills its 32-point square whatever its own shape.
    m_iconImageCell.setImageScaling(ImageCell::ImageScaling::AxesIndependently);
    m_iconImageCell.setFocusRingType(FocusRingType::None);
    m_ratingCell.setMinValue(0);
    m_ratingCell.setMaxValue(5);
    m_ratingCell.setAlwaysDrawDots(true);
    m_ratingCell.setEditable(false);
    m_lockButtonCell.setBordered(false);
    m_lockButtonCell.setEnabled(true);
    m_lockButtonCell.setImage(shelfLockImage());
    m_lockButtonCell.setImagePosition(ButtonCell::ImagePosition::ImageOnly);
}

// Plain new, because make_unique could not reach the protected copy constructor.
std::unique_ptr<Cell> CVShelfItemThumbnailCell::copy() const { return std::unique_ptr<Cell>(new CVShelfItemThumbnailCell(*this)); }

void CVShelfItemThumbnailCell::setRating(double rating)
{
    m_rating = rating;
    m_ratingCell.setDoubleValue(rating);
}

// The parameter is unnamed because it is not used. The inner cells get the same style as the text,
// so the dots and the lock stay readable beside it.
void CVShelfItemThumbnailCell::setBackgroundStyle(BackgroundStyle)
{
    const BackgroundStyle style = m_drawingExpansionCell ? BackgroundStyle::Light : BackgroundStyle::Dark;
    TextFieldCell::setBackgroundStyle(style);
    m_ratingCell.setBackgroundStyle(style);
    m_lockButtonCell.setBackgroundStyle(style);
}

bool CVShelfItemThumbnailCell::isSelectedInView(View* controlView, const QRectF& cellFrame) const
{
    if (TableView* table = TableView::tableViewForControlView(controlView)) {
        // The frame's top left corner stands for the row, so cellFrame must be in the table's own
        // coordinates. In a table, a corner that hits no row counts as unselected, even if the
        // cell is highlighted.
        const qsizetype row = table->rowAtPoint(cellFrame.topLeft());
        return row >= 0 && table->isRowSelected(row);
    }
    return isHighlighted();
}

TextAttributes CVShelfItemThumbnailCell::filenameTextAttributes(bool selected) const
{
    TextAttributes attributes;
    // The methods that measure the name pass false, yet a highlighted cell still gets the wider
    // bold font here.
    if (selected || isHighlighted()) {
        attributes.font = TextAttributes::boldSystemFont(12);
        attributes.shadow = Shadow(QSizeF(0, -1), 1, Color::deviceWhite(0.2, 1));
    } else {
        attributes.font = TextAttributes::systemFont(12);
    }
    attributes.foregroundColor = backgroundStyle() == BackgroundStyle::Dark ? Color::whiteColor()
                                 : textColor().isValid()                    ? textColor()
                                                                            : Color::blackColor();
    attributes.lineBreakMode = LineBreakMode::TruncatingTail;
    return attributes;
}

TextAttributes CVShelfItemThumbnailCell::kindTextAttributes() const
{
    TextAttributes attributes;
    attributes.font = TextAttributes::systemFont(TextAttributes::smallSystemFontSize());
    attributes.foregroundColor = backgroundStyle() == BackgroundStyle::Dark ? Color::lightGrayColor() : Color::darkGrayColor();
    attributes.lineBreakMode = LineBreakMode::TruncatingTail;
    return attributes;
}

QSizeF CVShelfItemThumbnailCell::lockSize() const
{
    return HSExtensions::imageSizeWithMaxSize(m_lockButtonCell.image(),
                                              QSizeF(CVShelfThumbnailLockImageDimension, CVShelfThumbnailLockImageDimension));
}

QRectF CVShelfItemThumbnailCell::imageFrameForCellFrame(const QRectF& cellFrame) const
{
    const double d = CVShelfThumbnailImageDimension;
    // In a cell at 0, 0 that is 40 high, the icon starts at x 3 and y 20 - 16 = 4.
    return QRectF(cellFrame.x() + CVShelfThumbnailBorder, cellFrame.y() + cellFrame.height() / 2 - std::floor(d / 2), d, d);
}

QRectF CVShelfItemThumbnailCell::textFrameForCellFrame(const QRectF& cellFrame) const
{
    // This makes 38. In a cell 200 wide the name gets 200 - 38 - 3 = 159, or 147 when locked,
    // which leaves 12 for the lock.
    const double left = CVShelfThumbnailBorder + CVShelfThumbnailImageDimension + CVShelfThumbnailImageBorder;
    // An empty name is measured as "X", so the line keeps its height.
    const double height = GraphicsContext::sizeOfString(stringValue().isEmpty() ? QStringLiteral("X") : stringValue(),
                                                        filenameTextAttributes(false)).height();
    double width = cellFrame.width() - left - CVShelfThumbnailBorder;
    if (m_locked)
        width -= CVShelfThumbnailLockImageDimension;
    return QRectF(cellFrame.x() + left, cellFrame.y() + CVShelfThumbnailBorder, std::max(0.0, width), height + 1);
}

QRectF CVShelfItemThumbnailCell::kindFrameForCellFrame(const QRectF& cellFrame) const
{
    const double left = CVShelfThumbnailBorder + CVShelfThumbnailImageDimension + CVShelfThumbnailImageBorder;
    const double height = GraphicsContext::sizeOfString(stringValue().isEmpty() ? QStringLiteral("X") : stringValue(),
                                                        kindTextAttributes()).height();
    const QRectF rating = m_ratingCell.boundsFrameForCellFrame(cellFrame, nullptr);
    // The kind has to stop where the rating starts. With the cell at x 0 and the rating at 150,
    // the width is 150 - 38 + 3 = 115, or 103 when locked.
    double width = rating.x() - (cellFrame.x() + left) + CVShelfThumbnailBorder;
    if (m_locked)
        width -= CVShelfThumbnailLockImageDimension;
    return QRectF(cellFrame.x() + left, cellFrame.y() + cellFrame.height() - (height + CVShelfThumbnailBorder), std::max(0.0, width),
                  height + 1);
}

QRectF CVShelfItemThumbnailCell::labelFrameForCellFrame(const QRectF& cellFrame) const
{
    // At 35 the pill starts three points before the name, so its rounded end stands ahead of the
    // first letter.
    const double left = CVShelfThumbnailImageDimension + CVShelfThumbnailBorder;
    return QRectF(cellFrame.x() + left, cellFrame.y() + CVShelfThumbnailBorder + 1, cellFrame.width() - left, CVShelfThumbnailLabelHeight);
}

QRectF CVShelfItemThumbnailCell::lockImageFrameForCellFrame(const QRectF& cellFrame) const
{
    const QRectF name = textFrameForCellFrame(cellFrame);
    const QSizeF size = lockSize();
    // The lock follows the name's frame, not its last letter, so locks line up on the right
    // however short the names are.
    return QRectF(name.right(), name.y() + std::floor((name.height() - size.height()) / 2), size.width(), size.height());
}

QRectF CVShelfItemThumbnailCell::titleRectForBounds(const QRectF& bounds) const { return textFrameForCellFrame(bounds); }

QRectF CVShelfItemThumbnailCell::imageRectForBounds(const QRectF& bounds) const { return imageFrameForCellFrame(bounds); }

QRectF CVShelfItemThumbnailCell::expansionFrameWithFrame(const QRectF& cellFrame, View*) const
{
    const QRectF name = textFrameForCellFrame(cellFrame);
    const double width = std::ceil(GraphicsContext::sizeOfString(stringValue(), filenameTextAttributes(false)).width());
    // In a cell from 0 to 200, a name 250 wide would end at 38 + 250 = 288, so the frame returned
    // is 288 wide. A name 100 wide ends at 138 and needs no expansion.
    if (name.x() + width <= cellFrame.right())
        return QRectF();
    return QRectF(cellFrame.x(), cellFrame.y(), name.x() + width - cellFrame.x(), cellFrame.height());
}

bool CVShelfItemThumbnailCell::drawsLabelPill(View* controlView, const QRectF& cellFrame) const
{
    return m_labelColor.isValid() && isSelectedInView(controlView, cellFrame);
}

void CVShelfItemThumbnailCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const bool selected = isSelectedInView(controlView, cellFrame);
    m_iconImageCell.drawWithFrame(imageFrameForCellFrame(cellFrame), controlView);
    // The pill goes down before the lock and the name, which would otherwise be covered by it.
    if (drawsLabelPill(controlView, cellFrame)) {
        const QRectF pill = labelFrameForCellFrame(cellFrame);
        // The angle turns with the direction of the y axis, so the gradient runs the same way on
        // screen in both cases.
        const bool flipped = controlView ? controlView->isFlipped() : context->isFlipped();
        Gradient(CVExtensions::labelGradientStartColor(m_labelColor), CVExtensions::labelGradientEndColor(m_labelColor))
            .drawInBezierPath(BezierPath::bezierPathWithRoundedRect(pill, pill.height() / 2, pill.height() / 2), flipped ? 90 : 270);
    }
    if (m_locked)
        m_lockButtonCell.drawWithFrame(lockImageFrameForCellFrame(cellFrame), controlView);
    context->drawString(stringValue(), textFrameForCellFrame(cellFrame), filenameTextAttributes(selected));
    context->drawString(m_kind, kindFrameForCellFrame(cellFrame), kindTextAttributes());
    m_ratingCell.setDoubleValue(m_rating);
    m_ratingCell.setHighlighted(selected);
    // The rating cell gets the whole frame and finds its own place in it; kindFrameForCellFrame
    // asks it for that place.
    m_ratingCell.drawWithFrame(cellFrame, controlView);
}
