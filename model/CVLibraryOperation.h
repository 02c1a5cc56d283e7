#pragma once

#include "platform/core/Operation.h"
#include "platform/store/ManagedObjectID.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace platform {
class Error;
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
} // namespace platform

class CVLibrary;

// Base of every background job on the open library (computed-group updates, imports, exports, sync,
// index and tagging jobs, thumbnails). Each operation has its own context on the library's shared
// coordinator, with the merge policy of the main context (property by property, the in-memory object
// winning) and no undo manager, and sees the root object as that context reads it.
//
// The contract subclasses keep: a job is made on the main thread with object IDs only; main() reads what
// it needs in the operation's own context, checks isCancelled() between stages and computes sets of
// object IDs; it hands them to the main thread with handOverObjectIDs, which waits until the main thread
// has applied them, so the answer is applied before the operation finishes. A job that changes the store
// saves its own context; the main context then takes the changes in through refreshLibrary or through the
// objects the job names.
//
// While it runs the operation is known to the library manager, which cancels it and waits for it before
// the library is closed.
//
// Every hand-over ends its wait when the operation is cancelled and applies nothing then
// (MainThread::performAndWaitUnless), so a save that fails inside a hand-over, which waits for that very
// operation, cannot hang.
class CVLibraryOperation : public platform::Operation {
public:
    // Named sets of object IDs, as handed to the main thread.
    using ObjectIDSets = QHash<QString, QList<platform::ManagedObjectID>>;

    CVLibraryOperation();
    ~CVLibraryOperation() override;

    void start() override;
    void cancel() override;

    // The following are called on the operation's own thread, normally from main().
    // The manager's coordinator at the first call while a library is open, kept for the operation's life
    // even if the library is closed meanwhile; null while no library has been open.
    std::shared_ptr<platform::PersistentStoreCoordinator> persistentStoreCoordinator();
    // The operation's own context, made on first call; null without a coordinator.
    platform::ManagedObjectContext* managedObjectContext();
    // The library model, for entity descriptions of the subclass's own; null (logged) when it cannot be
    // read. Fetches go through the context.
    std::shared_ptr<const platform::ManagedObjectModel> managedObjectModel();
    // The root object as the operation's context reads it; null (logged) when the fetch fails.
    CVLibrary* threadedLibrary();

    // The class name used in log lines.
    virtual QString operationClassName() const;

protected:
    // Lets the operation's context and its hold on the coordinator go once the job has no more use for
    // them, so a job kept alive after its end (by its activity row) keeps no store open.
    void releaseManagedObjectContext();
    // Runs apply on the main thread with sets and blocks until it has returned, or until the operation is
    // cancelled: a cancelled operation applies nothing, the wait ends at once, and an apply already running
    // is left to finish alone (it gets copies of what it is given, and the operation stays alive for it).
    // Answers whether apply ran to its end. The
    // main thread's waits serve this call, so a main thread waiting for this operation cannot deadlock
    // with it, not even from inside apply itself. apply checks isCancelled() before it changes anything.
    bool handOverObjectIDs(const ObjectIDSets& sets, const std::function<void(const ObjectIDSets&)>& apply);
    // On the main thread: the objects of ids in the library manager's main context; none once the library
    // is closed.
    static QList<platform::ManagedObject*> mainContextObjectsWithIDs(const QList<platform::ManagedObjectID>& ids);
    // On the main thread: those of them that are of class T and not deleted.
    template <typename T>
    static QList<T*> liveMainContextObjectsWithIDs(const QList<platform::ManagedObjectID>& ids)
    {
        QList<T*> result;
        for (platform::ManagedObject* object : mainContextObjectsWithIDs(ids))
            if (auto* typed = dynamic_cast<T*>(object); typed && !typed->isDeleted())
                result << typed;
        return result;
    }
    // On the main thread: the object of id in the open library's main context, when it still exists there;
    // none once the library is closed.
    static platform::ManagedObject* existingMainContextObjectWithID(const platform::ManagedObjectID& id);
    // The same, when it is of class T and not deleted.
    template <typename T>
    static T* liveMainContextObjectWithID(const platform::ManagedObjectID& id)
    {
        auto* typed = dynamic_cast<T*>(existingMainContextObjectWithID(id));
        return typed && !typed->isDeleted() ? typed : nullptr;
    }
    // The rule every background check of a group's or a bundle's members keeps: a check whose store
    // fetch failed hands nothing over, so the members stay as they are until a check succeeds; a failed
    // fetch never reads as "nothing matches". Answers whether error tells of a failure, and then logs
    // logFormat filled with the error's description (once, by the check that met it).
    static bool membershipFetchFailed(const platform::Error& error, const QString& logFormat);
    // The object IDs of objects, for a job made on the main thread.
    static QList<platform::ManagedObjectID> objectIDsForObjects(const QList<platform::ManagedObject*>& objects);

private:
    std::shared_ptr<platform::PersistentStoreCoordinator> m_persistentStoreCoordinator;
    std::shared_ptr<const platform::ManagedObjectModel> m_managedObjectModel;
    std::unique_ptr<platform::ManagedObjectContext> m_managedObjectContext;
};
