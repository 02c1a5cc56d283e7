#pragma once

#include "platform/ui/drawing/Image.h"

// The artwork of the shelf's HUD controls, fetched by name ("HUDScrollerKnobTop", "HUDSegmentLeftH",
// "HUDProgress01", "SearchTemplate", "PopupArrows", ...): an image installed under the name wins; otherwise
// the program's own drawing of it is registered under the name on first use. Unknown names answer a null
// image.
namespace CVHUDImages {
platform::Image imageNamed(const QString& name);
// How many frames the spinning progress artwork has.
constexpr int progressFrameCount = 12;
} // namespace CVHUDImages
