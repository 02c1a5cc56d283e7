#include "model/CVLibraryOperation.h"

#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "model/CVLibraryModel.h"
#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/MainThread.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "util/LogLine.h"

CVLibraryOperation::CVLibraryOperation() = default;

CVLibraryOperation::~CVLibraryOperation()
{
    // The context goes before the coordinator it works on.
    m_managedObjectContext.reset();
    m_persistentStoreCoordinator.reset();
}

QString CVLibraryOperation::operationClassName() const
{
    return QStringLiteral("CVLibraryOperation");
}

void CVLibraryOperation::start()
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    manager.libraryOperationWillStart(this);
    struct Finish {
        CVLibraryManager& manager;
        CVLibraryOperation* operation;
        ~Finish() { manager.libraryOperationDidFinish(operation); }
    } finish{manager, this};
    platform::Operation::start();
}

void CVLibraryOperation::releaseManagedObjectContext()
{
    m_managedObjectContext.reset();
    m_persistentStoreCoordinator.reset();
}

std::shared_ptr<platform::PersistentStoreCoordinator> CVLibraryOperation::persistentStoreCoordinator()
{
    // Taken once a library is open, then kept.
    if (!m_persistentStoreCoordinator)
        m_persistentStoreCoordinator = CVLibraryManager::sharedManager().openPersistentStoreCoordinator();
    return m_persistentStoreCoordinator;
}

platform::ManagedObjectContext* CVLibraryOperation::managedObjectContext()
{
    if (!m_managedObjectContext) {
        std::shared_ptr<platform::PersistentStoreCoordinator> coordinator = persistentStoreCoordinator();
        if (!coordinator)
            return nullptr;
        // No undo manager: a context has none unless one is given.
        m_managedObjectContext = std::make_unique<platform::ManagedObjectContext>(coordinator);
        m_managedObjectContext->setMergePolicy(platform::MergePolicy::MergeByPropertyObjectTrump);
    }
    return m_managedObjectContext.get();
}

std::shared_ptr<const platform::ManagedObjectModel> CVLibraryOperation::managedObjectModel()
{
    if (!m_managedObjectModel) {
        // The model is immutable once read, so every operation shares the one copy.
        m_managedObjectModel = CVLibraryModel::currentModel();
        if (!m_managedObjectModel)
            util::logLine(platform::formatString(QStringLiteral("%@ unable to open managed object model."), operationClassName()));
    }
    return m_managedObjectModel;
}

CVLibrary* CVLibraryOperation::threadedLibrary()
{
    platform::ManagedObjectContext* context = managedObjectContext();
    platform::Error error;
    QList<platform::ManagedObject*> libraries;
    if (context)
        libraries = context->executeFetchRequest(platform::FetchRequest(QStringLiteral("Library")), &error);
    else
        error = platform::Error::make(CVLibraryManager::CVLibraryManagerErrorDomain, 0,
                                      QStringLiteral("No library is open."));
    if (libraries.isEmpty()) {
        if (error)
            util::logLine(platform::formatString(QStringLiteral("%@ Unable to get library: %@"), operationClassName(),
                                                 error.description()));
        return nullptr;
    }
    return dynamic_cast<CVLibrary*>(libraries.first());
}

void CVLibraryOperation::cancel()
{
    platform::Operation::cancel();
    // A hand-over waiting for the main thread stops waiting now rather than at its next check.
    platform::MainThread::wakeWaiters();
}

bool CVLibraryOperation::handOverObjectIDs(const ObjectIDSets& sets, const std::function<void(const ObjectIDSets&)>& apply)
{
    // The call owns its sets, its function and the operation: a cancelled hand-over stops waiting, and a
    // call already running on the main thread (which may itself be waiting for this operation, as a
    // failed save inside a hand-over does) goes on safely after the operation has finished.
    std::shared_ptr<platform::Operation> self;
    try {
        self = shared_from_this();
    } catch (const std::bad_weak_ptr&) {
    }
    if (isCancelled())
        return false;
    auto call = [self, this, sets, apply]() mutable {
        // Cancelled while the call waited its turn: nothing is applied.
        if (!isCancelled())
            apply(sets);
        // Let go of the operation while its thread still waits and holds it: were the call's copy the
        // last, the operation and its context (all it fetched) would be torn down on the main thread.
        self.reset();
    };
    return platform::MainThread::performAndWaitUnless(std::move(call), [this] { return isCancelled(); });
}

QList<platform::ManagedObject*> CVLibraryOperation::mainContextObjectsWithIDs(const QList<platform::ManagedObjectID>& ids)
{
    QList<platform::ManagedObject*> objects;
    // None after a close: a closed library stays closed until it is loaded again.
    platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().managedObjectContext();
    if (!context)
        return objects;
    objects.reserve(ids.size());
    for (const platform::ManagedObjectID& id : ids)
        if (platform::ManagedObject* object = context->objectWithID(id))
            objects << object;
    return objects;
}

platform::ManagedObject* CVLibraryOperation::existingMainContextObjectWithID(const platform::ManagedObjectID& id)
{
    platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
    return context ? context->existingObjectWithID(id) : nullptr;
}

bool CVLibraryOperation::membershipFetchFailed(const platform::Error& error, const QString& logFormat)
{
    if (!error)
        return false;
    util::logLine(platform::formatString(logFormat, error.description()));
    return true;
}

QList<platform::ManagedObjectID> CVLibraryOperation::objectIDsForObjects(const QList<platform::ManagedObject*>& objects)
{
    QList<platform::ManagedObjectID> ids;
    ids.reserve(objects.size());
    for (platform::ManagedObject* object : objects)
        if (object)
            ids << object->objectID();
    return ids;
}
