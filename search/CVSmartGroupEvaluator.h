#pragma once

#include "model/CVSmartGroupEvaluationService.h"

#include <QString>

namespace platform {
class SearchIndex;
} // namespace platform

// The evaluation of smart groups' rules, put in the model's place at start-up (install): the rules on
// item values as one predicate on the candidates, and each content rule as a search of the content index
// and of the file-content index ("Files"), matched to the candidates; a "does not contain" content rule
// takes the candidates whose content does not hold the value.
//
// The item rules and the scope are one store fetch; content hits are matched to candidates by ID and by full
// path; all rules intersect, any rule unites. install is called by the application delegate.
class CVSmartGroupEvaluator : public CVSmartGroupEvaluationService {
public:
    static CVSmartGroupEvaluator& sharedEvaluator();
    // Puts the shared evaluator in the model's slot (again: harmless).
    static void install();

    std::shared_ptr<Evaluation> evaluationForSmartGroup(CVSmartGroup& group) override;
    int removeRulesWithMissingLabels(CVSmartGroup& group) override;

    // An evaluation over the given indexes (either may be null).
    static std::shared_ptr<Evaluation> evaluationWithIndexes(std::shared_ptr<platform::SearchIndex> contentIndex,
                                                             std::shared_ptr<platform::SearchIndex> filesIndex);
};
