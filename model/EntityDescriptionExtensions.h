#pragma once

#include <QHash>
#include <QString>

namespace platform {
class AttributeDescription;
class EntityDescription;
class PropertyDescription;
class RelationshipDescription;
}

// Property maps of an entity over its whole chain of super-entities, as the dictionary forms of library
// objects enumerate them. Each starts with the entity's own properties and walks upwards; an entry of a
// super-entity replaces one of the same name already present.
namespace HSExtensions {

QHash<QString, const platform::PropertyDescription*> allPropertiesByName(const platform::EntityDescription* entity);
QHash<QString, const platform::AttributeDescription*> allAttributesByName(const platform::EntityDescription* entity);
QHash<QString, const platform::RelationshipDescription*> allRelationshipsByName(const platform::EntityDescription* entity);

} // namespace HSExtensions
