/*
 * The window is built on the first call to window() and kept in m_window, through which showing,
 * closing and autosave naming go. An autosave name given before then is held until the load
 * applies it.
 */
#include "platform/ui/window/WindowController.h"

#include "platform/ui/window/Window.h"

namespace platform {

WindowController::WindowController(QObject* parent) : QObject(parent) {}

WindowController::WindowController(Window* window, QObject* parent) : QObject(parent), m_window(window)
{
    if (m_window)
        m_window->setWindowController(this);
}

WindowController::~WindowController() = default;

Window* WindowController::window()
{
    // While the load runs, m_loading keeps a hook that calls window() from starting a second load;
    // before makeWindow has returned, such a call gets null.
    if (!m_window && !m_loading)
        loadWindow();
    return m_window.get();
}

void WindowController::loadWindow()
{
    m_loading = true;
    windowWillLoad();
    m_window = makeWindow();
    if (m_window) {
        m_window->setWindowController(this);
        if (!m_autosaveName.isEmpty())
            m_window->setFrameAutosaveName(m_autosaveName);
        awakeFromNib();
        windowDidLoad();
    }
    m_loading = false;
}

std::unique_ptr<Window> WindowController::makeWindow() { return std::make_unique<Window>(); }

void WindowController::showWindow(QObject* sender)
{
    if (Window* w = window())
        w->makeKeyAndOrderFront(sender);
}

void WindowController::close()
{
    // Closing does not build a window that was never asked for.
    if (m_window)
        m_window->close();
}

void WindowController::setWindowFrameAutosaveName(const QString& name)
{
    m_autosaveName = name;
    if (m_window)
        m_window->setFrameAutosaveName(name);
}

} // namespace platform
