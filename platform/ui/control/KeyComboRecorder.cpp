/*
 * Records a keyboard shortcut and draws it in a rounded field. A click sets m_recording and takes
 * the focus; keyDown then decides whether a key cancels, clears, is ignored or is recorded.
 * Recording and clearing go through record, which stores the combination and tells the delegate,
 * while setKeyCombo alone leaves the delegate out.
 */
#include "platform/ui/control/KeyComboRecorder.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"

namespace platform {

namespace {

constexpr quint64 CommandOptionControl = Event::CommandKeyMask | Event::AlternateKeyMask | Event::ControlKeyMask;

// The range holds 35 consecutive codes, F1 at 0xF704 to F35 at 0xF726.
bool isFunctionKey(const QString& characters)
{
    return characters.size() == 1 && characters.at(0).unicode() >= 0xF704 && characters.at(0).unicode() <= 0xF726;
}

} // namespace

KeyComboRecorder::KeyComboRecorder(const QRectF& frame, QWidget* parent)
    : View(frame, parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

// A combination with a negative key code is replaced by a default one, so no leftover flags or
// characters stay behind.
void KeyComboRecorder::setKeyCombo(const KeyCombo& combo)
{
    m_combo = combo.isEmpty() ? KeyCombo() : combo;
    setNeedsDisplay();
}

// Flags other than these four are dropped. Command with shift gives 256 + 512 = 768.
int KeyComboRecorder::carbonModifiersFromFlags(quint64 flags)
{
    int modifiers = 0;
    if (flags & Event::CommandKeyMask)
        modifiers |= CmdKey;
    if (flags & Event::ShiftKeyMask)
        modifiers |= ShiftKey;
    if (flags & Event::AlternateKeyMask)
        modifiers |= OptionKey;
    if (flags & Event::ControlKeyMask)
        modifiers |= ControlKey;
    return modifiers;
}

// The reverse mapping: 2304, which is 2048 + 256, gives the option and command flags.
quint64 KeyComboRecorder::flagsFromCarbonModifiers(int modifiers)
{
    quint64 flags = 0;
    if (modifiers & CmdKey)
        flags |= Event::CommandKeyMask;
    if (modifiers & ShiftKey)
        flags |= Event::ShiftKeyMask;
    if (modifiers & OptionKey)
        flags |= Event::AlternateKeyMask;
    if (modifiers & ControlKey)
        flags |= Event::ControlKeyMask;
    return flags;
}

QString KeyComboRecorder::keyComboString() const
{
    if (m_combo.isEmpty())
        return QString();
    QString text;
    if (m_combo.flags & Event::ControlKeyMask)
        text += QChar(0x2303);
    if (m_combo.flags & Event::AlternateKeyMask)
        text += QChar(0x2325);
    if (m_combo.flags & Event::ShiftKeyMask)
        text += QChar(0x21E7);
    if (m_combo.flags & Event::CommandKeyMask)
        text += QChar(0x2318);
    const QString key = m_combo.characters;
    // A space would be invisible as text, so it is spelled out.
    if (key == QLatin1String(" "))
        return text + localizedString(QStringLiteral("Space"));
    // For 0xF708 the sum is 4 + 1, shown as F5.
    if (isFunctionKey(key))
        return text + QStringLiteral("F%1").arg(key.at(0).unicode() - 0xF704 + 1);
    // Without characters the key code stands in, such as #49.
    return text + (key.isEmpty() ? QStringLiteral("#%1").arg(m_combo.keyCode) : key.toUpper());
}

// Recording ends before the delegate is called, so a delegate that asks isRecording gets false. It
// receives the stored combination, not the argument.
void KeyComboRecorder::record(const KeyCombo& combo)
{
    m_recording = false;
    setKeyCombo(combo);
    if (m_delegate)
        m_delegate->keyComboDidChange(this, m_combo);
}

// Losing the focus stops recording and keeps the combination as it was.
bool KeyComboRecorder::resignFirstResponder()
{
    m_recording = false;
    setNeedsDisplay();
    return true;
}

void KeyComboRecorder::mouseDown(const Event&)
{
    m_recording = true;
    setFocus(Qt::MouseFocusReason);
    setNeedsDisplay();
}

// While recording, keys that are not accepted are swallowed rather than passed on, and recording
// continues.
void KeyComboRecorder::keyDown(const Event& event)
{
    if (!m_recording) {
        View::keyDown(event);
        return;
    }
    const QString key = event.charactersIgnoringModifiers();
    // A modifier key pressed by itself types nothing and waits for the key it modifies.
    if (key.isEmpty())
        return;
    // Other flag bits are masked out, so they neither reach the stored combination nor spoil the
    // tests for an unmodified key.
    const quint64 flags = event.modifierFlags() & (CommandOptionControl | Event::ShiftKeyMask);
    // Only a bare Escape cancels; with command held it is recorded like another key.
    if (flags == 0 && key == QString(QChar(0x1B))) {
        m_recording = false;
        setNeedsDisplay();
        return;
    }
    if (flags == 0 && (key == QString(QChar(0x7F)) || key == QString(QChar(Event::DeleteFunctionKey)))) {
        record(KeyCombo());
        return;
    }
    // A plain key would take over typing: only combinations with command, option or control, and the
    // function keys, are recorded.
    if (!(flags & CommandOptionControl) && !isFunctionKey(key))
        return;
    record(KeyCombo { flags, int(event.keyCode()), key });
}

void KeyComboRecorder::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // The half-unit inset centres a one-unit outline on whole pixels instead of blurring it across
    // two.
    const QRectF box = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    BezierPath path = BezierPath::bezierPathWithRoundedRect(box, box.height() / 2, box.height() / 2);
    context->setFillColor(m_recording ? Color::calibratedRGB(0.87, 0.91, 0.98) : Color::calibratedWhite(1.0));
    context->fillPath(path);
    context->setStrokeColor(Color::calibratedWhite(0.6));
    context->strokePath(path);
    TextAttributes attributes;
    attributes.font = TextAttributes::systemFont(12);
    attributes.alignment = TextAlignment::Center;
    attributes.lineBreakMode = LineBreakMode::TruncatingTail;
    QString text = m_recording ? localizedString(QStringLiteral("Type shortcut")) : keyComboString();
    // Reached with empty text only when idle and nothing is recorded; the hint is then drawn in
    // grey.
    if (text.isEmpty()) {
        text = localizedString(QStringLiteral("Click to record shortcut"));
        attributes.foregroundColor = QColor(128, 128, 128);
    }
    const QSizeF size = GraphicsContext::sizeOfString(text, attributes);
    // Centres the text vertically: in a box 21 high, text 15 high starts 3 below the top. The
    // sides keep 6 free each.
    context->drawString(text, QRectF(box.x() + 6, box.y() + (box.height() - size.height()) / 2, box.width() - 12, size.height()),
                        attributes);
}

} // namespace platform
