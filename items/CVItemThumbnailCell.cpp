/*
 * Lays out and draws one thumbnail row: a square image at the left, the name at the top, a rating
 * or a line of additional info in the middle, and the date and size at the bottom. The frames
 * build on one another: the info line limits how many lines the name may take, the name's frame
 * places the lock, and the size leaves the date its room. Drawing, hit testing and editing share
 * these frames, so clicks land on what is seen. Rating clicks go to an inner cell, whose change
 * handler passes the new value to the table's delegate.
 */
#include "items/CVItemThumbnailCell.h"

#include "model/CVItem.h"
#include "platform/core/Dates.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/table/TableViewDelegate.h"
#include "util/ui/ColorExtensions.h"

#include <QFileInfo>
#include <QFontMetricsF>

#include <cmath>

using namespace platform;

namespace {

const QString LockImageName = QStringLiteral("LockLockedTemplate");

// The row's fonts, made once: a font made anew is looked up in the font database again at each
// measuring and drawing, which every row does several times.
const QFont& nameFont()
{
    // Never destroyed: it may outlive the application object.
    static const QFont* font = new QFont(TextAttributes::boldSystemFont(12));
    return *font;
}

const QFont& infoFont()
{
    static const QFont* font = new QFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    return *font;
}

// The closed padlock drawn after an encrypted item's name, unless an image folder provides one.
Image lockImage()
{
    // The look-up comes first so that a provided image wins over the drawn one.
    Image image = Image::imageNamed(LockImageName);
    if (!image.isNull())
        return image;
    // The body fills y 5 to 12. The shackle's outline runs from y 0.75 to 8.75, so its lower end
    // disappears into the body in the same grey, and half of its 1.5 line width brings the top
    // edge to exactly 0.
    image = Image::drawn(QSizeF(10, 12), true, [](GraphicsContext& context) {
        context.setFillColor(Color::calibratedWhite(0.25));
        context.fillPath(BezierPath::bezierPathWithRoundedRect(QRectF(0, 5, 10, 7), 1.5, 1.5));
        BezierPath shackle = BezierPath::bezierPathWithRoundedRect(QRectF(2, 0.75, 6, 8), 3, 3);
        shackle.setLineWidth(1.5);
        context.setStrokeColor(Color::calibratedWhite(0.25));
        context.strokePath(shackle);
    });
    image.setTemplate(true);
    // Registered under the same name that is looked up first, so that later cells can find it
    // instead of drawing it again.
    Image::registerImage(LockImageName, image);
    return image;
}

} // namespace

CVItemThumbnailCell::CVItemThumbnailCell() : m_ratingCell(std::make_unique<CVThumbnailRatingCell>())
{
    setUp();
}

// The rating cell is made anew instead of being shared, because its change handler holds the
// address of the cell it belongs to. A shared one would report the copy's changes to the original.
CVItemThumbnailCell::CVItemThumbnailCell(const CVItemThumbnailCell& other)
    : TextFieldCell(other),
      m_labelColor(other.m_labelColor),
      m_displayDate(other.m_displayDate),
      m_fileSize(other.m_fileSize),
      m_ratingCell(std::make_unique<CVThumbnailRatingCell>()),
      m_additionalInfoType(other.m_additionalInfoType),
      m_additionalInfoValue(other.m_additionalInfoValue),
      m_additionalInfoPlaceholder(other.m_additionalInfoPlaceholder),
      m_showLabelColors(other.m_showLabelColors),
      m_isLocked(other.m_isLocked)
{
    // The order matters: setUp gives the rating cell its range and handler and sets the lock to
    // the light style, so the other cell's rating and style have to be applied after it.
    setUp();
    setRating(other.rating());
    setBackgroundStyle(other.backgroundStyle());
}

CVItemThumbnailCell::~CVItemThumbnailCell() = default;

std::unique_ptr<Cell> CVItemThumbnailCell::copy() const
{
    return std::unique_ptr<Cell>(new CVItemThumbnailCell(*this));
}

void CVItemThumbnailCell::setUp()
{
    m_iconImageCell.setImageScaling(ImageCell::ImageScaling::ProportionallyUpOrDown);
    m_iconImageCell.setFocusRingType(FocusRingType::None);

    m_ratingCell->setMinValue(0);
    m_ratingCell->setMaxValue(5.0);
    m_ratingCell->setAlwaysDrawDots(true);
    m_ratingCell->setContinuous(true);
    m_ratingCell->setEditable(true);
    // The handler captures this cell, which is sound because the cell owns the rating cell and
    // holds it for its own lifetime.
    m_ratingCell->setValueChangeHandler([this] { changeRating(); });

    m_lockButtonCell.setBordered(false);
    m_lockButtonCell.setImagePosition(ButtonCell::ImagePosition::ImageOnly);
    m_lockButtonCell.setImage(lockImage());
    m_lockButtonCell.setEnabled(true);
    m_lockButtonCell.setBackgroundStyle(BackgroundStyle::Light);

    setWraps(false);
    setScrollable(true);
    setLineBreakMode(LineBreakMode::TruncatingTail);
    setDrawsBackground(false);
}

// The rating has no field of its own. It lives in the rating cell, so after tracking this already
// answers the new value.
double CVItemThumbnailCell::rating() const { return m_ratingCell->doubleValue(); }

void CVItemThumbnailCell::setRating(double rating) { m_ratingCell->setDoubleValue(rating); }

double CVItemThumbnailCell::borderDimensionForFrame(const QRectF&) { return 1.0; }

double CVItemThumbnailCell::imageBorderDimensionForFrame(const QRectF&) { return 3.0; }

double CVItemThumbnailCell::imageSizeDimensionForFrame(const QRectF& frame)
{
    // The image is as high as the row less a border at the top and bottom: a row 50 high gives a
    // side of 48. The text columns start from this side, so a higher row also moves the text to
    // the right.
    return frame.height() - 2 * borderDimensionForFrame(frame);
}

void CVItemThumbnailCell::setWraps(bool wraps)
{
    // Wrapping is stored as the line break mode, which filenameTextAttributes reads back. This is
    // how the layout's decision to wrap reaches the drawing of the name.
    setLineBreakMode(wraps ? LineBreakMode::CharWrapping : LineBreakMode::TruncatingTail);
}

void CVItemThumbnailCell::setBackgroundStyle(BackgroundStyle style)
{
    // The subcells draw on the same background as the text, so they must follow the style too, or
    // they would keep light-row colours on a dark row.
    TextFieldCell::setBackgroundStyle(style);
    if (m_ratingCell)
        m_ratingCell->setBackgroundStyle(style);
    m_lockButtonCell.setBackgroundStyle(style);
}

bool CVItemThumbnailCell::isFlipped(View* controlView)
{
    // The view decides when there is one, then the current context. With neither, the row counts
    // as flipped, as the layout below assumes.
    if (controlView)
        return controlView->isFlipped();
    GraphicsContext* context = GraphicsContext::current();
    return !context || context->isFlipped();
}

double CVItemThumbnailCell::textHeight(const TextAttributes& attributes) const
{
    // The height of a line in the font (what measuring "Xg" gives), without laying any text out.
    return std::ceil(QFontMetricsF(attributes.font).height());
}

// -- Text attributes.

TextAttributes CVItemThumbnailCell::filenameTextAttributes() const
{
    TextAttributes attributes;
    attributes.font = nameFont();
    attributes.lineBreakMode = lineBreakMode();
    // On a dark row white replaces even a text colour set on the cell, and the shadow sets the
    // letters off from the background.
    if (backgroundStyle() == BackgroundStyle::Dark) {
        attributes.foregroundColor = Color::whiteColor();
        attributes.shadow = Shadow(QSizeF(0, -1), 1.0, Color::deviceWhite(0.2, 1.0));
    } else {
        attributes.foregroundColor = textColor().isValid() ? textColor() : Color::controlTextColor();
    }
    return attributes;
}

TextAttributes CVItemThumbnailCell::fileInfoTextAttributes() const
{
    TextAttributes attributes;
    attributes.font = infoFont();
    attributes.foregroundColor = backgroundStyle() == BackgroundStyle::Dark ? Color::whiteColor() : Color::calibratedWhite(0.4);
    attributes.lineBreakMode = LineBreakMode::TruncatingMiddle;
    return attributes;
}

TextAttributes CVItemThumbnailCell::additionalInfoTextAttributes() const
{
    TextAttributes attributes;
    attributes.font = infoFont();
    // A placeholder is drawn in a lighter grey (0.6) than a real value (0.4), so an empty field
    // can be told from a filled one; on a dark row both are white.
    if (backgroundStyle() == BackgroundStyle::Dark)
        attributes.foregroundColor = Color::whiteColor();
    else
        attributes.foregroundColor = Color::calibratedWhite(m_additionalInfoValue.isEmpty() ? 0.6 : 0.4);
    attributes.lineBreakMode = LineBreakMode::TruncatingTail;
    return attributes;
}

TextAttributes CVItemThumbnailCell::sizeTextAttributes() const
{
    // Same font and colour as the date, since both stand on the bottom line, but set against the
    // right edge.
    TextAttributes attributes = fileInfoTextAttributes();
    attributes.alignment = TextAlignment::Right;
    return attributes;
}

QString CVItemThumbnailCell::dateString() const
{
    // An invalid date shows as "--", and so does a format result that turns out blank.
    if (!m_displayDate.isValid())
        return QStringLiteral("--");
    // Long date style (the month in words, no weekday) and short time style.
    const QString text = Dates::format(m_displayDate, Dates::Style::Long, Dates::Style::Short);
    return text.trimmed().isEmpty() ? QStringLiteral("--") : text;
}

QString CVItemThumbnailCell::dateStringForWidth(double width) const
{
    const QString whole = dateString();
    // The "--" has no shorter form to try.
    if (!m_displayDate.isValid())
        return whole;
    const TextAttributes attributes = fileInfoTextAttributes();
    if (GraphicsContext::sizeOfString(whole, attributes).width() <= width)
        return whole;
    // The shorter forms are made only when the longer ones do not fit (most rows take the first).
    const std::pair<Dates::Style, Dates::Style> shorter[] = {
        { Dates::Style::Medium, Dates::Style::Short },
        { Dates::Style::Short, Dates::Style::Short },
        { Dates::Style::Short, Dates::Style::None },
    };
    // Declared outside the loop so that the shortest form is still at hand when none fits. It is
    // then returned although it is too wide, and drawing truncates it in the middle.
    QString form;
    for (const auto& [dateStyle, timeStyle] : shorter) {
        form = Dates::format(m_displayDate, dateStyle, timeStyle);
        if (GraphicsContext::sizeOfString(form, attributes).width() <= width)
            return form;
    }
    return form;
}

QString CVItemThumbnailCell::sizeString() const
{
    // An unknown size is passed as an invalid variant, which keeps it apart from a known size of
    // 0. The text for it is the formatter's choice.
    return m_dataSizeFormatter.stringForObjectValue(m_fileSize ? QVariant::fromValue(*m_fileSize) : QVariant());
}

QString CVItemThumbnailCell::additionalInfoString() const
{
    return m_additionalInfoValue.isEmpty() ? m_additionalInfoPlaceholder : m_additionalInfoValue;
}

// -- Layout (for flipped control views, y at the top of the row).

QRectF CVItemThumbnailCell::imageFrameForCellFrame(const QRectF& frame) const
{
    // A row at y 100 with a height of 50 gives a 48 by 48 square at y 101, one point in from the
    // left.
    const double side = imageSizeDimensionForFrame(frame);
    return QRectF(frame.x() + borderDimensionForFrame(frame), frame.y() + (frame.height() - side) / 2, side, side);
}

QRectF CVItemThumbnailCell::labelFrameForCellFrame(const QRectF& frame) const
{
    return QRectF(frame.x(), frame.y(), frame.width() + 1, frame.height() - 1);
}

QRectF CVItemThumbnailCell::additionalInfoFrameForCellFrame(const QRectF& frame) const
{
    const double side = imageSizeDimensionForFrame(frame);
    const double height = textHeight(additionalInfoTextAttributes());
    const double x = frame.x() + side + 4;
    return QRectF(x, frame.y() + frame.height() / 2 - height / 2, (frame.x() + frame.width()) - x - 1, height);
}

QRectF CVItemThumbnailCell::sizeFrameForCellFrame(const QRectF& frame) const
{
    return sizeFrameForCellFrame(frame, sizeString());
}

QRectF CVItemThumbnailCell::sizeFrameForCellFrame(const QRectF& frame, const QString& size) const
{
    // Taking the text as an argument lets drawWithFrame format the size once and use it for both
    // measuring and drawing.
    const QSizeF measured = GraphicsContext::sizeOfString(size, sizeTextAttributes());
    // Rounded up, so that a fraction of a point does not make the text too wide for its own frame.
    const double width = std::ceil(measured.width()), height = std::ceil(measured.height());
    return QRectF(frame.x() + frame.width() - 1 - width, frame.y() + frame.height() - 1 - height, width, height);
}

QRectF CVItemThumbnailCell::displayDateFrameForCellFrame(const QRectF& frame) const
{
    return displayDateFrameForCellFrame(frame, sizeFrameForCellFrame(frame));
}

QRectF CVItemThumbnailCell::displayDateFrameForCellFrame(const QRectF& frame, const QRectF& sizeFrame) const
{
    const double side = imageSizeDimensionForFrame(frame);
    const double height = textHeight(fileInfoTextAttributes());
    const double x = frame.x() + side + 4;
    // The date ends 6 points before the size. In a row 300 by 50 at the origin with a size 40
    // wide, the size starts at 259, so the date gets 259 - 52 - 6 = 201. In a narrow row the width
    // stops at 0 instead of going negative.
    return QRectF(x, frame.y() + frame.height() - 1 - height, std::max(0.0, sizeFrame.x() - x - 6), height);
}

// Works out the name's frame without changing the cell, so const methods can use it too. The
// wrapping decision goes out through the pointer, which may be null.
QRectF CVItemThumbnailCell::nameFrame(const QRectF& frame, bool* wraps) const
{
    const double side = imageSizeDimensionForFrame(frame);
    const double x = frame.x() + side + 2;
    const double y = frame.y() + 1;
    double width = (frame.x() + frame.width() - 1) - x;
    // Room for the lock is taken off the name's width here, and lockImageFrameForCellFrame puts
    // the lock into it.
    if (m_isLocked)
        width -= CVThumbnailLockImageDimension;
    TextAttributes attributes = filenameTextAttributes();
    const double lineHeight = textHeight(attributes) + 1;
    const double lines = std::floor((additionalInfoFrameForCellFrame(frame).y() - y) / lineHeight);
    const bool wrap = lines > 1;
    if (wraps)
        *wraps = wrap;
    return QRectF(x, y, std::max(0.0, width), wrap ? lines * lineHeight : lineHeight);
}

// Unlike nameFrame, this also sets the cell's wrapping for this row. It must run before
// filenameTextAttributes is read for drawing, or the mode left by a row of another height would be
// used.
QRectF CVItemThumbnailCell::textFrameForCellFrame(const QRectF& cellFrame, View*)
{
    bool wraps = false;
    const QRectF frame = nameFrame(cellFrame, &wraps);
    setWraps(wraps);
    return frame;
}

QRectF CVItemThumbnailCell::lockImageFrameForCellFrame(const QRectF& cellFrame, View* controlView)
{
    const QRectF name = textFrameForCellFrame(cellFrame, controlView);
    QSizeF size = m_lockButtonCell.image().size();
    // A larger image is scaled down with its proportions kept; a smaller one stays at its own
    // size.
    if (size.width() > CVThumbnailLockImageDimension || size.height() > CVThumbnailLockImageDimension)
        size.scale(CVThumbnailLockImageDimension, CVThumbnailLockImageDimension, Qt::KeepAspectRatio);
    // The lock starts where the name's frame ends, not where its text ends, so it keeps its place
    // at the right however short the name is.
    return QRectF(name.x() + name.width(), name.y() + std::floor((name.height() - size.height()) / 2), size.width(),
                  size.height());
}

QRectF CVItemThumbnailCell::ratingIndicatorFrameForCellFrame(const QRectF& cellFrame, View* controlView) const
{
    // The rating cell places its own dots within the full row, so drawing hands it the full cell
    // frame too, and the two agree.
    return m_ratingCell->boundsFrameForCellFrame(cellFrame, controlView);
}

// -- Drawing.

bool CVItemThumbnailCell::isRowSelected(const QRectF& cellFrame, View* controlView) const
{
    if (TableView* table = TableView::tableViewForControlView(controlView)) {
        // In a table the row's selection is asked for directly, and the cell's highlight counts
        // just outside one. A point on no row gives a negative index, which must not reach
        // isRowSelected.
        const qsizetype row = table->rowAtPoint(cellFrame.topLeft());
        return row >= 0 && table->isRowSelected(row);
    }
    return isHighlighted();
}

void CVItemThumbnailCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const bool flipped = isFlipped(controlView);
    const bool selected = isRowSelected(cellFrame, controlView);

    if (m_showLabelColors && m_labelColor.isValid() && selected) {
        const Gradient gradient(CVExtensions::labelGradientStartColor(m_labelColor),
                                CVExtensions::labelGradientEndColor(m_labelColor));
        // The angle turns with the flip, so the start colour stays at the same visual end of the
        // capsule.
        gradient.drawInBezierPath(BezierPath::bezierPathWithRoundedRect(labelFrameForCellFrame(cellFrame), 5, 5),
                                  flipped ? 90 : 270);
    }

    if (!image().isNull()) {
        context->setImageInterpolation(ImageInterpolation::High);
        // The cell's current image is handed over at each drawing, because the inner cell serves
        // only to scale it into the square.
        m_iconImageCell.setImage(image());
        m_iconImageCell.drawWithFrame(imageFrameForCellFrame(cellFrame), controlView);
        context->setImageInterpolation(ImageInterpolation::Default);
    }

    if (m_isLocked)
        m_lockButtonCell.drawWithFrame(lockImageFrameForCellFrame(cellFrame, controlView), controlView);

    // Fetched as a separate step before the text attributes, because this call sets the line break
    // mode they contain.
    const QRectF name = textFrameForCellFrame(cellFrame, controlView);
    context->drawString(stringValue(), name, filenameTextAttributes());

    // The size is made and placed once; the date takes the room it leaves.
    const QString size = sizeString();
    const QRectF sizeFrame = sizeFrameForCellFrame(cellFrame, size);
    const QRectF dateFrame = displayDateFrameForCellFrame(cellFrame, sizeFrame);
    context->drawString(dateStringForWidth(dateFrame.width()), dateFrame, fileInfoTextAttributes());

    // Lower rows have no room for the middle line. hitTestForEvent uses the same limit, so dots
    // that are not drawn are not offered for tracking.
    if (cellFrame.height() >= MinimumHeightForAdditionalInfo) {
        if (m_additionalInfoType == RatingInfo) {
            m_ratingCell->drawWithFrame(cellFrame, controlView);
        } else {
            const QString text = additionalInfoString();
            if (!text.isEmpty())
                context->drawString(text, additionalInfoFrameForCellFrame(cellFrame), additionalInfoTextAttributes());
        }
    }

    context->drawString(size, sizeFrame, sizeTextAttributes());
}

QRectF CVItemThumbnailCell::expansionFrameWithFrame(const QRectF& cellFrame, View*) const
{
    bool wraps = false;
    const QRectF name = nameFrame(cellFrame, &wraps);
    TextAttributes attributes = filenameTextAttributes();
    // The mode is changed in the local attributes, since a const method cannot call setWraps.
    if (wraps)
        attributes.lineBreakMode = LineBreakMode::CharWrapping;
    const QSizeF nameSize = GraphicsContext::sizeOfString(stringValue(), attributes);
    QRectF frame = cellFrame;
    const double b = borderDimensionForFrame(cellFrame), B = imageBorderDimensionForFrame(cellFrame);
    // A wrapped name takes its lines' width; only a name that still does not fit needs more room.
    const double nameRight = name.x() + (wraps ? std::min(nameSize.width(), name.width()) : nameSize.width()) + 2 * b + B;
    // For a one-line name 300 wide starting at x 50, the right edge has to reach 50 + 300 + 2 + 3
    // = 355.
    if (frame.right() < nameRight)
        frame.setRight(nameRight);
    const QRectF date = displayDateFrameForCellFrame(frame);
    // Measures the full date, not the form shortened for the row, so a row that shows a short date
    // expands far enough for the long one.
    const double dateWidth = GraphicsContext::sizeOfString(dateString(), fileInfoTextAttributes()).width();
    if (frame.right() < date.x() + dateWidth)
        frame.setRight(date.x() + dateWidth);
    // An unchanged frame means that nothing is cut off, which is answered with an empty rectangle.
    return frame == cellFrame ? QRectF() : frame;
}

// -- Mouse and editing.

unsigned CVItemThumbnailCell::hitTestForEvent(const Event& event, const QRectF& cellFrame, View* controlView)
{
    const QPointF point = locationInView(event, controlView);
    // The name is tested first and counts as editable text, which allows a rename to start there.
    // The dots count as trackable, and the rest of the row is plain content.
    if (textFrameForCellFrame(cellFrame, controlView).contains(point))
        return CellHitContentArea | CellHitEditableTextArea;
    if (m_additionalInfoType == RatingInfo && cellFrame.height() >= MinimumHeightForAdditionalInfo &&
        ratingIndicatorFrameForCellFrame(cellFrame, controlView).contains(point))
        return CellHitContentArea | CellHitTrackableArea;
    return CellHitContentArea;
}

bool CVItemThumbnailCell::trackMouse(const Event& event, const QRectF& cellFrame, View* controlView, bool untilMouseUp)
{
    const QPointF point = locationInView(event, controlView);
    const QRectF dots = ratingIndicatorFrameForCellFrame(cellFrame, controlView);
    // Presses outside the dots, or in a row that shows other info, take the ordinary text cell
    // path.
    if (m_additionalInfoType != RatingInfo || !dots.contains(point))
        return TextFieldCell::trackMouse(event, cellFrame, controlView, untilMouseUp);
    if (TableView* table = TableView::tableViewForControlView(controlView)) {
        // The row is remembered for the whole of the tracking, because the change handler gets no
        // arguments and must know which row to report.
        m_ratingTrackedRow = table->rowAtPoint(point);
        m_ratingCell->setHighlighted(m_ratingTrackedRow >= 0 && table->isRowSelected(m_ratingTrackedRow));
    } else {
        // Outside a table there is no row, and -1 keeps changeRating from reporting anything.
        m_ratingTrackedRow = -1;
    }
    // Set just for the time of tracking: changeRating finds the table through it, and it is
    // cleared afterwards so that no pointer to the view is kept.
    m_trackingView = controlView;
    m_ratingCell->setControlView(controlView);
    // The rating is tracked until the mouse goes up, whatever the caller passed for untilMouseUp.
    const bool result = m_ratingCell->trackMouse(event, dots, controlView, true);
    m_trackingView = nullptr;
    return result;
}

void CVItemThumbnailCell::changeRating()
{
    if (m_ratingTrackedRow < 0)
        return;
    TableView* table = TableView::tableViewForControlView(m_trackingView);
    if (!table)
        return;
    // A table whose delegate does not implement this interface gets no report; the new value then
    // stays in the rating cell alone.
    if (auto* delegate = dynamic_cast<CVItemThumbnailCellDelegate*>(table->tableDelegate()))
        delegate->thumbnailCellDidChangeRating(this, rating(), m_ratingTrackedRow);
}

void CVItemThumbnailCell::editWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate,
                                        const Event& event)
{
    // The editor gets the name's frame instead of the whole row, so it leaves the image, date and
    // size uncovered. Working out that frame also sets the wrapping the editor starts with.
    TextFieldCell::editWithFrame(textFrameForCellFrame(rect, controlView), controlView, editor, delegate, event);
}

void CVItemThumbnailCell::selectWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate,
                                          int selectionStart, int selectionLength)
{
    const QRectF name = textFrameForCellFrame(rect, controlView);
    const auto [start, length] = selectionForEditingText(stringValue(), rect, controlView);
    // A request for the entire text is narrowed to the name without its extension; any other range
    // is kept as the caller gave it.
    if (selectionStart == 0 && selectionLength == int(stringValue().size()))
        selectionLength = length, selectionStart = start;
    TextFieldCell::selectWithFrame(name, controlView, editor, delegate, selectionStart, selectionLength);
}

std::pair<int, int> CVItemThumbnailCell::selectionForEditingText(const QString& text, const QRectF& cellFrame,
                                                                 View* controlView) const
{
    // The fallback for each case below where no extension can be told apart: no suitable delegate,
    // no item in the row, or a name without a usable suffix.
    const std::pair<int, int> whole{0, int(text.size())};
    TableView* table = TableView::tableViewForControlView(controlView);
    auto* delegate = table ? dynamic_cast<CVItemThumbnailCellDelegate*>(table->tableDelegate()) : nullptr;
    if (!delegate)
        return whole;
    CVItem* item = delegate->itemForRow(table, table->rowAtPoint(cellFrame.topLeft()));
    if (!item)
        return whole;
    const QString name = item->name();
    // The name contains its extension if that is not hidden, or if the name equals the file name
    // despite the flag.
    if (!item->extensionHidden() || item->filename() == name) {
        const QString suffix = QFileInfo(name).suffix();
        // "photo.jpg" gives {0, 5}. For ".profile" the suffix is 7 long and 8 > 8 fails, so the
        // whole name is selected instead of an empty range.
        if (!suffix.isEmpty() && name.size() > suffix.size() + 1)
            return {0, int(name.size() - suffix.size() - 1)};
    }
    return whole;
}
