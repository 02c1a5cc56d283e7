/*
 * Translates Qt input events into the platform's own Event values. fromQt() picks the event type,
 * converts position, modifiers and key text with the helpers, and fills the result through
 * mouseEvent() or keyEvent(). Scroll, magnify and swipe events also start from mouseEvent() and
 * then receive their deltas or magnification. Positions are given in window coordinates with the
 * origin at the bottom left, whereas Qt counts down from the top.
 */
#include "platform/ui/view/Event.h"

#include "platform/ui/window/Window.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>

namespace platform {

namespace {

// The widget must not be null; fromQt() checks that before calling. The mapping is done on whole
// pixels, and the rounding difference is added back so fractions survive. With a widget at (10,
// 20) in a window 300 high, (5.5, 7.25) rounds to (6, 7), maps to (16, 27), is corrected to (15.5,
// 27.25) and flips to (15.5, 272.75).
QPointF windowLocation(const QWidget* widget, const QPointF& position)
{
    const QWidget* top = widget->window();
    const QPointF inTop = widget == top ? position : QPointF(widget->mapTo(top, position.toPoint())) +
                                                         (position - QPointF(position.toPoint()));
    return QPointF(inTop.x(), top->height() - inTop.y());
}

// Gives navigation and editing keys a fixed character regardless of what Qt reports as their text.
// Keys not listed use Qt's text, which can be empty, as for a lone modifier key.
QString keyCharacters(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Up: return QString(QChar(Event::UpArrowFunctionKey));
    case Qt::Key_Down: return QString(QChar(Event::DownArrowFunctionKey));
    case Qt::Key_Left: return QString(QChar(Event::LeftArrowFunctionKey));
    case Qt::Key_Right: return QString(QChar(Event::RightArrowFunctionKey));
    case Qt::Key_Delete: return QString(QChar(Event::DeleteFunctionKey));
    // Backspace yields the DEL character, while the forward Delete key has a function key code, so
    // receivers can tell them apart.
    case Qt::Key_Backspace: return QString(QChar(0x7F));
    case Qt::Key_Home: return QString(QChar(Event::HomeFunctionKey));
    case Qt::Key_End: return QString(QChar(Event::EndFunctionKey));
    case Qt::Key_PageUp: return QString(QChar(Event::PageUpFunctionKey));
    case Qt::Key_PageDown: return QString(QChar(Event::PageDownFunctionKey));
    case Qt::Key_Return: return QString(QChar(0x0D));
    // The keypad's Enter is kept distinct from the main Return key, which yields a carriage
    // return.
    case Qt::Key_Enter: return QString(QChar(0x03));
    case Qt::Key_Escape: return QString(QChar(0x1B));
    case Qt::Key_Tab: return QString(QChar(0x09));
    default: break;
    }
    return key->text();
}

} // namespace

Event Event::mouseEvent(Type type, const QPointF& locationInWindow, quint64 modifierFlags, double timestamp,
                        Window* window, int eventNumber, int clickCount, double pressure)
{
    Event event;
    event.m_type = type;
    event.m_location = locationInWindow;
    event.m_modifierFlags = modifierFlags;
    event.m_timestamp = timestamp;
    event.m_window = window;
    event.m_eventNumber = eventNumber;
    event.m_clickCount = clickCount;
    event.m_pressure = pressure;
    return event;
}

Event Event::keyEvent(Type type, const QPointF& locationInWindow, quint64 modifierFlags, double timestamp,
                      Window* window, const QString& characters, const QString& charactersIgnoringModifiers,
                      bool isRepeat, quint16 keyCode)
{
    Event event;
    event.m_type = type;
    event.m_location = locationInWindow;
    event.m_modifierFlags = modifierFlags;
    event.m_timestamp = timestamp;
    event.m_window = window;
    event.m_characters = characters;
    event.m_charactersIgnoringModifiers = charactersIgnoringModifiers;
    event.m_isRepeat = isRepeat;
    event.m_keyCode = keyCode;
    return event;
}

// Control and Meta cross over: Qt's Control becomes the command flag and Qt's Meta the control
// flag. Ctrl+Shift therefore gives CommandKeyMask | ShiftKeyMask.
quint64 Event::modifierFlagsFromQt(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ShiftKeyMask;
    if (modifiers & Qt::ControlModifier)
        flags |= CommandKeyMask;
    if (modifiers & Qt::AltModifier)
        flags |= AlternateKeyMask;
    if (modifiers & Qt::MetaModifier)
        flags |= ControlKeyMask;
    if (modifiers & Qt::KeypadModifier)
        flags |= NumericPadKeyMask;
    return flags;
}

double Event::currentTimestamp()
{
    // The clock starts at the first call, so timestamps are seconds since then. They are good for
    // measuring intervals within this process, not as a time of day.
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.nsecsElapsed() / 1e9;
}

bool Event::isMouseEvent() const
{
    switch (m_type) {
    case Type::LeftMouseDown:
    case Type::LeftMouseUp:
    case Type::RightMouseDown:
    case Type::RightMouseUp:
    case Type::MouseMoved:
    case Type::LeftMouseDragged:
    case Type::RightMouseDragged:
    case Type::OtherMouseDown:
    case Type::OtherMouseUp:
    case Type::OtherMouseDragged:
        return true;
    // Scroll, magnify and swipe events end up here and count as non-mouse events, although
    // mouseEvent() builds them.
    default:
        return false;
    }
}

// The casts below rely on event->type() naming the matching class. Without a widget, positions are
// passed on as Qt gave them, neither mapped nor flipped. Event types not handled give a
// default-constructed Event.
Event Event::fromQt(const QEvent* event, const QWidget* widget)
{
    // Stays null when the top-level widget is not a platform Window.
    Window* window = widget ? qobject_cast<Window*>(widget->window()) : nullptr;
    const double now = currentTimestamp();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        const bool release = event->type() == QEvent::MouseButtonRelease;
        const Qt::MouseButton button = mouse->button();
        const Qt::MouseButtons held = mouse->buttons();
        // For a move, Qt reports no single button, so the held buttons decide. Left wins over
        // right, and right over the others; with none held it remains a plain move.
        Type type = Type::MouseMoved;
        if (press)
            type = button == Qt::RightButton ? Type::RightMouseDown : button == Qt::LeftButton ? Type::LeftMouseDown
                                                                                              : Type::OtherMouseDown;
        else if (release)
            type = button == Qt::RightButton ? Type::RightMouseUp : button == Qt::LeftButton ? Type::LeftMouseUp
                                                                                            : Type::OtherMouseUp;
        else if (held & Qt::LeftButton)
            type = Type::LeftMouseDragged;
        else if (held & Qt::RightButton)
            type = Type::RightMouseDragged;
        else if (held != Qt::NoButton)
            type = Type::OtherMouseDragged;
        // Qt sends a double-click event in place of the second press, so that press counts 2.
        // Other presses and releases count 1, moves and drags 0.
        const int clicks = event->type() == QEvent::MouseButtonDblClick ? 2 : (press || release ? 1 : 0);
        return mouseEvent(type, widget ? windowLocation(widget, mouse->position()) : mouse->position(),
                          modifierFlagsFromQt(mouse->modifiers()), now, window, 0, clicks, press ? 1.0 : 0.0);
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const QString characters = keyCharacters(key);
        QString ignoring = characters;
        // With Ctrl held, Qt's text for a letter is usually a control character, so the letter is
        // taken from the key code: Ctrl+C gives "c". Other keys reuse the same characters as
        // above.
        if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
            ignoring = QString(QChar(key->key() - Qt::Key_A + 'a'));
        // Key events carry no position, so the location is the origin. The native scan code is cut
        // to 16 bits.
        return keyEvent(event->type() == QEvent::KeyPress ? Type::KeyDown : Type::KeyUp, QPointF(),
                        modifierFlagsFromQt(key->modifiers()), now, window, characters, ignoring, key->isAutoRepeat(),
                        quint16(key->nativeScanCode()));
    }
    case QEvent::Wheel: {
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        Event result = mouseEvent(Type::ScrollWheel, widget ? windowLocation(widget, wheel->position()) : wheel->position(),
                                  modifierFlagsFromQt(wheel->modifiers()), now, window);
        // One notch (120 eighths of a degree) scrolls about one line of 10 points.
        result.setDeltas(wheel->angleDelta().x() / 12.0, wheel->angleDelta().y() / 12.0);
        return result;
    }
    case QEvent::NativeGesture: {
        const auto* gesture = static_cast<const QNativeGestureEvent*>(event);
        const QPointF at = widget ? windowLocation(widget, gesture->position()) : gesture->position();
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            Event result = mouseEvent(Type::Magnify, at, modifierFlagsFromQt(gesture->modifiers()), now, window);
            result.setMagnification(gesture->value());
            return result;
        }
        if (gesture->gestureType() == Qt::SwipeNativeGesture) {
            // Qt gives the swipe's direction as an angle: 0 right, 90 up, 180 left, 270 down.
            Event result = mouseEvent(Type::Swipe, at, modifierFlagsFromQt(gesture->modifiers()), now, window);
            // Brings the rounded angle into 0 to 359, also for negative input: -90 becomes 270 and
            // 360 becomes 0.
            const int angle = (qRound(gesture->value()) % 360 + 360) % 360;
            // A swipe to the right gives a negative x and one upwards a positive y. For an angle
            // off the four axes no delta is set here, but the swipe is still returned.
            if (angle == 0)
                result.setDeltas(-1, 0);
            else if (angle == 180)
                result.setDeltas(1, 0);
            else if (angle == 90)
                result.setDeltas(0, 1);
            else if (angle == 270)
                result.setDeltas(0, -1);
            return result;
        }
        // Gestures other than zoom and swipe fall through to the default event at the end.
        break;
    }
    default:
        break;
    }
    return Event();
}

} // namespace platform
