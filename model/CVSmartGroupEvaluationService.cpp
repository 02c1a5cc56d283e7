#include "model/CVSmartGroupEvaluationService.h"

#include "model/CVItem.h"

#include <atomic>

namespace {

std::atomic<CVSmartGroupEvaluationService*> installedService = nullptr;

// No rule evaluation yet: every candidate meets the rules, the scope alone decides.
class CVSmartGroupEvaluationStandIn : public CVSmartGroupEvaluationService {
public:
    class AllItems : public Evaluation {
    public:
        QSet<platform::ManagedObjectID> matchingItemIDs(CVSmartGroup&, const QList<CVItem*>& candidates,
                                                        const std::function<bool()>&) override
        {
            QSet<platform::ManagedObjectID> ids;
            for (CVItem* item : candidates)
                ids.insert(item->objectID());
            return ids;
        }
    };
    std::shared_ptr<Evaluation> evaluationForSmartGroup(CVSmartGroup&) override { return std::make_shared<AllItems>(); }
};

} // namespace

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
