/*
 * Draws the cell's image stretched over the control view and, when the view has focus, a ring on
 * top of it. The two steps are independent, so an empty cell still shows its focus.
 */
#include "util/ui/CVGroupIconCell.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/view/View.h"

using namespace platform;

CVGroupIconCell::CVGroupIconCell(const Image& image) : ImageCell(image) { setImageFrameStyle(FrameStyle::None); }

// The copy constructor is protected, so std::make_unique could not reach it; new inside this
// member can.
std::unique_ptr<Cell> CVGroupIconCell::copy() const { return std::unique_ptr<Cell>(new CVGroupIconCell(*this)); }

void CVGroupIconCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // The frame passed in counts only when there is no control view.
    const QRectF bounds = controlView ? controlView->bounds() : cellFrame;
    if (!image().isNull()) {
        context->saveGraphicsState();
        context->setImageInterpolation(ImageInterpolation::High);
        Image scaled = image();
        // Proportions are not kept: a 32 by 32 image in 64 by 48 bounds is drawn 64 by 48.
        scaled.setSize(bounds.size());
        context->drawImage(scaled, QRectF(bounds.topLeft(), bounds.size()), QRectF(), CompositingOperation::SourceOver, 1.0);
        context->setImageInterpolation(ImageInterpolation::Default);
        context->restoreGraphicsState();
    }
    if (controlView && controlView->hasFocus()) {
        context->saveGraphicsState();
        context->setColor(Color::keyboardFocusIndicatorColor());
        context->frameRect(bounds, 2.0);
        context->restoreGraphicsState();
    }
}
