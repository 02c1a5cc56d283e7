#pragma once

#include "items/CVTallInfoController.h"

// The tall info panel of an item tab: bound to the tab's one item; it does not follow the dividers that
// other tall panels move.
class CVTallEditInfoController final : public CVTallInfoController {
public:
    explicit CVTallEditInfoController(CVItem* item) : CVTallInfoController(item) {}
};
