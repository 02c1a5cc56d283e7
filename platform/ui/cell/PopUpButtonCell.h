#pragma once

#include "platform/ui/cell/ButtonCell.h"

namespace platform {

class MenuItem;

// The cell of a pop-up button: its menu and the selected item, shown as the button's title. A pull-down
// cell always shows its first item's title and selects nothing.
class PopUpButtonCell : public ButtonCell {
public:
    explicit PopUpButtonCell(bool pullsDown = false);
    std::unique_ptr<Cell> copy() const override;

    bool pullsDown() const { return m_pullsDown; }
    void setPullsDown(bool flag) { m_pullsDown = flag; }
    MenuItem* selectedItem() const;
    int indexOfSelectedItem() const;
    void selectItemAtIndex(int index);

    QSizeF cellSizeForBounds(const QRectF& bounds) const override;
    void drawWithFrame(const QRectF& cellFrame, View* controlView) override;

protected:
    PopUpButtonCell(const PopUpButtonCell& other) = default;

private:
    bool m_pullsDown;
    int m_selectedIndex = -1;
};

} // namespace platform
