#pragma once

#include <QString>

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
    // The field's formatter refused the typed string: true takes the string as it stands, false (the
    // default) keeps the value the field had.
    virtual bool didFailToFormatString(TextField* field, const QString& string, const QString& errorDescription)
    {
        return false;
    }
};

} // namespace platform
