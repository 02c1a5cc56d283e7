#pragma once

#include <optional>

namespace platform {
class Control;
}

// Decides which controls of an edit toolbar are enabled; not answering (nullopt, the default) leaves the
// controls as they are.
class CVEditToolbarViewDelegate {
public:
    virtual ~CVEditToolbarViewDelegate() = default;
    virtual std::optional<bool> validateEditToolbarControl(platform::Control* control) { return std::nullopt; }
};
