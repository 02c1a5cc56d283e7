#pragma once

#include "platform/core/Object.h"
#include "platform/ui/view/Event.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVariant>

class QMenu;

namespace platform {

class MenuDelegate;
class MenuItem;
class View;

// A menu of items. Before it opens, the delegate may update it and, when the menu enables its items
// automatically, every item is validated by its action through the responder chain. The menu owns its
// items; its QMenu is what Qt shows (in a menu bar, as a context menu or a pop-up).
class Menu : public QObject, public Object {
    Q_OBJECT

public:
    static inline const QString DidBeginTrackingNotification = QStringLiteral("MenuDidBeginTrackingNotification");
    static inline const QString DidEndTrackingNotification = QStringLiteral("MenuDidEndTrackingNotification");

    explicit Menu(const QString& title = QString(), QObject* parent = nullptr);
    ~Menu() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title);

    QList<MenuItem*> items() const { return m_items; }
    int numberOfItems() const { return int(m_items.size()); }
    MenuItem* itemAtIndex(int index) const;
    int indexOfItem(const MenuItem* item) const;
    int indexOfItemWithTag(int tag) const;
    int indexOfItemWithTitle(const QString& title) const;
    int indexOfItemWithRepresentedObject(const QVariant& object) const;
    int indexOfItemWithSubmenu(const Menu* submenu) const;
    MenuItem* itemWithTag(int tag) const;
    MenuItem* itemWithTitle(const QString& title) const;

    // The menu takes ownership of added items; removed ones are deleted.
    void addItem(MenuItem* item);
    void insertItem(MenuItem* item, int index);
    MenuItem* addItemWithTitle(const QString& title, const QString& action = QString(),
                               const QString& keyEquivalent = QString());
    MenuItem* insertItemWithTitle(const QString& title, const QString& action, const QString& keyEquivalent, int index);
    void removeItem(MenuItem* item);
    void removeItemAtIndex(int index);
    void removeAllItems();
    // Hands an item over without deleting it.
    MenuItem* takeItem(MenuItem* item);

    Menu* supermenu() const;
    MenuDelegate* delegate() const { return m_delegate; }
    void setDelegate(MenuDelegate* delegate) { m_delegate = delegate; }
    bool autoenablesItems() const { return m_autoenables; }
    void setAutoenablesItems(bool flag) { m_autoenables = flag; }
    // Validates every item now (what happens before the menu opens).
    void update();
    // The delegate's update, then validation: what runs before the menu opens.
    void prepareToOpen();
    bool isTracking() const { return m_tracking; }
    void cancelTracking();

    // Opens menu as a context menu at the event's location in view.
    static void popUpContextMenu(Menu* menu, const Event& event, View* view);
    // Opens the menu with item (or the first) at location, in view's coordinates.
    bool popUpMenuPositioningItem(MenuItem* item, const QPointF& location, View* view);

    QMenu* qMenu() const { return m_menu; }

private:
    QString m_title;
    QList<MenuItem*> m_items;
    MenuDelegate* m_delegate = nullptr;
    bool m_autoenables = true;
    bool m_tracking = false;
    QMenu* m_menu;
};

} // namespace platform
