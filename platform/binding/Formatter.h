#pragma once

#include <QString>
#include <QVariant>

namespace platform {

// Turns values into the text a control shows and typed text back into values.
class Formatter {
public:
    virtual ~Formatter() = default;
    // The text for value; a null string when the value cannot be shown.
    virtual QString stringForObjectValue(const QVariant& value) const = 0;
    // The text to edit, the shown text unless overridden.
    virtual QString editingStringForObjectValue(const QVariant& value) const { return stringForObjectValue(value); }
    // The value of string; false with a description of what is wrong when there is none.
    virtual bool getObjectValue(QVariant* value, const QString& string, QString* errorDescription) const = 0;
};

} // namespace platform
