#include "search/CVSmartGroupEvaluator.h"

#include "model/CVItem.h"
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

#include <QHash>
#include <QUrl>

namespace {

using IDSet = QSet<platform::ManagedObjectID>;

class RuleEvaluation : public CVSmartGroupEvaluationService::Evaluation {
public:
    RuleEvaluation(std::shared_ptr<platform::SearchIndex> contentIndex, std::shared_ptr<platform::SearchIndex> filesIndex)
        : m_contentIndex(std::move(contentIndex))
        , m_filesIndex(std::move(filesIndex))
    {
    }

    IDSet matchingItemIDs(CVSmartGroup& group, const QList<CVItem*>& candidates, const std::function<bool()>& isCancelled) override
    {
        platform::ManagedObject* ruleSet = group.ruleSet();
        if (!ruleSet)
            return {};
        const bool matchAll = CVSavedRuleSet::matchAll(ruleSet);
        IDSet matches;
        const platform::PredicatePtr predicate = CVSavedRuleSet::libraryPredicate(ruleSet, platform::Clock::current().now());
        if (predicate) {
            for (CVItem* item : candidates)
                if (predicate->evaluateWithObject(platform::fromObject(item)))
                    matches.insert(item->objectID());
        }
        if (!CVSavedRuleSet::searchesContent(ruleSet) || isCancelled())
            return matches;

        IDSet all;
        for (CVItem* item : candidates)
            all.insert(item->objectID());
        std::optional<IDSet> content;
        for (platform::ManagedObject* rule : CVSavedRuleSet::ruleValues(ruleSet)) {
            if (CVSavedRuleValue::predicateType(rule) != 1)
                continue;
            const IDSet hits = contentHits(group, CVSavedRuleValue::valueObject(rule).toString(), candidates, all, isCancelled);
            if (isCancelled())
                return {};
            // "Does not contain" is every candidate but those whose content holds the value.
            const IDSet ruleResult = CVSavedRuleValue::conditionType(rule) == CVRuleDoesNotContainCondition ? IDSet(all).subtract(hits) : hits;
            if (!content)
                content = ruleResult;
            else if (matchAll)
                content->intersect(ruleResult);
            else
                content->unite(ruleResult);
        }
        if (matchAll && predicate)
            return matches.intersect(*content);
        return matches.unite(*content);
    }

private:
    // The candidates whose content (content index) or file text (file-content index) holds value.
    IDSet contentHits(CVSmartGroup& group, const QString& value, const QList<CVItem*>& candidates, const IDSet& all,
                      const std::function<bool()>& isCancelled)
    {
        IDSet hits;
        const QString term = CVSavedRuleValue::searchTermForValue(value);
        platform::PersistentStoreCoordinator* coordinator =
            group.managedObjectContext() ? group.managedObjectContext()->persistentStoreCoordinator() : nullptr;
        if (auto search = CVIndexSearch::indexSearchWithTerm(term, m_contentIndex); search && coordinator) {
            bool more = true;
            qsizetype seen = 0;
            while (more && !isCancelled()) {
                more = search->search();
                const QStringList& found = search->foundItemURIs();
                for (; seen < found.size(); ++seen) {
                    const platform::ManagedObjectID id = coordinator->managedObjectIDForURIRepresentation(QUrl(found.at(seen)));
                    if (!id.isNull() && all.contains(id))
                        hits.insert(id);
                }
            }
        }
        if (auto search = CVIndexSearch::indexSearchWithTerm(term, m_filesIndex)) {
            QHash<QString, platform::ManagedObjectID> byFileURL;
            for (CVItem* item : candidates)
                if (const QString path = item->absoluteFilename(); !path.isEmpty())
                    byFileURL.insert(QUrl::fromLocalFile(path).toString(), item->objectID());
            bool more = true;
            qsizetype seen = 0;
            while (more && !isCancelled()) {
                more = search->search();
                const QStringList& found = search->foundItemURIs();
                for (; seen < found.size(); ++seen)
                    if (auto it = byFileURL.constFind(found.at(seen)); it != byFileURL.constEnd())
                        hits.insert(it.value());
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
    const QList<platform::ManagedObject*> missing = CVSavedRuleSet::rulesWithMissingLabels(group.ruleSet());
    for (platform::ManagedObject* rule : missing)
        context->deleteObject(rule);
    return int(missing.size());
}
