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
    const View* superview = this->superview();
    const QPointF origin = superview ? superview->convertPointToView(frame().topLeft(), nullptr) : frame().topLeft();
    // Window coordinates grow upwards; a flipped content view counts the other way.
    const View* content = window() ? window()->contentView() : nullptr;
    const bool flipped = content && content->isFlipped();
    return QPointF(origin.x(), flipped ? origin.y() + 3 : origin.y() - 3);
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
