#pragma once

namespace platform {

class TextField;

// Told about the editing of a text field; every method has the platform's default answer.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual void controlTextDidBeginEditing(TextField* field) {}
    virtual void controlTextDidChange(TextField* field) {}
    virtual bool controlTextShouldEndEditing(TextField* field) { return true; }
    virtual void controlTextDidEndEditing(TextField* field) {}
};

} // namespace platform
