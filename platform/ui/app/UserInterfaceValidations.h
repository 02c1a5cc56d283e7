#pragma once

#include "platform/ui/app/ValidatedUserInterfaceItem.h"

namespace platform {

// A responder that decides whether items sending its actions are enabled, whatever kind they are; asked
// when it has no validation of its own for the item's kind.
class UserInterfaceValidations {
public:
    virtual ~UserInterfaceValidations() = default;
    virtual bool validateUserInterfaceItem(ValidatedUserInterfaceItem* item) = 0;
};

} // namespace platform
