#pragma once

#include <QString>
#include <QVariant>

namespace platform {

class Binding;

// Implemented by objects that show bound values themselves (controls, controllers). A bound object
// without it receives each value through setValueForKey under the binding's name.
class BindingReceiver {
public:
    virtual ~BindingReceiver() = default;
    // value is what binding says to show now: transformed, placeholders applied, or a marker when the
    // options name no placeholder for it. binding tells whether an edit could be written back.
    virtual void setValueForBinding(const QVariant& value, const QString& name, const Binding& binding) = 0;
};

} // namespace platform
