/*
 * Adds to a property what a relationship needs: a destination, an optional inverse, cardinality,
 * ordering and a delete rule, all read-only to callers and filled in by the befriended model.
 */
#pragma once

#include "platform/store/PropertyDescription.h"

namespace platform {

enum class DeleteRule { NoAction, Nullify, Cascade, Deny };

class RelationshipDescription : public PropertyDescription {
public:
    RelationshipDescription() = default;

    const EntityDescription* destinationEntity() const { return m_destination; }
    const RelationshipDescription* inverseRelationship() const { return m_inverse; }
    bool isToMany() const { return m_toMany; }
    bool isOrdered() const { return m_ordered; }
    DeleteRule deleteRule() const { return m_deleteRule; }
    int minCount() const { return m_minCount; }
    // 0 means no upper bound.
    int maxCount() const { return m_maxCount; }

    bool isRelationship() const override { return true; }

    static bool deleteRuleFromName(const QString& name, DeleteRule* rule);

private:
    friend class ManagedObjectModel;
    const EntityDescription* m_destination = nullptr;
    // Null when the relationship has no inverse; SqlSchema then gives a to-many its own join table
    // and a to-one a plain foreign key.
    const RelationshipDescription* m_inverse = nullptr;
    QString m_destinationName;
    QString m_inverseName;
    bool m_toMany = false;
    bool m_ordered = false;
    DeleteRule m_deleteRule = DeleteRule::Nullify;
    int m_minCount = 0;
    int m_maxCount = 0;
};

} // namespace platform
