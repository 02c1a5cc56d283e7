/*
 * Keeps the objects of a store in a registry keyed by object ID, fills them from fetched rows or
 * as faults on first access, and collects inserts, updates and deletions until a save writes them
 * through the coordinator. A change enters two groups of sets: the inserted, updated and deleted
 * sets last until save, rollback or reset, while the pending ones last only until the next change
 * notification. A save runs in a fixed order: announce, validate, assign keys, build the request,
 * write, take over the new versions, detach what was deleted. Detached objects leave the registry
 * but stay allocated, because undo actions and loaded relationships hold raw pointers to them; a
 * later save or the reset frees them.
 */
#include "platform/store/ManagedObjectContext.h"

#include "platform/core/NotificationCenter.h"
#include "platform/store/PredicateSqlTranslator.h"
#include "platform/store/StoreError.h"

#include <QCoreApplication>
#include <QDebug>
#include <QObject>

#include <algorithm>

namespace platform {

namespace {
// The dynamic cast turns an object of another class into null, so a null result means there is no
// managed object in the variant.
ManagedObject* managed(const QVariant& value)
{
    return dynamic_cast<ManagedObject*>(toObject(value));
}

// Keeps the order of the objects. Serves notifications and also in-memory sorting, where
// fetchObjects turns the sorted variants back into pointers with managed.
QVariantList objectList(const QList<ManagedObject*>& objects)
{
    QVariantList list;
    list.reserve(objects.size());
    for (ManagedObject* object : objects)
        list << fromObject(object);
    return list;
}

// The order of the two tests matters: the static cast is valid only for a relationship, and an
// attribute ends the expression before it.
bool isToMany(const PropertyDescription* property)
{
    return property->isRelationship() && static_cast<const RelationshipDescription*>(property)->isToMany();
}
} // namespace

// The scheduler is a bare QObject that receives the queued calls of scheduleProcessing. Qt drops a
// queued call when its receiver is destroyed, so no late pass runs on a context that is gone.
ManagedObjectContext::ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator)
    : m_coordinator(std::move(coordinator))
    , m_scheduler(std::make_unique<QObject>())
{
}

ManagedObjectContext::~ManagedObjectContext()
{
    // Done in the body and not left to the members' destructors: the hooks that reset calls may
    // use the context, and here its members are still alive.
    reset();
}

void ManagedObjectContext::setUndoManager(std::shared_ptr<UndoManager> undoManager)
{
    // Setting the same manager again keeps its undo history.
    if (m_undoManager == undoManager)
        return;
    // Has to come before the assignment, since dropUndoActions reaches only the manager held at
    // that moment. Actions left in the old one would keep pointers to this context and its
    // objects.
    dropUndoActions();
    m_undoManager = std::move(undoManager);
}

void ManagedObjectContext::dropUndoActions()
{
    if (m_undoManager)
        m_undoManager->removeAllActionsWithTarget(this);
    // A mark says that the current group already holds an action for that slot. With the actions
    // gone, a mark left behind would keep registerUndoForChange from recording the next change.
    m_snapshotted.clear();
    m_snapshotGroup = 0;
}

void ManagedObjectContext::releaseDetachedObjects()
{
    // Undo actions hold the objects they restore (and the members of to-manys they put back), so while
    // any is left every detached object stays; otherwise nothing can bring one back.
    if (m_savedDeletions.empty() || (m_undoManager && m_undoManager->hasActionsWithTarget(this)))
        return;
    // Only deletions this context saved: deleting took them out of every relationship here, and the save
    // that wrote them reset the changes that still named them. What a rollback or another context's
    // deletion detached may still be named by loaded relationships, so it stays until the reset.
    // Freed addresses may come back as new objects: the per-group snapshot marks start over.
    m_snapshotted.clear();
    m_snapshotGroup = 0;
    // Takes over ownership of the objects, so they are destroyed when the method returns, after
    // both containers have been brought up to date.
    std::vector<std::unique_ptr<ManagedObject>> released;
    released.reserve(m_savedDeletions.size());
    for (ManagedObject* object : m_savedDeletions) {
        // An object that undo brought back has left m_detached, so its old entry finds nothing and
        // the object lives on. An address listed twice is likewise freed only once.
        auto it = m_detached.find(object);
        if (it != m_detached.end()) {
            released.push_back(std::move(it->second));
            m_detached.erase(it);
        }
    }
    m_savedDeletions.clear();
}

// Records what one slot holds now as the value to put back, so it has to run before the slot is
// written. It needs an undo manager to be set.
void ManagedObjectContext::registerUndoForChange(ManagedObject* object, int index)
{
    // Nothing would be kept: no copy of the old value either (a large to-many costs one per change).
    if (!m_undoManager->isUndoRegistrationEnabled())
        return;
    // Each side of a relationship records its own slot, so restoring slots one by one (without keeping
    // inverses in step) puts both sides back.
    const PropertyDescription* property = object->m_entity->properties()[size_t(index)];
    if (isToMany(property)) {
        // One snapshot of the members per undo group: undoing the group puts back the oldest, so the
        // later changes of the group (a thousand single adds) cost no copy of a large set each.
        const quint64 group = m_undoManager->registrationGroup();
        // Group 0 never counts as already recorded. Example: in group 7 three single adds to [A,
        // B] call this three times; the first records [A, B] and marks the slot, the other two
        // return here, and undoing the group restores [A, B].
        if (group != 0 && group == m_snapshotGroup && m_snapshotted.contains({object, index}))
            return;
        QList<ManagedObject*> members = object->toMany(index).list();
        m_undoManager->registerUndo(this, [this, object, index, members] { restoreValue(object, index, {}, members); });
        // Asked again after registering, so the mark carries the group the action ended up in and
        // not the one seen before it.
        const quint64 registered = m_undoManager->registrationGroup();
        if (registered == 0 || !m_undoManager->isUndoRegistrationEnabled())
            return;
        // Marks belong to one group at a time. A new group number empties the set, so it does not
        // grow with the undo history.
        if (registered != m_snapshotGroup) {
            m_snapshotted.clear();
            m_snapshotGroup = registered;
        }
        m_snapshotted.insert({object, index});
    } else {
        // Copied into the action, because the slot itself is about to be overwritten.
        QVariant value = object->m_values[size_t(index)];
        m_undoManager->registerUndo(this, [this, object, index, value] { restoreValue(object, index, value, {}); });
    }
}

// Runs as the undo action of registerUndoForChange. Only one of value and members carries the old
// state, and the kind of the property decides which one is read.
void ManagedObjectContext::restoreValue(ManagedObject* object, int index, const QVariant& value,
                                        const QList<ManagedObject*>& members)
{
    // An object another context deleted (and whose deletion was merged here) stays gone.
    if (object->m_detached)
        return;
    const PropertyDescription* property = object->m_entity->properties()[size_t(index)];
    if (property->isAttribute()) {
        object->setValue(index, value, true);
    } else if (!isToMany(property)) {
        ManagedObject* target = managed(value);
        // A target detached since the change was recorded is written as null, so the slot does not
        // get back an object that has left the registry.
        object->setToOne(index, target && !target->m_detached ? target : nullptr, true, false);
    } else {
        // Members detached in the meantime are left out: a recorded [A, B, C] with B detached
        // comes back as [A, C], in the recorded order.
        QList<ManagedObject*> live;
        for (ManagedObject* member : members) {
            if (!member->m_detached)
                live << member;
        }
        object->setToMany(index, live, true, false);
    }
}

// Handles two states. An object still marked deleted only loses the mark; one whose deletion was
// saved returns from m_detached to the registry as a new insert. An object that is neither deleted
// nor detached is left alone.
void ManagedObjectContext::undeleteObject(ManagedObject* object, bool wasInserted)
{
    if (object->m_context != this || !object->m_deleted) {
        if (object->m_context != this || !object->m_detached)
            return;
        // Deleted and saved since: it comes back as a new object under the ID it had, so stored
        // references to it (its URI) find it again once it is saved.
        auto it = m_detached.find(object);
        if (it == m_detached.end())
            return;
        const ManagedObjectID id = object->objectID();
        // An ID can have only one object in the registry. If another one was registered under it
        // since, this object stays detached and the undo does nothing.
        if (objectRegisteredForID(id))
            return;
        std::unique_ptr<ManagedObject> owned = std::move(it->second);
        m_detached.erase(it);
        object->m_detached = false;
        object->m_fault = false;
        object->m_missing = false;
        // Version 0 stands for an object without a stored row, as hasChanges, deletedObjects,
        // makeSaveRequest and rollback read it. Deleting the object again before a save therefore
        // sends no delete row.
        object->m_version = 0;
        object->m_deleted = false;
        object->resetChanges();
        m_registry.emplace(id, std::move(owned));
        // The row was deleted, so the next save has to insert one, whatever the caller passed. The
        // primary key is still set, so assignPermanentIDs skips the object and the row returns
        // under its old key.
        wasInserted = true;
    } else {
        object->m_deleted = false;
        m_deleted.remove(object);
        m_pendingDeleted.remove(object);
    }
    if (wasInserted) {
        // The m_pending test below avoids a second entry in a pending set, since an object with
        // the flag up is already listed in one.
        object->m_inserted = true;
        m_inserted.insert(object);
        if (!object->m_pending) {
            object->m_pending = true;
            m_pendingInserted.insert(object);
        }
    } else if (object->m_updated) {
        // deleteObject takes the object out of the updated set but leaves its m_updated flag up,
        // and that flag tells here that it has unsaved changes and must rejoin the set.
        m_updated.insert(object);
        if (!object->m_pending) {
            object->m_pending = true;
            m_pendingUpdated.insert(object);
        }
    }
    // Registers the opposite step, so an undone deletion can be done again; deleteObject in turn
    // registers undeleteObject.
    if (m_undoManager)
        m_undoManager->registerUndo(this, [this, object] { deleteObject(object); });
    scheduleProcessing();
}

void ManagedObjectContext::setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator)
{
    // Comes before the exchange: registered objects point to entities of the old coordinator's
    // model and carry keys of its store, so none may outlive it here.
    reset();
    m_coordinator = std::move(coordinator);
    m_storeIdentifier.clear();
}

QString ManagedObjectContext::storeIdentifier() const
{
    // Asked for every row a fetch registers, so kept once the store is known.
    if (!m_storeIdentifier.isEmpty() || !m_coordinator)
        return m_storeIdentifier;
    const QList<PersistentStore*> stores = m_coordinator->persistentStores();
    // The first store stands for the whole coordinator. Its identifier is kept in upper case, the
    // form objectWithID compares an ID with. While there is no store nothing is kept, and the next
    // call asks again.
    if (!stores.isEmpty())
        m_storeIdentifier = stores.first()->identifier().toUpper();
    return m_storeIdentifier;
}

ManagedObjectID ManagedObjectContext::idFor(const ManagedObject* object) const
{
    return object->objectID();
}

// Queues at most one pass at a time: twenty changes in a row post a single call, because the flag
// stays up until that call runs. Without an application object nothing is queued, and pending
// changes wait for a save or a direct call of processPendingChanges.
void ManagedObjectContext::scheduleProcessing()
{
    if (m_processingScheduled || !QCoreApplication::instance())
        return;
    m_processingScheduled = true;
    QMetaObject::invokeMethod(
        m_scheduler.get(),
        [this] {
            // Lowered before the pass, so a change made by an observer of the notification can
            // queue the next one.
            m_processingScheduled = false;
            processPendingChanges();
        },
        Qt::QueuedConnection);
}

// Makes an unsaved object with the entity's default values and registers it under a temporary ID.
// An unknown or abstract entity, or a context without a coordinator, gives null and an error.
ManagedObject* ManagedObjectContext::insertNewObjectForEntityForName(const QString& entityName, Error* error)
{
    const EntityDescription* entity = m_coordinator ? m_coordinator->managedObjectModel().entityNamed(entityName) : nullptr;
    if (!entity || entity->isAbstract()) {
        setError(error, StoreError::make(StoreError::ManagedObjectValidation,
                                         QStringLiteral("The entity \"%1\" cannot have objects.").arg(entityName)));
        return nullptr;
    }
    std::unique_ptr<ManagedObject> object(ManagedObject::createInstance(m_usesEntityClasses ? entity->managedObjectClassName() : QString()));
    object->m_context = this;
    object->m_entity = entity;
    const ManagedObjectID id = ManagedObjectID::temporary(entity);
    // Kept on the object because assignPermanentIDs sorts by this number when it hands out keys.
    // The registry entry stays under the temporary ID until rekey moves it.
    object->m_temporaryNumber = id.temporaryNumber();
    // Has to come before the defaults below, which are written into the cleared slots by property
    // index.
    object->clearValues();
    for (int i = 0; i < entity->propertyCount(); ++i) {
        const PropertyDescription* property = entity->properties()[size_t(i)];
        // Written straight into the slots, so a default raises no change notice and registers no
        // undo action.
        if (property->isAttribute())
            object->m_values[size_t(i)] = static_cast<const AttributeDescription*>(property)->defaultValue();
    }
    object->m_inserted = true;
    ManagedObject* raw = object.get();
    m_registry.emplace(id, std::move(object));
    m_inserted.insert(raw);
    m_pendingInserted.insert(raw);
    // With the flag up, setters called from awakeFromInsert return early in objectDidChange, and
    // the new object is not also listed as updated.
    raw->m_pending = true;
    // Registered before the hook runs. Undo goes backwards, so what awakeFromInsert changed is
    // taken back first and the object deleted last.
    if (m_undoManager)
        m_undoManager->registerUndo(this, [this, raw] { deleteObject(raw); });
    scheduleProcessing();
    // Called last, when the object is registered and marked as inserted, so the hook can set
    // values and relationships as later code would.
    raw->awakeFromInsert();
    return raw;
}

// Enters a changed object in the sets that the next save and the next notification read. Changes
// to an object already marked deleted are not noted.
void ManagedObjectContext::objectDidChange(ManagedObject* object)
{
    // m_pending: already in this pass's inserted or updated set, so nothing more to note.
    if (object->m_deleted || m_processing || object->m_pending)
        return;
    // An inserted object stays out of the updated set, because the save writes its whole row
    // anyway.
    if (!object->m_inserted) {
        object->m_updated = true;
        m_updated.insert(object);
    }
    object->m_pending = true;
    // An inserted object whose insertion was already announced lands among the pending updates:
    // the next notification reports it as updated, though the save will still insert it.
    if (!m_pendingInserted.contains(object))
        m_pendingUpdated.insert(object);
    scheduleProcessing();
}

void ManagedObjectContext::clearPending()
{
    // The flags go down while the sets still list their objects. One left up would make
    // objectDidChange ignore every later change of that object.
    for (const QSet<ManagedObject*>* set : {&m_pendingInserted, &m_pendingUpdated, &m_pendingDeleted}) {
        for (ManagedObject* object : *set)
            object->m_pending = false;
    }
    m_pendingInserted.clear();
    m_pendingUpdated.clear();
    m_pendingDeleted.clear();
}

// Cuts the object's relationships by their delete rules, marks it deleted and then deletes its
// cascade targets. The row goes only with the next save, and until then undo or rollback can take
// the deletion back.
void ManagedObjectContext::deleteObject(ManagedObject* object)
{
    // The test of m_deleted also ends cycles: with A cascading to B and B to A, the call that
    // comes back to A returns here.
    if (!object || object->m_context != this || object->m_detached || object->m_deleted)
        return;
    // A fault has no values yet, so its relationships would look empty, and neither cascades nor
    // inverse sides would be handled.
    object->fireFaultIfNeeded();
    const EntityDescription* entity = object->m_entity;
    // Relationships first, while the object still answers its values.
    QList<ManagedObject*> cascade;
    for (int i = 0; i < entity->propertyCount(); ++i) {
        const PropertyDescription* property = entity->properties()[size_t(i)];
        if (!property->isRelationship())
            continue;
        const auto* relationship = static_cast<const RelationshipDescription*>(property);
        const DeleteRule rule = relationship->deleteRule();
        // Both rules leave the relationship as it is. Deny is judged at save time by validate,
        // which needs to see the targets still in place.
        if (rule == DeleteRule::Deny || rule == DeleteRule::NoAction)
            continue;
        QList<ManagedObject*> targets;
        if (relationship->isToMany()) {
            // A list of its own, since removeFromToMany below changes the members it was taken
            // from.
            targets = object->toMany(i).list();
        } else if (ManagedObject* target = managed(object->m_values[size_t(i)])) {
            targets << target;
        }
        if (targets.isEmpty())
            continue;
        // Noted before the link is cut, after which the relationship no longer names the targets.
        if (rule == DeleteRule::Cascade)
            cascade += targets;
        if (relationship->isToMany())
            object->removeFromToMany(i, targets, true, true);
        else
            object->setToOne(i, nullptr, true, true);
    }
    if (m_undoManager) {
        const bool wasInserted = object->m_inserted;
        // Registered after the relationship changes. Undo goes backwards, so the object is
        // undeleted first and its relationships are put back on a live object.
        m_undoManager->registerUndo(this, [this, object, wasInserted] { undeleteObject(object, wasInserted); });
    }
    object->m_deleted = true;
    // Goes down even when the object enters m_pendingDeleted: objectDidChange stops at m_deleted
    // anyway, and undeleteObject adds the object to a pending set only when the flag is down.
    object->m_pending = false;
    m_updated.remove(object);
    m_pendingUpdated.remove(object);
    if (object->m_inserted) {
        // Never saved: it simply goes away at the next save.
        object->m_inserted = false;
        m_inserted.remove(object);
        // An insertion that is still unannounced cancels out, so the deletion is not announced
        // either. In both branches the object enters m_deleted, from which the save detaches it,
        // while its version of 0 keeps it out of the rows to delete.
        if (m_pendingInserted.remove(object)) {
            m_deleted.insert(object);
        } else {
            m_deleted.insert(object);
            m_pendingDeleted.insert(object);
        }
    } else {
        m_deleted.insert(object);
        m_pendingDeleted.insert(object);
    }
    scheduleProcessing();
    // Runs once this object is marked deleted and out of its relationships, so a target that leads
    // back here finds the work done.
    for (ManagedObject* target : cascade)
        deleteObject(target);
}

// Drains the three pending sets into one notification. The sets of unsaved objects stay as they
// are, so this can run any number of times between two saves.
void ManagedObjectContext::processPendingChanges()
{
    if (m_processing)
        return;
    if (m_pendingInserted.isEmpty() && m_pendingUpdated.isEmpty() && m_pendingDeleted.isEmpty())
        return;
    QVariantMap userInfo;
    // Copies the set, lowers the flags and empties the set before anything is posted. An observer
    // that changes an object thus starts a new round and does not alter the one being reported.
    auto take = [](QSet<ManagedObject*>& set) {
        QList<ManagedObject*> list(set.begin(), set.end());
        for (ManagedObject* object : list)
            object->m_pending = false;
        set.clear();
        return list;
    };
    const QList<ManagedObject*> inserted = take(m_pendingInserted);
    QList<ManagedObject*> updated = take(m_pendingUpdated);
    const QList<ManagedObject*> deleted = take(m_pendingDeleted);
    // An object changed and then deleted in one round is reported as deleted only.
    updated.erase(std::remove_if(updated.begin(), updated.end(), [](ManagedObject* o) { return o->m_deleted; }), updated.end());
    if (!inserted.isEmpty())
        userInfo.insert(InsertedObjectsKey, objectList(inserted));
    if (!updated.isEmpty())
        userInfo.insert(UpdatedObjectsKey, objectList(updated));
    if (!deleted.isEmpty())
        userInfo.insert(DeletedObjectsKey, objectList(deleted));
    // Reached when the filter above took out every update and nothing else was pending.
    if (userInfo.isEmpty())
        return;
    NotificationCenter::defaultCenter().postNotification({ObjectsDidChangeNotification, this, userInfo});
}

bool ManagedObjectContext::hasChanges() const
{
    if (!m_inserted.isEmpty() || !m_updated.isEmpty())
        return true;
    // An object inserted and deleted before any save leaves nothing to save.
    return std::any_of(m_deleted.begin(), m_deleted.end(), [](const ManagedObject* object) { return object->m_version > 0; });
}

// A copy in the arbitrary order of a QSet. Callers may therefore change objects, and so the set,
// while they walk the list, as announceWillSave does when it calls the hooks.
QList<ManagedObject*> ManagedObjectContext::insertedObjects() const
{
    return QList<ManagedObject*>(m_inserted.begin(), m_inserted.end());
}

QList<ManagedObject*> ManagedObjectContext::updatedObjects() const
{
    return QList<ManagedObject*>(m_updated.begin(), m_updated.end());
}

// Leaves out objects that never had a stored row (version 0). They stay in m_deleted all the same,
// because save and rollback walk that set to detach them.
QList<ManagedObject*> ManagedObjectContext::deletedObjects() const
{
    QList<ManagedObject*> result;
    for (ManagedObject* object : m_deleted) {
        if (object->m_version > 0)
            result << object;
    }
    return result;
}

// Includes faults and objects marked deleted but not saved yet; detached objects have left the
// registry and do not appear.
QList<ManagedObject*> ManagedObjectContext::registeredObjects() const
{
    QList<ManagedObject*> result;
    result.reserve(qsizetype(m_registry.size()));
    for (const auto& [id, object] : m_registry)
        result << object.get();
    return result;
}

// Creates and loads nothing. Null only says that this context has no object under the ID, not that
// the store has no such row.
ManagedObject* ManagedObjectContext::objectRegisteredForID(const ManagedObjectID& id) const
{
    auto it = m_registry.find(id);
    return it == m_registry.end() ? nullptr : it->second.get();
}

// Finds or makes the object for a primary key read from the store. With knownEntity false the
// given entity may be just the root of the row's entity, so the exact one still has to be found
// before an object can be made.
ManagedObject* ManagedObjectContext::objectForKey(const EntityDescription* entity, qint64 primaryKey, bool knownEntity)
{
    const ManagedObjectID id = ManagedObjectID::permanent(entity, storeIdentifier(), primaryKey);
    if (ManagedObject* object = objectRegisteredForID(id))
        return object;
    // Asked only after the registry gave nothing, as it costs a question to the coordinator for
    // each key. Without an exact entity no object can be made, and the caller gets null.
    const EntityDescription* exact = knownEntity ? entity : m_coordinator->entityForRow(entity->rootEntity(), primaryKey);
    if (!exact)
        return nullptr;
    return objectWithID(ManagedObjectID::permanent(exact, storeIdentifier(), primaryKey));
}

// Returns the registered object or makes a fault, without asking the store whether the row exists;
// existingObjectWithID is the variant that checks.
ManagedObject* ManagedObjectContext::objectWithID(const ManagedObjectID& id)
{
    if (id.isNull() || !m_coordinator)
        return nullptr;
    if (ManagedObject* object = objectRegisteredForID(id))
        return object;
    // A temporary ID names an unsaved object, which is either in this registry or unknown here. An
    // ID of another store cannot be turned into a row of this one.
    if (id.isTemporaryID() || id.storeIdentifier() != storeIdentifier())
        return nullptr;
    // Looked up by name, so the object points to a description of this coordinator's own model,
    // whichever model the ID was made from.
    const EntityDescription* entity = m_coordinator->managedObjectModel().entityNamed(id.entity()->name());
    if (!entity)
        return nullptr;
    std::unique_ptr<ManagedObject> object(ManagedObject::createInstance(m_usesEntityClasses ? entity->managedObjectClassName() : QString()));
    object->m_context = this;
    object->m_entity = entity;
    object->m_primaryKey = id.primaryKey();
    object->clearValues();
    object->m_fault = true;
    ManagedObject* raw = object.get();
    m_registry.emplace(ManagedObjectID::permanent(entity, storeIdentifier(), id.primaryKey()), std::move(object));
    return raw;
}

// Firing the fault is what asks the store: fireFault sets m_missing when the row cannot be loaded,
// and that flag becomes the error here. An object that already has its values is returned without
// a query.
ManagedObject* ManagedObjectContext::existingObjectWithID(const ManagedObjectID& id, Error* error)
{
    ManagedObject* object = objectRegisteredForID(id);
    if (object && !object->m_fault && !object->m_missing)
        return object;
    if (!object)
        object = objectWithID(id);
    if (object)
        object->fireFaultIfNeeded();
    if (!object || object->m_missing) {
        setError(error, StoreError::make(StoreError::ManagedObjectReferentialIntegrity,
                                         QStringLiteral("The object has been deleted or does not exist.")));
        return nullptr;
    }
    return object;
}

// Moves the values of a row into the object and turns stored keys into objects. The row is used
// up: its value vector is swapped or moved from and must not be read afterwards.
void ManagedObjectContext::fillFromRow(ManagedObject* object, PersistentStoreCoordinator::StoreRow& row)
{
    const EntityDescription* entity = object->m_entity;
    const SqlSchema& schema = m_coordinator->schema();
    const size_t count = size_t(entity->propertyCount());
    // The row holds its values by property index, as the object does: its storage becomes the object's
    // (no copy, and no second set of values alive while a large fetch registers its objects). Slots that
    // the row holds no value for are filled below; a to-many slot keeps what it held.
    std::vector<QVariant> previous;
    // The swap needs exactly one value slot per property. The object's old vector then lives on in
    // previous, from which the to-many slots are taken back below.
    const bool adopted = row.values.size() == count;
    if (adopted) {
        previous.swap(object->m_values);
        object->m_values.swap(row.values);
    } else {
        object->m_values.resize(count);
    }
    for (size_t i = 0; i < count; ++i) {
        const PropertyDescription* property = entity->properties()[i];
        if (property->isTransient()) {
            // Transient values are not in the store, so each load leaves them unset.
            object->m_values[i] = QVariant();
            continue;
        }
        if (property->isAttribute()) {
            if (!adopted)
                object->m_values[i] = std::move(row.values[i]);
            continue;
        }
        const auto* relationship = static_cast<const RelationshipDescription*>(property);
        if (relationship->isToMany()) {
            if (adopted)
                object->m_values[i] = i < previous.size() ? std::move(previous[i]) : QVariant();
            continue;
        }
        // A to-one is kept either as a key in this row or outside it. In the second case the
        // coordinator is asked for the related key, at the cost of a call for each object filled.
        const SqlSchema::RelationshipStorage& storage = schema.storageFor(relationship);
        ManagedObject* target = nullptr;
        if (storage.kind == SqlSchema::RelationshipKind::ForeignKey) {
            // In an adopted row this slot still holds the raw key. It has to be read before the
            // assignment at the end of the loop puts the object in its place.
            const QVariant& key = adopted ? object->m_values[i] : row.values[i];
            // The column gives only a number, so the lookup starts from the root entity and lets
            // objectForKey find the exact one.
            if (key.isValid())
                target = objectForKey(relationship->destinationEntity()->rootEntity(), key.toLongLong(), false);
        } else {
            std::vector<std::pair<qint64, const EntityDescription*>> keys;
            if (m_coordinator->relatedKeys(relationship, row.primaryKey, &keys) && !keys.empty())
                target = objectForKey(keys.front().second, keys.front().first, true);
        }
        object->m_values[i] = fromObject(target);
    }
    // The version read here goes out again with the object's next update or delete row.
    object->m_version = row.version;
    object->m_fault = false;
    object->m_missing = false;
}

// Returns the object of a fetched row. One that already has its values keeps them and the row is
// ignored, so a fetch does not overwrite unsaved changes; only a fault or a new object takes the
// row's values.
ManagedObject* ManagedObjectContext::registerRow(PersistentStoreCoordinator::StoreRow& row, bool* created)
{
    *created = false;
    const ManagedObjectID id = ManagedObjectID::permanent(row.entity, storeIdentifier(), row.primaryKey);
    if (ManagedObject* object = objectRegisteredForID(id)) {
        if (object->m_fault) {
            fillFromRow(object, row);
            object->awakeFromFetch();
        }
        return object;
    }
    std::unique_ptr<ManagedObject> object(ManagedObject::createInstance(m_usesEntityClasses ? row.entity->managedObjectClassName() : QString()));
    object->m_context = this;
    object->m_entity = row.entity;
    object->m_primaryKey = row.primaryKey;
    ManagedObject* raw = object.get();
    // Registered before it is filled: fillFromRow looks up related objects, and a row that refers
    // to itself, such as one that is its own parent, has to find this object and not make a second
    // one.
    m_registry.emplace(id, std::move(object));
    fillFromRow(raw, row);
    *created = true;
    raw->awakeFromFetch();
    return raw;
}

// Loads the values of a fault, then calls awakeFromFetch once they are in place.
void ManagedObjectContext::fireFault(ManagedObject* object)
{
    // Lowered before the load, so code that reads the object meanwhile does not fire the same
    // fault again.
    object->m_fault = false;
    object->clearValues();
    PersistentStoreCoordinator::StoreRow row;
    Error error;
    if (!m_coordinator || !m_coordinator->loadRow(object->m_entity, object->m_primaryKey, &row, &error)) {
        // The object is no longer a fault but has only cleared values. It is not asked for on each
        // access, and existingObjectWithID reports it as an error.
        object->m_missing = true;
        qWarning().noquote() << QStringLiteral("The store has no object for %1%2")
                                    .arg(object->objectID().URIRepresentationString(),
                                         error.isNull() ? QString() : QStringLiteral(": ") + error.description());
        return;
    }
    fillFromRow(object, row);
    object->awakeFromFetch();
}

// Reads the members of one to-many and stores them as loaded. The object's table of to-manys has
// to exist already, since the result is set into it.
void ManagedObjectContext::loadToMany(ManagedObject* object, int index)
{
    const auto* relationship = static_cast<const RelationshipDescription*>(object->m_entity->properties()[size_t(index)]);
    ManagedObject::ToMany storage;
    std::vector<std::pair<qint64, const EntityDescription*>> keys;
    // For a transient relationship or a failed query the list stays empty, and it is still stored
    // below, so the relationship counts as loaded.
    if (!relationship->isTransient() && m_coordinator && m_coordinator->relatedKeys(relationship, object->m_primaryKey, &keys)) {
        for (const auto& [key, entity] : keys) {
            ManagedObject* member = objectForKey(entity, key, true);
            // Objects marked deleted here are left out. deleteObject took them from the
            // relationships loaded at that time, and a relationship loaded later has to agree with
            // those.
            if (!member || member->m_deleted || storage.contains(member))
                continue;
            storage.append(member);
        }
    }
    object->m_toMany->set(index, std::move(storage));
}

// The common gate of the fetch methods. After it passes there is a coordinator with a store and a
// known entity, so they use m_coordinator without testing it again.
const EntityDescription* ManagedObjectContext::entityForRequest(const FetchRequest& request, Error* error) const
{
    const EntityDescription* entity =
        m_coordinator ? m_coordinator->managedObjectModel().entityNamed(request.entityName()) : nullptr;
    if (!entity) {
        setError(error, StoreError::make(StoreError::PersistentStoreOperation,
                                         QStringLiteral("The fetch names an unknown entity \"%1\".").arg(request.entityName())));
        return nullptr;
    }
    if (m_coordinator->persistentStores().isEmpty()) {
        setError(error, StoreError::make(StoreError::PersistentStoreOperation, QStringLiteral("The coordinator has no store.")));
        return nullptr;
    }
    return entity;
}

// With sub-entities included, objects of the entity and its descendants match. Without them the
// description must be the very same one, which excludes objects of a sub-entity.
bool ManagedObjectContext::fetchedEntityMatches(const FetchRequest& request, const EntityDescription* entity,
                                                const ManagedObject* object)
{
    return request.includesSubentities() ? object->m_entity->isKindOfEntity(entity) : object->m_entity == entity;
}

// Tells whether SQL alone can answer a request. One unsaved object of a matching entity is enough
// to say no, even if the predicate would not select it. Deleted objects count too, because their
// rows are still in the store.
bool ManagedObjectContext::hasPendingChangesFor(const FetchRequest& request, const EntityDescription* entity) const
{
    if (!request.includesPendingChanges())
        return false;
    for (const QSet<ManagedObject*>* set : {&m_inserted, &m_updated, &m_deleted}) {
        for (ManagedObject* object : *set) {
            if (fetchedEntityMatches(request, entity, object))
                return true;
        }
    }
    return false;
}

// Lets SQL select the rows, then corrects the result in memory by what the store cannot know:
// unsaved values, insertions, deletions, and the residual part of the predicate. The output list
// is written only on success.
bool ManagedObjectContext::fetchObjects(const FetchRequest& request, QList<ManagedObject*>* objects, Error* error)
{
    const EntityDescription* entity = entityForRequest(request, error);
    if (!entity)
        return false;
    auto matchesEntity = [&](const ManagedObject* object) { return fetchedEntityMatches(request, entity, object); };
    const bool pending = hasPendingChangesFor(request, entity);
    PredicateSqlTranslator translator(m_coordinator->schema(), entity, storeIdentifier());
    const PredicateSqlTranslator::Result translated = translator.translate(request.predicate());
    PersistentStoreCoordinator::SqlQuery query;
    query.where = translated.where;
    query.bindings = translated.bindings;
    bool sortedInSql = false;
    // Limit and offset may go into SQL only when each row it returns is final. With a limit of 10
    // and 3 of the first 10 rows deleted here, only 7 objects would come back although more might
    // match.
    if (!pending && !translated.residual) {
        if (request.sortDescriptors().isEmpty() || translator.translateSort(request.sortDescriptors(), &query.orderBy)) {
            sortedInSql = true;
            query.limit = request.fetchLimit();
            query.offset = request.fetchOffset();
        }
    }
    std::vector<PersistentStoreCoordinator::StoreRow> rows;
    if (!m_coordinator->fetchRows(entity, request.includesSubentities(), query, &rows, error))
        return false;
    QList<ManagedObject*> result;
    result.reserve(qsizetype(rows.size()));
    QSet<ManagedObject*> seen;
    const PredicatePtr& predicate = request.predicate();
    for (PersistentStoreCoordinator::StoreRow& row : rows) {
        bool created = false;
        ManagedObject* object = registerRow(row, &created);
        if (pending) {
            // Its row is still in the store until the save, so the query returned it.
            if (object->m_deleted)
                continue;
            // Unsaved values decide for changed objects.
            if (object->m_updated && predicate && !predicate->evaluateWithObject(fromObject(object)))
                continue;
            seen.insert(object);
        }
        if (translated.residual && !translated.residual->evaluateWithObject(fromObject(object)))
            continue;
        result << object;
    }
    if (pending) {
        QList<ManagedObject*> extra;
        // The query cannot find these by itself: inserted objects have no row yet, and an updated
        // one may match only through values not saved yet.
        for (const QSet<ManagedObject*>* set : {&m_updated, &m_inserted}) {
            for (ManagedObject* object : *set) {
                if (object->m_deleted || seen.contains(object) || !matchesEntity(object))
                    continue;
                if (!predicate || predicate->evaluateWithObject(fromObject(object)))
                    extra << object;
            }
        }
        // Sets have no order, so the extra objects get a fixed one: those with a primary key
        // first, ascending, then the others by temporary number. Keys 5, none (number 2), 3, none
        // (number 1) come out as 3, 5, number 1, number 2.
        std::sort(extra.begin(), extra.end(), [](ManagedObject* a, ManagedObject* b) {
            return a->m_primaryKey != b->m_primaryKey ? (a->m_primaryKey && (!b->m_primaryKey || a->m_primaryKey < b->m_primaryKey))
                                                      : a->m_temporaryNumber < b->m_temporaryNumber;
        });
        result += extra;
    }
    // The work SQL was not given, in the order SQL would do it: sort the whole result, skip the
    // offset, then cut to the limit.
    if (!sortedInSql) {
        if (!request.sortDescriptors().isEmpty()) {
            const QVariantList sorted = SortDescriptor::sortedArray(objectList(result), request.sortDescriptors());
            result.clear();
            for (const QVariant& value : sorted)
                result << managed(value);
        }
        // With 10 results, offset 4 and limit 3, this leaves 6 and the next step the first 3 of
        // them, that is the fifth to seventh. A limit of 0 means no limit.
        if (request.fetchOffset() > 0)
            result = result.mid(request.fetchOffset());
        if (request.fetchLimit() > 0 && result.size() > request.fetchLimit())
            result = result.mid(0, request.fetchLimit());
    }
    *objects = std::move(result);
    return true;
}

QList<ManagedObject*> ManagedObjectContext::executeFetchRequest(const FetchRequest& request, Error* error)
{
    QList<ManagedObject*> objects;
    if (!fetchObjects(request, &objects, error))
        return {};
    for (const QString& keyPath : request.relationshipKeyPathsForPrefetching()) {
        // Each key path starts again from the fetched objects, and each further key from the
        // objects the previous one reached: "a.b" loads a for the results, then b for the objects
        // found through a. Prefetching does not change the result itself.
        QList<ManagedObject*> level = objects;
        for (const QString& key : keyPath.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
            if (level.isEmpty())
                break;
            level = prefetchRelationship(level, key);
        }
    }
    return objects;
}

// Loads one relationship for many objects together, to spare a query for each. With withMembers
// true it returns the objects reached, each once, and loads the values of those still faults. With
// false it only fills the member lists and returns an empty list.
QList<ManagedObject*> ManagedObjectContext::prefetchRelationship(const QList<ManagedObject*>& objects, const QString& key, bool withMembers)
{
    // Sibling sub-entities may each declare a relationship of this name, so sources go by relationship.
    std::vector<std::pair<const RelationshipDescription*, QList<ManagedObject*>>> sources;
    for (ManagedObject* object : objects) {
        const PropertyDescription* property = object->m_entity->propertyNamed(key);
        if (!property || !property->isRelationship() || property->isTransient() || object->m_detached || object->m_missing)
            continue;
        const auto* relationship = static_cast<const RelationshipDescription*>(property);
        auto it = std::find_if(sources.begin(), sources.end(), [&](const auto& entry) { return entry.first == relationship; });
        if (it == sources.end())
            it = sources.insert(sources.end(), {relationship, {}});
        it->second << object;
    }
    QList<ManagedObject*> reached;
    QSet<ManagedObject*> seen;
    auto reach = [&](ManagedObject* target) {
        if (withMembers && target && !seen.contains(target)) {
            seen.insert(target);
            reached << target;
        }
    };
    for (const auto& [relationship, members] : sources) {
        // The index found on the relationship's own entity is used for each source, objects of
        // sub-entities included, so an inherited property must keep its place there.
        const int index = relationship->entity()->indexOfProperty(relationship->name());
        if (!relationship->isToMany()) {
            if (withMembers)
                for (ManagedObject* object : members)
                    reach(managed(object->value(index)));
            continue;
        }
        // One query for every source whose to-many is not loaded yet.
        std::vector<qint64> keys;
        QHash<qint64, ManagedObject*> bySource;
        for (ManagedObject* object : members) {
            // A list already loaded is used as it is, because it may hold unsaved additions and
            // removals that a new query would lose.
            if (object->m_toMany && object->m_toMany->find(index)) {
                if (withMembers)
                    for (ManagedObject* member : object->m_toMany->find(index)->list())
                        reach(member);
            } else if (object->m_primaryKey && !object->m_inserted) {
                // Inserted objects and objects without a key are left out, as no stored rows can
                // name them yet.
                keys.push_back(object->m_primaryKey);
                bySource.insert(object->m_primaryKey, object);
            }
        }
        std::vector<PersistentStoreCoordinator::RelatedKey> related;
        if (!m_coordinator->relatedKeysOfSources(relationship, keys, &related))
            continue; // the relationships load one by one when they are used
        std::unordered_map<ManagedObject*, ManagedObject::ToMany> loaded;
        for (const PersistentStoreCoordinator::RelatedKey& entry : related) {
            ManagedObject* member = objectForKey(entry.entity, entry.key, true);
            if (!member || member->m_deleted)
                continue;
            ManagedObject::ToMany& list = loaded[bySource.value(entry.source)];
            // Keeps a member that the store names twice for one source from appearing twice.
            if (!list.contains(member))
                list.append(member);
            reach(member);
        }
        // Walks all sources asked for, not only those with rows. For a source without members,
        // loaded[object] makes an empty list, so its relationship counts as loaded and causes no
        // query of its own later.
        for (ManagedObject* object : std::as_const(bySource)) {
            if (!object->m_toMany)
                object->m_toMany = std::make_unique<ManagedObject::ToManyTable>();
            object->m_toMany->set(index, std::move(loaded[object]));
        }
    }
    // The objects reached arrive with their values: one query per table for those still faults.
    QHash<const EntityDescription*, std::vector<qint64>> faults;
    // Grouped by root entity, so one fetch that includes sub-entities covers all the faults of a
    // hierarchy.
    for (ManagedObject* object : std::as_const(reached)) {
        if (object->m_fault)
            faults[object->m_entity->rootEntity()].push_back(object->m_primaryKey);
    }
    for (auto it = faults.constBegin(); it != faults.constEnd(); ++it) {
        PersistentStoreCoordinator::SqlQuery query;
        // The whole key list travels as one bound value that json_each unpacks, so the number of
        // keys does not run into SQLite's limit on bound parameters.
        query.where = QStringLiteral("t0.Z_PK IN (SELECT value FROM json_each(?))");
        query.bindings << PersistentStoreCoordinator::keyListBinding(it.value());
        std::vector<PersistentStoreCoordinator::StoreRow> rows;
        // A failed query is not an error here: the objects stay faults and load one by one on
        // access.
        if (!m_coordinator->fetchRows(it.key(), true, query, &rows))
            continue;
        for (PersistentStoreCoordinator::StoreRow& row : rows) {
            bool created = false;
            // The return value is not needed. The call fills the faults and leaves an object alone
            // that got its values in the meantime.
            registerRow(row, &created);
        }
    }
    return reached;
}

// When the store can answer alone, only keys are read and no objects are registered. Unsaved
// changes, a residual predicate or a sort SQL cannot express send the request through
// fetchObjects. A failure gives an empty list.
QList<ManagedObjectID> ManagedObjectContext::executeFetchRequestForObjectIDs(const FetchRequest& request, Error* error)
{
    QList<ManagedObjectID> ids;
    const EntityDescription* entity = entityForRequest(request, error);
    if (!entity)
        return ids;
    const bool pending = hasPendingChangesFor(request, entity);
    PredicateSqlTranslator translator(m_coordinator->schema(), entity, storeIdentifier());
    const PredicateSqlTranslator::Result translated = translator.translate(request.predicate());
    PersistentStoreCoordinator::SqlQuery query;
    if (!pending && !translated.residual
        && (request.sortDescriptors().isEmpty() || translator.translateSort(request.sortDescriptors(), &query.orderBy))) {
        query.where = translated.where;
        query.bindings = translated.bindings;
        query.limit = request.fetchLimit();
        query.offset = request.fetchOffset();
        std::vector<std::pair<qint64, const EntityDescription*>> keys;
        if (!m_coordinator->fetchKeys(entity, request.includesSubentities(), query, &keys, error))
            return ids;
        const QString store = storeIdentifier();
        ids.reserve(qsizetype(keys.size()));
        for (const auto& [key, rowEntity] : keys)
            ids << ManagedObjectID::permanent(rowEntity, store, key);
        return ids;
    }
    // Here the objects are registered, and IDs of unsaved ones may be temporary, valid only until
    // a save assigns their keys.
    QList<ManagedObject*> objects;
    if (!fetchObjects(request, &objects, error))
        return ids;
    for (ManagedObject* object : objects)
        ids << object->objectID();
    return ids;
}

// Returns -1 on failure, so 0 means that nothing matched. Sorting plays no part in a count and
// does not force the slower way through fetchObjects.
qint64 ManagedObjectContext::countForFetchRequest(const FetchRequest& request, Error* error)
{
    const EntityDescription* entity = entityForRequest(request, error);
    if (!entity)
        return -1;
    const bool pending = hasPendingChangesFor(request, entity);
    PredicateSqlTranslator translator(m_coordinator->schema(), entity, storeIdentifier());
    const PredicateSqlTranslator::Result translated = translator.translate(request.predicate());
    if (!pending && !translated.residual) {
        PersistentStoreCoordinator::SqlQuery query;
        query.where = translated.where;
        query.bindings = translated.bindings;
        qint64 count = m_coordinator->countRows(entity, request.includesSubentities(), query, error);
        if (count < 0)
            return -1;
        // The query carries neither offset nor limit, so both are applied to the number: 12 rows
        // with offset 5 and limit 4 give 7 and then 4, and an offset of 20 gives 0 and not -8.
        count = qMax<qint64>(0, count - request.fetchOffset());
        if (request.fetchLimit() > 0)
            count = qMin<qint64>(count, request.fetchLimit());
        return count;
    }
    QList<ManagedObject*> objects;
    if (!fetchObjects(request, &objects, error))
        return -1;
    // fetchObjects has already applied offset and limit to this list.
    return objects.size();
}

// Moves a registry entry to the object's current ID. The caller has to take oldId before it sets
// the primary key, as objectID gives the new ID afterwards. The new ID must be free: insert
// refuses a second entry for a key, and the refused node would be destroyed together with its
// object.
void ManagedObjectContext::rekey(ManagedObject* object, const ManagedObjectID& oldId)
{
    // Taking the map node out and putting it back moves no object, so raw pointers to it stay
    // valid.
    auto node = m_registry.extract(oldId);
    if (node.empty())
        return;
    node.key() = object->objectID();
    m_registry.insert(std::move(node));
}

// Gives a primary key to each object that has none. Objects with a key are skipped, so a second
// call, for instance after a failed save, does not change an ID already handed out.
bool ManagedObjectContext::assignPermanentIDs(const QList<ManagedObject*>& objects, Error* error)
{
    QHash<const EntityDescription*, QList<ManagedObject*>> byRoot;
    for (ManagedObject* object : objects) {
        if (object->m_context == this && !object->m_detached && object->m_primaryKey == 0)
            byRoot[object->m_entity->rootEntity()] << object;
    }
    for (auto it = byRoot.begin(); it != byRoot.end(); ++it) {
        QList<ManagedObject*>& list = it.value();
        // Sorted by temporary number, so the keys do not depend on the arbitrary order of the set
        // the objects came from.
        std::sort(list.begin(), list.end(), [](ManagedObject* a, ManagedObject* b) { return a->m_temporaryNumber < b->m_temporaryNumber; });
        // One block of keys for each root entity: if 41 comes back for three objects, they get 41,
        // 42 and 43.
        qint64 next = m_coordinator->allocatePrimaryKeys(it.key(), list.size(), error);
        // Keys given for an earlier root stay in place when a later one fails, and the next call
        // passes over those objects.
        if (next <= 0)
            return false;
        for (ManagedObject* object : list) {
            // Taken before the key changes, since rekey needs the ID under which the object is
            // registered now.
            const ManagedObjectID oldId = object->objectID();
            object->m_primaryKey = next++;
            rekey(object, oldId);
        }
    }
    return true;
}

// Gives an unsaved object a key chosen by the caller. It works once for each object and only
// before another key is assigned, and returns false without changing anything otherwise.
bool ManagedObjectContext::assignPrimaryKey(ManagedObject* object, qint64 primaryKey)
{
    if (!object || object->m_context != this || !object->m_inserted || object->m_primaryKey || primaryKey <= 0)
        return false;
    const ManagedObjectID wanted = ManagedObjectID::permanent(object->m_entity, storeIdentifier(), primaryKey);
    // rekey needs the new ID to be free in the registry.
    if (objectRegisteredForID(wanted))
        return false;
    const ManagedObjectID oldId = object->objectID();
    object->m_primaryKey = primaryKey;
    rekey(object, oldId);
    return true;
}

// Assigns the keys ahead of the save. The objects stay inserted and unsaved, but their IDs change
// at once, so a temporary ID kept from before no longer finds them.
bool ManagedObjectContext::obtainPermanentIDsForObjects(const QList<ManagedObject*>& objects, Error* error)
{
    if (!m_coordinator || m_coordinator->persistentStores().isEmpty()) {
        setError(error, StoreError::make(StoreError::PersistentStoreOperation, QStringLiteral("The coordinator has no store.")));
        return false;
    }
    return assignPermanentIDs(objects, error);
}

// Checks all objects to be written or deleted and gathers every failure instead of stopping at the
// first, so a caller can show them together. It changes no sets, and a failed save can be tried
// again after a correction.
bool ManagedObjectContext::validate(Error* error)
{
    QList<Error> errors;
    auto check = [&](ManagedObject* object) {
        const EntityDescription* entity = object->m_entity;
        for (int i = 0; i < entity->propertyCount(); ++i) {
            const PropertyDescription* property = entity->properties()[size_t(i)];
            if (property->isTransient())
                continue;
            Error failure;
            if (isToMany(property)) {
                const auto* relationship = static_cast<const RelationshipDescription*>(property);
                // A relationship that takes any number of members needs no count, and is not read for one.
                if (relationship->isOptional() && relationship->minCount() <= 0 && relationship->maxCount() <= 0)
                    continue;
                const qsizetype count = object->toMany(i).size();
                // An optional relationship may be empty even when it has a minimum: with a minimum
                // of 2 it accepts 0, 2 or 3 members and refuses 1.
                if (count == 0 && relationship->isOptional())
                    continue;
                // A required relationship refuses 0 members even when its minimum is 0.
                if (count < relationship->minCount() || (count == 0 && !relationship->isOptional()))
                    failure = StoreError::make(StoreError::ValidationRelationshipLacksMinimumCount,
                                               QStringLiteral("Too few items in \"%1\".").arg(property->name()));
                else if (relationship->maxCount() > 0 && count > relationship->maxCount())
                    failure = StoreError::make(StoreError::ValidationRelationshipExceedsMaximumCount,
                                               QStringLiteral("Too many items in \"%1\".").arg(property->name()));
            } else if (!property->isOptional()) {
                // Attributes and to-one relationships are both covered here, as both keep their
                // value in this slot. A number 0 or a false is a value and passes.
                const QVariant& value = object->m_values[size_t(i)];
                if (!value.isValid() || value.isNull())
                    failure = StoreError::make(StoreError::ValidationMissingMandatoryProperty,
                                               QStringLiteral("\"%1\" is a required value.").arg(property->name()));
            }
            if (!failure.isNull()) {
                failure.setUserInfoValue(StoreError::ValidationKeyErrorKey, property->name());
                failure.setUserInfoValue(StoreError::ValidationObjectErrorKey, fromObject(object));
                errors << failure;
            }
        }
    };
    for (ManagedObject* object : m_inserted) {
        if (!object->m_deleted)
            check(object);
    }
    for (ManagedObject* object : m_updated) {
        if (!object->m_deleted)
            check(object);
    }
    // deleteObject left Deny relationships untouched, so their targets can still be counted. A
    // target deleted in the same save does not hold the object back, which lets both go together
    // whichever was deleted first.
    for (ManagedObject* object : m_deleted) {
        const EntityDescription* entity = object->m_entity;
        for (int i = 0; i < entity->propertyCount(); ++i) {
            const PropertyDescription* property = entity->properties()[size_t(i)];
            if (!property->isRelationship()
                || static_cast<const RelationshipDescription*>(property)->deleteRule() != DeleteRule::Deny)
                continue;
            bool referenced = false;
            if (isToMany(property)) {
                for (ManagedObject* target : object->toMany(i).list())
                    referenced = referenced || !target->m_deleted;
            } else if (ManagedObject* target = managed(object->m_values[size_t(i)])) {
                referenced = !target->m_deleted;
            }
            if (referenced) {
                Error failure = StoreError::make(StoreError::ValidationRelationshipDeniedDelete,
                                                 QStringLiteral("The object cannot be deleted while \"%1\" is not empty.").arg(property->name()));
                failure.setUserInfoValue(StoreError::ValidationKeyErrorKey, property->name());
                failure.setUserInfoValue(StoreError::ValidationObjectErrorKey, fromObject(object));
                errors << failure;
            }
        }
    }
    if (errors.isEmpty())
        return true;
    if (errors.size() == 1) {
        setError(error, errors.first());
        return false;
    }
    // Several failures become one error with all their descriptions. The first is attached as the
    // underlying error, so its key and object can still be reached.
    Error multiple = StoreError::make(StoreError::ValidationMultipleErrors, QStringLiteral("Multiple validation errors occurred."));
    QVariantList details;
    for (const Error& each : errors)
        details << each.localizedDescription();
    multiple.setUserInfoValue(StoreError::DetailedErrorsKey, details);
    multiple.setUnderlyingError(errors.first());
    setError(error, multiple);
    return false;
}

bool ManagedObjectContext::save(Error* error)
{
    // Hooks and observers run during a save; one that calls save again gets an error here and does
    // not start a second write over the same sets.
    if (m_saving) {
        setError(error, StoreError::make(StoreError::PersistentStoreSave, QStringLiteral("The context is already saving.")));
        return false;
    }
    if (!m_coordinator || m_coordinator->persistentStores().isEmpty()) {
        setError(error, StoreError::make(StoreError::PersistentStoreSave, QStringLiteral("The coordinator has no store.")));
        return false;
    }
    // What the last save deleted is freed here, once the caller has seen it gone and nothing can undo it.
    releaseDetachedObjects();
    // Observers of the change notification can still change objects here, so it is posted before
    // hasChanges decides whether there is anything to write.
    processPendingChanges();
    // Metadata set on the store is reason enough to save, even without a changed object.
    if (!hasChanges() && !m_coordinator->hasUnsavedMetadata())
        return true;
    m_saving = true;
    // Lowers the flag on each way out, the failures below included; otherwise one failed
    // validation would block all later saves.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{m_saving};

    announceWillSave();
    // Up to the coordinator's save a failure leaves the sets of unsaved objects in place, so the
    // caller can correct the cause and save again. Keys already assigned are kept.
    if (!validate(error))
        return false;
    QList<ManagedObject*> inserted;
    for (ManagedObject* object : m_inserted) {
        if (!object->m_deleted)
            inserted << object;
    }
    if (!assignPermanentIDs(inserted, error))
        return false;
    // The set gave them in arbitrary order; sorted by key, the rows and the lists passed on to
    // observers come in a fixed one.
    std::sort(inserted.begin(), inserted.end(), [](ManagedObject* a, ManagedObject* b) { return a->m_primaryKey < b->m_primaryKey; });

    SavedObjects saved;
    saved.inserted = inserted;
    // The insert rows point into the objects' own value vectors, so no object may change or go
    // away between here and the return of the coordinator's save.
    PersistentStoreCoordinator::SaveRequest request = makeSaveRequest(&saved);
    PersistentStoreCoordinator::SaveResult result;
    if (!m_coordinator->save(request, &result, error))
        return false;
    // Has to come before detachSavedDeletions, which clears the updated set that this step still
    // walks.
    takeSaveResult(saved, result);
    detachSavedDeletions();
    // The hooks run when the sets are already cleared, so a change made in didSave counts for the
    // next save. Deleted objects can still be called, because m_detached owns them.
    for (ManagedObject* object : saved.inserted)
        object->didSave();
    for (ManagedObject* object : saved.updated)
        object->didSave();
    for (ManagedObject* object : saved.deleted)
        object->didSave();

    QVariantMap userInfo;
    userInfo.insert(InsertedObjectsKey, objectList(saved.inserted));
    userInfo.insert(UpdatedObjectsKey, objectList(saved.updated));
    userInfo.insert(DeletedObjectsKey, objectList(saved.deleted));
    // Lowered before the notification and not left to the guard, so an observer may save the
    // context again.
    m_saving = false;
    NotificationCenter::defaultCenter().postNotification({DidSaveNotification, this, userInfo});
    return true;
}

void ManagedObjectContext::announceWillSave()
{
    NotificationCenter::defaultCenter().postNotification({WillSaveNotification, this, {}});
    // Taken as a list before the first hook, because willSave may change objects and with them the
    // sets. An object that only becomes changed through another object's willSave is saved too,
    // but its own hook is not called.
    QList<ManagedObject*> touched = insertedObjects() + updatedObjects();
    touched += QList<ManagedObject*>(m_deleted.begin(), m_deleted.end());
    for (ManagedObject* object : touched)
        object->willSave();
    // What willSave changed is part of this save.
    m_saving = false;
    processPendingChanges();
    m_saving = true;
}

// A to-one value as the key to store. No target, a target without a key or one marked deleted
// gives an invalid variant, so no row refers to a row this save removes.
QVariant ManagedObjectContext::storedKeyOf(const QVariant& value)
{
    ManagedObject* target = managed(value);
    if (!target || target->m_primaryKey == 0 || target->m_deleted)
        return {};
    return QVariant::fromValue<qint64>(target->m_primaryKey);
}

// Builds the rows to write and completes the lists in saved, which takeSaveResult, the didSave
// hooks and the final notification work from. The inserted list has to be filled, with keys
// assigned, before the call.
PersistentStoreCoordinator::SaveRequest ManagedObjectContext::makeSaveRequest(SavedObjects* saved)
{
    PersistentStoreCoordinator::SaveRequest request;
    request.mergePolicy = m_mergePolicy;
    for (ManagedObject* object : saved->inserted) {
        addInsertRow(object, &request);
        addJoinChanges(object, true, &request);
    }
    for (ManagedObject* object : m_updated) {
        if (object->m_deleted || object->m_inserted)
            continue;
        // Listed even if it yields no row, as when only transient values changed: its didSave
        // still runs and observers still see it as updated.
        saved->updated << object;
        if (addUpdateRow(object, &request))
            addJoinChanges(object, false, &request);
    }
    for (ManagedObject* object : m_deleted) {
        // An object deleted before its first save has no row to delete.
        if (object->m_version > 0) {
            request.deletes.push_back({object->m_entity, object->m_primaryKey, object->m_version});
            saved->deleted << object;
        }
    }
    return request;
}

// An empty column name marks a property that the entity's own table does not hold.
bool ManagedObjectContext::isStoredInColumn(const EntityDescription* entity, int index) const
{
    return !m_coordinator->schema().entityTable(entity).columns[size_t(index)].isEmpty();
}

void ManagedObjectContext::addInsertRow(ManagedObject* object, PersistentStoreCoordinator::SaveRequest* request) const
{
    PersistentStoreCoordinator::InsertRow row;
    row.entity = object->m_entity;
    row.primaryKey = object->m_primaryKey;
    // A pointer and not a copy, so the row is usable only while the object lives and keeps its
    // values. To-one slots in there hold objects, and their keys therefore travel separately in
    // row.keys.
    row.attributes = &object->m_values;
    for (int i = 0; i < object->m_entity->propertyCount(); ++i) {
        const PropertyDescription* property = object->m_entity->properties()[size_t(i)];
        if (property->isRelationship() && isStoredInColumn(object->m_entity, i))
            row.keys.emplace_back(i, storedKeyOf(object->m_values[size_t(i)]));
    }
    request->inserts.push_back(std::move(row));
}

// Adds no row when only join rows changed.
bool ManagedObjectContext::addUpdateRow(ManagedObject* object, PersistentStoreCoordinator::SaveRequest* request) const
{
    // The result says whether the object has anything to store, in columns or in join tables. On
    // false, makeSaveRequest does not look for join rows.
    PersistentStoreCoordinator::UpdateRow row;
    row.entity = object->m_entity;
    row.primaryKey = object->m_primaryKey;
    row.version = object->m_version;
    bool columns = false;
    bool joins = false;
    if (object->m_changes) {
        for (auto it = object->m_changes->values.constBegin(); it != object->m_changes->values.constEnd(); ++it) {
            const int i = it.key();
            if (!isStoredInColumn(object->m_entity, i))
                continue;
            const PropertyDescription* property = object->m_entity->properties()[size_t(i)];
            // The three vectors run in parallel. After a change of property 2 from "a" to "b",
            // they gain 2, "b" and "a", the last taken from the committed values in m_changes.
            row.properties.push_back(i);
            row.values.push_back(property->isAttribute() ? object->m_values[size_t(i)] : storedKeyOf(object->m_values[size_t(i)]));
            row.originals.push_back(property->isAttribute() ? it.value() : storedKeyOf(it.value()));
            columns = true;
        }
        for (auto it = object->m_changes->toMany.constBegin(); it != object->m_changes->toMany.constEnd(); ++it) {
            if (!object->m_entity->properties()[size_t(it.key())]->isTransient())
                joins = true;
        }
    }
    // Rows of join tables alone change nothing in the object's own row: its version is neither read nor
    // raised (the join rows are written as the members added and removed, which merge by themselves).
    if (!columns)
        return joins;
    if (m_mergePolicy == MergePolicy::Overwrite) {
        // Indexed by property, unlike the vectors above, so slots without a column stay invalid.
        // It holds the unchanged properties as well, and only the Overwrite policy pays for
        // copying them.
        row.allValues.resize(size_t(object->m_entity->propertyCount()));
        for (int i = 0; i < object->m_entity->propertyCount(); ++i) {
            if (!isStoredInColumn(object->m_entity, i))
                continue;
            const PropertyDescription* property = object->m_entity->properties()[size_t(i)];
            row.allValues[size_t(i)] = property->isAttribute() ? object->m_values[size_t(i)] : storedKeyOf(object->m_values[size_t(i)]);
        }
    }
    request->updates.push_back(std::move(row));
    return true;
}

// Writes the to-many changes of one object as join table rows. With isNew there are no earlier
// members to compare with, so each loaded member counts as added.
void ManagedObjectContext::addJoinChanges(ManagedObject* object, bool isNew, PersistentStoreCoordinator::SaveRequest* request) const
{
    const SqlSchema& schema = m_coordinator->schema();
    const EntityDescription* entity = object->m_entity;
    for (int i = 0; i < entity->propertyCount(); ++i) {
        const PropertyDescription* property = entity->properties()[size_t(i)];
        if (!isToMany(property) || property->isTransient())
            continue;
        const auto* relationship = static_cast<const RelationshipDescription*>(property);
        const SqlSchema::RelationshipStorage& storage = schema.storageFor(relationship);
        if (storage.kind != SqlSchema::RelationshipKind::Join && storage.kind != SqlSchema::RelationshipKind::InverseJoin)
            continue;
        const bool changed = isNew || (object->m_changes && object->m_changes->toMany.contains(i));
        const ManagedObject::ToMany* loaded = object->m_toMany ? object->m_toMany->find(i) : nullptr;
        // A relationship that was not loaded has not been touched here, so it is left as stored
        // and not read for the save.
        if (!changed || !loaded)
            continue;
        const QList<ManagedObject*>& now = loaded->list();
        if (storage.ordered) {
            // An ordered relationship is written whole, in its order.
            PersistentStoreCoordinator::OrderedJoin ordered;
            ordered.relationship = relationship;
            ordered.source = object->m_primaryKey;
            for (ManagedObject* target : now) {
                // Members deleted here or without a key are passed over, and the rest keep their
                // order.
                if (target->m_primaryKey && !target->m_deleted)
                    ordered.destinations.push_back(target->m_primaryKey);
            }
            request->orderedJoins.push_back(std::move(ordered));
            continue;
        }
        const RelationshipDescription* inverse = relationship->inverseRelationship();
        // The inverse side keeps an order and writes its join rows whole, so rows for the same
        // pairs are left to it.
        if (storage.kind == SqlSchema::RelationshipKind::InverseJoin && inverse && inverse->isOrdered())
            continue;
        // Otherwise the members added and removed since the last save. A row between two objects this
        // save inserts is written once, from the side that keeps the join table, and needs no check that
        // its objects exist.
        if (isNew) {
            for (ManagedObject* target : now) {
                if (!target->m_primaryKey || target->m_deleted)
                    continue;
                if (storage.kind == SqlSchema::RelationshipKind::InverseJoin && target->m_inserted)
                    continue;
                request->joins.push_back({relationship, object->m_primaryKey, target->m_primaryKey, true, !target->m_inserted});
            }
            continue;
        }
        // Example: [A, B, C] before and [B, C, D] now give one row added for D and one removed for
        // A, while B and C cause none.
        const QList<ManagedObject*> before = object->m_changes->toMany.value(i);
        const QSet<ManagedObject*> beforeSet(before.begin(), before.end());
        for (ManagedObject* target : now) {
            if (!beforeSet.contains(target) && target->m_primaryKey && !target->m_deleted)
                request->joins.push_back({relationship, object->m_primaryKey, target->m_primaryKey, true});
        }
        // The members now are asked of the relationship itself, which keeps them indexed.
        for (ManagedObject* target : before) {
            // A removed member counts even if it is marked deleted, so its join row goes as well.
            // One without a key cannot have had such a row.
            if (!loaded->contains(target) && target->m_primaryKey)
                request->joins.push_back({relationship, object->m_primaryKey, target->m_primaryKey, false});
        }
    }
}

// Takes over the versions the store gave and forgets the committed values, so the objects count as
// unchanged from here on.
void ManagedObjectContext::takeSaveResult(const SavedObjects& saved, const PersistentStoreCoordinator::SaveResult& result)
{
    for (ManagedObject* object : saved.inserted) {
        object->m_inserted = false;
        // Versions are looked up by root entity and key. A new row that the result does not
        // mention starts at 1, which also lifts the object above the 0 of an unsaved one.
        object->m_version = result.versions.value({object->m_entity->rootEntity(), object->m_primaryKey}, 1);
        object->resetChanges();
    }
    for (ManagedObject* object : m_updated) {
        if (object->m_deleted)
            continue;
        // An object that wrote no row of its own, such as one with only join changes, may have no
        // entry and then keeps its version.
        object->m_version = result.versions.value({object->m_entity->rootEntity(), object->m_primaryKey}, object->m_version);
        object->resetChanges();
    }
    // Rows another save changed meanwhile are read again under what this context changed; rows another
    // save deleted turn into faults.
    for (const auto& [root, key] : result.conflicts) {
        if (ManagedObject* object = objectRegisteredForID(ManagedObjectID::permanent(root, storeIdentifier(), key)))
            refreshObject(object, true);
    }
    for (const auto& [root, key] : result.vanished) {
        if (ManagedObject* object = objectRegisteredForID(ManagedObjectID::permanent(root, storeIdentifier(), key)))
            turnIntoFault(object);
    }
}

void ManagedObjectContext::detachSavedDeletions()
{
    // The whole set, including objects never saved, which had no delete row but have to leave the
    // registry too.
    const QList<ManagedObject*> gone(m_deleted.begin(), m_deleted.end());
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    clearPending();
    for (ManagedObject* object : gone) {
        // Lowered here so that a deletion already saved can be told from one still open:
        // undeleteObject looks for m_deleted down and m_detached up.
        object->m_deleted = false;
        object->willTurnIntoFault();
        // The first hook still finds the context through the object; after the detach
        // managedObjectContext gives null, and the second hook has to do without it.
        detach(object);
        object->didTurnIntoFault();
        // Only entries of this list are freed by releaseDetachedObjects at a later save; objects
        // detached in other ways stay until the reset.
        m_savedDeletions.push_back(object);
    }
}

// Moves ownership from the registry to m_detached, so raw pointers to the object stay valid. Its
// attribute values are kept, and undeleteObject relies on that.
void ManagedObjectContext::detach(ManagedObject* object)
{
    // The pointer is compared as well, so an entry that belongs to another object under the same
    // ID is not taken out by mistake.
    auto it = m_registry.find(object->objectID());
    if (it == m_registry.end() || it->second.get() != object)
        return;
    m_detached.emplace(object, std::move(it->second));
    m_registry.erase(it);
    object->m_detached = true;
    // Drops the object's own member lists only. Lists of other objects may still name it, and
    // rollback clears those itself.
    object->m_toMany.reset();
}

// Drops the values and the unsaved changes, so the next access reads the row again. The hook
// before it still sees the old values.
void ManagedObjectContext::turnIntoFault(ManagedObject* object)
{
    object->willTurnIntoFault();
    m_updated.remove(object);
    m_pendingUpdated.remove(object);
    object->m_pending = false;
    object->resetChanges();
    object->clearValues();
    // Only an object with a primary key has a row to load from; without one it stays an object
    // with cleared values.
    object->m_fault = object->m_primaryKey != 0;
    object->didTurnIntoFault();
}

// Without merging, the object drops its values and its unsaved changes. With merging, it takes the
// stored row now and keeps its unsaved changes on top. Inserted objects and objects marked deleted
// are left as they are in both cases.
void ManagedObjectContext::refreshObject(ManagedObject* object, bool mergeChanges)
{
    if (!object || object->m_context != this || object->m_detached || object->m_inserted || object->m_deleted)
        return;
    if (!mergeChanges) {
        if (!object->m_fault)
            turnIntoFault(object);
        return;
    }
    // A fault reads current values on its first access anyway.
    if (object->m_fault)
        return;
    PersistentStoreCoordinator::StoreRow row;
    // If the row cannot be read, the object keeps its values, its changes and its version.
    if (!m_coordinator->loadRow(object->m_entity, object->m_primaryKey, &row))
        return;
    // Fresh values for the unchanged properties; changed ones keep their value over the new base.
    auto fresh = std::make_unique<ManagedObject>();
    fresh->m_entity = object->m_entity;
    fresh->m_context = this;
    fresh->m_detached = true;
    fresh->clearValues();
    fillFromRow(fresh.get(), row);
    const EntityDescription* entity = object->m_entity;
    for (int i = 0; i < entity->propertyCount(); ++i) {
        const PropertyDescription* property = entity->properties()[size_t(i)];
        if (property->isTransient())
            continue;
        if (isToMany(property)) {
            if (object->m_changes && object->m_changes->toMany.contains(i)) {
                mergeStoredMembers(object, i);
                continue;
            }
            if (object->m_toMany && object->m_toMany->find(i)) {
                object->willChangeValueForKey(property->name());
                // Dropping the loaded list is enough, since the next read of the relationship
                // loads the stored members.
                object->m_toMany->remove(i);
                object->didChangeValueForKey(property->name());
            }
            continue;
        }
        const QVariant& stored = fresh->m_values[size_t(i)];
        if (object->m_changes && object->m_changes->values.contains(i)) {
            // Only the base moves. A value read as 1, changed here to 2 and stored by now as 3
            // stays 2, and the next save sends 3 as its original.
            object->m_changes->values[i] = stored;
            continue;
        }
        const QVariant& current = object->m_values[size_t(i)];
        // The type is compared too, because QVariant's comparison converts between numbers: an int
        // 1 equals a double 1.0 by value, but counts as changed here. Two invalid variants are the
        // same.
        const bool same = (!current.isValid() && !stored.isValid()) || (current.metaType() == stored.metaType() && current == stored);
        if (!same) {
            // Notices go out only for values that really differ, so observers are not told of a
            // refresh that brought nothing new.
            object->willChangeValueForKey(property->name());
            object->m_values[size_t(i)] = stored;
            object->didChangeValueForKey(property->name());
        }
    }
    // Goes out with the next update, which is then based on the row just read.
    object->m_version = row.version;
}

void ManagedObjectContext::mergeStoredMembers(ManagedObject* object, int index)
{
    // The members as stored now, with what this context added and removed since it read them on top;
    // what it read becomes the stored members, so the next save writes only its own additions and removals.
    const ManagedObject::ToMany* loaded = object->m_toMany ? object->m_toMany->find(index) : nullptr;
    if (!loaded)
        return;
    // Copied, because loadToMany replaces the list that loaded points to.
    const QList<ManagedObject*> now = loaded->list();
    const QList<ManagedObject*> before = object->m_changes->toMany.value(index);
    const QSet<ManagedObject*> beforeSet(before.begin(), before.end());
    const QSet<ManagedObject*> nowSet(now.begin(), now.end());
    const QString& key = object->m_entity->properties()[size_t(index)]->name();
    object->willChangeValueForKey(key);
    loadToMany(object, index);
    const QList<ManagedObject*> stored = object->m_toMany->find(index)->list();
    // Example: read [A, B, C], here B removed and D added, stored by now [A, B, E]. B is skipped
    // as removed here, E is kept, C is gone from the store, and D comes last: [A, E, D]. Against
    // the new base [A, B, E] the next save adds D and removes B.
    ManagedObject::ToMany merged;
    for (ManagedObject* member : stored) {
        if (beforeSet.contains(member) && !nowSet.contains(member))
            continue;
        merged.append(member);
    }
    for (ManagedObject* member : now) {
        if (!beforeSet.contains(member) && !merged.contains(member))
            merged.append(member);
    }
    object->m_changes->toMany.insert(index, stored);
    object->m_toMany->set(index, std::move(merged));
    object->didChangeValueForKey(key);
}

// Detaches unsaved insertions and turns updated and deleted objects into faults, so they read
// their stored values again on access.
void ManagedObjectContext::rollback()
{
    // The recorded actions would put back values of changes that no longer exist, so they go
    // first.
    dropUndoActions();
    // The lists are copied and the sets cleared before the first hook, so a hook already finds the
    // context without the old changes.
    const QList<ManagedObject*> inserted(m_inserted.begin(), m_inserted.end());
    QList<ManagedObject*> changed(m_updated.begin(), m_updated.end());
    changed += QList<ManagedObject*>(m_deleted.begin(), m_deleted.end());
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    clearPending();
    for (ManagedObject* object : inserted) {
        object->willTurnIntoFault();
        object->m_inserted = false;
        detach(object);
        object->didTurnIntoFault();
    }
    for (ManagedObject* object : changed) {
        if (object->m_detached)
            continue;
        // Version 0 means there is no stored row to read again, so the object is detached and not
        // turned into a fault.
        if (object->m_version == 0) {
            // Inserted and deleted before any save.
            object->m_deleted = false;
            detach(object);
            continue;
        }
        object->m_deleted = false;
        turnIntoFault(object);
    }
    // Objects that still hold rolled-back objects in their relationships read them again.
    for (const auto& [id, object] : m_registry) {
        if (!object->m_toMany)
            continue;
        auto& entries = object->m_toMany->entries;
        // One detached member is enough to drop the whole list, which is then loaded anew on the
        // next access.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const auto& entry) {
                                         for (ManagedObject* member : entry.second.list()) {
                                             if (member->m_detached)
                                                 return true;
                                         }
                                         return false;
                                     }),
                      entries.end());
    }
}

// Empties the context without saving: unsaved changes are lost, and each pointer to one of its
// objects is invalid afterwards. The coordinator and the undo manager stay set.
void ManagedObjectContext::reset()
{
    dropUndoActions();
    // The hooks may use the context (an object stopping its work may wait for results handed to it),
    // so they run over a list taken first, and the registry goes only after them.
    std::vector<ManagedObject*> loaded;
    for (const auto& [id, object] : m_registry) {
        // Faults hold no values to drop, so their hooks are not called.
        if (!object->m_fault)
            loaded.push_back(object.get());
    }
    for (ManagedObject* object : loaded) {
        object->willTurnIntoFault();
        object->didTurnIntoFault();
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    // Has to come before the registry is cleared, as it writes the m_pending flag of objects that
    // must still exist.
    clearPending();
    m_registry.clear();
    m_detached.clear();
    m_savedDeletions.clear();
    m_snapshotted.clear();
    m_snapshotGroup = 0;
}

// Brings the saved changes of another context into this one. Inserted objects are not looked at:
// they have no object here yet and get one when a fetch or a relationship reaches them.
void ManagedObjectContext::mergeChangesFromContextDidSaveNotification(const Notification& notification)
{
    auto localFor = [&](const QVariant& value) -> ManagedObject* {
        auto* other = managed(value);
        if (!other)
            return nullptr;
        // The objects in the notification belong to the other context, so they are matched by ID
        // and not by pointer. One without a counterpart here needs no work.
        return objectRegisteredForID(other->objectID());
    };
    for (const QVariant& value : notification.userInfo.value(UpdatedObjectsKey).toList()) {
        if (ManagedObject* object = localFor(value))
            refreshObject(object, true);
    }
    for (const QVariant& value : notification.userInfo.value(DeletedObjectsKey).toList()) {
        ManagedObject* object = localFor(value);
        if (!object)
            continue;
        // The other context's deletion wins: unsaved changes to the object are dropped with it,
        // and the next save no longer tries to update or delete its row.
        m_updated.remove(object);
        m_deleted.remove(object);
        m_pendingUpdated.remove(object);
        object->m_pending = false;
        object->willTurnIntoFault();
        // The object is not added to m_savedDeletions, so it stays allocated until the reset,
        // since loaded relationships here may still name it.
        detach(object);
        object->didTurnIntoFault();
    }
}

} // namespace platform
