#include "model/CVSmartGroupUpdateOperation.h"

#include "model/CVItem.h"
#include "model/CVSmartGroup.h"
#include "platform/core/Format.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "util/LogLine.h"

#include <QSet>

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
        QVariantList wanted;
        for (const platform::ManagedObjectID& id : std::as_const(m_itemIDs))
            wanted << QVariant::fromValue(id);
        platform::FetchRequest request(QStringLiteral("Item"),
                                       platform::Predicate::predicateWithFormat(QStringLiteral("self IN %@"), {QVariant(wanted)}));
        request.setReturnsObjectsAsFaults(false);
        request.setRelationshipKeyPathsForPrefetching({QStringLiteral("groups"), QStringLiteral("tags")});
        QList<CVItem*> candidates;
        for (platform::ManagedObject* object : context->executeFetchRequest(request))
            if (auto* item = dynamic_cast<CVItem*>(object))
                candidates << item;
        if (isCancelled())
            return;
        const QSet<platform::ManagedObjectID> selected = m_evaluation
                                                             ? m_evaluation->matchingItemIDs(*group, candidates, [this] { return isCancelled(); })
                                                             : QSet<platform::ManagedObjectID>();
        if (isCancelled())
            return;
        QSet<platform::ManagedObjectID> kept;
        for (CVItem* item : std::as_const(candidates))
            if (selected.contains(item->objectID()) && scope && scope->evaluateWithObject(platform::fromObject(item)))
                kept.insert(item->objectID());
        for (const platform::ManagedObjectID& id : std::as_const(m_itemIDs))
            (kept.contains(id) ? matched : failed) << id;
    } catch (const std::exception& exception) {
        util::logLine(platform::formatString(QStringLiteral("Ignoring exception: %@"), QString::fromUtf8(exception.what())));
        return;
    }
    if (isCancelled())
        return;
    const platform::ManagedObjectID groupID = m_groupID;
    handOverObjectIDs({{MatchedKey, matched}, {FailedKey, failed}}, [groupID](const ObjectIDSets& sets) {
        auto* group = liveMainContextObjectWithID<CVSmartGroup>(groupID);
        if (!group)
            return;
        group->smartGroupUpdateOperationDidMatchItems(liveMainContextObjectsWithIDs<CVItem>(sets.value(MatchedKey)),
                                                      liveMainContextObjectsWithIDs<CVItem>(sets.value(FailedKey)));
    });
}
