/*
 * Paints a white background and one line of grey text over it. The setter stores the text under
 * the lock and asks for a redraw; drawRect takes a copy and places it with messageRectInBounds,
 * which measures with the same attributes used for drawing.
 */
#include "items/CVBlankView.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/TextAttributes.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

TextAttributes messageAttributes()
{
    TextAttributes attributes;
    attributes.font = TextAttributes::systemFont(TextAttributes::systemFontSize());
    attributes.foregroundColor = Color::grayColor();
    attributes.lineBreakMode = LineBreakMode::TruncatingMiddle;
    return attributes;
}

} // namespace

CVBlankView::CVBlankView(const QRectF& frame, QWidget* parent)
    : View(frame, parent)
{
}

QString CVBlankView::messageString() const
{
    std::lock_guard lock(m_mutex);
    return m_messageString;
}

void CVBlankView::setMessageString(const QString& message)
{
    {
        // The block ends the lock before the redraw is requested: drawRect takes the same mutex,
        // which is not recursive.
        std::lock_guard lock(m_mutex);
        m_messageString = message;
    }
    setNeedsDisplay();
}

QRectF CVBlankView::messageRectInBounds(const QString& message, const QRectF& bounds)
{
    if (message.isEmpty())
        return QRectF();
    const QSizeF size = GraphicsContext::sizeOfString(message, messageAttributes());
    // In bounds 200 wide, text of 300 gets 180 and starts at 10. Bounds under 20 give 0, not a
    // negative size.
    const double width = std::max(0.0, std::min(size.width(), bounds.width() - 20.0));
    const double height = std::max(0.0, std::min(size.height(), bounds.height() - 20.0));
    const double x = std::floor(bounds.x() + bounds.width() / 2.0 - width / 2.0);
    const double y = std::floor(bounds.y() + bounds.height() / 2.0 - height / 2.0);
    return QRectF(x, y, width, height);
}

void CVBlankView::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    context->fillRect(bounds(), Color::whiteColor());
    const QString message = messageString();
    if (message.isEmpty())
        return;
    context->drawString(message, messageRectInBounds(message, bounds()), messageAttributes());
}
