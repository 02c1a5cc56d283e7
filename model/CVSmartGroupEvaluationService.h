#pragma once

#include "platform/store/ManagedObjectID.h"
#include "platform/store/Predicate.h"

#include <QList>
#include <QSet>

#include <functional>
#include <memory>

namespace platform {
class Error;
class ManagedObjectContext;
} // namespace platform

class CVSmartGroup;

// What smart groups need of the rule evaluation, which lives with the search code: which candidate items
// a group's rules select. The search library takes this place at start-up (setShared); until then the
// stand-in takes every rule as met, so a group holds the items of its scope.
class CVSmartGroupEvaluationService {
public:
    // One evaluation, prepared on the main thread when a job is queued (it may hold what the job needs
    // of the main thread, such as the open content indexes) and run on the job's thread.
    class Evaluation {
    public:
        virtual ~Evaluation() = default;
        // The candidates the group's rules select inside scope (a predicate on items), read through the
        // group's context (the job's); isCancelled is asked between the slow steps. A store fetch that
        // fails fills error and answers none: no result, not "nothing matches".
        virtual QSet<platform::ManagedObjectID> matchingItemIDs(CVSmartGroup& group, const QList<platform::ManagedObjectID>& candidates,
                                                                const platform::PredicatePtr& scope,
                                                                const std::function<bool()>& isCancelled,
                                                                platform::Error* error = nullptr) = 0;
    };

    // The candidates that meet predicate, in one store fetch ("self IN %@" and the predicate, values
    // bound; from LargeCandidateCount candidates on, when they are at least half of the items, the
    // predicate alone, its result narrowed to the candidates in memory); a failed fetch fills error and
    // answers none.
    static constexpr qsizetype LargeCandidateCount = 2000;
    static QSet<platform::ManagedObjectID> itemIDsMatching(platform::ManagedObjectContext* context,
                                                           const QList<platform::ManagedObjectID>& candidates,
                                                           const platform::PredicatePtr& predicate,
                                                           platform::Error* error = nullptr);

    virtual ~CVSmartGroupEvaluationService() = default;

    // The service in place: the one set, or the stand-in.
    static CVSmartGroupEvaluationService& shared();
    // Puts service in place (null puts the stand-in back). Not owned; keep it alive while it is set.
    static void setShared(CVSmartGroupEvaluationService* service);

    // On the main thread, for a job about to be queued.
    virtual std::shared_ptr<Evaluation> evaluationForSmartGroup(CVSmartGroup& group) = 0;
    // Deletes the group's rules on labels that were deleted (in the group's context) and answers how
    // many went.
    virtual int removeRulesWithMissingLabels(CVSmartGroup& group) { (void)group; return 0; }
};
