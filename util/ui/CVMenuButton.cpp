#include "util/ui/CVMenuButton.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/window/Window.h"

using namespace platform;

CVMenuButton::CVMenuButton(const QRectF& frame, QWidget* parent) : Button(frame, parent) {}

CVMenuButton::~CVMenuButton() { NotificationCenter::defaultCenter().removeObserver(this); }

void CVMenuButton::awakeFromNib()
{
    Button::awakeFromNib();
    observeMenu();
}

void CVMenuButton::observeMenu()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this);
    if (Menu* menu = this->menu())
        center.addObserver(this, Menu::DidEndTrackingNotification, menu, [this](const Notification&) { menuDidEnd(); });
}

void CVMenuButton::setMenu(Menu* menu)
{
    Button::setMenu(menu);
    // Follows the menu it has now, not the one it was built with.
    observeMenu();
}

void CVMenuButton::menuDidEnd() { highlight(false); }

QPointF CVMenuButton::menuLocationInWindow() const
{
    // The button's own lower-left corner, wherever it sits: in a toolbar its parent is no view, so the
    // corner is found through the button itself rather than through a superview's coordinates. Window
    // coordinates grow upwards.
    const QPointF lowerLeft = isFlipped() ? QPointF(bounds().left(), bounds().bottom()) : bounds().topLeft();
    const QPointF inWindow = convertPointToView(lowerLeft, nullptr);
    return QPointF(inWindow.x(), inWindow.y() - 3);
}

void CVMenuButton::popUpMenu(const Event& event)
{
    const Event popUp = Event::mouseEvent(Event::Type::LeftMouseDown, menuLocationInWindow(), event.modifierFlags(),
                                          event.timestamp(), window(), event.eventNumber(), event.clickCount(),
                                          event.pressure());
    highlight(true);
    Menu::popUpContextMenu(menu(), popUp, this);
}

void CVMenuButton::mouseDown(const Event& event)
{
    if (!menu() || !isEnabled()) {
        Button::mouseDown(event);
        return;
    }
    popUpMenu(event);
}

void CVMenuButton::performClick(QObject* sender)
{
    if (!menu() || !isEnabled()) {
        Button::performClick(sender);
        return;
    }
    const Event current = Application::sharedApplication().currentEvent();
    popUpMenu(Event::mouseEvent(Event::Type::LeftMouseDown, current.locationInWindow(), current.modifierFlags(),
                                current.timestamp(), window(), 0, 1, 0.0));
}
