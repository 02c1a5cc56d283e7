#pragma once

#include "platform/ui/drawing/Image.h"

// The named images the small controls draw with ("SplitterBar", "SplitterDimple", "Checkmark"): an image
// installed under the name wins; otherwise the control's own drawing of it is registered under the name
// on first use.
namespace CVControlImages {
platform::Image imageNamed(const QString& name);
}
