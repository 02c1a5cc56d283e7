#pragma once

namespace platform {
class Menu;
class MenuItem;
}

// Menu helpers (emptying a menu is the kit's Menu::removeAllItems). Main thread only.
namespace HSExtensions {

// The item of menu's supermenu whose submenu menu is; null without a supermenu or such an item.
platform::MenuItem* supermenuItem(const platform::Menu& menu);

} // namespace HSExtensions
