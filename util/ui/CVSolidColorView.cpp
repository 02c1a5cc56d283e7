/*
 * Fills the whole bounds with the stored colour at each draw, whatever part was asked for, so no
 * older pixels remain under an opaque colour.
 */
#include "util/ui/CVSolidColorView.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"

using namespace platform;

CVSolidColorView::CVSolidColorView(const QRectF& frame, QWidget* parent)
    : View(frame, parent), m_backgroundColor(Color::whiteColor())
{
}

void CVSolidColorView::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    context->setColor(m_backgroundColor);
    context->fillRect(bounds());
}
