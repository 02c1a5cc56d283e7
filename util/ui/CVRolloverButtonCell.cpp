/*
 * Draws a menu-like row: an optional highlight band, then a square image at the left, then the
 * title in the space that remains. showsBand decides about the band from the forced highlight, the
 * key window and the mouse. Its answer is taken once per draw, so the band and the text colour
 * agree.
 */
#include "util/ui/CVRolloverButtonCell.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/window/Window.h"

#include <cmath>

using namespace platform;

namespace {
QColor rgb(int red, int green, int blue) { return Color::calibratedRGB(red / 255.0, green / 255.0, blue / 255.0); }
} // namespace

CVRolloverButtonCell::CVRolloverButtonCell(const QString& title) : ButtonCell(title) {}

std::unique_ptr<Cell> CVRolloverButtonCell::copy() const { return std::unique_ptr<Cell>(new CVRolloverButtonCell(*this)); }

bool CVRolloverButtonCell::showsBand(const QRectF& frame, View* controlView) const
{
    // The forced highlight comes first, so a flash shows even when the window is not key or the
    // mouse has left.
    if (m_drawHighlight)
        return true;
    if (!controlView)
        return false;
    Window* window = controlView->window();
    if (!window || !window->isKeyWindow())
        return false;
    const Event current = Application::sharedApplication().currentEvent();
    // A mouse event in this window gives the current position, which is tested against the frame;
    // for other events the tracked inside state has to do.
    if (current.isMouseEvent() && current.window() == window)
        return controlView->mouseInRect(controlView->convertPointFromView(current.locationInWindow(), nullptr), frame);
    return isMouseInside();
}

void CVRolloverButtonCell::drawInteriorWithFrame(const QRectF& frame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const bool flipped = controlView ? controlView->isFlipped() : context->isFlipped();
    const bool band = showsBand(frame, controlView);
    if (band) {
        const bool graphite = Color::currentControlTint() == Color::ControlTint::Graphite;
        const QColor first = graphite ? rgb(95, 105, 113) : rgb(75, 106, 235);
        const QColor from = graphite ? rgb(107, 115, 123) : rgb(81, 112, 246);
        const QColor to = graphite ? rgb(85, 94, 105) : rgb(26, 67, 243);
        const QColor last = graphite ? rgb(68, 79, 90) : rgb(14, 55, 231);
        // Leaves one point free at each end in y for the two edge lines below.
        Gradient(from, to).drawInRect(frame.adjusted(0, 1, 0, -1), 90);
        context->fillRect(QRectF(frame.x(), frame.y(), frame.width(), 1), first);
        context->fillRect(QRectF(frame.x(), frame.y() + frame.height() - 1, frame.width(), 1), last);
    }
    QRectF content = frame.adjusted(3, 3, -3, -3);
    // "Raised" and "lowered" are on screen: up is the low y of a flipped view.
    const double up = flipped ? -1.0 : 1.0;
    const Image image = this->image();
    if (!image.isNull()) {
        const double side = content.height();
        // The image moves one point up on screen and the title one point down. In a flipped frame
        // 20 high at y 0, the image side is 14 and its y is 3 - 1 = 2.
        const QRectF imageRect(content.x(), frame.y() + std::floor((frame.height() - side) / 2) + up, side, side);
        context->drawImage(image, imageRect, QRectF(), CompositingOperation::SourceOver, 1.0);
        // The title starts 3 points after the image: with the frame at x 0 and side 14, at 3 + 14
        // + 3 = 20. Without an image it starts at 3.
        content.setLeft(content.left() + side + 3);
    }
    const QString title = this->title();
    if (title.isEmpty())
        return;
    TextAttributes attributes;
    attributes.font = TextAttributes::systemFont();
    attributes.alignment = TextAlignment::Left;
    attributes.lineBreakMode = LineBreakMode::TruncatingTail;
    attributes.foregroundColor = band ? Color::alternateSelectedControlTextColor() : Color::textColor();
    const double height = std::ceil(GraphicsContext::sizeOfString(title, attributes).height());
    const double right = frame.right() - 6;
    const QRectF titleRect(content.x(), frame.y() + std::floor((frame.height() - height) / 2) - up, right - content.x(), height);
    context->drawString(title, titleRect, attributes);
}
