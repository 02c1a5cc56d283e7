#include "platform/ui/window/Panel.h"

namespace platform {

Panel::Panel(const QRectF& contentRect, unsigned styleMask) : Window(contentRect, styleMask)
{
    // The window's style was applied before this was a panel.
    setStyleMask(styleMask);
}

} // namespace platform
