/*
 * Measures and paints one line of text or, while that is empty, a placeholder. drawWithFrame
 * paints the bezel, or the background and border, and then calls drawInteriorWithFrame, which
 * places the text in titleRectForBounds. Both of these are virtual, so a subclass can move or
 * extend the content and keep the frame drawing.
 */
#include "platform/ui/cell/TextFieldCell.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <cmath>

namespace platform {

TextFieldCell::TextFieldCell(const QString& text)
    : Cell(text), m_textColor(Color::controlTextColor()), m_backgroundColor(Color::textBackgroundColor())
{
    setLineBreakMode(LineBreakMode::TruncatingTail);
}

std::unique_ptr<Cell> TextFieldCell::copy() const { return std::unique_ptr<Cell>(new TextFieldCell(*this)); }

TextAttributes TextFieldCell::textAttributes() const
{
    TextAttributes attributes = Cell::textAttributes();
    // A disabled cell keeps the colour from Cell::textAttributes. A custom text colour is kept on
    // a dark background too.
    if (isEnabled()) {
        // Text in the default colour turns white on a dark (selected) background.
        const bool defaultColour = m_textColor == Color::controlTextColor() || m_textColor == Color::textColor();
        attributes.foregroundColor =
            backgroundStyle() == BackgroundStyle::Dark && defaultColour ? Color::alternateSelectedControlTextColor() : m_textColor;
    }
    if (backgroundStyle() == BackgroundStyle::Raised)
        attributes.shadow = Shadow(QSizeF(0, -1), 0, Color::calibratedWhite(1.0, 0.6));
    return attributes;
}

QSizeF TextFieldCell::cellSizeForBounds(const QRectF& bounds) const
{
    const QString text = stringValue().isEmpty() ? m_placeholder : stringValue();
    // A space stands in for missing text so that an empty cell keeps the height of a line. Without
    // bezel or border, the 4 points added to the width match the 2 point inset on each side in
    // titleRectForBounds.
    QSizeF size = GraphicsContext::sizeOfString(text.isEmpty() ? QStringLiteral(" ") : text, textAttributes());
    size = QSizeF(std::ceil(size.width()) + 4, std::ceil(size.height()));
    if (isBezeled())
        size += QSizeF(6, 6);
    else if (isBordered())
        size += QSizeF(2, 2);
    Q_UNUSED(bounds);
    return size;
}

QRectF TextFieldCell::titleRectForBounds(const QRectF& bounds) const
{
    // Bounds of 100 by 22 leave 84 by 17 for the text with the rounded bezel and 92 by 17 with the
    // square one; the wider inset keeps the text clear of the round ends.
    if (isBezeled())
        return bounds.adjusted(m_bezelStyle == BezelStyle::Rounded ? 8 : 4, 3, m_bezelStyle == BezelStyle::Rounded ? -8 : -4, -2);
    if (isBordered())
        return bounds.adjusted(3, 1, -3, -1);
    return bounds.adjusted(2, 0, -2, 0);
}

void TextFieldCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // A bezel takes the place of the border and fills the background even when m_drawsBackground
    // is off.
    if (isBezeled()) {
        if (m_bezelStyle == BezelStyle::Rounded) {
            BezierPath path = BezierPath::bezierPathWithRoundedRect(cellFrame.adjusted(0.5, 0.5, -0.5, -0.5),
                                                                    cellFrame.height() / 2, cellFrame.height() / 2);
            context->setFillColor(m_backgroundColor);
            context->fillPath(path);
            context->setStrokeColor(Color::calibratedWhite(0.6));
            context->strokePath(path);
        } else {
            context->fillRect(cellFrame, m_backgroundColor);
            context->setFillColor(Color::calibratedWhite(0.75));
            context->frameRect(cellFrame);
            // Painted after the frame, so this edge comes out darker than the other three.
            context->fillRect(QRectF(cellFrame.x(), cellFrame.y(), cellFrame.width(), 1), Color::calibratedWhite(0.55));
        }
    } else {
        if (m_drawsBackground)
            context->fillRect(cellFrame, m_backgroundColor);
        if (isBordered()) {
            context->setFillColor(Color::blackColor());
            context->frameRect(cellFrame);
        }
    }
    drawInteriorWithFrame(cellFrame, controlView);
}

void TextFieldCell::drawInteriorWithFrame(const QRectF& cellFrame, View*)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const QRectF title = titleRectForBounds(cellFrame);
    const QString text = stringValue();
    if (text.isEmpty()) {
        if (m_placeholder.isEmpty())
            return;
        TextAttributes attributes = textAttributes();
        // The placeholder is the same grey in any state and on any background style, so the colour
        // and shadow set by textAttributes are replaced.
        attributes.foregroundColor = Color::calibratedWhite(0.5);
        attributes.shadow.reset();
        context->drawString(m_placeholder, title, attributes);
        return;
    }
    context->drawString(text, title, textAttributes());
}

} // namespace platform
