#pragma once

#include <QString>

class QWindow;

namespace platform {

// What a window tells the window manager about itself beyond Qt's flags, and the active window of the
// desktop, through the EWMH hints on X11 (Qt's xcb platform). A window kept out of the task bar and the
// window switcher carries _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER (written on the window
// before it is mapped, asked of the window manager with a client message once it is), and its
// _NET_WM_WINDOW_TYPE. The active window is the root window's _NET_ACTIVE_WINDOW; activating another
// program's window asks the window manager with the same message a pager sends. Elsewhere (Wayland,
// offscreen) nothing is available and every call does nothing.
class DesktopWindowHints {
public:
    // Whether the hints reach a window manager here (Qt's xcb platform).
    static bool isAvailable();
    // Keeps the window out of the task bar and the window switcher.
    static void setSkipTaskbarAndPager(QWindow* window);
    // The window's type, an EWMH name without its prefix ("UTILITY", "DOCK", ...).
    static void setWindowType(QWindow* window, const QString& type);
    // The window the window manager names as active, 0 when none (or not available).
    static quint32 activeWindow();
    // Whether a window still exists on the display.
    static bool windowExists(quint32 window);
    // The process that owns a window (_NET_WM_PID), 0 when the window does not say.
    static qint64 windowProcess(quint32 window);
    // Asks the window manager to activate the window (raise it and give it the keyboard).
    static bool activateWindow(quint32 window);
};

} // namespace platform
