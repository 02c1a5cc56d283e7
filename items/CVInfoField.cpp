/*
 * Keeps the last value each binding name delivered and passes it on to the receiver, while edits
 * go the other way, through the binding looked up by name at the time of the call.
 */
#include "items/CVInfoField.h"

#include "platform/binding/Binding.h"
#include "platform/binding/KeyValueBinding.h"

CVInfoField::CVInfoField(Receiver receiver) : m_receiver(std::move(receiver)) {}

CVInfoField::~CVInfoField() { platform::unbindAll(this); }

void CVInfoField::setValueForBinding(const QVariant& value, const QString& name, const platform::Binding& binding)
{
    // Stored before the receiver runs, so a receiver that asks shownValue already gets the new
    // value.
    m_shown.insert(name, value);
    if (m_receiver)
        m_receiver(name, value, binding);
}

bool CVInfoField::isEditable(const QString& name) const
{
    const platform::Binding* binding = platform::bindingForName(this, name);
    return binding && binding->isEditable();
}

bool CVInfoField::writeValue(const QVariant& value, const QString& name, platform::Error* error)
{
    platform::Binding* binding = platform::bindingForName(this, name);
    return binding && binding->setModelValue(value, error);
}
