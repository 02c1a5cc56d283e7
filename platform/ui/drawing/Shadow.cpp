/*
 * Builds a shadow value and stores a copy in the current graphics context; with none current, set
 * does nothing.
 */
#include "platform/ui/drawing/Shadow.h"

#include "platform/ui/drawing/GraphicsContext.h"

namespace platform {

Shadow::Shadow(const QSizeF& offset, double blurRadius, const QColor& color)
    : m_offset(offset), m_blurRadius(blurRadius), m_color(color)
{
}

void Shadow::set() const
{
    if (GraphicsContext* context = GraphicsContext::current())
        context->setShadow(*this);
}

} // namespace platform
