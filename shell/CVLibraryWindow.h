#pragma once

#include "platform/ui/window/Window.h"

#include <QPointer>
#include <QString>

#include <optional>

class CVLibraryWindow;

// What the library window asks its controller. Each answer is optional: not answering (nullopt) means the
// delegate does not take part, and the window does what it does without one.
class CVLibraryWindowDelegate {
public:
    virtual ~CVLibraryWindowDelegate() = default;
    // Asked before the Close command closes the window; false keeps it open.
    virtual std::optional<bool> libraryWindowShouldClose(CVLibraryWindow* window) { return std::nullopt; }
    // The operation for what is dragged over the window itself (outside the views that take drops).
    virtual std::optional<unsigned> libraryWindowDragOperationForDraggingInfo(CVLibraryWindow* window, const platform::DraggingInfo& info)
    {
        return std::nullopt;
    }
    // Imports what was dropped on the window.
    virtual std::optional<bool> libraryWindowPerformDragOperationForDraggingInfo(CVLibraryWindow* window,
                                                                                 const platform::DraggingInfo& info)
    {
        return std::nullopt;
    }
};

// The library window. It hands the Close command, drags that reach the window itself and changes of the
// modifier keys to its library delegate.
//
// The close button and a command tagged 100 close without asking (the controller closes an active item tab
// instead); drops on the window are refused without a delegate that answers; modifier changes are posted as
// "CVLibraryWindowFlagsDidChangeNotification". The delegate is CVLibraryWindowDelegate, with optional
// answers.
class CVLibraryWindow : public platform::Window {
    Q_OBJECT

public:
    // Posted (object: the window) when the modifier keys change while the window is active, with the
    // event's modifier flags as an unsigned number under CVLibraryWindowFlagsKey.
    static inline const QString CVLibraryWindowFlagsDidChangeNotification = QStringLiteral("CVLibraryWindowFlagsDidChangeNotification");
    static inline const QString CVLibraryWindowFlagsKey = QStringLiteral("CVLibraryWindowFlags");
    // The tag of the menu command that closes the window without asking the delegate.
    static constexpr int CVCloseWindowWithoutAskingTag = 100;

    explicit CVLibraryWindow(const QRectF& frame);
    ~CVLibraryWindow() override;

    CVLibraryWindowDelegate* libraryDelegate() const { return m_libraryDelegate; }
    void setLibraryDelegate(CVLibraryWindowDelegate* delegate) { m_libraryDelegate = delegate; }

    // The modifier keys changed: announced with the new flags; the event goes no further.
    void flagsChanged(quint64 modifierFlags);
    // The window's close button, and a command tagged 100, close the window the usual way; any other
    // sender (the Close menu command) asks the library delegate first.
    void performClose(QObject* sender) override;

    unsigned draggingEntered(const platform::DraggingInfo& info) override;
    unsigned draggingUpdated(const platform::DraggingInfo& info) override;
    bool prepareForDragOperation(const platform::DraggingInfo& info) override;
    bool performDragOperation(const platform::DraggingInfo& info) override;
    // Inside the program drags from the window move or delete; towards other programs they copy or delete.
    unsigned draggingSourceOperationMaskForLocal(bool local) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    CVLibraryWindowDelegate* m_libraryDelegate = nullptr;
    quint64 m_flags = 0;
};
