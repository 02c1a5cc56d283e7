/*
 * Replaces the usual segment tracking with a pop-up menu. trackMouse presses segment 0, starts
 * observing the menu and opens it; the end-of-tracking notice then reaches menuDidEnd, which
 * releases the segment and stops observing.
 */
#include "util/ui/CVToolbarSegmentedCell.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/menu/Menu.h"

using namespace platform;

// Only the base part is copied. m_observedMenu stays null, because the registration belongs to the
// original cell and not to its copy.
CVToolbarSegmentedCell::CVToolbarSegmentedCell(const CVToolbarSegmentedCell& other) : SegmentedCell(other) {}

CVToolbarSegmentedCell::~CVToolbarSegmentedCell() { stopObservingMenu(); }

std::unique_ptr<Cell> CVToolbarSegmentedCell::copy() const
{
    return std::unique_ptr<Cell>(new CVToolbarSegmentedCell(*this));
}

QPointF CVToolbarSegmentedCell::menuLocation(const QRectF& cellFrame, bool flipped)
{
    // For a frame at y 10 and 20 high this gives y 33 in a flipped view and 7 in an unflipped one.
    return QPointF(cellFrame.x(), flipped ? cellFrame.y() + cellFrame.height() + 3 : cellFrame.y() - 3);
}

bool CVToolbarSegmentedCell::trackMouse(const Event& event, const QRectF& cellFrame, View* controlView, bool)
{
    setSelectedSegment(0);
    Menu* menu = Cell::menu();
    if (menu && controlView) {
        const QPointF location = controlView->convertPointToView(menuLocation(cellFrame, controlView->isFlipped()), nullptr);
        // The click is repeated with the menu's place instead of the mouse's, so the menu opens at
        // the same spot wherever the control was hit.
        const Event popUp = Event::mouseEvent(Event::Type::LeftMouseDown, location, event.modifierFlags(), event.timestamp(),
                                              event.window(), event.eventNumber(), event.clickCount(), event.pressure());
        stopObservingMenu();
        m_observedMenu = menu;
        // Registered before the menu opens, so its end is noticed even if the pop-up call returns
        // only after the menu has closed.
        NotificationCenter::defaultCenter().addObserver(this, Menu::DidEndTrackingNotification, menu,
                                                        [this](const Notification&) { menuDidEnd(); });
        Menu::popUpContextMenu(menu, popUp, controlView);
    } else {
        // Nothing to show: the segment comes up at once.
        setSelected(false, 0);
    }
    if (controlView)
        controlView->setNeedsDisplay(true);
    return true;
}

void CVToolbarSegmentedCell::menuDidEnd()
{
    setSelected(false, 0);
    stopObservingMenu();
    if (View* view = controlView())
        view->setNeedsDisplay(true);
}

void CVToolbarSegmentedCell::stopObservingMenu()
{
    // Removes by notification name without a menu, so it also works when the observed menu is
    // already gone.
    NotificationCenter::defaultCenter().removeObserver(this, Menu::DidEndTrackingNotification);
    m_observedMenu = nullptr;
}
