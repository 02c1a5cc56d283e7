/*
 * Decides whether a window counts as frontmost, from the application's key window and its window
 * order.
 */
#include "util/ui/WindowExtensions.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/window/Window.h"

namespace HSExtensions {

bool isFrontmostWindow(const platform::Window* window)
{
    if (!window)
        return false;
    platform::Application& application = platform::Application::sharedApplication();
    if (application.keyWindow() == window)
        return true;
    // The first window that is not borderless settles the answer, whichever window it is.
    for (platform::Window* candidate : application.orderedWindows())
        if (candidate->styleMask() != platform::Window::Borderless)
            return candidate == window;
    return false;
}

bool isFrontmostWindowIncludingPanels(const platform::Window* window)
{
    const platform::Window* key = platform::Application::sharedApplication().keyWindow();
    // Holds for every window asked about, the key panel itself included.
    if (key && key->isPanel())
        return false;
    return isFrontmostWindow(window);
}

} // namespace HSExtensions
