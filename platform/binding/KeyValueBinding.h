#pragma once

#include "platform/core/Error.h"
#include "platform/core/Object.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace platform {

class Binding;

// Bindings of any object: bind(object, "value", controller, "selection.name", options) keeps the
// object's "value" equal to the controller's selection.name from then on (the first value is shown at
// once). Binding a name again replaces the earlier binding. Bindings end with unbind, when the bound
// object is a QObject and is destroyed, or when a controller they belong to goes away (unbindAll). An
// observed object that goes away leaves its bindings observing nothing. Main thread only.
//
// Options (BindingOptions.h): null / no-selection / multiple-values / not-applicable placeholders, a
// value transformer by registered name ("NSValueTransformerName"), continuously updates, validates
// immediately, allows editing a multiple-values selection. An unknown transformer name refuses the
// binding.
bool bind(Object* object, const QString& name, Object* observed, const QString& keyPath,
          const QVariantMap& options = {}, Error* error = nullptr);
void unbind(Object* object, const QString& name);
// The observed object ("NSObservedObject"), key path ("NSObservedKeyPath") and options ("NSOptions") of a
// binding, or an empty map when the name is not bound.
QVariantMap infoForBinding(const Object* object, const QString& name);
// The binding itself, for the bound object to write edits back and ask about editability; null when
// the name is not bound.
Binding* bindingForName(const Object* object, const QString& name);
QStringList boundNames(const Object* object);

// Ends every binding of object and marks every binding that observes it as observing nothing. Objects
// that are bound or observed and may go away first call this from their destructor.
void unbindAll(Object* object);

} // namespace platform
