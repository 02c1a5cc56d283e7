/*
 * Paints the image part of a switch button at draw time, so the image handed to drawImage is not
 * used. The highlight picks the gradients of the bezel, and the state then adds a checkmark, a bar
 * or nothing on top. Without a current graphics context nothing is drawn.
 */
#include "util/ui/CVTexturedCheckboxCell.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "util/ui/CVControlImages.h"

#include <cmath>

using namespace platform;

CVTexturedCheckboxCell::CVTexturedCheckboxCell(const QString& title) : ButtonCell(title) { setButtonType(ButtonType::Switch); }

std::unique_ptr<Cell> CVTexturedCheckboxCell::copy() const
{
    // The copy constructor is protected, so std::make_unique could not call it.
    return std::unique_ptr<Cell>(new CVTexturedCheckboxCell(*this));
}

QRectF CVTexturedCheckboxCell::bezelRectForImageFrame(const QRectF& imageFrame) const
{
    const double inset = controlSize() == ControlSize::Regular ? 2 : 3;
    return imageFrame.adjusted(inset, inset, -inset, -inset);
}

void CVTexturedCheckboxCell::drawImage(const Image&, const QRectF& frame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // The view's orientation counts when there is one, the context's otherwise.
    const bool flipped = controlView ? controlView->isFlipped() : context->isFlipped();
    const QRectF bezel = bezelRectForImageFrame(frame);
    const BezierPath outer = BezierPath::bezierPathWithRoundedRect(bezel, 3, 3);
    // One point smaller on each side than the outer path, so a one-point rim of the outer gradient
    // stays visible. The radius drops from 3 to 2 to keep the corners parallel.
    const BezierPath inner = BezierPath::bezierPathWithRoundedRect(bezel.adjusted(1, 1, -1, -1), 2, 2);
    // The first colour at the top in either orientation.
    const double angle = flipped ? 90 : 270;
    if (isHighlighted()) {
        Gradient(Color::calibratedWhite(0.53), Color::calibratedWhite(0.63)).drawInBezierPath(outer, angle);
        // Pressed, the inner gradient runs from dark to light instead of light to dark, which
        // makes the box look sunken.
        Gradient(Color::calibratedWhite(0.76), Color::calibratedWhite(0.94)).drawInBezierPath(inner, angle);
    } else {
        Gradient(Color::calibratedWhite(0.6), Color::calibratedWhite(0.65)).drawInBezierPath(outer, angle);
        Gradient(Color::calibratedWhite(0.98), Color::calibratedWhite(0.87)).drawInBezierPath(inner, angle);
    }
    if (state() == OnState) {
        // Sized to the whole image frame, not to the inset bezel, so the mark may reach past the
        // bezel's edge.
        const Image checkmark = CVControlImages::imageNamed(QStringLiteral("Checkmark")).resized(frame.size());
        context->drawImage(checkmark, frame, QRectF(), CompositingOperation::SourceOver, 1.0);
    } else if (state() == MixedState) {
        // In a 16-point frame at regular size the bezel is 12 wide and the bar 8, placed 4 from
        // the left and 7 from the frame's origin in y. The floor keeps these offsets whole.
        const double width = bezel.width() - 4;
        context->fillRect(QRectF(frame.x() + std::floor((frame.width() - width) / 2), frame.y() + std::floor((frame.height() - 2) / 2),
                                 width, 2),
                          Color::blackColor());
    }
}
