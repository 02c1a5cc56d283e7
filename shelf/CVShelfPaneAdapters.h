#pragma once

#include "shelf/CVShelfPanes.h"

#include <memory>

// The shelf's own browse view and drop list as the shelf controller reaches them.
namespace CVShelfPaneAdapters {

std::unique_ptr<CVShelfBrowsePanes> makeBrowsePanes();
std::unique_ptr<CVShelfDropList> makeDropList();

} // namespace CVShelfPaneAdapters
