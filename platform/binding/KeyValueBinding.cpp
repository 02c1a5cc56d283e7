/*
 * Keeps a process-wide registry with two views of the same bindings: the bound object owns them,
 * and the observed object maps to plain pointers to them. bind checks its arguments, replaces a
 * binding of the same name, enters the new one in both views and then refreshes it. The ways out
 * are unbind, unbindAll, the destroyed signal of a bound QObject and the notice of a departing
 * observed object. Each has to clear the observer entry as well, or the second view would keep a
 * dangling pointer.
 */
#include "platform/binding/KeyValueBinding.h"

#include "platform/binding/Binding.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/ValueTransformer.h"

#include <QHash>
#include <QObject>

#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

const QString BindingErrorDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr qint64 InvalidArgumentCode = 1;

struct BoundObject {
    std::vector<std::unique_ptr<Binding>> bindings;
    QMetaObject::Connection destroyed;
};

// Bound objects and, for each observed object, the bindings that observe it. An observed object that goes
// away tells its bindings (observedObjectWillGoAway), which forget it here.
struct Registry {
    std::unordered_map<const Object*, BoundObject> bound;
    QMultiHash<const Object*, Binding*> observers;
};

// Lives to the end of the process: objects of static storage (the shared user-defaults controller) unbind
// themselves when the program exits, whichever of them was made first.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

// Takes out this one pair and leaves other bindings of the same observed object listed. A binding
// that observes nothing has no entry to remove.
void forgetObserver(Binding* binding)
{
    Registry& r = registry();
    const Object* observed = binding->observedObject();
    if (!observed)
        return;
    r.observers.remove(observed, binding);
}

void observedGone(const Object* observed)
{
    Registry& r = registry();
    // The list is copied and the entries are removed before any binding is told, so code run by
    // those calls no longer finds the departing object in the registry.
    const QList<Binding*> bindings = r.observers.values(observed);
    r.observers.remove(observed);
    for (Binding* binding : bindings)
        binding->observedObjectDestroyed();
}

void boundGone(const Object* object)
{
    Registry& r = registry();
    auto it = r.bound.find(object);
    if (it == r.bound.end())
        return;
    // Ownership moves to a local first, so the map entry is gone while the bindings still live.
    // They are destroyed on return, after their observer entries have been removed.
    BoundObject entry = std::move(it->second);
    r.bound.erase(it);
    for (auto& binding : entry.bindings)
        forgetObserver(binding.get());
}

} // namespace

bool bind(Object* object, const QString& name, Object* observed, const QString& keyPath, const QVariantMap& options,
          Error* error)
{
    if (!object || !observed || name.isEmpty() || keyPath.isEmpty()) {
        setError(error, Error::make(BindingErrorDomain, InvalidArgumentCode,
                                    QStringLiteral("Cannot bind \"%1\": an object, a name and a key path are needed.")
                                        .arg(name)));
        return false;
    }
    // The transformer is looked up before the old binding is ended, so a refused bind leaves an
    // existing binding of that name in place.
    ValueTransformer* transformer = nullptr;
    const QString transformerName = options.value(BindingOption::ValueTransformerName).toString();
    if (!transformerName.isEmpty()) {
        transformer = ValueTransformer::valueTransformerForName(transformerName);
        if (!transformer) {
            setError(error, Error::make(BindingErrorDomain, InvalidArgumentCode,
                                        QStringLiteral("Cannot find value transformer with name %1").arg(transformerName)));
            return false;
        }
    }
    unbind(object, name);

    Registry& r = registry();
    BoundObject& entry = r.bound[object];
    // One connection serves all bindings of the object. By the time destroyed is emitted the
    // derived parts are gone, so boundGone takes the pointer as a map key and does not call
    // through it.
    if (!entry.destroyed) {
        if (auto* qobject = dynamic_cast<QObject*>(object))
            entry.destroyed = QObject::connect(qobject, &QObject::destroyed, [object] { boundGone(object); });
    }
    auto binding = std::make_unique<Binding>(object, name, observed, keyPath, options, transformer);
    // The plain pointer stays valid after the move into the vector, even when the vector grows,
    // because the Binding itself does not move.
    Binding* raw = binding.get();
    entry.bindings.push_back(std::move(binding));
    r.observers.insert(observed, raw);
    // Refreshing comes last, so a receiver that calls bindingForName while the first value is
    // shown already finds this binding.
    raw->refresh();
    return true;
}

void unbind(Object* object, const QString& name)
{
    Registry& r = registry();
    auto it = r.bound.find(object);
    if (it == r.bound.end())
        return;
    auto& bindings = it->second.bindings;
    for (auto b = bindings.begin(); b != bindings.end(); ++b) {
        if ((*b)->name() != name)
            continue;
        // Moved out before the erase to keep the binding alive for forgetObserver, which asks it
        // for its observed object.
        std::unique_ptr<Binding> binding = std::move(*b);
        bindings.erase(b);
        forgetObserver(binding.get());
        break;
    }
    // The entry goes with its last binding, and so does the connection; a later bind makes both
    // anew.
    if (bindings.empty()) {
        QObject::disconnect(it->second.destroyed);
        r.bound.erase(it);
    }
}

QVariantMap infoForBinding(const Object* object, const QString& name)
{
    const Binding* binding = bindingForName(object, name);
    return binding ? binding->info() : QVariantMap();
}

Binding* bindingForName(const Object* object, const QString& name)
{
    Registry& r = registry();
    auto it = r.bound.find(object);
    if (it == r.bound.end())
        return nullptr;
    for (const auto& binding : it->second.bindings)
        if (binding->name() == name)
            return binding.get();
    return nullptr;
}

QStringList boundNames(const Object* object)
{
    QStringList names;
    Registry& r = registry();
    auto it = r.bound.find(object);
    if (it != r.bound.end())
        for (const auto& binding : it->second.bindings)
            names.append(binding->name());
    return names;
}

void unbindAll(Object* object)
{
    Registry& r = registry();
    if (auto it = r.bound.find(object); it != r.bound.end()) {
        QObject::disconnect(it->second.destroyed);
        boundGone(object);
    }
    // Bindings that observe the object stop observing it while it is still whole.
    const QList<Binding*> observing = r.observers.values(object);
    // Runs over a copy, since removing observers may lead to changes in the registry. Bindings
    // that already observe nothing are passed over.
    for (Binding* binding : observing) {
        if (Object* observed = binding->observedObject())
            observed->removeObserver(binding, binding->keyPath());
    }
    if (r.observers.contains(object))
        observedGone(object);
}

void Binding::observedObjectWillGoAway(Object* object)
{
    // One notice detaches every binding that observes object, not just this one. Further notices
    // for the same object find no entries and do nothing.
    if (object == observedObject())
        observedGone(object);
}

} // namespace platform
