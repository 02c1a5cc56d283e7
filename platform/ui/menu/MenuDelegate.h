#pragma once

namespace platform {

class Menu;

// A menu's delegate: told before the menu opens (menuNeedsUpdate first, so it can fill the menu) and after
// it closes.
class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    virtual void menuNeedsUpdate(Menu* menu) {}
    virtual void menuWillOpen(Menu* menu) {}
    virtual void menuDidClose(Menu* menu) {}
};

} // namespace platform
