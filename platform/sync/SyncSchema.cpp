/*
 * Builds a schema of entities and their properties and answers lookups by name. Properties are
 * appended as given, and lookups hand out pointers into the containers, so a schema is filled
 * first and read afterwards.
 */
#include "platform/sync/SyncSchema.h"

namespace platform {

const SyncProperty* SyncEntity::property(const QString& propertyName) const
{
    for (const SyncProperty& candidate : properties) {
        if (candidate.name == propertyName)
            return &candidate;
    }
    return nullptr;
}

void SyncEntity::addAttribute(const QString& propertyName, SyncProperty::Type type, qint64 maximumSize)
{
    // Zero or less asks for the default: 4 GiB for Data, 1048576 for the other types.
    if (maximumSize <= 0) {
        maximumSize = type == SyncProperty::Type::Data ? SyncProperty::DefaultDataLength
                                                       : SyncProperty::DefaultStringLength;
    }
    properties.append({propertyName, SyncProperty::Kind::Attribute, type, maximumSize});
}

void SyncEntity::addToOne(const QString& propertyName)
{
    properties.append({propertyName, SyncProperty::Kind::ToOne, SyncProperty::Type::String, 1});
}

void SyncEntity::addToMany(const QString& propertyName, qint64 maximumCount)
{
    properties.append({propertyName, SyncProperty::Kind::ToMany, SyncProperty::Type::String,
                       maximumCount > 0 ? maximumCount : SyncProperty::DefaultMemberCount});
}

void SyncSchema::addEntity(const SyncEntity& entity)
{
    // Adding a name again replaces the definition but keeps its first place in the order.
    if (!m_entities.contains(entity.name))
        m_order.append(entity.name);
    m_entities.insert(entity.name, entity);
}

const SyncEntity* SyncSchema::entity(const QString& name) const
{
    auto found = m_entities.constFind(name);
    // The pointer holds only until the next addEntity, which may move the stored entities.
    return found == m_entities.constEnd() ? nullptr : &found.value();
}

bool SyncSchema::isValidIdentifier(const QString& text)
{
    // The length counts UTF-16 units: 512 pass, 513 do not.
    if (text.isEmpty() || text.size() > MaximumIdentifierLength)
        return false;
    for (QChar character : text) {
        if (character.category() == QChar::Other_Control || character.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

} // namespace platform
