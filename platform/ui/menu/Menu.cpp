/*
 * Wraps a QMenu and keeps the item list and the QMenu's actions in step: insertItem and takeItem
 * change both, and the other adding and removing methods go through them. An item's QObject parent
 * is the menu holding it, which is how items and submenus find their way up. When Qt is about to
 * show the menu, the delegate runs first, then validation, then the notification and menuWillOpen.
 * Closing undoes the greying on the actions alone.
 */
#include "platform/ui/menu/Menu.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/menu/MenuDelegate.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/view/View.h"

#include <QAction>
#include <QMenu>

namespace platform {

Menu::Menu(const QString& title, QObject* parent) : QObject(parent), m_title(title), m_menu(new QMenu())
{
    m_menu->setTitle(title);
    connect(m_menu, &QMenu::aboutToShow, this, [this]() {
        // Set before the delegate is called, so isTracking() already answers true inside
        // menuNeedsUpdate.
        m_tracking = true;
        prepareToOpen();
        NotificationCenter::defaultCenter().postNotificationName(DidBeginTrackingNotification, this);
        if (m_delegate)
            m_delegate->menuWillOpen(this);
    });
    connect(m_menu, &QMenu::aboutToHide, this, [this]() {
        m_tracking = false;
        // Key equivalents validate when they fire; closed menus keep their actions available to them.
        if (m_autoenables)
            for (MenuItem* item : m_items)
                if (!item->isSeparatorItem())
                    item->qAction()->setEnabled(true);
        if (m_delegate)
            m_delegate->menuDidClose(this);
        NotificationCenter::defaultCenter().postNotificationName(DidEndTrackingNotification, this);
    });
}

Menu::~Menu()
{
    // Items go first: their actions live in the QMenu.
    qDeleteAll(m_items);
    m_items.clear();
    delete m_menu;
}

void Menu::setTitle(const QString& title)
{
    m_title = title;
    m_menu->setTitle(title);
}

MenuItem* Menu::itemAtIndex(int index) const { return index >= 0 && index < m_items.size() ? m_items[index] : nullptr; }

// The cast only matches the list's element type for the comparison; an item not in this menu gives
// -1.
int Menu::indexOfItem(const MenuItem* item) const { return int(m_items.indexOf(const_cast<MenuItem*>(item))); }

int Menu::indexOfItemWithTag(int tag) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i]->tag() == tag)
            return i;
    return -1;
}

int Menu::indexOfItemWithTitle(const QString& title) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i]->title() == title)
            return i;
    return -1;
}

int Menu::indexOfItemWithRepresentedObject(const QVariant& object) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i]->representedObject() == object)
            return i;
    return -1;
}

// A null submenu finds the first item that has none, since such items answer null as well.
int Menu::indexOfItemWithSubmenu(const Menu* submenu) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i]->submenu() == submenu)
            return i;
    return -1;
}

// When no item matches, the index is -1, which itemAtIndex turns into null.
MenuItem* Menu::itemWithTag(int tag) const { return itemAtIndex(indexOfItemWithTag(tag)); }

MenuItem* Menu::itemWithTitle(const QString& title) const { return itemAtIndex(indexOfItemWithTitle(title)); }

void Menu::addItem(MenuItem* item) { insertItem(item, int(m_items.size())); }

void Menu::insertItem(MenuItem* item, int index)
{
    // An item already in this menu stays where it is; inserting it again does not move it.
    if (!item || m_items.contains(item))
        return;
    // Must come before setParent: menu() reads the parent, so the previous menu could no longer be
    // found afterwards.
    if (Menu* previous = item->menu())
        previous->takeItem(item);
    // Out-of-range positions go to the nearest end: index 9 in a menu of 3 items becomes 3 and
    // appends.
    index = std::clamp(index, 0, int(m_items.size()));
    item->setParent(this);
    // Looked up before the list changes. Inserting at 1 into A, B, C needs B's action; after the
    // insertion, index 1 would be the new item itself. Null makes QMenu append.
    QAction* before = index < m_items.size() ? m_items[index]->qAction() : nullptr;
    m_items.insert(index, item);
    m_menu->insertAction(before, item->qAction());
}

MenuItem* Menu::addItemWithTitle(const QString& title, const QString& action, const QString& keyEquivalent)
{
    auto* item = new MenuItem(title, action, keyEquivalent);
    addItem(item);
    return item;
}

MenuItem* Menu::insertItemWithTitle(const QString& title, const QString& action, const QString& keyEquivalent, int index)
{
    auto* item = new MenuItem(title, action, keyEquivalent);
    insertItem(item, index);
    return item;
}

MenuItem* Menu::takeItem(MenuItem* item)
{
    if (!item || !m_items.removeOne(item))
        return nullptr;
    m_menu->removeAction(item->qAction());
    item->setParent(nullptr);
    return item;
}

// An item of another menu makes takeItem answer null, and deleting null does nothing, so foreign
// items survive.
void Menu::removeItem(MenuItem* item) { delete takeItem(item); }

void Menu::removeItemAtIndex(int index) { removeItem(itemAtIndex(index)); }

void Menu::removeAllItems()
{
    const int count = int(m_items.size());
    // The list shrinks at each step, so the first item is removed as often as the count taken
    // beforehand says.
    for (int i = 0; i < count; ++i)
        removeItemAtIndex(0);
}

Menu* Menu::supermenu() const
{
    // MenuItem::setSubmenu makes the item the parent of its submenu; a menu with any other parent
    // has no supermenu.
    auto* item = qobject_cast<MenuItem*>(parent());
    return item ? item->menu() : nullptr;
}

void Menu::update()
{
    if (!m_autoenables)
        return;
    Application& application = Application::sharedApplication();
    // Overwrites what setEnabled was given by hand; such a value lasts only in a menu that does
    // not autoenable.
    for (MenuItem* item : m_items)
        if (!item->isSeparatorItem())
            item->setEnabled(application.validateMenuItem(item));
}

void Menu::prepareToOpen()
{
    if (m_delegate)
        m_delegate->menuNeedsUpdate(this);
    // Comes after the delegate so that items it has just added are validated too.
    update();
}

void Menu::cancelTracking() { m_menu->close(); }

void Menu::popUpContextMenu(Menu* menu, const Event& event, View* view)
{
    if (!menu || !view)
        return;
    const QPointF local = view->convertPointFromView(event.locationInWindow(), nullptr);
    menu->qMenu()->popup(view->mapToGlobal(view->toWidget(local).toPoint()));
}

bool Menu::popUpMenuPositioningItem(MenuItem* item, const QPointF& location, View* view)
{
    // Without a view, location is taken as a screen position.
    const QPoint global = view ? view->mapToGlobal(view->toWidget(location).toPoint()) : location.toPoint();
    // With an item, Qt places the menu so that this item lies at the point. The call does not wait
    // for a choice, so the true returned below tells nothing about one.
    m_menu->popup(global, item ? item->qAction() : nullptr);
    return true;
}

} // namespace platform
