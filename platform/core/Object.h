#pragma once

#include "platform/core/Error.h"
#include "platform/core/KeyValueAccessors.h"

#include <QFlags>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace platform {

class Object;
class ObservationInfo;
class Observation;

enum class ChangeKind { Setting = 1, Insertion = 2, Removal = 3, Replacement = 4 };
enum class SetMutationKind { Union = 1, Minus = 2, Intersect = 3, Set = 4 };

enum class ObservingOption { New = 0x1, Old = 0x2, Initial = 0x4, Prior = 0x8 };
Q_DECLARE_FLAGS(ObservingOptions, ObservingOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(ObservingOptions)

// What an observer is told. For a plain setting, oldValue/newValue are the whole values; for an indexed
// or set mutation of a to-many key they are lists of the elements removed and added, and indexes names
// the positions for indexed changes. A prior notification (isPrior) comes before the change and carries
// no new value.
struct KeyValueChange {
    ChangeKind kind = ChangeKind::Setting;
    QVariant oldValue;
    QVariant newValue;
    QList<qsizetype> indexes;
    bool isPrior = false;
};

class KeyValueObserver {
public:
    virtual ~KeyValueObserver() = default;
    virtual void observeValueForKeyPath(const QString& keyPath, Object* object, const KeyValueChange& change,
                                        void* context) = 0;
    // An object this observer still observes is going away (its destructor has begun; only its address may
    // be used). Its registrations end with it: the observer forgets the object and removes nothing.
    virtual void observedObjectWillGoAway(Object* object) { Q_UNUSED(object); }
};

// The base of every observable object: key-value coding (values by key and key path, through a
// per-class accessor table or overrides) and key-value observing (will/did change of keys, indexed
// to-many changes and set mutations; observers of keys, key paths and keys that depend on others).
//
// Setters of observable properties call willChangeValueForKey/didChangeValueForKey around the change
// (or use changeValue()); setValueForKey goes through the setter, so it notifies exactly once.
// An object without observers costs one pointer beyond its vtable. Objects are used on one thread at a
// time; observers are called synchronously on the thread that makes the change. An object that goes away
// while observed tells each of its observers once (observedObjectWillGoAway) and drops their registrations.
//
// Values are read and written by key and key path (with the collection operators @count, @sum, @avg, @min,
// @max and the unions); observers register for a key path with old, new, initial and prior options and hear
// of plain settings, indexed to-many changes and set mutations (with exactly the members added or removed).
// Key paths follow their intermediate objects; dependent keys are declared per class.
//
// An object without observers carries one pointer of observation state; an observed one keeps its
// observations in a small list searched from the newest (objects have a handful), so observing many objects
// at once (a tree controller watching every node) stays cheap. An object that goes away while observed tells
// each observer once (KeyValueObserver::observedObjectWillGoAway) and takes their registrations with it;
// observers that keep pointers to what they observe (bindings, the tree and array controllers, the selection,
// the outline's shown values, FunctionObserver) forget the object there and remove nothing later.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Key-value coding.
    virtual QVariant valueForKey(const QString& key) const;
    virtual void setValueForKey(const QVariant& value, const QString& key);
    QVariant valueForKeyPath(const QString& keyPath) const;
    void setValueForKeyPath(const QVariant& value, const QString& keyPath);
    // Called by bound fields before a value is set; a validator may replace the value. The default asks the
    // accessor table's validator for the key and accepts when there is none.
    virtual bool validateValueForKey(QVariant& value, const QString& key, Error* error = nullptr);
    // A key the object does not know: logged, answered with an invalid value / ignored.
    virtual QVariant valueForUndefinedKey(const QString& key) const;
    virtual void setValueForUndefinedKey(const QVariant& value, const QString& key);
    // Whether the accessor table (or an override) answers key.
    virtual bool hasKey(const QString& key) const;

    // Key-value observing.
    void addObserver(KeyValueObserver* observer, const QString& keyPath,
                     ObservingOptions options = ObservingOption::New, void* context = nullptr);
    void removeObserver(KeyValueObserver* observer, const QString& keyPath, void* context = nullptr);
    void removeObserver(KeyValueObserver* observer);
    bool hasObservers() const;

    void willChangeValueForKey(const QString& key);
    void didChangeValueForKey(const QString& key);
    void willChange(ChangeKind kind, const QList<qsizetype>& indexes, const QString& key);
    void didChange(ChangeKind kind, const QList<qsizetype>& indexes, const QString& key);
    void willChangeValueForKey(const QString& key, SetMutationKind kind, const QVariantList& objects);
    void didChangeValueForKey(const QString& key, SetMutationKind kind, const QVariantList& objects);
    // The will-change of a set mutation whose caller knows exactly which members it adds and which it
    // removes (none of the added ones in the set yet, all removed ones in it): observers hear the same,
    // but the set is not read, so the notice costs what the change costs. didChangeValueForKey with the
    // set mutation ends it.
    void willChangeMembersForKey(const QString& key, const QVariantList& added, const QVariantList& removed);

    // The keys (or key paths) whose changes change key's value; observers of key hear of them.
    virtual QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const;

    virtual QString className() const;
    virtual QString description() const;

protected:
    // The per-class accessor table; subclasses return a static Accessors<T> chained to their base's.
    virtual const KeyValueAccessors* accessors() const;

    // Sets member to value between will/did change of key, unless it already holds value.
    template <class T>
    void changeValue(T& member, const T& value, const QString& key)
    {
        if (member == value)
            return;
        willChangeValueForKey(key);
        member = value;
        didChangeValueForKey(key);
    }

private:
    friend class ObservationInfo;
    friend class Observation;
    ObservationInfo& observationInfo();
    std::unique_ptr<ObservationInfo> m_observationInfo;
};

// An observer that calls a function; it removes its registration when destroyed, so its lifetime bounds
// the observation.
class FunctionObserver final : public KeyValueObserver {
public:
    using Handler = std::function<void(const QString& keyPath, Object* object, const KeyValueChange& change)>;

    FunctionObserver(Object* object, const QString& keyPath, ObservingOptions options, Handler handler);
    ~FunctionObserver() override;
    FunctionObserver(const FunctionObserver&) = delete;
    FunctionObserver& operator=(const FunctionObserver&) = delete;

    void observeValueForKeyPath(const QString& keyPath, Object* object, const KeyValueChange& change,
                                void* context) override;
    void observedObjectWillGoAway(Object* object) override;

private:
    Object* m_object;
    QString m_keyPath;
    Handler m_handler;
};

// Objects travel in QVariant as Object*.
inline QVariant fromObject(Object* object)
{
    return object ? QVariant::fromValue(object) : QVariant();
}
Object* toObject(const QVariant& value);

} // namespace platform

Q_DECLARE_METATYPE(platform::Object*)
