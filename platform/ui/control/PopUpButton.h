/*
 * Offers a list of choices whose items live in a Menu while the cell keeps the selection. Adding,
 * finding and removing items goes through to the menu, and selecting goes through to the
 * PopUpButtonCell. mouseDown and performClick both just open the menu, so the button's action is
 * sent by a choice and not by the press itself.
 */
#pragma once

#include "platform/ui/cell/PopUpButtonCell.h"
#include "platform/ui/control/Button.h"

namespace platform {

class Menu;
class MenuItem;

// A button that pops up its menu, the selected item under the mouse; choosing an item selects it (unless
// the button pulls down) and sends the item's action, then the button's.
class PopUpButton : public Button {
    Q_OBJECT

public:
    explicit PopUpButton(const QRectF& frame = QRectF(), bool pullsDown = false, QWidget* parent = nullptr);
    ~PopUpButton() override;

    // The static cast relies on the constructor, which creates a PopUpButtonCell.
    PopUpButtonCell* popUpCell() const { return static_cast<PopUpButtonCell*>(cell()); }
    Menu* menu() const { return m_menu; }
    // The button owns its menu.
    void setMenu(Menu* menu) override;
    bool pullsDown() const { return popUpCell()->pullsDown(); }
    void setPullsDown(bool flag);
    bool autoenablesItems() const;
    void setAutoenablesItems(bool flag);

    // Goes through insertItemWithTitle, so adding a title already present puts a new item at the
    // end in place of the old one.
    void addItemWithTitle(const QString& title);
    void addItemsWithTitles(const QStringList& titles);
    void insertItemWithTitle(const QString& title, int index);
    void removeItemAtIndex(int index);
    void removeAllItems();
    int numberOfItems() const;
    MenuItem* itemAtIndex(int index) const;
    MenuItem* itemWithTitle(const QString& title) const;
    MenuItem* lastItem() const;
    QStringList itemTitles() const;
    int indexOfItem(MenuItem* item) const;
    int indexOfItemWithTitle(const QString& title) const;
    int indexOfItemWithTag(int tag) const;
    int indexOfItemWithRepresentedObject(const QVariant& object) const;

    void selectItem(MenuItem* item);
    void selectItemAtIndex(int index);
    void selectItemWithTitle(const QString& title);
    bool selectItemWithTag(int tag);
    MenuItem* selectedItem() const { return popUpCell()->selectedItem(); }
    int indexOfSelectedItem() const { return popUpCell()->indexOfSelectedItem(); }
    QString titleOfSelectedItem() const;

    void mouseDown(const Event& event) override;
    void performClick(QObject* sender) override;

protected:
    const KeyValueAccessors* accessors() const override;

private:
    void popUp();
    // Has to run for each new m_menu, since the connection is made to that menu's own QMenu.
    void connectMenu();

    // Not null once the constructor has run, because setMenu ignores null.
    Menu* m_menu = nullptr;
};

} // namespace platform
