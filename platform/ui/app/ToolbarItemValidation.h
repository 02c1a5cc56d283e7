#pragma once

namespace platform {

class ToolbarItem;

// A responder that enables the toolbar items sending its actions.
class ToolbarItemValidation {
public:
    virtual ~ToolbarItemValidation() = default;
    virtual bool validateToolbarItem(ToolbarItem* item) = 0;
};

} // namespace platform
