/*
 * Stores a tracking area's settings and last known inside state; the owner pointer turns null once
 * that view is destroyed.
 */
#include "platform/ui/view/TrackingArea.h"

#include "platform/ui/view/View.h"

namespace platform {

TrackingArea::TrackingArea(const QRectF& rect, unsigned options, View* owner, const QVariantMap& userInfo)
    : m_rect(rect), m_options(options), m_owner(owner), m_userInfo(userInfo), m_inside(options & AssumeInside)
{
}

View* TrackingArea::owner() const { return m_owner; }

} // namespace platform
