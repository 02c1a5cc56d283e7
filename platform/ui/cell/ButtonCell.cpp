/*
 * Measures and draws buttons and keeps their state, with two masks deciding what a press and an on
 * state change in the look. drawWithFrame paints the bezel or the background colour, then the
 * interior, which picks the image and title for the moment, divides the frame between them and
 * passes each part to drawImage and drawTitle. Switch and radio types have no bezel, and an
 * indicator drawn by the Qt style takes the place of their image. Everything is painted into the
 * current graphics context, and nothing is painted when there is none.
 */
#include "platform/ui/cell/ButtonCell.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/view/View.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionButton>

#include <cmath>

namespace platform {

namespace {
// Measuring and layout both use this side length, so the room reserved for a checkbox or radio
// indicator matches what is drawn.
constexpr double indicatorSize = 14.0;
}

ButtonCell::ButtonCell(const QString& title) : m_title(title)
{
    setBordered(true);
    setImage(Image());
    // Gives a new button the number 0 as its value instead of a null one; later changes to the
    // value go through setState.
    Cell::setObjectValue(0);
    setAlignment(TextAlignment::Center);
}

std::unique_ptr<Cell> ButtonCell::copy() const { return std::unique_ptr<Cell>(new ButtonCell(*this)); }

void ButtonCell::setImage(const Image& image)
{
    Cell::setImage(image);
    // Without this step a first image would stay hidden, since NoImage suppresses it. The title is
    // looked at just now: an image set while the title is empty selects ImageOnly, and a title set
    // later stays hidden until the position is changed.
    if (!image.isNull() && m_imagePosition == ImagePosition::NoImage)
        m_imagePosition = m_title.isEmpty() ? ImagePosition::ImageOnly : ImagePosition::ImageLeft;
}

// Overwrites both masks, so masks of one's own must be set after the type. Switch and radio also
// change the image position, alignment and border, and choosing another type afterwards leaves
// those three as they are.
void ButtonCell::setButtonType(ButtonType type)
{
    m_buttonType = type;
    switch (type) {
    case ButtonType::MomentaryLight:
        m_highlightsBy = ChangeGrayCellMask | ChangeBackgroundCellMask;
        m_showsStateBy = NoCellMask;
        break;
    case ButtonType::PushOnPushOff:
        m_highlightsBy = PushInCellMask | ChangeGrayCellMask | ChangeBackgroundCellMask;
        m_showsStateBy = ChangeBackgroundCellMask | ChangeGrayCellMask;
        break;
    case ButtonType::Toggle:
        m_highlightsBy = PushInCellMask | ContentsCellMask;
        m_showsStateBy = ContentsCellMask;
        break;
    case ButtonType::Switch:
    case ButtonType::Radio:
        m_highlightsBy = ContentsCellMask;
        m_showsStateBy = ContentsCellMask;
        m_imagePosition = ImagePosition::ImageLeft;
        setAlignment(TextAlignment::Left);
        setBordered(false);
        break;
    case ButtonType::MomentaryChange:
        m_highlightsBy = ContentsCellMask;
        m_showsStateBy = NoCellMask;
        break;
    case ButtonType::OnOff:
        m_highlightsBy = ChangeBackgroundCellMask;
        m_showsStateBy = ChangeBackgroundCellMask;
        break;
    case ButtonType::MomentaryPushIn:
        m_highlightsBy = PushInCellMask | ChangeGrayCellMask | ChangeBackgroundCellMask;
        m_showsStateBy = NoCellMask;
        break;
    }
}

bool ButtonCell::togglesState() const
{
    return m_buttonType == ButtonType::PushOnPushOff || m_buttonType == ButtonType::Toggle ||
           m_buttonType == ButtonType::Switch || m_buttonType == ButtonType::Radio || m_buttonType == ButtonType::OnOff;
}

// Null and text that is not a number convert to 0 and so turn the button off.
void ButtonCell::setObjectValue(const QVariant& value) { setState(value.toInt()); }

void ButtonCell::setState(int state)
{
    Cell::setState(state);
    // Reads the state back because the base class normalises it: setting 5 stores OnState, and the
    // value must agree with that rather than hold 5.
    m_value = Cell::state();
}

Image ButtonCell::shownImage() const
{
    // A mixed state does not count as on here. The two conditions are joined by "or", so a Toggle
    // button that is already on keeps its alternate image while it is pressed.
    const bool alternate = ((m_showsStateBy & ContentsCellMask) && state() == OnState) ||
                           ((m_highlightsBy & ContentsCellMask) && isHighlighted());
    return alternate && !m_alternateImage.isNull() ? m_alternateImage : image();
}

QString ButtonCell::shownTitle() const
{
    const bool alternate = ((m_showsStateBy & ContentsCellMask) && state() == OnState) ||
                           ((m_highlightsBy & ContentsCellMask) && isHighlighted());
    return alternate && !m_alternateTitle.isEmpty() ? m_alternateTitle : m_title;
}

// Measures the normal title and image rather than the ones currently shown, so the size stays the
// same while a press or a state change swaps in the alternates.
QSizeF ButtonCell::cellSizeForBounds(const QRectF&) const
{
    const TextAttributes attributes = textAttributes();
    const QSizeF text = m_title.isEmpty() || m_imagePosition == ImagePosition::ImageOnly
                            ? QSizeF()
                            : GraphicsContext::sizeOfString(m_title, attributes);
    // Switch and radio types reserve room for the indicator whatever image is set, even when the
    // position is NoImage.
    QSizeF imageSize = isCheckboxType() ? QSizeF(indicatorSize, indicatorSize) : image().size();
    if (m_imagePosition == ImagePosition::NoImage && !isCheckboxType())
        imageSize = QSizeF();
    double width = std::ceil(text.width()) + imageSize.width();
    double height = std::max(std::ceil(text.height()), imageSize.height());
    if (!text.isEmpty() && !imageSize.isEmpty()) {
        if (m_imagePosition == ImagePosition::ImageAbove || m_imagePosition == ImagePosition::ImageBelow) {
            width = std::max(std::ceil(text.width()), imageSize.width());
            height = std::ceil(text.height()) + imageSize.height() + 2;
        } else {
            width += 4;
        }
    }
    // For example, text of 39.2 by 15.6 to the right of a 16 by 16 image gives 40 + 16 + 4 = 60 by
    // 16, and the bezel makes that 84 by 22. A bordered button is at least 22 high.
    if (isBordered() && !isCheckboxType())
        return QSizeF(width + (text.isEmpty() ? 8 : 24), std::max(height + 6, 22.0));
    return QSizeF(width + 2, height + 2);
}

void ButtonCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    // The background colour is a substitute for the bezel: it fills the frame just when no border
    // is drawn, which includes a hover border while the mouse is outside.
    const bool showBorder = isBordered() && !isCheckboxType() && (!m_borderOnlyWhileInside || m_mouseInside);
    if (showBorder)
        drawBezelWithFrame(cellFrame, controlView);
    else if (m_backgroundColor.isValid() && m_backgroundColor.alpha() > 0)
        if (GraphicsContext* context = GraphicsContext::current())
            context->fillRect(cellFrame, m_backgroundColor);
    drawInteriorWithFrame(cellFrame, controlView);
}

void ButtonCell::drawBezelWithFrame(const QRectF& frame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // An on state can look pressed without the mouse: PushOnPushOff sinks while on, whereas
    // Toggle, which shows its state by contents, sinks just while highlighted.
    const bool pressed = (isHighlighted() && (m_highlightsBy & (PushInCellMask | ChangeGrayCellMask))) ||
                         (state() == OnState && (m_showsStateBy & (ChangeBackgroundCellMask | ChangeGrayCellMask)));
    context->drawFlipped(frame, [&](QPainter& painter, const QRectF& local) {
        QStyleOptionButton option;
        // Reads palette, font and direction from the widget, so controlView must not be null.
        option.initFrom(controlView);
        option.rect = local.toRect();
        // Drops the state initFrom took from the widget, so that the cell's own flags decide; one
        // view may draw many cells that differ in state.
        option.state = QStyle::State_None;
        if (isEnabled())
            option.state |= QStyle::State_Enabled;
        option.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
        if (state() == OnState)
            option.state |= QStyle::State_On;
        QApplication::style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, controlView);
    });
}

void ButtonCell::drawImage(const Image& image, const QRectF& frame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // The image argument is ignored for these types, and the style draws the on, off or mixed
    // indicator.
    if (isCheckboxType()) {
        context->drawFlipped(frame, [&](QPainter& painter, const QRectF& local) {
            QStyleOptionButton option;
            option.initFrom(controlView);
            option.rect = local.toRect();
            option.state = isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
            option.state |= state() == OnState ? QStyle::State_On : state() == MixedState ? QStyle::State_NoChange : QStyle::State_Off;
            if (isHighlighted())
                option.state |= QStyle::State_Sunken;
            QApplication::style()->drawPrimitive(m_buttonType == ButtonType::Radio ? QStyle::PE_IndicatorRadioButton
                                                                                    : QStyle::PE_IndicatorCheckBox,
                                                 &option, &painter, controlView);
        });
        return;
    }
    if (image.isNull())
        return;
    QSizeF size = image.size();
    // Images are shrunk to fit but not enlarged. A 64 by 32 image in a 32 by 32 frame becomes 32
    // by 16 and is placed 8 from the frame's y edge.
    if (size.width() > frame.width() || size.height() > frame.height())
        size.scale(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.x() + std::floor((frame.width() - size.width()) / 2),
                        frame.y() + std::floor((frame.height() - size.height()) / 2), size.width(), size.height());
    Image shown = image;
    if (image.isTemplate())
        shown = image.tinted(backgroundStyle() == BackgroundStyle::Dark ? Color::whiteColor() : Color::calibratedWhite(0.3));
    // The two dimmings multiply, so a disabled and highlighted borderless button draws its image
    // at 0.3. Highlight dimming is limited to borderless buttons because a bordered one shows the
    // press by its bezel.
    double fraction = (!isEnabled() && m_imageDimsWhenDisabled) ? 0.5 : 1.0;
    if (isHighlighted() && (m_highlightsBy & ChangeGrayCellMask) && !isBordered())
        fraction *= 0.6;
    context->drawImage(shown, target, QRectF(), CompositingOperation::SourceOver, fraction);
}

QRectF ButtonCell::drawTitle(const QString& title, const QRectF& frame, View*)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || title.isEmpty())
        return QRectF();
    TextAttributes attributes = textAttributes();
    const QSizeF size = GraphicsContext::sizeOfString(title, attributes);
    // Keeps the full width so that the alignment in the attributes can place the text, and centres
    // the height. Text taller than the frame gets a negative offset and overflows on both sides.
    const QRectF rect(frame.x(), frame.y() + std::floor((frame.height() - size.height()) / 2), frame.width(),
                      std::ceil(size.height()));
    context->drawString(title, rect, attributes);
    return rect;
}

void ButtonCell::drawInteriorWithFrame(const QRectF& cellFrame, View* controlView)
{
    const Image image = shownImage();
    const QString title = m_imagePosition == ImagePosition::ImageOnly ? QString() : shownTitle();
    // The inset follows isBordered rather than whether the bezel is being drawn, so the content
    // does not shift when a hover border appears.
    QRectF content = isBordered() && !isCheckboxType() ? cellFrame.adjusted(4, 2, -4, -2) : cellFrame.adjusted(1, 1, -1, -1);
    // This limits the slot, not the picture's proportions. A 40 by 40 image in content 18 high
    // gets a 40 by 18 slot, in which drawImage then fits it as 18 by 18.
    const QSizeF imageSize = isCheckboxType() ? QSizeF(indicatorSize, indicatorSize)
                             : m_imagePosition == ImagePosition::NoImage ? QSizeF()
                                                                         : image.size().boundedTo(content.size());
    const bool hasImage = !imageSize.isEmpty() && (isCheckboxType() || !image.isNull());
    // A lone image or title gets the whole content area, whatever the image position.
    if (!hasImage || title.isEmpty()) {
        if (hasImage)
            drawImage(image, content, controlView);
        else
            drawTitle(title, content, controlView);
        return;
    }
    const bool flipped = controlView ? controlView->isFlipped() : true;
    QRectF imageRect;
    QRectF titleRect = content;
    switch (m_imagePosition) {
    case ImagePosition::ImageRight:
        imageRect = QRectF(content.right() - imageSize.width(), content.y(), imageSize.width(), content.height());
        titleRect.setRight(imageRect.left() - 4);
        break;
    case ImagePosition::ImageAbove:
    case ImagePosition::ImageBelow: {
        // Here atTop means the edge with the smaller y. That is the upper edge in a flipped view
        // and the lower one otherwise, so ImageAbove in a flipped view and ImageBelow in an
        // unflipped one both take it.
        const bool atTop = (m_imagePosition == ImagePosition::ImageAbove) == flipped;
        imageRect = QRectF(content.x(), atTop ? content.y() : content.bottom() - imageSize.height(), content.width(),
                           imageSize.height());
        titleRect = atTop ? content.adjusted(0, imageSize.height() + 2, 0, 0) : content.adjusted(0, 0, 0, -(imageSize.height() + 2));
        break;
    }
    // Both parts keep the full content area, and the title is drawn second so that it lies over
    // the image.
    case ImagePosition::ImageOverlaps:
        imageRect = content;
        break;
    // Besides ImageLeft, this serves a switch or radio button whose position was set to NoImage,
    // as its indicator still needs a place.
    default:
        imageRect = QRectF(content.x(), content.y(), imageSize.width(), content.height());
        titleRect.setLeft(imageRect.right() + 4);
        break;
    }
    // Keeps the x chosen above but replaces the rest with a centred square: in content 18 high the
    // indicator starts 2 from the edge.
    if (isCheckboxType())
        imageRect = QRectF(imageRect.x(), content.y() + std::floor((content.height() - indicatorSize) / 2), indicatorSize,
                           indicatorSize);
    drawImage(image, imageRect, controlView);
    drawTitle(title, titleRect, controlView);
}

} // namespace platform
