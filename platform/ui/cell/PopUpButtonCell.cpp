/*
 * Keeps track of which menu item is selected and draws the cell as a combo box through the Qt
 * style. selectItemAtIndex updates the stored index, the check marks and the cell's value
 * together. Readers go through indexOfSelectedItem, which tests the stored index against the menu
 * as it is now, since the menu may have changed or gone since the selection was made.
 */
#include "platform/ui/cell/PopUpButtonCell.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <cmath>

namespace platform {

PopUpButtonCell::PopUpButtonCell(bool pullsDown) : m_pullsDown(pullsDown) { setAlignment(TextAlignment::Left); }

std::unique_ptr<Cell> PopUpButtonCell::copy() const { return std::unique_ptr<Cell>(new PopUpButtonCell(*this)); }

MenuItem* PopUpButtonCell::selectedItem() const
{
    Menu* items = menu();
    if (!items)
        return nullptr;
    return items->itemAtIndex(indexOfSelectedItem());
}

int PopUpButtonCell::indexOfSelectedItem() const
{
    Menu* items = menu();
    // If index 4 was selected and the menu now has three items, the answer is -1. The stored index
    // itself is not reset.
    if (!items || m_selectedIndex >= items->numberOfItems())
        return -1;
    return m_selectedIndex;
}

void PopUpButtonCell::selectItemAtIndex(int index)
{
    Menu* items = menu();
    const int count = items ? items->numberOfItems() : 0;
    // An index out of range, or a missing menu, clears the selection instead of keeping the old
    // one.
    m_selectedIndex = index >= 0 && index < count ? index : -1;
    if (!m_pullsDown && items) {
        // The selected item shows its check mark.
        for (int i = 0; i < count; ++i)
            items->itemAtIndex(i)->setState(i == m_selectedIndex ? MenuItem::OnState : MenuItem::OffState);
    }
    // Writing the member directly bypasses the virtual setObjectValue. The cell's integer value is
    // thus the selected index, or -1 for none.
    m_value = m_selectedIndex;
}

QSizeF PopUpButtonCell::cellSizeForBounds(const QRectF&) const
{
    double width = 0;
    TextAttributes attributes = textAttributes();
    // The widest item decides, so the size does not change with the selection. A title 60.2 wide
    // with a 16-point icon needs 80.2, rounded up to 81, giving 121 in total.
    if (Menu* items = menu())
        for (MenuItem* item : items->items())
            width = std::max(width, GraphicsContext::sizeOfString(item->title(), attributes).width() +
                                        (item->image().isNull() ? 0 : item->image().size().width() + 4));
    return QSizeF(std::ceil(width) + 40, 24);
}

void PopUpButtonCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    Menu* items = menu();
    // A pull-down shows its first item whatever is selected. When no item is found, the cell's own
    // title and image stand in.
    MenuItem* shown = m_pullsDown ? (items ? items->itemAtIndex(0) : nullptr) : selectedItem();
    const QString text = shown ? shown->title() : title();
    const Image icon = shown ? shown->image() : image();
    // The lambda captures locals by reference, so it must run before this method returns.
    context->drawFlipped(cellFrame, [&](QPainter& painter, const QRectF& local) {
        QStyleOptionComboBox option;
        // initFrom fills in the rectangle and state from the view, so it has to precede the
        // assignments that replace them.
        if (controlView)
            option.initFrom(controlView);
        option.rect = local.toRect();
        option.state = (isEnabled() ? QStyle::State_Enabled : QStyle::State_None) |
                       (isHighlighted() ? QStyle::State_Sunken : QStyle::State_Raised);
        option.currentText = text;
        if (!icon.isNull()) {
            option.currentIcon = icon.icon();
            option.iconSize = icon.size().toSize().boundedTo(QSize(16, 16));
        }
        QStyle* style = QApplication::style();
        style->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, controlView);
        // The complex control covers the frame and arrow but not the current text and icon; the
        // label is drawn afterwards, on top.
        style->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, controlView);
    });
}

} // namespace platform
