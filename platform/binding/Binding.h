#pragma once

#include "platform/core/Error.h"
#include "platform/core/Object.h"

#include <QString>
#include <QVariantMap>

namespace platform {

class ValueTransformer;

// One binding: a named attribute of a bound object kept equal to the value at a key path of an
// observed object. Model changes reach the bound object through refresh(); a value the user enters
// goes back through setModelValue(). Made and owned by bind() (KeyValueBinding.h).
//
// Bindings are free functions over any platform::Object (bind, unbind, infoForBinding); a bound view
// implements BindingReceiver or receives values through setValueForKey under the binding's name. Sorting
// everywhere is the store's SortDescriptor; sort orders bind as "sortDescriptors" (lists of descriptors,
// SortDescriptorValues.h). Menu items bind "title", "enabled", "hidden", "state" and "value" (a bound value
// shows as the check mark and is toggled by choosing the item). The binding library links no widgets, so
// model code can use a controller and its tests run under a plain core application.
class Binding final : public KeyValueObserver {
public:
    Binding(Object* bound, const QString& name, Object* observed, const QString& keyPath, const QVariantMap& options,
            ValueTransformer* transformer);
    ~Binding() override;
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    Object* boundObject() const { return m_bound; }
    const QString& name() const { return m_name; }
    Object* observedObject() const { return m_observed; }
    const QString& keyPath() const { return m_keyPath; }
    const QVariantMap& options() const { return m_options; }
    QVariant option(const QString& key) const { return m_options.value(key); }
    // The answer of infoForBinding: observed object, key path and options.
    QVariantMap info() const;

    bool continuouslyUpdatesValue() const;
    bool validatesImmediately() const;
    bool allowsEditingMultipleValuesSelection() const;

    // The value at the key path as the model holds it (markers included), before any transformation.
    QVariant modelValue() const;
    // What the bound object shows for a model value: markers become their placeholders when the
    // options name one; other values go through the transformer, and a null result becomes the null
    // placeholder when there is one.
    QVariant displayValueForModelValue(const QVariant& value) const;
    QVariant displayValue() const { return displayValueForModelValue(modelValue()); }
    // Whether a value entered now may be written back: not while nothing is selected or the key does
    // not apply, and with several differing values only when the options allow editing them.
    bool isEditable() const;

    // Writes value, as the bound object shows it, to the model: through the reverse transformer, then the
    // key-value validation of the object at the end of the key path (always for bindings that validate
    // immediately; the validator may replace the value), then setValueForKeyPath (which a selection sets on
    // every selected object). A refused or non-editable value is not written and answers false.
    bool setModelValue(const QVariant& value, Error* error = nullptr);

    // Shows the current model value in the bound object.
    void refresh();

    // The observed object went away first: the binding stays as information but observes nothing.
    void observedObjectDestroyed();

    void observeValueForKeyPath(const QString& keyPath, Object* object, const KeyValueChange& change,
                                void* context) override;
    // Defined with the registry of bindings (KeyValueBinding.cpp), which forgets the object for every
    // binding that observes it.
    void observedObjectWillGoAway(Object* object) override;

private:
    Object* m_bound;
    QString m_name;
    Object* m_observed;
    QString m_keyPath;
    QVariantMap m_options;
    ValueTransformer* m_transformer;
    bool m_writing = false;
};

// The value of keyPath under root, with collection operators after a selection (such as
// "selection.@sum.size") answered over the selected objects.
QVariant resolveKeyPath(Object* root, const QString& keyPath);

} // namespace platform
