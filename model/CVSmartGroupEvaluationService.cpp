#include "model/CVSmartGroupEvaluationService.h"

#include "model/CVSmartGroup.h"
#include "platform/core/Error.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<CVSmartGroupEvaluationService*> installedService = nullptr;

// No rule evaluation yet: every candidate meets the rules, the scope alone decides.
class CVSmartGroupEvaluationStandIn : public CVSmartGroupEvaluationService {
public:
    class Scope : public Evaluation {
    public:
        QSet<platform::ManagedObjectID> matchingItemIDs(CVSmartGroup& group, const QList<platform::ManagedObjectID>& candidates,
                                                        const platform::PredicatePtr& scope, const std::function<bool()>&,
                                                        platform::Error* error) override
        {
            return itemIDsMatching(group.managedObjectContext(), candidates, scope, error);
        }
    };
    std::shared_ptr<Evaluation> evaluationForSmartGroup(CVSmartGroup&) override { return std::make_shared<Scope>(); }
};

} // namespace

QSet<platform::ManagedObjectID> CVSmartGroupEvaluationService::itemIDsMatching(platform::ManagedObjectContext* context,
                                                                              const QList<platform::ManagedObjectID>& candidates,
                                                                              const platform::PredicatePtr& predicate,
                                                                              platform::Error* error)
{
    // Without a predicate the answer is nothing, not every candidate, and error stays untouched.
    if (!context || candidates.isEmpty() || !predicate)
        return {};
    // Most of the items (a full evaluation): reading them all with the predicate alone and keeping the
    // candidates is far cheaper than handing the store a list of every key to look up.
    if (candidates.size() >= LargeCandidateCount) {
        const qint64 itemCount = context->countForFetchRequest(platform::FetchRequest(QStringLiteral("Item")));
        // Doubling the candidates avoids a rounded half: 3000 candidates among 6000 items take
        // this route (6000 >= 6000), among 6001 they go on to the ID list. A negative count also
        // falls through to the list.
        if (itemCount >= 0 && qint64(candidates.size()) * 2 >= itemCount) {
            platform::Error failure;
            const QList<platform::ManagedObjectID> ids =
                context->executeFetchRequestForObjectIDs(platform::FetchRequest(QStringLiteral("Item"), predicate), &failure);
            if (failure) {
                platform::setError(error, failure);
                return {};
            }
            // The predicate alone also finds items that were not asked about, so only IDs among
            // the candidates may pass.
            const QSet<platform::ManagedObjectID> wanted(candidates.begin(), candidates.end());
            QSet<platform::ManagedObjectID> matching;
            matching.reserve(std::min(ids.size(), candidates.size()));
            for (const platform::ManagedObjectID& id : ids)
                if (wanted.contains(id))
                    matching.insert(id);
            return matching;
        }
    }
    QVariantList wanted;
    wanted.reserve(candidates.size());
    for (const platform::ManagedObjectID& id : candidates)
        wanted << QVariant::fromValue(id);
    platform::FetchRequest request(
        QStringLiteral("Item"),
        platform::Predicate::andPredicate({platform::Predicate::predicateWithFormat(QStringLiteral("self IN %@"), {QVariant(wanted)}), predicate}));
    platform::Error failure;
    const QList<platform::ManagedObjectID> ids = context->executeFetchRequestForObjectIDs(request, &failure);
    if (failure) {
        platform::setError(error, failure);
        return {};
    }
    return QSet<platform::ManagedObjectID>(ids.begin(), ids.end());
}

CVSmartGroupEvaluationService& CVSmartGroupEvaluationService::shared()
{
    if (CVSmartGroupEvaluationService* service = installedService.load())
        return *service;
    static CVSmartGroupEvaluationStandIn standIn;
    return standIn;
}

void CVSmartGroupEvaluationService::setShared(CVSmartGroupEvaluationService* service)
{
    installedService.store(service);
}
