/*
 * Collects the properties, attributes or relationships of an entity together with those of its
 * super-entities. The three public functions differ just in the map they ask of each level;
 * walkUpwards does the merging for them.
 */
#include "model/EntityDescriptionExtensions.h"

#include "platform/store/EntityDescription.h"

namespace {

// Map appears only as the return type, so callers have to name it. A null entity gives an empty
// map.
template <class Map, class Own>
Map walkUpwards(const platform::EntityDescription* entity, Own own)
{
    Map result;
    for (const platform::EntityDescription* level = entity; level; level = level->superentity()) {
        const Map map = own(level);
        // insert overwrites an existing key, so the last level visited wins: if an entity and its
        // parent both have "name", the result holds the parent's.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            result.insert(it.key(), it.value());
    }
    return result;
}

} // namespace

namespace HSExtensions {

QHash<QString, const platform::PropertyDescription*> allPropertiesByName(const platform::EntityDescription* entity)
{
    return walkUpwards<QHash<QString, const platform::PropertyDescription*>>(
        entity, [](const platform::EntityDescription* e) { return e->ownPropertiesByName(); });
}

QHash<QString, const platform::AttributeDescription*> allAttributesByName(const platform::EntityDescription* entity)
{
    return walkUpwards<QHash<QString, const platform::AttributeDescription*>>(
        entity, [](const platform::EntityDescription* e) { return e->ownAttributesByName(); });
}

QHash<QString, const platform::RelationshipDescription*> allRelationshipsByName(const platform::EntityDescription* entity)
{
    return walkUpwards<QHash<QString, const platform::RelationshipDescription*>>(
        entity, [](const platform::EntityDescription* e) { return e->ownRelationshipsByName(); });
}

} // namespace HSExtensions
