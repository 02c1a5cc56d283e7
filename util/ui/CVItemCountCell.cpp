/*
 * Draws the cell's integer value over a rounded pill, picking the colours by whether the row is
 * highlighted and whether the view's window is active. countText and textAttributesInView feed
 * both the measuring and the drawing, so the badge's size and the text's place follow from the
 * same string and font. Nothing is cached: the value, font and colours are read again on each
 * call.
 */
#include "util/ui/CVItemCountCell.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/view/View.h"
#include "util/ui/WindowExtensions.h"

#include <cmath>

using namespace platform;

CVItemCountCell::CVItemCountCell() { setLineBreakMode(LineBreakMode::Clipping); }

std::unique_ptr<Cell> CVItemCountCell::copy() const { return std::unique_ptr<Cell>(new CVItemCountCell(*this)); }

QColor CVItemCountCell::highlightTextColor() const
{
    // An invalid colour stands for unset, so passing a default QColor to the setter brings the
    // grey back.
    return m_highlightTextColor.isValid() ? m_highlightTextColor : Color::grayColor();
}

QString CVItemCountCell::countText() const { return QString::number(integerValue()); }

bool CVItemCountCell::isHighlightedRow() const
{
    const BackgroundStyle style = backgroundStyle();
    return style == BackgroundStyle::Dark || style == BackgroundStyle::Lowered;
}

bool CVItemCountCell::isActiveInView(const View* controlView)
{
    return Application::sharedApplication().isActive() && controlView && HSExtensions::isFrontmostWindow(controlView->window());
}

TextAttributes CVItemCountCell::textAttributesInView(const View* controlView) const
{
    TextAttributes attributes;
    attributes.font = font();
    attributes.lineBreakMode = LineBreakMode::Clipping;
    attributes.alignment = TextAlignment::Left;
    // On a normal row the number stays white whether or not the window is active; there the pill
    // alone shows the difference.
    if (!isHighlightedRow())
        attributes.foregroundColor = Color::whiteColor();
    else
        attributes.foregroundColor = isActiveInView(controlView) ? highlightTextColor() : Color::calibratedWhite(0.53);
    return attributes;
}

QSizeF CVItemCountCell::cellSizeForBounds(const QRectF& bounds) const
{
    // Measuring needs no view, because the view affects the text's colour and not its font. With a
    // height of 16 and a text width of 12.4 the badge is floor(28.4) - 6 = 22 wide.
    const double textWidth = GraphicsContext::sizeOfString(countText(), textAttributesInView(nullptr)).width();
    const double height = bounds.height();
    return QSizeF(std::floor(height + textWidth) - 6, std::floor(height));
}

QRectF CVItemCountCell::textRectWithFrame(const QRectF& frame, const View* controlView) const
{
    const QSizeF text = GraphicsContext::sizeOfString(countText(), textAttributesInView(controlView));
    // The width is rounded up because the text is clipped: a fraction lost here could cut into the
    // last digit.
    return QRectF(std::round(frame.x() + (frame.width() - text.width()) / 2), frame.y() + (frame.height() - text.height()) / 2,
                  std::ceil(text.width()), text.height());
}

void CVItemCountCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const bool active = isActiveInView(controlView);
    QColor badge;
    // A highlighted row keeps its white pill in an inactive window too; there the number turns
    // grey instead.
    if (isHighlightedRow())
        badge = Color::whiteColor();
    else
        badge = active ? backgroundColor() : Color::calibratedWhite(0.53);
    context->saveGraphicsState();
    context->setFillColor(badge);
    // A corner radius of half the height makes the two ends semicircles.
    BezierPath pill = BezierPath::bezierPathWithRoundedRect(cellFrame, cellFrame.height() / 2, cellFrame.height() / 2);
    pill.fill();
    context->restoreGraphicsState();
    context->drawString(countText(), textRectWithFrame(cellFrame, controlView), textAttributesInView(controlView));
}
