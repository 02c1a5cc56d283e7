#pragma once

#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"

#include <QList>
#include <QString>

namespace platform {

class EntityDescription;

// What to fetch: an entity (with its sub-entities unless told otherwise), an optional predicate, sort
// order, limit and offset. Fetches include the context's unsaved changes unless told otherwise.
class FetchRequest {
public:
    enum class ResultType { ManagedObject, ManagedObjectID, Count };

    FetchRequest() = default;
    explicit FetchRequest(const QString& entityName, PredicatePtr predicate = nullptr)
        : m_entityName(entityName)
        , m_predicate(std::move(predicate))
    {
    }

    const QString& entityName() const { return m_entityName; }
    void setEntityName(const QString& name) { m_entityName = name; }
    const PredicatePtr& predicate() const { return m_predicate; }
    void setPredicate(PredicatePtr predicate) { m_predicate = std::move(predicate); }
    const QList<SortDescriptor>& sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<SortDescriptor>& descriptors) { m_sortDescriptors = descriptors; }
    int fetchLimit() const { return m_fetchLimit; }
    void setFetchLimit(int limit) { m_fetchLimit = qMax(0, limit); }
    int fetchOffset() const { return m_fetchOffset; }
    void setFetchOffset(int offset) { m_fetchOffset = qMax(0, offset); }
    bool includesSubentities() const { return m_includesSubentities; }
    void setIncludesSubentities(bool include) { m_includesSubentities = include; }
    bool includesPendingChanges() const { return m_includesPendingChanges; }
    void setIncludesPendingChanges(bool include) { m_includesPendingChanges = include; }
    // Fetched objects always arrive with their values; these are kept for callers that set them.
    bool includesPropertyValues() const { return m_includesPropertyValues; }
    void setIncludesPropertyValues(bool include) { m_includesPropertyValues = include; }
    bool returnsObjectsAsFaults() const { return m_returnsObjectsAsFaults; }
    void setReturnsObjectsAsFaults(bool faults) { m_returnsObjectsAsFaults = faults; }
    // Relationship key paths ("tags", "ruleSet.ruleValues") read along with the fetched objects, one
    // query per relationship and table, so using them later reads nothing more from the store.
    const QStringList& relationshipKeyPathsForPrefetching() const { return m_prefetch; }
    void setRelationshipKeyPathsForPrefetching(const QStringList& keyPaths) { m_prefetch = keyPaths; }
    // A mark for the caller: executeFetchRequest answers objects, executeFetchRequestForObjectIDs IDs and
    // countForFetchRequest the count, whatever it says.
    ResultType resultType() const { return m_resultType; }
    void setResultType(ResultType type) { m_resultType = type; }

private:
    QString m_entityName;
    PredicatePtr m_predicate;
    QList<SortDescriptor> m_sortDescriptors;
    int m_fetchLimit = 0;
    int m_fetchOffset = 0;
    bool m_includesSubentities = true;
    bool m_includesPendingChanges = true;
    bool m_includesPropertyValues = true;
    bool m_returnsObjectsAsFaults = true;
    QStringList m_prefetch;
    ResultType m_resultType = ResultType::ManagedObject;
};

} // namespace platform
