#pragma once

#include <QSizeF>

#include <optional>

class QObject;

namespace platform {

class FieldEditor;
class UndoManager;
class Window;

// A window's delegate; every method has the platform's default answer.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;

    virtual bool windowShouldClose(Window* window) { return true; }
    virtual void windowWillClose(Window* window) {}
    virtual void windowDidBecomeKey(Window* window) {}
    virtual void windowDidResignKey(Window* window) {}
    virtual void windowDidBecomeMain(Window* window) {}
    virtual void windowDidResignMain(Window* window) {}
    virtual void windowDidResize(Window* window) {}
    virtual void windowDidMove(Window* window) {}
    // A field editor for client, or null for the window's own.
    virtual FieldEditor* windowWillReturnFieldEditor(Window* window, QObject* client) { return nullptr; }
    // Not answering (nullopt) leaves the window its own undo manager; answering null gives it none.
    virtual std::optional<UndoManager*> windowWillReturnUndoManager(Window* window) { return std::nullopt; }
};

} // namespace platform
