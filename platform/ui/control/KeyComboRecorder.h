#pragma once

#include "platform/ui/view/View.h"

namespace platform {

class KeyComboRecorder;

// A key combination: modifier flags (the platform's values, Event::CommandKeyMask, ...) and a key code;
// key code -1 is no combination.
struct KeyCombo {
    quint64 flags = 0;
    int keyCode = -1;
    QString characters; // what the key types, for showing
    bool isEmpty() const { return keyCode < 0; }
    bool operator==(const KeyCombo& other) const { return flags == other.flags && keyCode == other.keyCode; }
};

class KeyComboRecorderDelegate {
public:
    virtual ~KeyComboRecorderDelegate() = default;
    // The user recorded a new combination or cleared it (key code -1).
    virtual void keyComboDidChange(KeyComboRecorder* recorder, const KeyCombo& combo) {}
};

// A field that records a key combination: a click starts recording, the next key pressed with command,
// option or control (or a function key alone) becomes the combination; Escape stops recording without a
// change, Delete or Backspace clears it. The combination converts to and from the hot-key modifier mask
// (command 256, shift 512, option 2048, control 4096).
class KeyComboRecorder : public View {
    Q_OBJECT

public:
    enum CarbonModifier : int { CmdKey = 256, ShiftKey = 512, OptionKey = 2048, ControlKey = 4096 };

    explicit KeyComboRecorder(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    bool isFlipped() const override { return true; }
    KeyCombo keyCombo() const { return m_combo; }
    // Sets the combination without telling the delegate.
    void setKeyCombo(const KeyCombo& combo);
    void clearKeyCombo() { setKeyCombo(KeyCombo()); }
    bool isRecording() const { return m_recording; }
    KeyComboRecorderDelegate* delegate() const { return m_delegate; }
    void setDelegate(KeyComboRecorderDelegate* delegate) { m_delegate = delegate; }
    bool canCaptureGlobalHotKeys() const { return m_capturesGlobal; }
    void setCanCaptureGlobalHotKeys(bool flag) { m_capturesGlobal = flag; }
    bool animates() const { return m_animates; }
    void setAnimates(bool flag) { m_animates = flag; }
    int style() const { return m_style; }
    void setStyle(int style) { m_style = style; }

    // The combination as shown: modifier symbols, then the key.
    QString keyComboString() const;
    static int carbonModifiersFromFlags(quint64 flags);
    static quint64 flagsFromCarbonModifiers(int modifiers);

    bool acceptsFirstResponder() const override { return true; }
    bool resignFirstResponder() override;
    void mouseDown(const Event& event) override;
    void keyDown(const Event& event) override;
    void drawRect(const QRectF& dirtyRect) override;

private:
    void record(const KeyCombo& combo);

    KeyCombo m_combo;
    KeyComboRecorderDelegate* m_delegate = nullptr;
    bool m_recording = false;
    bool m_capturesGlobal = false;
    bool m_animates = false;
    int m_style = 0;
};

} // namespace platform
