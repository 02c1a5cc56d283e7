#pragma once

#include "items/CVWideInfoController.h"

// The wide info panel of an item tab, bound to the tab's one item.
class CVWideEditInfoController final : public CVWideInfoController {
public:
    explicit CVWideEditInfoController(CVItem* item) : CVWideInfoController(item) {}
};
