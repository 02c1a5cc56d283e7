#pragma once

#include <QString>

namespace platform {

// What validation asks of a menu item, toolbar item or control: the action it sends, by selector name
// ("renameGroup:"), and its tag.
class ValidatedUserInterfaceItem {
public:
    virtual ~ValidatedUserInterfaceItem() = default;
    virtual QString action() const = 0;
    virtual int tag() const = 0;
};

} // namespace platform
