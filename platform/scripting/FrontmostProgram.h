#pragma once

#include <QString>

namespace platform {

// The program whose window is frontmost on the desktop, as the window system tells it. On X11 it is the
// window the window manager names in the root window's _NET_ACTIVE_WINDOW, with that window's WM_CLASS
// (instance and class names) and _NET_WM_PID. A Wayland session tells no program which window is
// active: under Wayland (no X display, or only XWayland) only X11 programs running through XWayland can
// be found, and only while one of them is active.
struct FrontmostProgram {
    quint32 window = 0;
    QString instanceName; // WM_CLASS, first part ("xterm")
    QString className;    // WM_CLASS, second part ("XTerm")
    qint64 pid = 0;       // 0 when the window does not say

    bool isValid() const { return window != 0 && (!instanceName.isEmpty() || !className.isEmpty()); }

    // The frontmost program on the display named (the DISPLAY environment variable when empty); invalid,
    // with the reason, when there is no display or no active window.
    static FrontmostProgram find(const QString& display = QString(), QString* why = nullptr);
};

} // namespace platform
