#pragma once

#include "model/CVLibraryOperation.h"
#include "model/CVSmartGroupEvaluationService.h"

// The evaluation of a smart group over candidate items, in the operation's own context: the candidates
// the group's rules select (through the evaluation the service prepared on the main thread) inside the
// group's scope (its groupPredicate, asked of the group object of this context) are matched, the others
// fail; the result goes to the main thread, which the job waits for, in slices of at most
// ResultSliceSize candidates, so applying a result over a large library never holds the main thread
// long. A cancelled evaluation does not call back (no further slice is handed over).
//
// Each slice takes a few milliseconds on the main thread. An evaluation of more than one slice may hold the
// library's autosave until it has ended (holdAutosaveUntilDone): its slices' memberships are then saved
// together once, instead of by autosaves between them that each go over every item changed so far.
class CVSmartGroupUpdateOperation : public CVLibraryOperation {
public:
    CVSmartGroupUpdateOperation(const platform::ManagedObjectID& groupID, const QList<platform::ManagedObjectID>& itemIDs,
                                std::shared_ptr<CVSmartGroupEvaluationService::Evaluation> evaluation = nullptr);
    static std::shared_ptr<CVSmartGroupUpdateOperation> operationForSmartGroup(
        const platform::ManagedObjectID& groupID, const QList<platform::ManagedObjectID>& itemIDs,
        std::shared_ptr<CVSmartGroupEvaluationService::Evaluation> evaluation = nullptr);

    static constexpr qsizetype ResultSliceSize = 1000;

    void main() override;
    QString operationClassName() const override;

    // On the main thread, before the operation is queued: holds the autosave of context's library until
    // the operation is gone, whether it finished, was cancelled or never ran.
    void holdAutosaveUntilDone(const platform::ManagedObjectContext* context);

private:
    std::shared_ptr<void> m_autosaveHold;
    platform::ManagedObjectID m_groupID;
    QList<platform::ManagedObjectID> m_itemIDs;
    std::shared_ptr<CVSmartGroupEvaluationService::Evaluation> m_evaluation;
};
