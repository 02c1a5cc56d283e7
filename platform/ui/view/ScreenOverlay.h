#pragma once

#include <QWidget>

namespace platform {

// A short-lived picture over everything on screen (a sliding drag image, a puff): a frameless,
// see-through window that takes no mouse events and no focus and deletes itself when closed.
inline constexpr Qt::WindowFlags ScreenOverlayFlags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput;

inline void makeScreenOverlay(QWidget& widget)
{
    widget.setAttribute(Qt::WA_TransparentForMouseEvents);
    widget.setAttribute(Qt::WA_TranslucentBackground);
    widget.setAttribute(Qt::WA_DeleteOnClose);
    widget.setAttribute(Qt::WA_ShowWithoutActivating);
}

} // namespace platform
