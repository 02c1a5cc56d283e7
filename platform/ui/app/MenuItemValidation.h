#pragma once

namespace platform {

class MenuItem;

// A responder that enables the menu items sending its actions (asked before a menu opens and before a key
// equivalent fires).
class MenuItemValidation {
public:
    virtual ~MenuItemValidation() = default;
    virtual bool validateMenuItem(MenuItem* item) = 0;
};

} // namespace platform
