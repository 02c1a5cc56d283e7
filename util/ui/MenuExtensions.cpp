/*
 * Finds the item that opens a menu by asking the supermenu at which index that menu hangs.
 */
#include "util/ui/MenuExtensions.h"

#include "platform/ui/menu/Menu.h"

namespace HSExtensions {

platform::MenuItem* supermenuItem(const platform::Menu& menu)
{
    platform::Menu* supermenu = menu.supermenu();
    if (!supermenu)
        return nullptr;
    const int index = supermenu->indexOfItemWithSubmenu(&menu);
    return index >= 0 ? supermenu->itemAtIndex(index) : nullptr;
}

} // namespace HSExtensions
