#pragma once

#include "platform/store/AttributeDescription.h"
#include "platform/store/RelationshipDescription.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace platform {

class ManagedObjectModel;

// One entity of a model. Properties are numbered: the inherited ones first (in the parent's order), then the
// entity's own, so a property keeps its index in every sub-entity and managed objects store values by index.
class EntityDescription {
public:
    EntityDescription() = default;
    EntityDescription(const EntityDescription&) = delete;
    EntityDescription& operator=(const EntityDescription&) = delete;

    const QString& name() const { return m_name; }
    // Class of the objects of this entity (the registered managed-object class); the entity name by default.
    const QString& managedObjectClassName() const { return m_className; }
    bool isAbstract() const { return m_abstract; }
    const QVariantMap& userInfo() const { return m_userInfo; }
    const ManagedObjectModel* managedObjectModel() const { return m_model; }

    const EntityDescription* superentity() const { return m_super; }
    const QList<const EntityDescription*>& subentities() const { return m_subentities; }
    // This entity and every entity below it, this one first.
    QList<const EntityDescription*> selfAndAllSubentities() const;
    const EntityDescription* rootEntity() const;
    // True when this is other or one of its sub-entities.
    bool isKindOfEntity(const EntityDescription* other) const;

    // Every property, inherited ones included, by index.
    const std::vector<const PropertyDescription*>& properties() const { return m_allProperties; }
    int propertyCount() const { return int(m_allProperties.size()); }
    // -1 when there is no such property.
    int indexOfProperty(const QString& name) const { return m_indexByName.value(name, -1); }
    const PropertyDescription* propertyNamed(const QString& name) const;
    const AttributeDescription* attributeNamed(const QString& name) const;
    const RelationshipDescription* relationshipNamed(const QString& name) const;

    // Inherited properties included, as the store's callers expect.
    QHash<QString, const PropertyDescription*> propertiesByName() const;
    QHash<QString, const AttributeDescription*> attributesByName() const;
    QHash<QString, const RelationshipDescription*> relationshipsByName() const;
    // Only the properties this entity declares itself.
    QHash<QString, const PropertyDescription*> ownPropertiesByName() const;
    QHash<QString, const AttributeDescription*> ownAttributesByName() const;
    QHash<QString, const RelationshipDescription*> ownRelationshipsByName() const;

    // Digest of what the stored form depends on (name, parent, stored properties and their types); two
    // entities with equal hashes keep their rows in the same columns.
    const QByteArray& versionHash() const { return m_versionHash; }
    // Number of the entity in its model (1-based), the value of the entity column of its rows.
    int entityNumber() const { return m_number; }

private:
    friend class ManagedObjectModel;
    QString m_name;
    QString m_className;
    QString m_superName;
    bool m_abstract = false;
    QVariantMap m_userInfo;
    const ManagedObjectModel* m_model = nullptr;
    const EntityDescription* m_super = nullptr;
    QList<const EntityDescription*> m_subentities;
    std::vector<std::unique_ptr<PropertyDescription>> m_ownProperties;
    std::vector<const PropertyDescription*> m_allProperties;
    QHash<QString, int> m_indexByName;
    QByteArray m_versionHash;
    int m_number = 0;
};

} // namespace platform
