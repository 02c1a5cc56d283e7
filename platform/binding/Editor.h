#pragma once

namespace platform {

// Something that holds an edit not yet written to the model (a field being typed in, a controller with
// pending changes). Controllers ask their registered editors to commit or discard.
class Editor {
public:
    virtual ~Editor() = default;
    // Writes the pending edit; false when it cannot be written (a refused validation), and the edit stays.
    virtual bool commitEditing() = 0;
    virtual void discardEditing() = 0;
};

} // namespace platform
