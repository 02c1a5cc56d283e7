#pragma once

#include <QPointF>
#include <QString>

class QEvent;
class QWidget;

namespace platform {

class TrackingArea;
class Window;

// An input event as views and cells see it: the location in window coordinates (points, origin at the
// window's bottom left, y up), the modifier flags in the platform's bit values and the key characters.
// Qt's Ctrl key is the command key, Alt the option key and Meta the control key.
class Event {
public:
    enum class Type {
        None = 0,
        LeftMouseDown = 1,
        LeftMouseUp = 2,
        RightMouseDown = 3,
        RightMouseUp = 4,
        MouseMoved = 5,
        LeftMouseDragged = 6,
        RightMouseDragged = 7,
        MouseEntered = 8,
        MouseExited = 9,
        KeyDown = 10,
        KeyUp = 11,
        FlagsChanged = 12,
        CursorUpdate = 17,
        ScrollWheel = 22,
        OtherMouseDown = 25,
        OtherMouseUp = 26,
        OtherMouseDragged = 27,
        Magnify = 30,
        Swipe = 31,
    };

    enum ModifierFlag : quint64 {
        AlphaShiftKeyMask = 1ull << 16,
        ShiftKeyMask = 1ull << 17,
        ControlKeyMask = 1ull << 18,
        AlternateKeyMask = 1ull << 19,  // option, 0x80000
        CommandKeyMask = 1ull << 20,
        NumericPadKeyMask = 1ull << 21,
        FunctionKeyMask = 1ull << 23,
        DeviceIndependentModifierFlagsMask = 0xffff0000ull,
    };

    // Masks for nextEvent: one bit per type.
    static constexpr quint64 maskFor(Type type) { return 1ull << int(type); }
    static constexpr quint64 AnyEventMask = ~0ull;

    // Key characters of the function keys, as the platform's private-use code points.
    static constexpr char16_t UpArrowFunctionKey = 0xF700;
    static constexpr char16_t DownArrowFunctionKey = 0xF701;
    static constexpr char16_t LeftArrowFunctionKey = 0xF702;
    static constexpr char16_t RightArrowFunctionKey = 0xF703;
    static constexpr char16_t DeleteFunctionKey = 0xF728;
    static constexpr char16_t HomeFunctionKey = 0xF729;
    static constexpr char16_t EndFunctionKey = 0xF72B;
    static constexpr char16_t PageUpFunctionKey = 0xF72C;
    static constexpr char16_t PageDownFunctionKey = 0xF72D;

    Event() = default;

    static Event mouseEvent(Type type, const QPointF& locationInWindow, quint64 modifierFlags, double timestamp,
                            Window* window, int eventNumber = 0, int clickCount = 1, double pressure = 1.0);
    static Event keyEvent(Type type, const QPointF& locationInWindow, quint64 modifierFlags, double timestamp,
                          Window* window, const QString& characters, const QString& charactersIgnoringModifiers,
                          bool isRepeat, quint16 keyCode);
    // The event Qt delivered to widget, or a None event for anything that is not input.
    static Event fromQt(const QEvent* event, const QWidget* widget);
    static quint64 modifierFlagsFromQt(Qt::KeyboardModifiers modifiers);
    // Seconds since the process started, the clock of event timestamps.
    static double currentTimestamp();

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::None; }
    bool isMouseEvent() const;
    QPointF locationInWindow() const { return m_location; }
    quint64 modifierFlags() const { return m_modifierFlags; }
    double timestamp() const { return m_timestamp; }
    Window* window() const { return m_window; }
    int eventNumber() const { return m_eventNumber; }
    int clickCount() const { return m_clickCount; }
    double pressure() const { return m_pressure; }
    QString characters() const { return m_characters; }
    QString charactersIgnoringModifiers() const { return m_charactersIgnoringModifiers; }
    bool isARepeat() const { return m_isRepeat; }
    quint16 keyCode() const { return m_keyCode; }
    double deltaX() const { return m_deltaX; }
    double deltaY() const { return m_deltaY; }
    // A pinch's change of scale (0.1 grows by a tenth); a swipe's direction is deltaX (1 left, -1 right)
    // or deltaY (1 up, -1 down).
    double magnification() const { return m_magnification; }
    void setMagnification(double magnification) { m_magnification = magnification; }
    TrackingArea* trackingArea() const { return m_trackingArea; }

    void setTrackingArea(TrackingArea* area) { m_trackingArea = area; }
    void setDeltas(double dx, double dy)
    {
        m_deltaX = dx;
        m_deltaY = dy;
    }
    void setLocationInWindow(const QPointF& location) { m_location = location; }

private:
    Type m_type = Type::None;
    QPointF m_location;
    quint64 m_modifierFlags = 0;
    double m_timestamp = 0.0;
    Window* m_window = nullptr;
    int m_eventNumber = 0;
    int m_clickCount = 0;
    double m_pressure = 0.0;
    QString m_characters;
    QString m_charactersIgnoringModifiers;
    bool m_isRepeat = false;
    quint16 m_keyCode = 0;
    double m_deltaX = 0.0;
    double m_deltaY = 0.0;
    double m_magnification = 0.0;
    TrackingArea* m_trackingArea = nullptr;
};

} // namespace platform
