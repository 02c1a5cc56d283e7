#pragma once

#include "platform/ui/cell/ButtonCell.h"
#include "platform/ui/control/Control.h"

namespace platform {

class TrackingArea;

// A button control: push button, checkbox, radio button, toggle or image button, after its cell's type.
// A click on a toggling type moves the state on before the action is sent. Key equivalents are matched by
// the window.
class Button : public Control {
    Q_OBJECT

public:
    explicit Button(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~Button() override;

    ButtonCell* buttonCell() const { return static_cast<ButtonCell*>(cell()); }

    QString title() const { return buttonCell()->title(); }
    void setTitle(const QString& title);
    QString alternateTitle() const { return buttonCell()->alternateTitle(); }
    void setAlternateTitle(const QString& title);
    Image image() const { return buttonCell()->image(); }
    void setImage(const Image& image);
    Image alternateImage() const { return buttonCell()->alternateImage(); }
    void setAlternateImage(const Image& image);
    ButtonCell::ImagePosition imagePosition() const { return buttonCell()->imagePosition(); }
    void setImagePosition(ButtonCell::ImagePosition position);
    void setButtonType(ButtonCell::ButtonType type);
    ButtonCell::BezelStyle bezelStyle() const { return buttonCell()->bezelStyle(); }
    void setBezelStyle(ButtonCell::BezelStyle style);
    bool isBordered() const { return buttonCell()->isBordered(); }
    void setBordered(bool bordered);
    int state() const { return buttonCell()->state(); }
    void setState(int state);
    bool allowsMixedState() const { return buttonCell()->allowsMixedState(); }
    void setAllowsMixedState(bool flag) { buttonCell()->setAllowsMixedState(flag); }
    QString keyEquivalent() const { return buttonCell()->keyEquivalent(); }
    void setKeyEquivalent(const QString& key) { buttonCell()->setKeyEquivalent(key); }
    quint64 keyEquivalentModifierMask() const { return buttonCell()->keyEquivalentModifierMask(); }
    void setKeyEquivalentModifierMask(quint64 mask) { buttonCell()->setKeyEquivalentModifierMask(mask); }
    void setShowsBorderOnlyWhileMouseInside(bool flag);
    void highlight(bool flag);
    // Whether a key event matches the button's key equivalent.
    bool matchesKeyEquivalent(const Event& event) const;

    void mouseEntered(const Event& event) override;
    void mouseExited(const Event& event) override;

protected:
    Button(std::unique_ptr<ButtonCell> cell, const QRectF& frame, QWidget* parent);
    const KeyValueAccessors* accessors() const override;
    void didTrackMouseUpInside() override;

private:
    TrackingArea* m_rolloverArea = nullptr;
};

} // namespace platform
