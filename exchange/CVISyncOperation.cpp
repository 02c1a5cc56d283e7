/*
 * Runs one sync session of the open library: pushes its records to the sync engine, then applies
 * the changes pulled from other computers. main() saves the library, lets performSync() lead the
 * session through its steps and publishes the outcome, which is kept under m_mutex for readers on
 * other threads. Records are read through the operation's own context, while pulled changes are
 * written and saved through the main context with the operation waiting. The push is finished
 * before the pull begins, and the new anchors are committed last.
 */
#include "exchange/CVISyncOperation.h"

#include "exchange/CVISyncManager.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVLibraryObject.h"
#include "model/CVRatingGroup.h"
#include "model/CVSmartGroup.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVUntaggedGroup.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"
#include "platform/sync/SyncSession.h"
#include "util/LogLine.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString IdentifierKey = QStringLiteral("identifier");
// The one field whose size counts towards a batch's data; the other fields of a record are not
// measured.
const QString FileSyncDataKey = QStringLiteral("fileSyncData");

// One pulled change as the main thread applies it and hands back its outcome.
struct HandOver {
    platform::SyncChange::Type type = platform::SyncChange::Type::Add;
    QString entityName;
    // The identifier the local object has before the change, when that can differ from the one in
    // the record. Empty means the object is looked up by the record's own identifier.
    QString originalIdentifier;
    // Travels both ways: the main thread gets the values to apply and puts the object's final
    // identifier back in, which applyChange() then reports to the session.
    QVariantMap record;
    // Set on the main thread in place of throwing across the thread hop; applyChange() reads it
    // once the call has returned.
    platform::Error error;
};

// Walks from the entity itself up through its superentities, so Item and whatever descends from
// it, at any depth, count as batched. A null entity gives false.
bool isBatchedEntity(const platform::EntityDescription* entity)
{
    for (const platform::EntityDescription* each = entity; each; each = each->superentity()) {
        if (each->name() == QLatin1String("Item"))
            return true;
    }
    return false;
}

} // namespace

// Announces the operation before the caller receives it. This is done here and not in the
// constructor, so that observers are handed a finished object that a shared pointer already owns.
std::shared_ptr<CVISyncOperation> CVISyncOperation::make()
{
    auto operation = std::make_shared<CVISyncOperation>();
    platform::Object* object = operation.get();
    auto post = [object] {
        platform::NotificationCenter::defaultCenter().postNotificationName(CVISyncOperationWillStartNotification, object);
    };
    // The observers have run by the time make() returns, on whichever thread it was called:
    // directly on the main thread, otherwise by a hop there that is waited for.
    if (platform::MainThread::isMainThread())
        post();
    else
        platform::MainThread::performAndWait(post);
    return operation;
}

// The logging switch is read once, so a session logs in the same way from start to end even if the
// default is changed meanwhile.
CVISyncOperation::CVISyncOperation()
    : m_loggingEnabled(platform::UserDefaults::standardUserDefaults().boolForKey(CVSyncDebugKey))
{
}

void CVISyncOperation::setDelegate(std::shared_ptr<CVISyncOperationDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

// Hands out a shared hold, taken under the lock. The caller can then call the delegate with the
// lock released, and the delegate stays alive for the call even if setDelegate() replaces it at
// that moment.
std::shared_ptr<CVISyncOperationDelegate> CVISyncOperation::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate;
}

platform::Error CVISyncOperation::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

// Empty until performSync() has returned: main() copies the list out of the session then, so it
// outlives the session.
QList<platform::SyncConflict> CVISyncOperation::conflicts() const
{
    std::lock_guard lock(m_mutex);
    return m_conflicts;
}

QList<platform::SyncProblem> CVISyncOperation::problems() const
{
    std::lock_guard lock(m_mutex);
    return m_problems;
}

bool CVISyncOperation::succeeded() const
{
    std::lock_guard lock(m_mutex);
    return m_succeeded;
}

// The delegate is looked up on the main thread at the moment of the call, and the operation waits
// until it has returned. That wait is what lets callers pass lambdas that capture their locals by
// reference. Without a delegate nothing is called.
void CVISyncOperation::informDelegate(const std::function<void(CVISyncOperationDelegate*)>& call)
{
    platform::MainThread::performAndWait([this, call] {
        if (auto target = delegate())
            call(target.get());
    });
}

// Tells the delegate on the calling thread, after the operation itself has been marked cancelled.
// The session is left alone here; cancelCheck() passes the cancellation on to it from the
// operation's own thread.
void CVISyncOperation::cancel()
{
    CVLibraryOperation::cancel();
    if (auto target = delegate())
        target->syncOperationWillCancel(this);
}

// Asked between steps of the session. True means the caller has to return at once, and the
// session, if one has begun, has been told. Before beginSession() there is none, hence the null
// check.
bool CVISyncOperation::cancelCheck()
{
    if (!isCancelled())
        return false;
    if (m_session)
        m_session->cancelSyncing();
    return true;
}

// The common end of each way through main(): success, failure, exception or no sync folder.
// Observers and the delegate hear of it first, then the groups are brought up to date; the library
// can be closed by then, so it may be null.
void CVISyncOperation::endStep()
{
    platform::MainThread::performAndWait([this] {
        platform::NotificationCenter::defaultCenter().postNotificationName(CVISyncOperationDidEndNotification, this);
        if (auto target = delegate())
            target->syncOperationDidEnd(this);
        if (CVLibrary* library = CVLibraryManager::sharedManager().library()) {
            library->checkSystemGroups();
            library->updateGroups();
            // Pulled records change memberships through the relationships, which tell no window; the
            // lists of groups and items are told once here, as a group's own changes tell them.
            if (m_appliedChanges > 0 && library->libraryGroup())
                platform::NotificationCenter::defaultCenter().postNotificationName(CVGroup::CVGroupItemsDidChangeNotification,
                                                                                   library->libraryGroup());
        }
    });
}

void CVISyncOperation::main()
{
    CVISyncManager& manager = CVISyncManager::sharedManager();
    bool enabled = false;
    // The manager belongs to the main thread, so even this question is asked there. The same goes
    // for the engine and the anchors below.
    platform::MainThread::performAndWait([&] { enabled = manager.isSyncServiceEnabled(); });
    if (!enabled) {
        // No sync folder: nothing to do, which is no failure.
        {
            std::lock_guard lock(m_mutex);
            m_succeeded = true;
        }
        endStep();
        return;
    }
    // Cleaning up and saving come before the session, because the push reads through the
    // operation's own context and not from unsaved objects of the main one.
    platform::MainThread::performAndWait([] {
        CVLibraryManager& libraries = CVLibraryManager::sharedManager();
        libraries.cleanupTags();
        libraries.saveLibrary();
    });
    // A shared hold on this operation, in the form the manager's bookkeeping calls take.
    std::shared_ptr<platform::Operation> self = shared_from_this();
    try {
        platform::Error error;
        const bool ok = performSync(&error);
        {
            // The outcome is stored in one go under the lock, before anyone is told of the end, so
            // a listener that asks for error() or conflicts() gets the final values. Conflicts and
            // problems are copied now because the session is let go at the end of main().
            std::lock_guard lock(m_mutex);
            m_succeeded = ok;
            m_error = error;
            if (m_session) {
                m_conflicts = m_session->conflicts();
                m_problems = m_session->problems();
            }
        }
        // Goes through a copy returned by conflicts(), so the lock is not held while the lines are
        // written.
        for (const platform::SyncConflict& conflict : conflicts()) {
            util::logLine(platform::formatString(QStringLiteral("Sync: \"%@\" of %@ became \"%@\"; the value \"%@\" of another computer was older"),
                                                 conflict.propertyName, conflict.recordIdentifier,
                                                 conflict.winningValue.toString(), conflict.losingValue.toString()));
        }
        // A cancelled session arrives here as ok too, since performSync() returns true when it
        // stops for a cancellation; only a real failure takes the other branch and logs an error.
        if (ok) {
            platform::MainThread::performAndWait([&] { manager.syncOperationDidFinish(self); });
        } else {
            util::logLine(platform::formatString(QStringLiteral("Error when syncing: %@"), error.description()));
            platform::MainThread::performAndWait([&] { manager.syncOperationDidCancel(self); });
        }
        endStep();
        if (m_session)
            m_session->finishSyncing();
    } catch (const std::exception& exception) {
        util::logLine(platform::formatString(QStringLiteral("Exception when trying to sync: %@"), QString::fromUtf8(exception.what())));
        {
            // An exception leaves performSync() without a result, so it is turned into an error
            // here and the manager and the listeners still hear that the session is over.
            std::lock_guard lock(m_mutex);
            m_succeeded = false;
            m_error = platform::Error::fromException(exception, CVISyncOperationErrorDomain);
        }
        platform::MainThread::performAndWait([&] { manager.syncOperationDidCancel(self); });
        endStep();
    }
    // The session goes before the engine it was begun on. The operation's hold on the engine lasts
    // until here, so a library switch in mid-session cannot take the engine away from it.
    m_session.reset();
    m_engine.reset();
    releaseManagedObjectContext();
}

// Leads the session through its fixed order: engine, anchors, begin, push, pull, commit. False
// comes with an error and means failure; true means finished, or stopped early by a cancellation.
bool CVISyncOperation::performSync(platform::Error* error)
{
    CVISyncManager& manager = CVISyncManager::sharedManager();
    platform::Error engineError;
    platform::MainThread::performAndWait([&] { m_engine = manager.sharedEngineForCurrentLibrary(&engineError); });
    // A missing engine and an unregistered client give the same error, 10003. What kept the engine
    // from opening, if known, goes along as the underlying error.
    if (!m_engine || !m_engine->isClientRegistered(CVISyncManager::CVAppSyncClientIdentifier)) {
        util::logLine(QStringLiteral("No sync client"));
        platform::Error failure = platform::Error::make(CVISyncOperationErrorDomain, 10003,
                                                        platform::localizedString(QStringLiteral("No sync client registered.")));
        if (engineError)
            failure.setUnderlyingError(engineError);
        platform::setError(error, failure);
        return false;
    }
    const QStringList names = CVISyncManager::syncEntityNames();
    QMap<QString, QString> lastAnchors;
    for (const QString& name : names) {
        QString anchor;
        platform::MainThread::performAndWait([&] { anchor = manager.lastAnchorForEntityName(name); });
        if (!anchor.isEmpty())
            lastAnchors.insert(name, anchor);
    }
    // A fast sync needs a last anchor for each entity. With 22 names and 21 anchors the sizes
    // differ, so the session is begun with no anchors at all and the entities are reset below.
    const bool fast = lastAnchors.size() == names.size();
    platform::Error beginError;
    m_session = m_engine->beginSession(names, fast ? lastAnchors : QMap<QString, QString>(), &beginError);
    if (!m_session) {
        // The folder's own reason (not there, not writable) goes with the error, for the activity row.
        platform::Error failure = platform::Error::make(CVISyncOperationErrorDomain, 10002,
                                                        platform::localizedString(QStringLiteral("Timeout waiting to start sync.")));
        if (beginError) {
            failure.setUnderlyingError(beginError);
            failure.setLocalizedFailureReason(beginError.localizedDescription());
        }
        platform::setError(error, failure);
        return false;
    }
    std::shared_ptr<platform::Operation> self = shared_from_this();
    // The manager learns of the running operation before observers and the delegate do, and not
    // before a session exists: the failures above return without a start being announced.
    platform::MainThread::performAndWait([&] {
        manager.syncOperationDidStart(self);
        platform::NotificationCenter::defaultCenter().postNotificationName(CVISyncOperationDidStartNotification, this);
        if (auto target = delegate())
            target->syncOperationDidStart(this);
    });
    if (cancelCheck())
        return true;
    // Has to come before the first record is read for the push; the user may cancel during the
    // wait, so that is checked again afterwards.
    waitForGroupUpdates();
    if (cancelCheck())
        return true;
    // Without a full set of anchors the session cannot tell what changed since last time, so it is
    // told that the client starts afresh for all the entities.
    if (!fast)
        m_session->clientDidResetEntityNames(names);
    informDelegate([this, &names](CVISyncOperationDelegate* target) { target->syncOperationWillStartPushing(this, unsigned(names.size())); });
    m_session->clientWantsToPushAllRecordsForEntityNames(names);
    // The wish to push everything is stated for all names first; the session then decides entity
    // by entity, and only the names it agrees to are pushed.
    QStringList pushList;
    for (const QString& name : names) {
        if (cancelCheck())
            return true;
        if (m_session->shouldPushAllRecordsForEntityName(name))
            pushList.append(name);
    }
    QMap<QString, QString> nextAnchors;
    for (const QString& name : pushList) {
        if (cancelCheck())
            return true;
        if (!pushRecordsForEntityName(name, error))
            return false;
        // pushRecordsForEntityName() also returns true when it was cancelled halfway. Without this
        // check an entity pushed in part would get a next anchor as if it were complete.
        if (isCancelled())
            return true;
        QString anchor;
        platform::MainThread::performAndWait([&] { anchor = manager.nextAnchorForEntityName(name); });
        if (!anchor.isEmpty())
            nextAnchors.insert(name, anchor);
    }
    if (!m_session->clientFinishedPushingChangesWithNextAnchors(nextAnchors, error))
        return false;
    informDelegate([this](CVISyncOperationDelegate* target) { target->syncOperationDidFinishPushingChanges(this); });
    if (cancelCheck())
        return true;
    platform::Error pullError;
    // False without an error is no failure: the session then ends here, with nothing pulled and no
    // commit.
    if (!m_session->prepareToPullChangesForEntityNames(names, &pullError)) {
        if (pullError) {
            platform::setError(error, pullError);
            return false;
        }
        return true;
    }
    informDelegate([this](CVISyncOperationDelegate* target) { target->syncOperationWillStartPullingChanges(this); });
    QStringList pullList;
    for (const QString& name : names) {
        if (cancelCheck())
            return true;
        if (m_session->shouldPullChangesForEntityName(name))
            pullList.append(name);
    }
    // The entities for which at least one change was handled. Their anchors are read anew after
    // the pull.
    QStringList applied;
    for (const QString& name : pullList) {
        std::unique_ptr<platform::SyncChangeEnumerator> changes = m_session->changeEnumeratorForEntityNames({name});
        platform::SyncChange change;
        while (changes->next(&change)) {
            // Cancellation is looked at between changes, so a change that has been started is
            // carried through to its save or its rollback.
            if (cancelCheck())
                return true;
            if (!applyChange(change, name, error))
                return false;
            if (!applied.contains(name))
                applied.append(name);
        }
        if (cancelCheck())
            return true;
    }
    // Entities with pulled changes get an anchor read now; the others keep the one from the push.
    // If A and B were pushed and changes came for B and C, then B and C get new anchors and A
    // keeps its earlier one. An entity whose new anchor is empty falls back to its push anchor, if
    // it has one.
    QMap<QString, QString> committedAnchors;
    for (const QString& name : applied) {
        QString anchor;
        platform::MainThread::performAndWait([&] { anchor = manager.nextAnchorForEntityName(name); });
        if (!anchor.isEmpty())
            committedAnchors.insert(name, anchor);
    }
    for (auto it = nextAnchors.constBegin(); it != nextAnchors.constEnd(); ++it) {
        if (!committedAnchors.contains(it.key()))
            committedAnchors.insert(it.key(), it.value());
    }
    return m_session->clientCommittedAcceptedChangesWithNextAnchors(committedAnchors, error);
}

// A round collects the unfinished work on the main thread, waits for it and saves. A round that
// found nothing ends the loop; after GroupUpdateRounds rounds the session goes on even if more
// work has turned up.
void CVISyncOperation::waitForGroupUpdates()
{
    // The computed groups, the smart groups and the system tag bundles bring their members up to date in
    // the background after each save. What they have still to apply belongs to the library as the user
    // left it, so it is waited for and saved before anything is read for the push: it goes out now, with
    // the records it belongs to. Left to a later session it would count as an edit newer than whatever the
    // other computers did meanwhile, and would bring back an item deleted there. Their results, saved,
    // start checks of their own, which change nothing more; a few rounds see them through.
    for (int round = 0; round < GroupUpdateRounds && !isCancelled(); ++round) {
        // Shared holds, so the operations can still be asked whether they have finished after
        // their queues have let them go.
        QList<std::shared_ptr<platform::Operation>> pending;
        platform::MainThread::performAndWait([&pending] {
            CVLibraryManager& libraries = CVLibraryManager::sharedManager();
            CVLibrary* library = libraries.library();
            platform::ManagedObjectContext* main = libraries.managedObjectContext();
            // With no library open the list stays empty, and the round ends without waiting.
            if (!library || !main)
                return;
            QList<platform::OperationQueue*> queues;
            for (int itemType = CVMinItemType; itemType <= CVMaxItemType; ++itemType)
                if (CVItemTypeGroup* group = library->standardSmartGroupWithItemType(itemType))
                    queues << group->operationQueue();
            for (CVRatingGroup* group : library->ratingGroups())
                queues << group->operationQueue();
            if (CVUntaggedGroup* group = library->untaggedGroup())
                queues << group->operationQueue();
            for (int type = CVMinSystemTagType; type <= CVMaxSystemTagType; ++type)
                if (CVSystemTagBundle* bundle = library->systemTagBundleOfType(type))
                    queues << bundle->operationQueue();
            for (platform::ManagedObject* object : main->executeFetchRequest(platform::FetchRequest(QStringLiteral("SmartGroup"))))
                if (auto* group = dynamic_cast<CVSmartGroup*>(object))
                    queues << group->operationQueue();
            for (platform::OperationQueue* queue : queues)
                if (queue)
                    pending += queue->operations();
        });
        // Cancelling ends the wait even though the groups' operations go on. With an empty list
        // the condition holds at once.
        platform::MainThread::waitUntil([this, &pending] {
            if (isCancelled())
                return true;
            return std::all_of(pending.begin(), pending.end(), [](const auto& operation) { return operation->isFinished(); });
        });
        // Results applied since the session's first save are saved even when nothing is left to wait for.
        platform::MainThread::performAndWait([] { CVLibraryManager::sharedManager().saveLibrary(); });
        if (pending.isEmpty())
            return;
    }
}

// Pushes the entity's records in one of two ways: all objects fetched together for light entities,
// or identifiers first and then objects one by one for items. Stopping for a cancellation returns
// true, so the caller has to check for it.
bool CVISyncOperation::pushRecordsForEntityName(const QString& syncEntityName, platform::Error* error)
{
    const QString entityName = CVISyncManager::libraryEntityNameForSyncEntityName(syncEntityName);
    platform::ManagedObjectContext* context = managedObjectContext();
    auto model = managedObjectModel();
    const platform::EntityDescription* entity = model ? model->entityNamed(entityName) : nullptr;
    // An entity the library's model does not have gives nothing to push. It is still reported as
    // started and finished, so a delegate counting entities reaches its total.
    if (!context || !entity) {
        informDelegate([&](CVISyncOperationDelegate* target) { target->syncOperationWillStartPushingChangesForEntityName(this, syncEntityName); });
        informDelegate([&](CVISyncOperationDelegate* target) { target->syncOperationDidFinishPushingChangesForEntityName(this, syncEntityName); });
        return true;
    }
    platform::FetchRequest request(entityName);
    // Objects of a subentity are left out, so they are not pushed a second time under the name of
    // their parent entity.
    request.setIncludesSubentities(false);
    informDelegate([&](CVISyncOperationDelegate* target) { target->syncOperationWillStartPushingChangesForEntityName(this, syncEntityName); });
    if (!isBatchedEntity(entity)) {
        platform::Error fetchError;
        const QList<platform::ManagedObject*> objects = context->executeFetchRequest(request, &fetchError);
        if (fetchError) {
            platform::setError(error, fetchError);
            return false;
        }
        for (platform::ManagedObject* object : objects) {
            if (cancelCheck())
                return true;
            if (auto* libraryObject = dynamic_cast<CVLibraryObject*>(object))
                m_session->pushChangesFromRecord(libraryObject->syncRecord(), libraryObject->identifier());
        }
        if (!isCancelled())
            informDelegate([&](CVISyncOperationDelegate* target) { target->syncOperationDidFinishPushingChangesForEntityName(this, syncEntityName); });
        return true;
    }
    // Items carry their files: batches of at most 50 records that end after the record taking the data
    // past 20 MiB. The identifiers' order is read once, then sliced batch by batch.
    request.setSortDescriptors({platform::SortDescriptor(IdentifierKey)});
    // Only the identifiers are fetched, however many items there are; the objects are loaded
    // singly in the loop below.
    platform::Error fetchError;
    const QList<platform::ManagedObjectID> ids = context->executeFetchRequestForObjectIDs(request, &fetchError);
    if (fetchError) {
        platform::setError(error, fetchError);
        return false;
    }
    const qint64 count = ids.size();
    // Takes up where an earlier call of this operation stopped for the same entity; 0 the first
    // time.
    qint64 index = m_entityBatchCounts.value(syncEntityName, 0);
    // The body runs at least once, so an entity without items still reports a share of 1.0.
    do {
        if (cancelCheck())
            return true;
        const qint64 start = index;
        // With 120 items and a batch size of 50, the batches run from 0 to 50, 50 to 100 and 100
        // to 120, unless the data bound ends one sooner.
        const qint64 end = start + std::min<qint64>(count - start, BatchSize);
        qint64 bytes = 0;
        while (index < end && !isCancelled()) {
            platform::ManagedObject* object = context->existingObjectWithID(ids[index]);
            // Moved on before the object is looked at, so one that has been deleted since the
            // fetch, or is no library object, is passed over and cannot hold up the loop.
            ++index;
            auto* libraryObject = dynamic_cast<CVLibraryObject*>(object);
            if (!libraryObject)
                continue;
            const QVariantMap record = libraryObject->syncRecord();
            bytes += record.value(FileSyncDataKey).toByteArray().size();
            m_session->pushChangesFromRecord(record, libraryObject->identifier());
            // The record has been handed to the session by now, so the item's file data need not
            // stay loaded in the context for the rest of the push.
            context->refreshObject(object, false);
            // Checked after the push, so a record larger than the bound still goes out. With items
            // of 8 MiB the sum runs 8, 16, 24, and the batch ends after the third; the next one
            // starts with the fourth.
            if (bytes > BatchDataBound)
                break;
        }
        m_entityBatchCounts.insert(syncEntityName, index);
        // The share of this batch alone, not the running total: 120 items in batches of 50, 50 and
        // 20 report about 0.42, 0.42 and 0.17, which the delegate has to add up.
        const double share = count == 0 ? 1.0 : double(index - start) / double(count);
        if (!isCancelled())
            informDelegate([&](CVISyncOperationDelegate* target) { target->syncOperationDidPushPercentageOfChanges(this, share, syncEntityName); });
    } while (index < count);
    return true;
}

// Works in three steps: finds the local object in the operation's context, has the main thread
// change and save it, then tells the session the outcome. A change refused as already present, or
// whose object is gone, returns true and lets the session go on; an error from the main thread
// returns false and ends it.
bool CVISyncOperation::applyChange(const platform::SyncChange& change, const QString& syncEntityName, platform::Error* error)
{
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return true;
    // Earlier changes of this session were saved through the main context. The library and the
    // groups are refreshed so that the lookup below does not go by what this context loaded before
    // them.
    context->lock();
    if (CVLibrary* library = threadedLibrary())
        context->refreshObject(library, false);
    platform::FetchRequest groups(QStringLiteral("Group"));
    for (platform::ManagedObject* group : context->executeFetchRequest(groups))
        context->refreshObject(group, false);
    context->unlock();

    HandOver handOver;
    handOver.type = change.type;
    handOver.entityName = CVISyncManager::libraryEntityNameForSyncEntityName(syncEntityName);
    QVariantMap record = change.record;
    record.insert(CVLibraryObject::CVSyncRemapppedIdentifiersKey, m_remappedIdentifiers);
    QString identifier = record.value(IdentifierKey).toString();
    // When the change renames the record, the local object still has the old identifier. For a
    // record X that becomes Y, the lookups use X on both threads, while the record carries Y into
    // the update.
    if (change.type == platform::SyncChange::Type::Modify && change.changedProperties.contains(IdentifierKey)) {
        identifier = change.recordIdentifier;
        handOver.originalIdentifier = change.recordIdentifier;
    }
    // A record without an identifier takes the one the session knows it by. It is also put into
    // the record, because the main thread reads it from there.
    if (identifier.isEmpty()) {
        identifier = change.recordIdentifier;
        record.insert(IdentifierKey, identifier);
    }
    if (m_loggingEnabled)
        util::logLine(platform::formatString(QStringLiteral("Sync: Applying change: %@"), change.recordIdentifier));
    CVLibraryObject* object = CVLibraryObject::libraryObjectForEntityName(handOver.entityName, context, identifier);
    if (change.type == platform::SyncChange::Type::Add) {
        // An ordinary object that is already here is not overwritten by an add. The refusal
        // concerns this one record only, so the session continues.
        if (object && object->canDeleteForSync()) {
            if (m_loggingEnabled)
                util::logLine(platform::formatString(QStringLiteral("Refusing add of object with identifier %@ as it already exists."), identifier));
            m_session->clientRefusedChangesForRecordWithIdentifier(change.recordIdentifier);
            return true;
        }
        // What exists but may not be deleted by sync takes over the incoming values instead of
        // being refused.
        if (object) {
            handOver.originalIdentifier = identifier;
        } else if (CVLibraryObject::libraryObjectForEntityNameIsSystemObject(handOver.entityName, context)) {
            // The library's own system object of that kind takes the record.
            platform::FetchRequest request(handOver.entityName);
            // The kind of system object is matched by its value and not by its identifier: an
            // incoming RatingGroup with rating 3 gives the condition rating == 3. Other system
            // entities have no filter, and the first object found is taken.
            request.setIncludesSubentities(false);
            const QString filterKey = handOver.entityName == QLatin1String("ItemTypeGroup")   ? QStringLiteral("itemType")
                                      : handOver.entityName == QLatin1String("RatingGroup")    ? QStringLiteral("rating")
                                      : handOver.entityName == QLatin1String("SystemTagBundle") ? QStringLiteral("systemTagType")
                                                                                               : QString();
            if (!filterKey.isEmpty())
                request.setPredicate(platform::Predicate::predicateWithFormat(QStringLiteral("%K == %@"), {filterKey, record.value(filterKey)}));
            const QList<platform::ManagedObject*> found = context->executeFetchRequest(request);
            auto* local = found.isEmpty() ? nullptr : dynamic_cast<CVLibraryObject*>(found.first());
            // With "A1" here and "B7" coming in, "B7" is greater and is reported as lost. On the
            // other computer "A1" comes in against "B7", is not greater, and is taken over, so
            // both end with "A1".
            if (local && change.recordIdentifier > local->identifier()) {
                // Two libraries that each made this system object under an identifier of their own
                // (the system tag bundles) keep the smaller of the two. Were each to take the other's,
                // they would trade identities at every session and never settle. The other library
                // takes this one's when it pulls it; its own record then goes as a deletion.
                m_session->clientLostRecordWithIdentifier(change.recordIdentifier, false);
                return true;
            }
            // The main thread finds the object by its present identifier, while the record brings
            // in the new one.
            if (local)
                handOver.originalIdentifier = local->identifier();
            else
                util::logLine(platform::formatString(QStringLiteral("Unable to find system object for entity, creating: %@"), syncEntityName));
        }
        // An added record is applied under the identifier the session knows it by, also where the
        // local object had another until now.
        record.insert(IdentifierKey, change.recordIdentifier);
    } else if (!object) {
        if (m_loggingEnabled)
            util::logLine(platform::formatString(QStringLiteral("Lost record with identifier %@"), change.recordIdentifier));
        // A modification or deletion of something this library does not have cannot be applied;
        // the session is told so and goes on with the next change.
        m_session->clientLostRecordWithIdentifier(change.recordIdentifier, false);
        return true;
    }
    handOver.record = record;
    // The object is looked up again in the main context, as objects of the operation's context are
    // not used on the main thread. Capturing handOver by reference works because the call waits.
    platform::MainThread::performAndWait([this, &handOver] {
        QVariantMap dictionary;
        Q_UNUSED(dictionary);
        platform::ManagedObjectContext* main = CVLibraryManager::sharedManager().managedObjectContext();
        // The user can close the library between two changes; this becomes an error that ends the
        // session.
        if (!main) {
            handOver.error = platform::Error::make(CVISyncOperationErrorDomain, 10001,
                                                   platform::localizedString(QStringLiteral("The library was closed during sync.")));
            return;
        }
        try {
            const QString lookFor = handOver.originalIdentifier.isEmpty() ? handOver.record.value(IdentifierKey).toString()
                                                                           : handOver.originalIdentifier;
            CVLibraryObject* target = CVLibraryObject::libraryObjectForEntityName(handOver.entityName, main, lookFor);
            // Only an add may create an object. A modification or deletion whose target is gone by
            // now creates nothing.
            if (!target && handOver.type == platform::SyncChange::Type::Add) {
                if (m_loggingEnabled)
                    util::logLine(platform::formatString(QStringLiteral("Adding new object for entity %@ with identifier: %@"),
                                                         handOver.entityName, lookFor));
                target = dynamic_cast<CVLibraryObject*>(main->insertNewObjectForEntityForName(handOver.entityName));
            }
            if (!target)
                return;
            if (handOver.type != platform::SyncChange::Type::Delete) {
                platform::Error failure;
                // Validation comes before the update, so a record that is turned down there has
                // not touched the object. An update that fails halfway is undone by the rollback,
                // or its leftovers would go out with the next save.
                if (!target->validateSyncRecord(handOver.record, &failure) || !target->updateFromSyncRecord(handOver.record, &failure)) {
                    handOver.error = failure ? failure
                                             : platform::Error::make(CVISyncOperationErrorDomain, 10001,
                                                                     platform::localizedString(QStringLiteral("A change from another computer could not be applied.")));
                    main->rollback();
                    return;
                }
                // Read back from the object, as the update decides which identifier it ends up
                // with.
                handOver.record.insert(IdentifierKey, target->identifier());
            } else if (target->canDeleteForSync()) {
                // The path has to be asked for while the object still exists. Only items and
                // folders have one; for other objects it stays empty and no file is removed.
                QString path;
                if (auto* item = dynamic_cast<CVItem*>(target))
                    path = item->libraryAbsoluteFilename();
                else if (auto* folder = dynamic_cast<CVFolder*>(target))
                    path = folder->absoluteFilename();
                if (!path.isEmpty() && QFileInfo::exists(path)) {
                    platform::Error removeError;
                    // A file that cannot be removed is logged and no more: the object is deleted
                    // all the same.
                    if (!platform::FileManager::defaultManager().removeItem(path, &removeError))
                        util::logLine(platform::formatString(QStringLiteral("Unable to delete file during sync: %@"), removeError.description()));
                }
                main->deleteObject(target);
                platform::NotificationCenter::defaultCenter().postNotificationName(CVISyncOperationDidRemoveObjectsNotification, this);
            } else {
                return;
            }
            platform::Error saveError;
            // Each change is saved by itself, so a failed save rolls back this change and leaves
            // those applied before it in the store.
            if (!main->save(&saveError)) {
                util::logLine(platform::formatString(QStringLiteral("Error saving during sync: %@"), saveError.description()));
                handOver.error = saveError;
                main->rollback();
            }
        } catch (const std::exception& exception) {
            util::logLine(platform::formatString(QStringLiteral("Exception when applying sync changes: %@"), QString::fromUtf8(exception.what())));
            handOver.error = platform::Error::make(CVISyncOperationErrorDomain, 10001,
                                                   platform::formatString(platform::localizedString(QStringLiteral("An exception occurred while applying sync changes: %@")),
                                                                          QString::fromUtf8(exception.what())));
            main->rollback();
        }
    });
    // The session hears of the refusal as well as the caller, so the record does not pass for
    // accepted when the sync stops here.
    if (handOver.error) {
        platform::setError(error, handOver.error);
        m_session->clientRefusedChangesForRecordWithIdentifier(change.recordIdentifier);
        return false;
    }
    // endStep() looks at this count to decide whether the windows' lists have to be told.
    ++m_appliedChanges;
    if (change.type == platform::SyncChange::Type::Delete)
        return true;
    // The new identifier is passed on only if it differs. A record "X7" whose object ends as "X7"
    // gives an empty string; if the object ends as "B2", the session is told "B2" so that it can
    // follow the record under that name.
    const QString newIdentifier = handOver.record.value(IdentifierKey).toString();
    m_session->clientAcceptedChangesForRecordWithIdentifier(
        change.recordIdentifier, handOver.record,
        !newIdentifier.isEmpty() && newIdentifier != change.recordIdentifier ? newIdentifier : QString());
    return true;
}
