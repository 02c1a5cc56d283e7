#pragma once

namespace platform {
class Window;
}

// Front-window tests of the window kit. A window's first responder as a view is the kit's own
// Window::firstResponderView. Main thread only.
namespace HSExtensions {

// The key window is frontmost; otherwise the first window, front to back, with a style other than
// borderless (overlays are passed over) is; with no such window none is.
bool isFrontmostWindow(const platform::Window* window);
// False while a panel is the key window; otherwise isFrontmostWindow.
bool isFrontmostWindowIncludingPanels(const platform::Window* window);

} // namespace HSExtensions
