/*
 * Puts a ButtonCell into a Control: the cell keeps the title, images, style and state, and the
 * setters forward to it and ask for a repaint. Those for title, image, image position and type
 * also call updateGeometry, so that layouts ask for the size again. A click that ends inside can
 * advance the state, and a tracking area tells the cell when the mouse is over the button.
 */
#include "platform/ui/control/Button.h"

#include "platform/core/Accessors.h"
#include "platform/ui/view/TrackingArea.h"

namespace platform {

Button::Button(const QRectF& frame, QWidget* parent) : Button(std::make_unique<ButtonCell>(), frame, parent) {}

Button::Button(std::unique_ptr<ButtonCell> cell, const QRectF& frame, QWidget* parent)
    : Control(std::move(cell), frame, parent)
{
    // Focus comes by tabbing and not by a click, so pressing the button does not take it from
    // another widget.
    setFocusPolicy(Qt::TabFocus);
}

Button::~Button() = default;

const KeyValueAccessors* Button::accessors() const
{
    // Built on the first call and shared by all buttons, on top of Control's entries. The keys are
    // bound to the public setters, so writing one also updates the cell and repaints.
    static const Accessors<Button> table = Accessors<Button>(Control::accessors())
                                               .property("state", &Button::state, &Button::setState)
                                               .property("title", &Button::title, &Button::setTitle)
                                               .property("image", &Button::image, &Button::setImage)
                                               .property("alternateImage", &Button::alternateImage, &Button::setAlternateImage);
    return &table;
}

void Button::setTitle(const QString& title)
{
    buttonCell()->setTitle(title);
    updateGeometry();
    update();
}

void Button::setAlternateTitle(const QString& title)
{
    buttonCell()->setAlternateTitle(title);
    update();
}

void Button::setImage(const Image& image)
{
    buttonCell()->setImage(image);
    updateGeometry();
    update();
}

void Button::setAlternateImage(const Image& image)
{
    buttonCell()->setAlternateImage(image);
    update();
}

void Button::setImagePosition(ButtonCell::ImagePosition position)
{
    buttonCell()->setImagePosition(position);
    updateGeometry();
    update();
}

void Button::setButtonType(ButtonCell::ButtonType type)
{
    buttonCell()->setButtonType(type);
    updateGeometry();
    update();
}

void Button::setBezelStyle(ButtonCell::BezelStyle style)
{
    buttonCell()->setBezelStyle(style);
    update();
}

void Button::setBordered(bool bordered)
{
    buttonCell()->setBordered(bordered);
    update();
}

void Button::setState(int state)
{
    // An unchanged state sends no notifications. A new one is stored between the will and did
    // calls, which must enclose the change.
    if (state == buttonCell()->state())
        return;
    willChangeValueForKey(QStringLiteral("state"));
    buttonCell()->setState(state);
    didChangeValueForKey(QStringLiteral("state"));
    update();
}

void Button::setShowsBorderOnlyWhileMouseInside(bool flag)
{
    buttonCell()->setShowsBorderOnlyWhileMouseInside(flag);
    // The area is kept when the flag is turned off, so turning it on again adds no second one.
    if (flag && !m_rolloverArea)
        m_rolloverArea = addTrackingArea(std::make_unique<TrackingArea>(
            QRectF(), TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveAlways | TrackingArea::InVisibleRect, this));
    update();
}

void Button::mouseEntered(const Event& event)
{
    // Without the first test, an event with no area would match a button that has no rollover
    // area, as both pointers are null.
    if (event.trackingArea() && event.trackingArea() == m_rolloverArea) {
        buttonCell()->setMouseInside(true);
        update();
        return;
    }
    Control::mouseEntered(event);
}

void Button::mouseExited(const Event& event)
{
    if (event.trackingArea() && event.trackingArea() == m_rolloverArea) {
        buttonCell()->setMouseInside(false);
        update();
        return;
    }
    Control::mouseExited(event);
}

void Button::highlight(bool flag)
{
    cell()->highlight(flag, bounds(), this);
}

bool Button::matchesKeyEquivalent(const Event& event) const
{
    const QString key = keyEquivalent();
    if (key.isEmpty() || event.type() != Event::Type::KeyDown)
        return false;
    const quint64 relevant = Event::ShiftKeyMask | Event::ControlKeyMask | Event::AlternateKeyMask | Event::CommandKeyMask;
    // Shift is left out on both sides, while the other three must match exactly: for a Command
    // equivalent, Command-Shift passes this test and Command-Alternate fails.
    if ((event.modifierFlags() & relevant & ~Event::ShiftKeyMask) != (keyEquivalentModifierMask() & relevant & ~Event::ShiftKeyMask))
        return false;
    const QString typed = event.charactersIgnoringModifiers();
    if (typed == key)
        return true;
    // Return and Enter are one key for default buttons.
    return key == QStringLiteral("\r") && typed == QString(QChar(0x03));
}

void Button::didTrackMouseUpInside()
{
    // The state moves on before the base handler runs, so whatever that sets off reads the new
    // state.
    if (buttonCell()->togglesState())
        setState(buttonCell()->nextState());
    Control::didTrackMouseUpInside();
}

} // namespace platform
