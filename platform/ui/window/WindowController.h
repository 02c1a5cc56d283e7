#pragma once

#include "platform/core/Object.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace platform {

class Window;

// Owns one window, built on first access by makeWindow (the window layout), after which windowDidLoad and
// awakeFromNib run. The controller follows its window in the responder chain, so its invokable actions
// are found there.
class WindowController : public QObject, public Object {
    Q_OBJECT

public:
    explicit WindowController(QObject* parent = nullptr);
    // A controller for a window made elsewhere; it takes ownership.
    explicit WindowController(Window* window, QObject* parent = nullptr);
    ~WindowController() override;

    Window* window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    Q_INVOKABLE void showWindow(QObject* sender);
    virtual void close();

    QString windowFrameAutosaveName() const { return m_autosaveName; }
    void setWindowFrameAutosaveName(const QString& name);

protected:
    // The window layout; the default is a plain titled window.
    virtual std::unique_ptr<Window> makeWindow();
    virtual void windowWillLoad() {}
    virtual void windowDidLoad() {}
    virtual void awakeFromNib() {}

private:
    void loadWindow();

    std::unique_ptr<Window> m_window;
    QString m_autosaveName;
    bool m_loading = false;
};

} // namespace platform
