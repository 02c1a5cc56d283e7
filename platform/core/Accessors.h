/*
 * Builds per-class tables that let key-value coding read, write and validate members by string
 * key. A builder call wraps a typed member or function in a lambda taking an Object, and
 * KeyValueConversion, picked at compile time, translates property values to and from QVariant. The
 * lambdas downcast with static_cast, so a table may only be used on objects of class T. Builder
 * calls are rvalue-qualified and return the same table, so they chain on a temporary that is then
 * moved into a static.
 */
#pragma once

#include "platform/core/Object.h"

#include <type_traits>

namespace platform {

// Converts between C++ values and the QVariants of key-value coding. Pointers to Object subclasses travel
// as Object*, lists of them as QVariantList of Object*, so every caller sees one form.
template <class V, class Enable = void>
struct KeyValueConversion {
    static QVariant toVariant(const V& value) { return QVariant::fromValue(value); }
    // A variant that cannot convert gives a default-constructed V, so a setter taking an int
    // receives 0.
    static V fromVariant(const QVariant& value) { return value.value<V>(); }
};

template <class U>
struct KeyValueConversion<U*, std::enable_if_t<std::is_base_of_v<Object, U>>> {
    static QVariant toVariant(U* value) { return fromObject(static_cast<Object*>(value)); }
    // An object of another class gives null instead of a wrongly typed pointer.
    static U* fromVariant(const QVariant& value) { return dynamic_cast<U*>(toObject(value)); }
};

template <class U>
struct KeyValueConversion<QList<U*>, std::enable_if_t<std::is_base_of_v<Object, U>>> {
    static QVariant toVariant(const QList<U*>& values)
    {
        QVariantList list;
        list.reserve(values.size());
        for (U* value : values)
            list.append(fromObject(static_cast<Object*>(value)));
        return list;
    }
    static QList<U*> fromVariant(const QVariant& value)
    {
        QList<U*> result;
        const QVariantList list = value.toList();
        // Nulls and objects of other classes are dropped, so three elements of which one is of
        // another class give two pointers.
        for (const QVariant& element : list)
            if (U* object = dynamic_cast<U*>(toObject(element)))
                result.append(object);
        return result;
    }
};

template <>
struct KeyValueConversion<QVariant> {
    static QVariant toVariant(const QVariant& value) { return value; }
    static QVariant fromVariant(const QVariant& value) { return value; }
};

// The accessor table of class T:
//     const KeyValueAccessors* Person::accessors() const
//     {
//         static const Accessors<Person> table = Accessors<Person>(Object::accessors())
//             .property("name", &Person::name, &Person::setName)
//             .property("age", &Person::age);
//         return &table;
//     }
template <class T>
class Accessors : public KeyValueAccessors {
public:
    explicit Accessors(const KeyValueAccessors* parent = nullptr)
        : KeyValueAccessors(parent)
    {
    }

    // decay_t strips const and reference, so a getter returning const QString& uses the conversion
    // for QString.
    template <class V>
    Accessors&& property(const QString& key, V (T::*getter)() const) &&
    {
        using Value = std::decay_t<V>;
        entry(key).getter = [getter](const Object* object) {
            return KeyValueConversion<Value>::toVariant((static_cast<const T*>(object)->*getter)());
        };
        return std::move(*this);
    }

    template <class V, class S>
    Accessors&& property(const QString& key, V (T::*getter)() const, void (T::*setter)(S)) &&
    {
        using Argument = std::decay_t<S>;
        // Inside the method *this is an lvalue, so std::move is needed to call the
        // rvalue-qualified overload; nothing is moved from.
        std::move(*this).property(key, getter);
        entry(key).setter = [setter](Object* object, const QVariant& value) {
            (static_cast<T*>(object)->*setter)(KeyValueConversion<Argument>::fromVariant(value));
        };
        return std::move(*this);
    }

    // A key computed or stored by functions rather than member accessors.
    Accessors&& value(const QString& key, std::function<QVariant(const T*)> getter,
                      std::function<void(T*, const QVariant&)> setter = {}) &&
    {
        entry(key).getter = [getter](const Object* object) { return getter(static_cast<const T*>(object)); };
        // An empty setter is not wrapped, since the wrapping lambda would look like a real setter
        // and throw std::bad_function_call when called.
        if (setter)
            entry(key).setter = [setter](Object* object, const QVariant& value) {
                setter(static_cast<T*>(object), value);
            };
        return std::move(*this);
    }

    Accessors&& validator(const QString& key, bool (T::*validate)(QVariant&, Error*)) &&
    {
        // The value is passed by reference, so validate may replace it for the caller.
        entry(key).validator = [validate](Object* object, QVariant& value, Error* error) {
            return (static_cast<T*>(object)->*validate)(value, error);
        };
        return std::move(*this);
    }
};

} // namespace platform
