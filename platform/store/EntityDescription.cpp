/*
 * Answers where an entity stands in its inheritance tree and finds its properties by name or kind.
 * Tree walks follow m_super upward or m_subentities downward. Single lookups go through
 * m_indexByName into m_allProperties, so those two must agree before any lookup is made; the "own"
 * variants read m_ownProperties instead. The pointers handed out are borrowed and must not be
 * deleted by the caller.
 */
#include "platform/store/EntityDescription.h"

namespace platform {

QList<const EntityDescription*> EntityDescription::selfAndAllSubentities() const
{
    // The list serves as result and work queue at once, which gives breadth-first order: A with
    // children B and C, and D below B, gives A, B, C, D. The loop goes by index and rereads the
    // size because appending may move the elements.
    QList<const EntityDescription*> result{this};
    for (qsizetype i = 0; i < result.size(); ++i)
        result += result.at(i)->m_subentities;
    return result;
}

const EntityDescription* EntityDescription::rootEntity() const
{
    // An entity without a parent is its own root.
    const EntityDescription* entity = this;
    while (entity->m_super)
        entity = entity->m_super;
    return entity;
}

bool EntityDescription::isKindOfEntity(const EntityDescription* other) const
{
    // Entities are compared by address, so one of the same name in another model does not match. A
    // null other gives false.
    for (const EntityDescription* entity = this; entity; entity = entity->m_super) {
        if (entity == other)
            return true;
    }
    return false;
}

const PropertyDescription* EntityDescription::propertyNamed(const QString& name) const
{
    const int index = indexOfProperty(name);
    // The index is used without a bounds check; it relies on m_indexByName holding positions
    // within m_allProperties.
    return index < 0 ? nullptr : m_allProperties[size_t(index)];
}

const AttributeDescription* EntityDescription::attributeNamed(const QString& name) const
{
    const PropertyDescription* property = propertyNamed(name);
    // The kind test must come before the cast, since static_cast checks nothing at run time. A
    // relationship of this name gives null.
    return property && property->isAttribute() ? static_cast<const AttributeDescription*>(property) : nullptr;
}

const RelationshipDescription* EntityDescription::relationshipNamed(const QString& name) const
{
    const PropertyDescription* property = propertyNamed(name);
    return property && property->isRelationship() ? static_cast<const RelationshipDescription*>(property) : nullptr;
}

QHash<QString, const PropertyDescription*> EntityDescription::propertiesByName() const
{
    QHash<QString, const PropertyDescription*> result;
    // The hash loses the index order; use properties() where order matters. If a name occurred
    // twice, the later property would replace the earlier.
    for (const PropertyDescription* property : m_allProperties)
        result.insert(property->name(), property);
    return result;
}

QHash<QString, const AttributeDescription*> EntityDescription::attributesByName() const
{
    QHash<QString, const AttributeDescription*> result;
    for (const PropertyDescription* property : m_allProperties) {
        if (property->isAttribute())
            result.insert(property->name(), static_cast<const AttributeDescription*>(property));
    }
    return result;
}

QHash<QString, const RelationshipDescription*> EntityDescription::relationshipsByName() const
{
    QHash<QString, const RelationshipDescription*> result;
    for (const PropertyDescription* property : m_allProperties) {
        if (property->isRelationship())
            result.insert(property->name(), static_cast<const RelationshipDescription*>(property));
    }
    return result;
}

QHash<QString, const PropertyDescription*> EntityDescription::ownPropertiesByName() const
{
    QHash<QString, const PropertyDescription*> result;
    // The hash borrows from the unique_ptr, so its pointers are valid only while this entity
    // lives.
    for (const auto& property : m_ownProperties)
        result.insert(property->name(), property.get());
    return result;
}

QHash<QString, const AttributeDescription*> EntityDescription::ownAttributesByName() const
{
    QHash<QString, const AttributeDescription*> result;
    for (const auto& property : m_ownProperties) {
        if (property->isAttribute())
            result.insert(property->name(), static_cast<const AttributeDescription*>(property.get()));
    }
    return result;
}

QHash<QString, const RelationshipDescription*> EntityDescription::ownRelationshipsByName() const
{
    QHash<QString, const RelationshipDescription*> result;
    for (const auto& property : m_ownProperties) {
        if (property->isRelationship())
            result.insert(property->name(), static_cast<const RelationshipDescription*>(property.get()));
    }
    return result;
}

} // namespace platform
