/*
 * Keeps a button, its menu and the selection held by its cell in step. Item lookups and edits go
 * to m_menu; edits that may shift items then set the selection again by its new index. The public
 * selection methods end in selectItemAtIndex, which announces selectedIndex and repaints. popUp
 * shows the menu, and a choice comes back through the signal handled in connectMenu.
 */
#include "platform/ui/control/PopUpButton.h"

#include "platform/core/Accessors.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"

#include <QAction>
#include <QMenu>

namespace platform {

PopUpButton::PopUpButton(const QRectF& frame, bool pullsDown, QWidget* parent)
    : Button(std::make_unique<PopUpButtonCell>(pullsDown), frame, parent)
{
    // Later methods use m_menu unchecked, so a menu has to exist from the start.
    setMenu(new Menu());
}

PopUpButton::~PopUpButton() = default;

const KeyValueAccessors* PopUpButton::accessors() const
{
    // Built on the first call and kept for the life of the program, so the returned pointer stays
    // valid; all pop-up buttons share it.
    static const Accessors<PopUpButton> table =
        Accessors<PopUpButton>(Button::accessors())
            .property("selectedIndex", &PopUpButton::indexOfSelectedItem, &PopUpButton::selectItemAtIndex);
    return &table;
}

void PopUpButton::setMenu(Menu* menu)
{
    if (!menu || menu == m_menu)
        return;
    // The old menu stays alive until the cell has been given the new one and the signal is
    // connected.
    Menu* old = m_menu;
    m_menu = menu;
    menu->setParent(this);
    cell()->setMenu(menu);
    View::setMenu(nullptr);
    connectMenu();
    delete old;
    // An index of -1 stands for no selection.
    selectItemAtIndex(menu->numberOfItems() > 0 ? 0 : -1);
}

void PopUpButton::connectMenu()
{
    // The signal hands over a QAction, so the items are searched for the one it belongs to. An
    // action that matches none of them selects and sends nothing.
    connect(m_menu->qMenu(), &QMenu::triggered, this, [this](QAction* action) {
        for (MenuItem* item : m_menu->items()) {
            if (item->qAction() != action)
                continue;
            if (!pullsDown())
                selectItem(item);
            // Written with this-> because the lambda's parameter hides the method of the same
            // name.
            sendAction(this->action(), target());
            return;
        }
    });
}

void PopUpButton::setPullsDown(bool flag)
{
    popUpCell()->setPullsDown(flag);
    update();
}

bool PopUpButton::autoenablesItems() const { return m_menu->autoenablesItems(); }

void PopUpButton::setAutoenablesItems(bool flag) { m_menu->setAutoenablesItems(flag); }

void PopUpButton::addItemWithTitle(const QString& title) { insertItemWithTitle(title, numberOfItems()); }

void PopUpButton::addItemsWithTitles(const QStringList& titles)
{
    for (const QString& title : titles)
        addItemWithTitle(title);
}

void PopUpButton::insertItemWithTitle(const QString& title, int index)
{
    // Titles are unique in a pop-up: an existing item of the title goes first.
    MenuItem* selected = selectedItem();
    bool replacedSelection = false;
    if (int existing = indexOfItemWithTitle(title); existing >= 0) {
        // Must be worked out before the removal. Afterwards the selected item may be gone, and
        // this flag keeps it from being used again below.
        replacedSelection = itemAtIndex(existing) == selected;
        m_menu->removeItemAtIndex(existing);
        // Removing an earlier item moves the insertion point down by one: with A, B, C, inserting
        // A at 3 removes index 0 and inserts at 2, giving B, C, A.
        if (existing < index)
            --index;
    }
    MenuItem* added = m_menu->insertItemWithTitle(title, QString(), QString(), index);
    // The new item takes the selection when there was none or when it replaces the selected item.
    // Otherwise the same item stays selected and the cell is given its current index.
    if (!selected || replacedSelection)
        selectItem(added);
    else
        popUpCell()->selectItemAtIndex(indexOfItem(selected));
    updateGeometry();
    update();
}

void PopUpButton::removeItemAtIndex(int index)
{
    MenuItem* selected = selectedItem();
    m_menu->removeItemAtIndex(index);
    // Looks the selected item up again because its index may have shifted. If it was the one
    // removed, the first item is selected, or none in an empty menu.
    selectItemAtIndex(selected && indexOfItem(selected) >= 0 ? indexOfItem(selected) : (numberOfItems() ? 0 : -1));
}

void PopUpButton::removeAllItems()
{
    m_menu->removeAllItems();
    selectItemAtIndex(-1);
}

int PopUpButton::numberOfItems() const { return m_menu->numberOfItems(); }
MenuItem* PopUpButton::itemAtIndex(int index) const { return m_menu->itemAtIndex(index); }
MenuItem* PopUpButton::itemWithTitle(const QString& title) const { return m_menu->itemWithTitle(title); }
MenuItem* PopUpButton::lastItem() const { return m_menu->itemAtIndex(numberOfItems() - 1); }
int PopUpButton::indexOfItem(MenuItem* item) const { return m_menu->indexOfItem(item); }
int PopUpButton::indexOfItemWithTitle(const QString& title) const { return m_menu->indexOfItemWithTitle(title); }
int PopUpButton::indexOfItemWithTag(int tag) const { return m_menu->indexOfItemWithTag(tag); }
int PopUpButton::indexOfItemWithRepresentedObject(const QVariant& object) const
{
    return m_menu->indexOfItemWithRepresentedObject(object);
}

QStringList PopUpButton::itemTitles() const
{
    QStringList titles;
    for (MenuItem* item : m_menu->items())
        titles.append(item->title());
    return titles;
}

void PopUpButton::selectItem(MenuItem* item) { selectItemAtIndex(item ? indexOfItem(item) : -1); }

void PopUpButton::selectItemAtIndex(int index)
{
    willChangeValueForKey(QStringLiteral("selectedIndex"));
    popUpCell()->selectItemAtIndex(index);
    didChangeValueForKey(QStringLiteral("selectedIndex"));
    update();
}

void PopUpButton::selectItemWithTitle(const QString& title) { selectItemAtIndex(indexOfItemWithTitle(title)); }

bool PopUpButton::selectItemWithTag(int tag)
{
    const int index = indexOfItemWithTag(tag);
    // An unknown tag leaves the selection as it was.
    if (index < 0)
        return false;
    selectItemAtIndex(index);
    return true;
}

QString PopUpButton::titleOfSelectedItem() const
{
    MenuItem* item = selectedItem();
    return item ? item->title() : QString();
}

void PopUpButton::popUp()
{
    if (!isEnabled() || numberOfItems() == 0)
        return;
    // A pop-up passes its selected item and the point (0, 0). A pull-down passes no item and a
    // point offset by the button's height, such as (0, 24) for a button 24 high.
    MenuItem* item = pullsDown() ? nullptr : selectedItem();
    m_menu->popUpMenuPositioningItem(item, QPointF(0, pullsDown() ? bounds().height() : 0), this);
}

void PopUpButton::mouseDown(const Event&) { popUp(); }

void PopUpButton::performClick(QObject*) { popUp(); }

} // namespace platform
