#pragma once

#include "platform/core/Error.h"
#include "platform/core/Notification.h"
#include "platform/core/Object.h"
#include "platform/core/UndoManager.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/store/MergePolicy.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QObject;

namespace platform {

// A scratch pad of managed objects over a coordinator. A context is used on one thread (the main context
// on the main thread); other threads work in contexts of their own and pass object IDs. It owns its
// objects: they live until the context is reset or destroyed (deleted and rolled-back objects are kept,
// detached, so pointers held elsewhere stay valid).
//
// Change tracking: every pending-changes pass (at the end of the event-loop turn in which changes were
// made, or when processPendingChanges is called, and before a save) posts ObjectsDidChangeNotification
// with the inserted, updated and deleted objects since the previous pass. save posts WillSave and, after
// the one transaction that writes everything, DidSave with the same three sets.
//
// A context frees its saved deletions once no undo action of it is left. Loaded to-manys keep each member's
// place in a hash, so adds, removals and their change notices (willChangeMembersForKey) take constant time on
// average; the undo manager gets one snapshot of a to-many per undo group (UndoManager::registrationGroup). A
// context given an UndoManager (the main context) records each slot it changes, inserts and deletes, so undo
// and redo restore both sides of relationships; undoing a saved delete brings the object back under its old
// ID.
//
// Prefetching key paths loads each relationship of all fetched objects in one query (and the objects it
// reaches in another); refreshing with merging lays this context's unsaved changes, to-many additions and
// removals included, over what the store holds now. Transformable values are keyed archives read back through
// an allow-list (the value classes plus the attribute's "allowedClasses").
class ManagedObjectContext : public Object {
public:
    static inline const QString ObjectsDidChangeNotification = QStringLiteral("NSManagedObjectContextObjectsDidChangeNotification");
    static inline const QString WillSaveNotification = QStringLiteral("NSManagedObjectContextWillSaveNotification");
    static inline const QString DidSaveNotification = QStringLiteral("NSManagedObjectContextDidSaveNotification");
    // userInfo keys: QVariantList of Object* (ManagedObject).
    static inline const QString InsertedObjectsKey = QStringLiteral("inserted");
    static inline const QString UpdatedObjectsKey = QStringLiteral("updated");
    static inline const QString DeletedObjectsKey = QStringLiteral("deleted");
    static inline const QString RefreshedObjectsKey = QStringLiteral("refreshed");

    explicit ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator = {});
    ~ManagedObjectContext() override;

    PersistentStoreCoordinator* persistentStoreCoordinator() const { return m_coordinator.get(); }
    const std::shared_ptr<PersistentStoreCoordinator>& sharedPersistentStoreCoordinator() const { return m_coordinator; }
    void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);

    // Records how to undo every insert, delete and change of value or relationship (grouped as the undo
    // manager groups, by event unless told otherwise); none by default. The main context has one,
    // operation contexts none. Rollback and reset drop the context's actions.
    UndoManager* undoManager() const { return m_undoManager.get(); }
    void setUndoManager(std::shared_ptr<UndoManager> undoManager);

    MergePolicy mergePolicy() const { return m_mergePolicy; }
    void setMergePolicy(MergePolicy policy) { m_mergePolicy = policy; }

    // Whether objects are made of the classes their entities name (the default), or all of the plain
    // managed-object class, so that no class's own behaviour (an insert that builds related objects, a
    // fetch that reads files) runs. Migrations and tools that copy stores want plain objects.
    bool usesEntityClasses() const { return m_usesEntityClasses; }
    void setUsesEntityClasses(bool flag) { m_usesEntityClasses = flag; }

    // A new object of the entity (with its default values), registered as inserted; null for an unknown
    // or abstract entity.
    ManagedObject* insertNewObjectForEntityForName(const QString& entityName, Error* error = nullptr);
    // Marks object deleted and applies the delete rules of its relationships (nullify and cascade at
    // once; deny is checked when saving).
    void deleteObject(ManagedObject* object);

    QList<ManagedObject*> executeFetchRequest(const FetchRequest& request, Error* error = nullptr);
    QList<ManagedObjectID> executeFetchRequestForObjectIDs(const FetchRequest& request, Error* error = nullptr);
    // -1 on failure.
    qint64 countForFetchRequest(const FetchRequest& request, Error* error = nullptr);

    // The registered object, or a fault for it (not checked against the store until it fires).
    ManagedObject* objectWithID(const ManagedObjectID& id);
    ManagedObject* objectRegisteredForID(const ManagedObjectID& id) const;
    // The object with its values, or null with an error when the store has no such object.
    ManagedObject* existingObjectWithID(const ManagedObjectID& id, Error* error = nullptr);
    bool obtainPermanentIDsForObjects(const QList<ManagedObject*>& objects, Error* error = nullptr);

    bool hasChanges() const;
    bool save(Error* error = nullptr);
    void processPendingChanges();
    // Drops every unsaved change: inserted objects are detached, changed and deleted ones turn into faults.
    void rollback();
    // Forgets every object (they are destroyed).
    void reset();
    // mergeChanges false: the object drops its values and unsaved changes and turns into a fault.
    // mergeChanges true: it reads the stored values again and keeps its unsaved changes on top (for a
    // changed to-many: the stored members with this context's additions and removals).
    void refreshObject(ManagedObject* object, bool mergeChanges);
    // Brings in the changes another context saved: its updated objects registered here are refreshed
    // (keeping local changes) and its deleted ones are detached.
    void mergeChangesFromContextDidSaveNotification(const Notification& notification);

    QList<ManagedObject*> insertedObjects() const;
    QList<ManagedObject*> updatedObjects() const;
    QList<ManagedObject*> deletedObjects() const;
    QList<ManagedObject*> registeredObjects() const;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool tryLock() { return m_mutex.try_lock(); }

    QString className() const override { return QStringLiteral("NSManagedObjectContext"); }

private:
    friend class ManagedObject;
    friend class MigrationManager;
    // Gives an inserted object the primary key it is to be saved under (a migration keeps old keys).
    bool assignPrimaryKey(ManagedObject* object, qint64 primaryKey);

    void fireFault(ManagedObject* object);
    void objectDidChange(ManagedObject* object);
    void loadToMany(ManagedObject* object, int index);
    void mergeStoredMembers(ManagedObject* object, int index);
    // Loads a relationship of many objects at once (and the objects it leads to); answers those objects.
    // Without withMembers only the relationship's lists are read: nothing is answered, and the members
    // stay as they are.
    QList<ManagedObject*> prefetchRelationship(const QList<ManagedObject*>& objects, const QString& key, bool withMembers = true);
    ManagedObject* objectForKey(const EntityDescription* entity, qint64 primaryKey, bool knownEntity);
    ManagedObject* registerRow(PersistentStoreCoordinator::StoreRow& row, bool* created);
    void fillFromRow(ManagedObject* object, PersistentStoreCoordinator::StoreRow& row);
    ManagedObjectID idFor(const ManagedObject* object) const;
    bool assignPermanentIDs(const QList<ManagedObject*>& objects, Error* error);
    void rekey(ManagedObject* object, const ManagedObjectID& oldId);
    void detach(ManagedObject* object);
    void turnIntoFault(ManagedObject* object);
    void scheduleProcessing();
    void registerUndoForChange(ManagedObject* object, int index);
    void restoreValue(ManagedObject* object, int index, const QVariant& value, const QList<ManagedObject*>& members);
    void undeleteObject(ManagedObject* object, bool wasInserted);
    void dropUndoActions();

    // The steps of a save.
    struct SavedObjects {
        QList<ManagedObject*> inserted;
        QList<ManagedObject*> updated;
        QList<ManagedObject*> deleted; // those the store held
    };
    void announceWillSave();
    PersistentStoreCoordinator::SaveRequest makeSaveRequest(SavedObjects* saved);
    void addInsertRow(ManagedObject* object, PersistentStoreCoordinator::SaveRequest* request) const;
    // False when nothing stored changed.
    bool addUpdateRow(ManagedObject* object, PersistentStoreCoordinator::SaveRequest* request) const;
    void addJoinChanges(ManagedObject* object, bool isNew, PersistentStoreCoordinator::SaveRequest* request) const;
    void takeSaveResult(const SavedObjects& saved, const PersistentStoreCoordinator::SaveResult& result);
    void detachSavedDeletions();
    bool isStoredInColumn(const EntityDescription* entity, int index) const;
    // The stored form of a to-one's value: the destination's primary key, or nothing.
    static QVariant storedKeyOf(const QVariant& value);
    // Frees the objects that left the context once no undo action of this context is left.
    void releaseDetachedObjects();
    void clearPending();
    bool validate(Error* error);
    bool fetchObjects(const FetchRequest& request, QList<ManagedObject*>* objects, Error* error);
    static bool fetchedEntityMatches(const FetchRequest& request, const EntityDescription* entity, const ManagedObject* object);
    // Whether unsaved changes of this context can change what the request finds.
    bool hasPendingChangesFor(const FetchRequest& request, const EntityDescription* entity) const;
    const EntityDescription* entityForRequest(const FetchRequest& request, Error* error) const;
    QString storeIdentifier() const;

    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::shared_ptr<UndoManager> m_undoManager;
    mutable QString m_storeIdentifier;
    MergePolicy m_mergePolicy = MergePolicy::Error;
    bool m_usesEntityClasses = true;
    std::unordered_map<ManagedObjectID, std::unique_ptr<ManagedObject>> m_registry;
    // Objects that left the context (deleted and saved, rolled back, merged away) while an undo may
    // still bring them back or a caller still looks at them; freed once nothing can undo them.
    std::unordered_map<ManagedObject*, std::unique_ptr<ManagedObject>> m_detached;
    std::vector<ManagedObject*> m_savedDeletions; // detached by a save that wrote their deletion
    // The to-many slots whose members an undo action of m_snapshotGroup already holds.
    quint64 m_snapshotGroup = 0;
    QSet<QPair<ManagedObject*, int>> m_snapshotted;
    QSet<ManagedObject*> m_inserted;
    QSet<ManagedObject*> m_updated;
    QSet<ManagedObject*> m_deleted;
    QSet<ManagedObject*> m_pendingInserted;
    QSet<ManagedObject*> m_pendingUpdated;
    QSet<ManagedObject*> m_pendingDeleted;
    std::recursive_mutex m_mutex;
    std::unique_ptr<QObject> m_scheduler;
    bool m_processingScheduled = false;
    bool m_saving = false;
    bool m_processing = false;
};

} // namespace platform
