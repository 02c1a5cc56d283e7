/*
 * Works out which items belong to a smart group from its saved rules. An evaluation first runs the
 * item-value rules and the scope as one store fetch, then searches two full-text indexes for each
 * content rule, and finally merges both results by the rule set's all-or-any setting. The
 * evaluator hands such evaluations to the model through the service slot filled by install, giving
 * them the indexes that are open at that moment. Store errors travel out through the error
 * argument, with an empty set as the result.
 */
#include "search/CVSmartGroupEvaluator.h"

#include "platform/core/Error.h"

#include "model/CVSmartGroup.h"
#include "platform/core/Clock.h"
#include "platform/fulltext/SearchIndex.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "search/CVIndexManager.h"
#include "search/CVIndexSearch.h"
#include "search/CVRuleCondition.h"
#include "search/CVSavedRuleSet.h"
#include "search/CVSavedRuleValue.h"

#include <QUrl>

namespace {

using IDSet = QSet<platform::ManagedObjectID>;

// Holds shared ownership of both indexes, so they stay alive for as long as the evaluation does,
// even if their manager lets go of them in the meantime.
class RuleEvaluation : public CVSmartGroupEvaluationService::Evaluation {
public:
    RuleEvaluation(std::shared_ptr<platform::SearchIndex> contentIndex, std::shared_ptr<platform::SearchIndex> filesIndex)
        : m_contentIndex(std::move(contentIndex))
        , m_filesIndex(std::move(filesIndex))
    {
    }

    // Returns the candidates that satisfy the rules within scope. An empty set can mean no match,
    // a missing rule set, context or scope, a cancelled content search, or a failed fetch; only
    // the last sets error.
    IDSet matchingItemIDs(CVSmartGroup& group, const QList<platform::ManagedObjectID>& candidates, const platform::PredicatePtr& scope,
                          const std::function<bool()>& isCancelled, platform::Error* error) override
    {
        // A store fetch that fails ends the evaluation without a result.
        platform::Error failure;
        platform::ManagedObject* ruleSet = group.ruleSet();
        platform::ManagedObjectContext* context = group.managedObjectContext();
        if (!ruleSet || !context || !scope)
            return {};
        const bool matchAll = CVSavedRuleSet::matchAll(ruleSet);
        IDSet matches;
        // The rules on item values and the scope in one fetch.
        const platform::PredicatePtr predicate = CVSavedRuleSet::libraryPredicate(ruleSet, platform::Clock::current().now());
        // Without a predicate no fetch runs and matches stays empty, which the final merge has to
        // take into account.
        if (predicate)
            matches = CVSmartGroupEvaluationService::itemIDsMatching(context, candidates, platform::Predicate::andPredicate({predicate, scope}),
                                                                     &failure);
        if (failure) {
            platform::setError(error, failure);
            return {};
        }
        // Cancellation here returns the item-rule matches alone, so a caller that cancels must not
        // take the result as complete.
        if (!CVSavedRuleSet::searchesContent(ruleSet) || isCancelled())
            return matches;

        // Content rules need the scope without the item rules: under "any", an item that fails the
        // item rules may still match by content. The set also serves as the base from which "does
        // not contain" subtracts.
        const IDSet inScope = CVSmartGroupEvaluationService::itemIDsMatching(context, candidates, scope, &failure);
        if (failure) {
            platform::setError(error, failure);
            return {};
        }
        // Stays unset until the first content rule has run, which tells "no result yet" from
        // "nothing found". Starting from an empty set would make each intersection empty. Rules
        // yielding {1, 2} and {2, 3} give {2} for all and {1, 2, 3} for any.
        std::optional<IDSet> content;
        for (platform::ManagedObject* rule : CVSavedRuleSet::ruleValues(ruleSet)) {
            if (CVSavedRuleValue::predicateType(rule) != 1)
                continue;
            const IDSet hits = contentHits(context, CVSavedRuleValue::valueObject(rule).toString(), inScope, isCancelled, &failure);
            if (failure) {
                platform::setError(error, failure);
                return {};
            }
            // A search cut short has incomplete hits, and for "does not contain" those would turn
            // into wrongly included items, so nothing is returned.
            if (isCancelled())
                return {};
            // "Does not contain" is every candidate but those whose content holds the value.
            const IDSet ruleResult =
                CVSavedRuleValue::conditionType(rule) == CVRuleDoesNotContainCondition ? IDSet(inScope).subtract(hits) : hits;
            if (!content)
                content = ruleResult;
            else if (matchAll)
                content->intersect(ruleResult);
            else
                content->unite(ruleResult);
        }
        // With item matches {1, 2, 3} and content {2, 3, 4}, all gives {2, 3} and any gives {1, 2,
        // 3, 4}. When all must match but there are no item rules, matches is empty, so uniting
        // returns the content result unchanged where intersecting would lose it.
        if (matchAll && predicate)
            return matches.intersect(*content);
        return matches.unite(*content);
    }

private:
    // The candidates whose content (content index) or file text (file-content index) holds value.
    IDSet contentHits(platform::ManagedObjectContext* context, const QString& value, const IDSet& candidates,
                      const std::function<bool()>& isCancelled, platform::Error* error)
    {
        IDSet hits;
        const QString term = CVSavedRuleValue::searchTermForValue(value);
        platform::PersistentStoreCoordinator* coordinator = context->persistentStoreCoordinator();
        // This index names items by object URI, so the coordinator is needed to turn its hits into
        // IDs.
        if (auto search = CVIndexSearch::indexSearchWithTerm(term, m_contentIndex); search && coordinator) {
            bool more = true;
            // The found list grows from round to round; seen marks how far it has been handled. If
            // it grows from 10 to 25 entries, the second round looks only at indexes 10 to 24.
            qsizetype seen = 0;
            while (more && !isCancelled()) {
                more = search->search();
                const QStringList& found = search->foundItemURIs();
                for (; seen < found.size(); ++seen) {
                    const platform::ManagedObjectID id = coordinator->managedObjectIDForURIRepresentation(QUrl(found.at(seen)));
                    // The index also covers items outside the scope, and a URI may no longer
                    // resolve to an ID; both are dropped here.
                    if (!id.isNull() && candidates.contains(id))
                        hits.insert(id);
                }
            }
        }
        if (auto search = CVIndexSearch::indexSearchWithTerm(term, m_filesIndex)) {
            bool more = true;
            // Runs to the end before reading any hit, so that the paths can be matched in a single
            // fetch afterwards.
            while (more && !isCancelled())
                more = search->search();
            // The file leg names files: the candidates whose files they are, found by their full paths.
            QVariantList paths;
            for (const QString& url : search->foundItemURIs())
                if (const QUrl file(url); file.isLocalFile())
                    paths << file.toLocalFile();
            if (!paths.isEmpty() && !isCancelled()) {
                const QList<platform::ManagedObjectID> candidateList(candidates.begin(), candidates.end());
                // Limited to the candidates, so a file found by path cannot bring in an item from
                // outside the scope. A failure lands in error, which the caller checks before
                // using the hits.
                hits.unite(CVSmartGroupEvaluationService::itemIDsMatching(context, candidateList,
                                           platform::Predicate::predicateWithFormat(QStringLiteral("absoluteFilename IN %@"), {QVariant(paths)}),
                                           error));
            }
        }
        return hits;
    }

    std::shared_ptr<platform::SearchIndex> m_contentIndex;
    std::shared_ptr<platform::SearchIndex> m_filesIndex;
};

} // namespace

CVSmartGroupEvaluator& CVSmartGroupEvaluator::sharedEvaluator()
{
    // Created on first use and kept until the program ends, so the pointer that install passes on
    // stays valid.
    static CVSmartGroupEvaluator evaluator;
    return evaluator;
}

void CVSmartGroupEvaluator::install()
{
    CVSmartGroupEvaluationService::setShared(&sharedEvaluator());
}

std::shared_ptr<CVSmartGroupEvaluationService::Evaluation> CVSmartGroupEvaluator::evaluationWithIndexes(
    std::shared_ptr<platform::SearchIndex> contentIndex, std::shared_ptr<platform::SearchIndex> filesIndex)
{
    return std::make_shared<RuleEvaluation>(std::move(contentIndex), std::move(filesIndex));
}

std::shared_ptr<CVSmartGroupEvaluationService::Evaluation> CVSmartGroupEvaluator::evaluationForSmartGroup(CVSmartGroup&)
{
    // The indexes open now; a job never opens them itself.
    CVIndexManager* indexes = CVIndexManager::openManager();
    return evaluationWithIndexes(indexes ? indexes->contentIndex() : nullptr, indexes ? indexes->filesIndex() : nullptr);
}

int CVSmartGroupEvaluator::removeRulesWithMissingLabels(CVSmartGroup& group)
{
    platform::ManagedObjectContext* context = group.managedObjectContext();
    if (!context)
        return 0;
    // The list is complete before the first deletion, so the rule set is not walked while it
    // changes. The deletions are left unsaved in the group's context.
    const QList<platform::ManagedObject*> missing = CVSavedRuleSet::rulesWithMissingLabels(group.ruleSet());
    for (platform::ManagedObject* rule : missing)
        context->deleteObject(rule);
    return int(missing.size());
}
