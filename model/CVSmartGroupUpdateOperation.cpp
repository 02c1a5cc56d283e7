/*
 * Runs one evaluation of a smart group on the job's thread and carries the outcome to the main
 * thread. The candidate IDs are split into matched and failed, then both lists are handed over in
 * slices; only IDs cross between the threads, and each side looks up its own objects. Cancellation
 * is asked again after the fetch and before each slice, so slices already applied stay applied. An
 * autosave hold, when wanted, must be taken before queuing and lives as long as the operation
 * object.
 */
#include "model/CVSmartGroupUpdateOperation.h"

#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "model/CVSmartGroup.h"
#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/MainThread.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "util/LogLine.h"

#include <QSet>

#include <algorithm>

namespace {
const QString MatchedKey = QStringLiteral("matchedItemIDs");
const QString FailedKey = QStringLiteral("failedItemIDs");
} // namespace

CVSmartGroupUpdateOperation::CVSmartGroupUpdateOperation(const platform::ManagedObjectID& groupID,
                                                         const QList<platform::ManagedObjectID>& itemIDs,
                                                         std::shared_ptr<CVSmartGroupEvaluationService::Evaluation> evaluation)
    : m_groupID(groupID)
    , m_itemIDs(itemIDs)
    , m_evaluation(std::move(evaluation))
{
}

std::shared_ptr<CVSmartGroupUpdateOperation> CVSmartGroupUpdateOperation::operationForSmartGroup(
    const platform::ManagedObjectID& groupID, const QList<platform::ManagedObjectID>& itemIDs,
    std::shared_ptr<CVSmartGroupEvaluationService::Evaluation> evaluation)
{
    return std::make_shared<CVSmartGroupUpdateOperation>(groupID, itemIDs, std::move(evaluation));
}

void CVSmartGroupUpdateOperation::holdAutosaveUntilDone(const platform::ManagedObjectContext* context)
{
    // A second call changes nothing, so one operation takes one hold and gives back one.
    if (!context || m_autosaveHold)
        return;
    CVLibraryManager::managerForContext(context).holdAutosave();
    // Let go on the main thread once the operation goes, and only while the same library is open: a
    // close lets go of every hold itself.
    struct Hold {
        const platform::ManagedObjectContext* context;
        ~Hold()
        {
            // The pointer is copied because this Hold is gone by the time the queued call runs.
            const platform::ManagedObjectContext* held = context;
            platform::MainThread::performLater([held] {
                CVLibraryManager& manager = CVLibraryManager::managerForContext(held);
                if (manager.managedObjectContext() == held)
                    manager.releaseAutosave();
            });
        }
    };
    // The shared pointer to void still remembers how to destroy a Hold, so dropping the member
    // with the operation runs the release above.
    m_autosaveHold = std::shared_ptr<Hold>(new Hold{context});
}

QString CVSmartGroupUpdateOperation::operationClassName() const
{
    return QStringLiteral("CVSmartGroupUpdateOperation");
}

void CVSmartGroupUpdateOperation::main()
{
    if (isCancelled() || m_itemIDs.isEmpty())
        return;
    QList<platform::ManagedObjectID> matched;
    QList<platform::ManagedObjectID> failed;
    try {
        platform::ManagedObjectContext* context = managedObjectContext();
        if (!context)
            return;
        auto* group = dynamic_cast<CVSmartGroup*>(context->existingObjectWithID(m_groupID));
        if (!group)
            return;
        const platform::PredicatePtr scope = group->groupPredicate();
        // The candidates are judged in the store (one fetch of IDs per part of the rules), so none is
        // loaded into this context for it.
        platform::Error error;
        const QSet<platform::ManagedObjectID> kept =
            m_evaluation ? m_evaluation->matchingItemIDs(*group, m_itemIDs, scope, [this] { return isCancelled(); }, &error)
                         : CVSmartGroupEvaluationService::itemIDsMatching(context, m_itemIDs, scope, &error);
        // This must come before the split: a failed fetch leaves kept empty, and every candidate
        // would then be reported as no longer belonging to the group.
        if (membershipFetchFailed(error, operationClassName() + QStringLiteral(" Unable to fetch items: %@")) || isCancelled())
            return;
        for (const platform::ManagedObjectID& id : std::as_const(m_itemIDs))
            (kept.contains(id) ? matched : failed) << id;
    } catch (const std::exception& exception) {
        util::logLine(platform::formatString(QStringLiteral("Ignoring exception: %@"), QString::fromUtf8(exception.what())));
        return;
    }
    if (isCancelled())
        return;
    const platform::ManagedObjectID groupID = m_groupID;
    // Captures the ID alone and finds the group anew for every slice, so a group that is gone
    // between two slices is passed over.
    const auto apply = [groupID](const ObjectIDSets& sets) {
        auto* group = liveMainContextObjectWithID<CVSmartGroup>(groupID);
        if (!group)
            return;
        group->smartGroupUpdateOperationDidMatchItems(liveMainContextObjectsWithIDs<CVItem>(sets.value(MatchedKey)),
                                                      liveMainContextObjectsWithIDs<CVItem>(sets.value(FailedKey)));
    };
    qsizetype matchedAt = 0;
    qsizetype failedAt = 0;
    do {
        if (isCancelled())
            return;
        // Matched IDs fill a slice first and failed ones take the room left. With 1500 matched and
        // 700 failed the slices hold 1000 and 0, then 500 and 500, then 0 and 200.
        const qsizetype matchedCount = std::min(matched.size() - matchedAt, ResultSliceSize);
        const qsizetype failedCount = std::min(failed.size() - failedAt, ResultSliceSize - matchedCount);
        const ObjectIDSets slice{{MatchedKey, matched.mid(matchedAt, matchedCount)}, {FailedKey, failed.mid(failedAt, failedCount)}};
        matchedAt += matchedCount;
        failedAt += failedCount;
        // A hand-over that answers false ends the job, and the remaining slices are not handed
        // over.
        if (!handOverObjectIDs(slice, apply))
            return;
    } while (matchedAt < matched.size() || failedAt < failed.size());
}
