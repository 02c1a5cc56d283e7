/*
 * Adds three things to a plain window: it watches the application's key events for modifier
 * changes, asks a delegate before closing, and passes drags on to that delegate. The delegate is a
 * raw pointer the window does not own, and it may be null. A missing delegate and an unanswered
 * question end the same way: the close goes ahead, the drag is refused.
 */
#include "shell/CVLibraryWindow.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/app/ValidatedUserInterfaceItem.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/view/Event.h"

#include <QApplication>
#include <QKeyEvent>

using namespace platform;

CVLibraryWindow::CVLibraryWindow(const QRectF& frame) : Window(frame)
{
    // Modifier keys reach whichever widget has the focus: the window hears them all while it is active.
    qApp->installEventFilter(this);
}

CVLibraryWindow::~CVLibraryWindow() { qApp->removeEventFilter(this); }

bool CVLibraryWindow::eventFilter(QObject* object, QEvent* event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && isActiveWindow()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Alt || key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control || key->key() == Qt::Key_Meta) {
            // A key event carries the modifiers from before it: the key itself is added or taken away.
            Qt::KeyboardModifiers modifiers = key->modifiers();
            const Qt::KeyboardModifier own = key->key() == Qt::Key_Alt       ? Qt::AltModifier
                                             : key->key() == Qt::Key_Shift   ? Qt::ShiftModifier
                                             : key->key() == Qt::Key_Control ? Qt::ControlModifier
                                                                             : Qt::MetaModifier;
            // With Alt held, pressing Shift gives Alt and Shift; releasing Alt then leaves Shift.
            // Setting a flag that is already there changes nothing, so the result also holds if
            // the event counts its own key.
            modifiers.setFlag(own, event->type() == QEvent::KeyPress);
            const quint64 flags = Event::modifierFlagsFromQt(modifiers);
            // An application filter can see one key press several times, as it is delivered to
            // window and widget; only a change is announced.
            if (flags != m_flags)
                flagsChanged(flags);
        }
    }
    // The event is only watched here; the base class decides whether it goes on.
    return Window::eventFilter(object, event);
}

void CVLibraryWindow::flagsChanged(quint64 modifierFlags)
{
    // Stored before posting, so key events handled during the notification are compared with the
    // new flags.
    m_flags = modifierFlags;
    NotificationCenter::defaultCenter().postNotificationName(CVLibraryWindowFlagsDidChangeNotification, this,
                                                             {{CVLibraryWindowFlagsKey, QVariant::fromValue(modifierFlags)}});
}

void CVLibraryWindow::performClose(QObject* sender)
{
    const bool closeButton = qobject_cast<Button*>(sender) != nullptr;
    // Both casts give null for a null sender, which then counts as an untagged command, so the
    // delegate is asked.
    const auto* item = dynamic_cast<ValidatedUserInterfaceItem*>(sender);
    const bool tagged = item && item->tag() == CVCloseWindowWithoutAskingTag;
    if (!closeButton && !tagged && m_libraryDelegate) {
        const std::optional<bool> answer = m_libraryDelegate->libraryWindowShouldClose(this);
        if (answer && !*answer)
            return;
    }
    Window::performClose(sender);
}

unsigned CVLibraryWindow::draggingEntered(const DraggingInfo& info) { return draggingUpdated(info); }

unsigned CVLibraryWindow::draggingUpdated(const DraggingInfo& info)
{
    if (!m_libraryDelegate)
        return DragOperation::None;
    return m_libraryDelegate->libraryWindowDragOperationForDraggingInfo(this, info).value_or(DragOperation::None);
}

bool CVLibraryWindow::prepareForDragOperation(const DraggingInfo&) { return true; }

bool CVLibraryWindow::performDragOperation(const DraggingInfo& info)
{
    if (!m_libraryDelegate)
        return false;
    // Without an answer the drop is reported as not performed.
    return m_libraryDelegate->libraryWindowPerformDragOperationForDraggingInfo(this, info).value_or(false);
}

unsigned CVLibraryWindow::draggingSourceOperationMaskForLocal(bool local) const
{
    return local ? (DragOperation::Move | DragOperation::Delete) : (DragOperation::Copy | DragOperation::Delete);
}
