/*
 * Gives a model object its property storage, change tracking and two-sided relationships.
 * Attributes and to-one targets sit in a value array indexed by the entity's property numbers,
 * while to-many members sit in a separate table filled on demand from the context. Writes by key
 * end up in setValue or the to-many mutators, which fire a pending fault, let recordChange keep
 * the old value, store the new one, and then update the inverse side. changedValues,
 * hasChangedValueForKey and committedValuesForKeys compare or pick between those kept values and
 * the current ones. Only the class registry is guarded by a mutex; the state of an object is not.
 */
#include "platform/store/ManagedObject.h"

#include "platform/store/ManagedObjectContext.h"

#include <QDebug>
#include <QHash>

#include <mutex>

namespace platform {

namespace {
struct ClassRegistry {
    std::mutex mutex;
    QHash<QString, ManagedObject::Factory> factories;
};

// The registry is a function-local static, built on first use, so classes can be registered from
// static initialisers in other files whatever order those run in.
ClassRegistry& classRegistry()
{
    static ClassRegistry registry;
    return registry;
}

// Null when the value holds an object of another kind; the setters treat such a value as no
// object.
ManagedObject* managed(const QVariant& value)
{
    return dynamic_cast<ManagedObject*>(toObject(value));
}

// Invalid and null variants count as the same nil. Otherwise the types must match too: QVariant by
// itself finds an int 1 and a double 1.0 equal, but here they are different values.
bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool nilA = !a.isValid() || a.isNull();
    const bool nilB = !b.isValid() || b.isNull();
    if (nilA || nilB)
        return nilA == nilB;
    return a.metaType() == b.metaType() && a == b;
}

QVariantList objectList(const QList<ManagedObject*>& objects)
{
    QVariantList list;
    list.reserve(objects.size());
    for (ManagedObject* object : objects)
        list << fromObject(object);
    return list;
}
} // namespace

ManagedObject::ManagedObject() = default;
ManagedObject::~ManagedObject() = default;

// Registering a name again replaces its earlier factory.
void ManagedObject::registerClass(const QString& className, Factory factory)
{
    std::lock_guard lock(classRegistry().mutex);
    classRegistry().factories.insert(className, std::move(factory));
}

ManagedObject* ManagedObject::createInstance(const QString& className)
{
    // The factory is copied out under the lock and called after it is released. The mutex is not
    // recursive, so a factory that registers or creates another class would deadlock if it ran
    // inside the lock. A name without a factory gives a plain ManagedObject.
    Factory factory;
    {
        std::lock_guard lock(classRegistry().mutex);
        factory = classRegistry().factories.value(className);
    }
    return factory ? factory() : new ManagedObject;
}

// The ID is worked out on each call, so it turns from temporary to permanent as soon as the object
// has a nonzero primary key. Without a context the permanent ID carries an empty store identifier,
// and without an entity the ID is a default one.
ManagedObjectID ManagedObject::objectID() const
{
    if (!m_entity)
        return {};
    if (m_primaryKey)
        return ManagedObjectID::permanent(m_entity, m_context ? m_context->storeIdentifier() : QString(), m_primaryKey);
    return ManagedObjectID::temporary(m_entity, m_temporaryNumber);
}

// Has to run before m_values is read or written directly, since a fault's values have not been
// read yet. An object that is detached or has no context cannot be filled in and keeps what it
// holds.
void ManagedObject::fireFaultIfNeeded() const
{
    if (m_fault && m_context && !m_detached)
        m_context->fireFault(const_cast<ManagedObject*>(this));
}

// Finds the members of one to-many relationship, reading them from the store at the first request.
// Only a saved object with a context is loaded; an inserted one has no rows to read. If nothing
// was loaded, an empty entry is stored, so the next call finds it and does not query again.
// Because asking can load and create entries, the change queries use m_toMany->find instead.
ManagedObject::ToMany& ManagedObject::toMany(int index) const
{
    if (!m_toMany)
        m_toMany = std::make_unique<ToManyTable>();
    if (ToMany* existing = m_toMany->find(index))
        return *existing;
    if (!m_inserted && m_primaryKey && m_context && !m_detached)
        m_context->loadToMany(const_cast<ManagedObject*>(this), index);
    if (ToMany* loaded = m_toMany->find(index))
        return *loaded;
    return m_toMany->set(index, ToMany());
}

// The index must be valid for the entity, and the entity must be set; neither is checked here. The
// methods that take a key do that check first.
QVariant ManagedObject::value(int index) const
{
    fireFaultIfNeeded();
    const PropertyDescription* property = m_entity->properties()[size_t(index)];
    if (property->isRelationship() && static_cast<const RelationshipDescription*>(property)->isToMany())
        return objectList(toMany(index).list());
    return m_values[size_t(index)];
}

// Must be called before the new value is stored, because both the undo registration and the
// snapshot need the old one. The snapshot is taken only at the first change since resetChanges:
// going from "a" to "b" to "c" keeps "a", and setting "a" again makes changedValues leave the
// property out. Inserted objects take no snapshot, as they have no committed state to compare
// with, but the context is still told about them.
void ManagedObject::recordChange(int index)
{
    const PropertyDescription* property = m_entity->properties()[size_t(index)];
    if (m_context && !m_detached && m_context->m_undoManager)
        m_context->registerUndoForChange(this, index);
    if (!m_inserted) {
        if (!m_changes)
            m_changes = std::make_unique<Changes>();
        if (property->isRelationship() && static_cast<const RelationshipDescription*>(property)->isToMany()) {
            if (!m_changes->toMany.contains(index))
                m_changes->toMany.insert(index, toMany(index).list());
        } else if (!m_changes->values.contains(index)) {
            m_changes->values.insert(index, m_values[size_t(index)]);
        }
    }
    if (m_context && !m_detached)
        m_context->objectDidChange(this);
}

// The inverse is looked up by name in the target's own entity, since its number there has nothing
// to do with this side's index. Gives -1 when there is no inverse or no usable target.
int ManagedObject::inverseIndex(const RelationshipDescription* relationship, const ManagedObject* target) const
{
    const RelationshipDescription* inverse = relationship->inverseRelationship();
    if (!inverse || !target || !target->m_entity)
        return -1;
    return target->m_entity->indexOfProperty(inverse->name());
}

void ManagedObject::setValue(int index, const QVariant& newValue, bool notify)
{
    fireFaultIfNeeded();
    const PropertyDescription* property = m_entity->properties()[size_t(index)];
    if (property->isAttribute()) {
        QVariant coerced = newValue;
        if (!static_cast<const AttributeDescription*>(property)->coerceValue(coerced)) {
            qWarning().noquote() << QStringLiteral("Unacceptable type of value for attribute \"%1\" of entity \"%2\".")
                                        .arg(property->name(), m_entity->name());
            return;
        }
        // Compared after coercion, so writing the string "5" over an integer 5 is no change:
        // nothing is recorded and no observer is told.
        if (sameValue(m_values[size_t(index)], coerced))
            return;
        // Nobody can start observing between will and did on this thread, so unobserved objects skip both.
        const bool observed = notify && hasObservers();
        if (observed)
            willChangeValueForKey(property->name());
        recordChange(index);
        m_values[size_t(index)] = std::move(coerced);
        if (observed)
            didChangeValueForKey(property->name());
        return;
    }
    const auto* relationship = static_cast<const RelationshipDescription*>(property);
    if (!relationship->isToMany()) {
        // notify is passed for maintainInverse as well. A primitive write (notify false) therefore
        // changes this side only and leaves the other side of the relationship as it was.
        setToOne(index, managed(newValue), notify, notify);
        return;
    }
    QList<ManagedObject*> objects;
    for (const QVariant& element : newValue.toList()) {
        if (ManagedObject* object = managed(element))
            objects << object;
    }
    // Elements that are not managed objects have been dropped by now, so a value that is no list
    // at all empties the relationship.
    setToMany(index, objects, notify, notify);
}

// Changes this side first, then detaches the previous target and attaches the new one. The calls
// to the other side pass maintainInverse false, so they do not come back here. Take a one-to-one
// with a-x and b-y, where a is now given y: x loses a, b loses y, and y then points to a.
void ManagedObject::setToOne(int index, ManagedObject* target, bool notify, bool maintainInverse)
{
    fireFaultIfNeeded();
    const auto* relationship = static_cast<const RelationshipDescription*>(m_entity->properties()[size_t(index)]);
    ManagedObject* current = managed(m_values[size_t(index)]);
    if (current == target)
        return;
    // The check comes before anything is recorded or announced, so a rejected target leaves both
    // sides as they were. A null target passes and clears the relationship.
    if (target && !target->m_entity->isKindOfEntity(relationship->destinationEntity())) {
        qWarning().noquote() << QStringLiteral("Unacceptable type of object for relationship \"%1\" of entity \"%2\".")
                                    .arg(relationship->name(), m_entity->name());
        return;
    }
    if (notify)
        willChangeValueForKey(relationship->name());
    recordChange(index);
    m_values[size_t(index)] = fromObject(target);
    if (notify)
        didChangeValueForKey(relationship->name());
    const RelationshipDescription* inverse = relationship->inverseRelationship();
    if (!maintainInverse || !inverse)
        return;
    if (current) {
        const int other = inverseIndex(relationship, current);
        if (inverse->isToMany())
            current->removeFromToMany(other, {this}, notify, false);
        else
            current->setToOne(other, nullptr, notify, false);
    }
    if (target) {
        const int other = inverseIndex(relationship, target);
        if (inverse->isToMany()) {
            target->insertIntoToMany(other, {this}, notify, false);
        } else {
            // The target's values are read directly below, not through value(), so its fault has
            // to be fired first or an existing partner would be missed.
            target->fireFaultIfNeeded();
            ManagedObject* partner = managed(target->m_values[size_t(other)]);
            // The partner holds the same relationship as this object, and inherited properties
            // keep their index in every sub-entity, so index is used for it too.
            if (partner && partner != this)
                partner->setToOne(index, nullptr, notify, false);
            target->setToOne(other, this, notify, false);
        }
    }
}

namespace {
// From this many members on, their side of a to-many is read for all of them in one query.
constexpr qsizetype InverseLoadBatch = 8;
} // namespace

// Works in three steps: pick the objects that are really new, change and announce this side, then
// update each new member's side. Objects of the wrong entity are skipped with a warning while the
// rest still go in.
void ManagedObject::insertIntoToMany(int index, const QList<ManagedObject*>& objects, bool notify, bool maintainInverse)
{
    fireFaultIfNeeded();
    const auto* relationship = static_cast<const RelationshipDescription*>(m_entity->properties()[size_t(index)]);
    ToMany& storage = toMany(index);
    QList<ManagedObject*> added;
    QSet<ManagedObject*> seen; // many objects at once are told apart by hash
    for (ManagedObject* object : objects) {
        // Nulls, present members and repeats within the list are dropped, which keeps members
        // distinct. Up to 8 objects are compared by scanning the short list; from 9 on the hash
        // set is used, so a large insert does not become quadratic.
        if (!object || storage.contains(object) || (objects.size() > 8 ? seen.contains(object) : added.contains(object)))
            continue;
        if (objects.size() > 8)
            seen.insert(object);
        if (!object->m_entity->isKindOfEntity(relationship->destinationEntity())) {
            qWarning().noquote() << QStringLiteral("Unacceptable type of object for relationship \"%1\" of entity \"%2\".")
                                        .arg(relationship->name(), m_entity->name());
            continue;
        }
        added << object;
    }
    // Besides saving work, this return ends the round trip through the inverse: when a new
    // member's setToOne calls back to insert itself, it is already in the storage and nothing more
    // happens.
    if (added.isEmpty())
        return;
    const bool observed = notify && hasObservers();
    const QVariantList addedValues = observed ? objectList(added) : QVariantList();
    if (observed)
        willChangeMembersForKey(relationship->name(), addedValues, {});
    recordChange(index);
    ToMany& target = toMany(index);
    for (ManagedObject* object : added) {
        target.append(object);
    }
    if (observed)
        didChangeValueForKey(relationship->name(), SetMutationKind::Union, addedValues);
    const RelationshipDescription* inverse = relationship->inverseRelationship();
    if (!maintainInverse || !inverse)
        return;
    // Many members changed at once: each records the change on its side of the relationship, and the
    // sides not read yet are read together rather than one query each.
    if (inverse->isToMany() && added.size() >= InverseLoadBatch && m_context && !m_detached)
        m_context->prefetchRelationship(added, inverse->name(), false);
    for (ManagedObject* object : added) {
        const int other = inverseIndex(relationship, object);
        if (inverse->isToMany())
            object->insertIntoToMany(other, {this}, notify, false);
        else
            object->setToOne(other, this, notify, true);
    }
}

// The counterpart of insertIntoToMany, with the same three steps. Objects that are not members are
// ignored, so observers hear only of real removals.
void ManagedObject::removeFromToMany(int index, const QList<ManagedObject*>& objects, bool notify, bool maintainInverse)
{
    fireFaultIfNeeded();
    const auto* relationship = static_cast<const RelationshipDescription*>(m_entity->properties()[size_t(index)]);
    ToMany& storage = toMany(index);
    QList<ManagedObject*> removed;
    QSet<ManagedObject*> seen;
    for (ManagedObject* object : objects) {
        if (!object || !storage.contains(object) || (objects.size() > 8 ? seen.contains(object) : removed.contains(object)))
            continue;
        if (objects.size() > 8)
            seen.insert(object);
        removed << object;
    }
    if (removed.isEmpty())
        return;
    const bool observed = notify && hasObservers();
    const QVariantList removedValues = observed ? objectList(removed) : QVariantList();
    if (observed)
        willChangeMembersForKey(relationship->name(), {}, removedValues);
    recordChange(index);
    ToMany& target = toMany(index);
    for (ManagedObject* object : removed) {
        target.remove(object);
    }
    if (observed)
        didChangeValueForKey(relationship->name(), SetMutationKind::Minus, removedValues);
    const RelationshipDescription* inverse = relationship->inverseRelationship();
    if (!maintainInverse || !inverse)
        return;
    // Many members changed at once: each records the change on its side of the relationship, and the
    // sides not read yet are read together rather than one query each.
    if (inverse->isToMany() && removed.size() >= InverseLoadBatch && m_context && !m_detached)
        m_context->prefetchRelationship(removed, inverse->name(), false);
    for (ManagedObject* object : removed) {
        const int other = inverseIndex(relationship, object);
        if (inverse->isToMany()) {
            object->removeFromToMany(other, {this}, notify, false);
        } else {
            object->fireFaultIfNeeded();
            // The member's side is cleared only while it still points here, so a member that
            // already points to another owner keeps that owner.
            if (managed(object->m_values[size_t(other)]) == this)
                object->setToOne(other, nullptr, notify, false);
        }
    }
}

// Applies the difference rather than replacing the list, so members that stay are not taken out
// and put back, and their inverse sides are left alone. With a, b, c held and c, d, a given, b is
// removed and d appended, leaving a, c, d; an ordered relationship is then rearranged to c, d, a.
void ManagedObject::setToMany(int index, const QList<ManagedObject*>& objects, bool notify, bool maintainInverse)
{
    const ToMany& storage = toMany(index);
    QSet<ManagedObject*> wanted(objects.begin(), objects.end());
    QList<ManagedObject*> removed;
    for (ManagedObject* object : storage.list()) {
        if (!wanted.contains(object))
            removed << object;
    }
    removeFromToMany(index, removed, notify, maintainInverse);
    insertIntoToMany(index, objects, notify, maintainInverse);
    const auto* relationship = static_cast<const RelationshipDescription*>(m_entity->properties()[size_t(index)]);
    if (relationship->isOrdered()) {
        // An ordered relationship takes the order it was given.
        ToMany& target = toMany(index);
        QList<ManagedObject*> ordered;
        for (ManagedObject* object : objects) {
            // Filtering by the present members leaves out nulls and objects that insertIntoToMany
            // refused. A repeated object keeps its first position.
            if (target.contains(object) && !ordered.contains(object))
                ordered << object;
        }
        if (ordered != target.list()) {
            if (notify)
                willChangeValueForKey(relationship->name());
            // For a pure reorder this is the first record of the change, as neither the removal
            // nor the insertion had anything to do. The inverse needs no update because the
            // membership is the same.
            recordChange(index);
            target.assign(ordered);
            if (notify)
                didChangeValueForKey(relationship->name());
        }
    }
}

// Looks in three places in order: a getter from the class's accessor table, the entity's
// properties, then the base class. A getter thus takes precedence over the stored value of the
// same name; to read that value, use managedValueForKey, which skips the table.
QVariant ManagedObject::valueForKey(const QString& key) const
{
    if (const KeyValueAccessors* table = accessors()) {
        if (const KeyValueAccessors::Entry* entry = table->find(key); entry && entry->getter)
            return entry->getter(this);
    }
    if (m_entity) {
        const int index = m_entity->indexOfProperty(key);
        if (index >= 0)
            return value(index);
    }
    return Object::valueForKey(key);
}

// The same order as valueForKey. An entry without a setter does not block the write, which goes on
// to the entity's property with notifications.
void ManagedObject::setValueForKey(const QVariant& newValue, const QString& key)
{
    if (const KeyValueAccessors* table = accessors()) {
        if (const KeyValueAccessors::Entry* entry = table->find(key); entry && entry->setter) {
            entry->setter(this, newValue);
            return;
        }
    }
    if (m_entity && m_entity->indexOfProperty(key) >= 0) {
        setManagedValueForKey(newValue, key);
        return;
    }
    Object::setValueForKey(newValue, key);
}

bool ManagedObject::hasKey(const QString& key) const
{
    return (m_entity && m_entity->indexOfProperty(key) >= 0) || Object::hasKey(key);
}

bool ManagedObject::validateValueForKey(QVariant& newValue, const QString& key, Error* error)
{
    if (m_entity) {
        if (const AttributeDescription* attribute = m_entity->attributeNamed(key)) {
            // Coercion is tried on a copy, so the check does not alter the caller's value; the
            // base class receives it as it was passed.
            QVariant coerced = newValue;
            if (!attribute->coerceValue(coerced)) {
                setError(error, Error::make(QStringLiteral("NSCocoaErrorDomain"), 1550,
                                            QStringLiteral("The value of \"%1\" is of the wrong type.").arg(key)));
                return false;
            }
        }
    }
    return Object::validateValueForKey(newValue, key, error);
}

QVariant ManagedObject::managedValueForKey(const QString& key) const
{
    const int index = m_entity ? m_entity->indexOfProperty(key) : -1;
    return index >= 0 ? value(index) : QVariant();
}

void ManagedObject::setManagedValueForKey(const QVariant& newValue, const QString& key)
{
    const int index = m_entity ? m_entity->indexOfProperty(key) : -1;
    if (index >= 0)
        setValue(index, newValue, true);
}

// Same as the managed read, firing a fault included; the primitive and managed forms differ only
// when writing.
QVariant ManagedObject::primitiveValueForKey(const QString& key) const
{
    return managedValueForKey(key);
}

void ManagedObject::setPrimitiveValueForKey(const QVariant& newValue, const QString& key)
{
    const int index = m_entity ? m_entity->indexOfProperty(key) : -1;
    // Without notifications or inverse upkeep, but the value is still coerced and the change still
    // recorded, so it shows up in changedValues and in undo.
    if (index >= 0)
        setValue(index, newValue, false);
}

ManagedObject* ManagedObject::objectForKey(const QString& key) const
{
    return managed(valueForKey(key));
}

// Gives the members as pointers, without wrapping each in a QVariant as value() does. An unknown
// key, an attribute or a to-one relationship gives an empty list.
QList<ManagedObject*> ManagedObject::objectsForKey(const QString& key) const
{
    const int index = m_entity ? m_entity->indexOfProperty(key) : -1;
    if (index < 0 || !m_entity->relationshipNamed(key) || !m_entity->relationshipNamed(key)->isToMany())
        return {};
    fireFaultIfNeeded();
    return toMany(index).list();
}

bool ManagedObject::containsObjectForKey(const ManagedObject* object, const QString& key) const
{
    const int index = m_entity ? m_entity->indexOfProperty(key) : -1;
    if (!object || index < 0 || !m_entity->relationshipNamed(key) || !m_entity->relationshipNamed(key)->isToMany())
        return false;
    fireFaultIfNeeded();
    return toMany(index).contains(const_cast<ManagedObject*>(object));
}

// Notifies and keeps the inverse side in step. Does nothing when the key is not a to-many
// relationship.
void ManagedObject::addObjects(const QList<ManagedObject*>& objects, const QString& key)
{
    const RelationshipDescription* relationship = m_entity ? m_entity->relationshipNamed(key) : nullptr;
    if (relationship && relationship->isToMany())
        insertIntoToMany(m_entity->indexOfProperty(key), objects, true, true);
}

void ManagedObject::removeObjects(const QList<ManagedObject*>& objects, const QString& key)
{
    const RelationshipDescription* relationship = m_entity ? m_entity->relationshipNamed(key) : nullptr;
    if (relationship && relationship->isToMany())
        removeFromToMany(m_entity->indexOfProperty(key), objects, true, true);
}

QVariantMap ManagedObject::changedValues() const
{
    QVariantMap result;
    if (!m_entity)
        return result;
    // An inserted object has no snapshots, so everything set on it counts as changed: valid values
    // and to-many lists that are not empty. The lists are only looked up, never loaded.
    if (m_inserted) {
        for (int i = 0; i < m_entity->propertyCount(); ++i) {
            const PropertyDescription* property = m_entity->properties()[size_t(i)];
            if (property->isRelationship() && static_cast<const RelationshipDescription*>(property)->isToMany()) {
                if (const ToMany* loaded = m_toMany ? m_toMany->find(i) : nullptr; loaded && !loaded->list().isEmpty())
                    result.insert(property->name(), objectList(loaded->list()));
            } else if (m_values[size_t(i)].isValid()) {
                result.insert(property->name(), m_values[size_t(i)]);
            }
        }
        return result;
    }
    if (!m_changes)
        return result;
    for (auto it = m_changes->values.constBegin(); it != m_changes->values.constEnd(); ++it) {
        // A snapshot alone does not mean a change, since the value may have been set back. A
        // property that was cleared is reported with its nil value.
        if (!sameValue(it.value(), m_values[size_t(it.key())]))
            result.insert(m_entity->properties()[size_t(it.key())]->name(), m_values[size_t(it.key())]);
    }
    for (auto it = m_changes->toMany.constBegin(); it != m_changes->toMany.constEnd(); ++it) {
        const ToMany* loaded = m_toMany ? m_toMany->find(it.key()) : nullptr;
        const QList<ManagedObject*> now = loaded ? loaded->list() : QList<ManagedObject*>();
        const QSet<ManagedObject*> before(it.value().begin(), it.value().end());
        const QSet<ManagedObject*> after(now.begin(), now.end());
        const bool ordered = static_cast<const RelationshipDescription*>(m_entity->properties()[size_t(it.key())])->isOrdered();
        // Members are compared as sets, so a and b against b and a is a change only for an ordered
        // relationship.
        if (before != after || (ordered && it.value() != now))
            result.insert(m_entity->properties()[size_t(it.key())]->name(), objectList(now));
    }
    return result;
}

// Answers as changedValues does for one key, but without building the map or wrapping the members.
bool ManagedObject::hasChangedValueForKey(const QString& key) const
{
    const int index = m_entity ? m_entity->indexOfProperty(key) : -1;
    if (index < 0)
        return false;
    const PropertyDescription* property = m_entity->properties()[size_t(index)];
    const bool toMany = property->isRelationship() && static_cast<const RelationshipDescription*>(property)->isToMany();
    if (m_inserted) {
        if (!toMany)
            return m_values[size_t(index)].isValid();
        const ToMany* loaded = m_toMany ? m_toMany->find(index) : nullptr;
        return loaded && loaded->size() > 0;
    }
    if (!m_changes)
        return false;
    if (!toMany) {
        const auto committed = m_changes->values.constFind(index);
        return committed != m_changes->values.constEnd() && !sameValue(committed.value(), m_values[size_t(index)]);
    }
    const auto committed = m_changes->toMany.constFind(index);
    if (committed == m_changes->toMany.constEnd())
        return false;
    const ToMany* loaded = m_toMany ? m_toMany->find(index) : nullptr;
    const QList<ManagedObject*> now = loaded ? loaded->list() : QList<ManagedObject*>();
    if (static_cast<const RelationshipDescription*>(property)->isOrdered())
        return committed.value() != now;
    if (committed.value().size() != now.size())
        return true;
    const QSet<ManagedObject*> before(committed.value().begin(), committed.value().end());
    // The sizes are equal here, and insertion keeps members distinct, so looking in one direction
    // is enough: with a, b before and a, c now, c is not found and the relationship has changed.
    for (ManagedObject* member : now)
        if (!before.contains(member))
            return true;
    return false;
}

// Answers the values as of the last resetChanges: the snapshot where a property was changed, the
// current value otherwise. No keys means every property; unknown and transient ones are left out.
// An inserted object has nothing committed and gives an empty map.
QVariantMap ManagedObject::committedValuesForKeys(const QStringList& keys) const
{
    QVariantMap result;
    if (!m_entity || m_inserted)
        return result;
    fireFaultIfNeeded();
    QList<int> indexes;
    if (keys.isEmpty()) {
        for (int i = 0; i < m_entity->propertyCount(); ++i)
            indexes << i;
    } else {
        for (const QString& key : keys) {
            const int index = m_entity->indexOfProperty(key);
            if (index >= 0)
                indexes << index;
        }
    }
    for (int index : indexes) {
        const PropertyDescription* property = m_entity->properties()[size_t(index)];
        if (property->isTransient())
            continue;
        if (property->isRelationship() && static_cast<const RelationshipDescription*>(property)->isToMany()) {
            if (m_changes && m_changes->toMany.contains(index))
                result.insert(property->name(), objectList(m_changes->toMany.value(index)));
            else
                result.insert(property->name(), objectList(toMany(index).list()));
        } else if (m_changes && m_changes->values.contains(index)) {
            result.insert(property->name(), m_changes->values.value(index));
        } else {
            result.insert(property->name(), m_values[size_t(index)]);
        }
    }
    return result;
}

// Sizes the value array to the entity's property count, which the unchecked indexing elsewhere
// relies on, so the entity must be set first. With the to-many table gone, the next toMany call on
// a saved object reads from the store again. Snapshots in m_changes are not touched.
void ManagedObject::clearValues()
{
    const size_t count = m_entity ? size_t(m_entity->propertyCount()) : 0;
    m_values.assign(count, QVariant());
    m_toMany.reset();
}

// From here on the present values are the committed ones, and the next recordChange takes fresh
// snapshots. The inserted mark is left as it is.
void ManagedObject::resetChanges()
{
    m_changes.reset();
    m_updated = false;
}

QString ManagedObject::className() const
{
    return m_entity ? m_entity->managedObjectClassName() : QStringLiteral("NSManagedObject");
}

// Reads no property values, so logging an object does not fire its fault.
QString ManagedObject::description() const
{
    return QStringLiteral("<%1: 0x%2> (entity: %3; id: %4%5)")
        .arg(className())
        .arg(reinterpret_cast<quintptr>(this), 0, 16)
        .arg(m_entity ? m_entity->name() : QStringLiteral("nil"))
        .arg(objectID().URIRepresentationString())
        .arg(m_fault ? QStringLiteral("; fault") : QString());
}

} // namespace platform
