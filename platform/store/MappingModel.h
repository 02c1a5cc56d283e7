#pragma once

#include "platform/core/Error.h"
#include "platform/store/EntityMapping.h"
#include "platform/store/ManagedObjectModel.h"

#include <QList>
#include <QString>

#include <memory>

namespace platform {

// The mapping from one model version to the next, loaded from a JSON resource:
//   { "source": "Library 2", "destination": "Library 3",
//     "entityMappings": [ { "name": "ItemToItem", "type": "copy", "source": "Item", "destination": "Item",
//                           "policy": "ItemPolicy", "includesSubentities": false, "predicate": "itemType != 9",
//                           "attributes": { "title": "$source.name", "kind": "2" },
//                           "relationships": { "folder": "FUNCTION($manager, 'destinationInstancesForSourceRelationshipNamed:sourceInstances:', 'folder', $source.folder)" },
//                           "userInfo": {} } ] }
// Types: "copy" (every same-named attribute and relationship maps unless listed), "transform" (only
// what is listed), "add", "remove", "custom" (a policy does the work). An expression of null leaves the
// destination property alone.
class MappingModel {
public:
    static std::shared_ptr<const MappingModel> mappingModelFromJson(const QByteArray& json,
                                                                    const ManagedObjectModel& source,
                                                                    const ManagedObjectModel& destination,
                                                                    Error* error = nullptr);
    static std::shared_ptr<const MappingModel> mappingModelFromFile(const QString& path, const ManagedObjectModel& source,
                                                                    const ManagedObjectModel& destination,
                                                                    Error* error = nullptr);
    // The mapping in folder whose "source" and "destination" name the two models' version identifiers
    // (or file names); null when there is none.
    static std::shared_ptr<const MappingModel> findMappingModel(const QString& folder, const ManagedObjectModel& source,
                                                                const ManagedObjectModel& destination);

    const QString& sourceName() const { return m_source; }
    const QString& destinationName() const { return m_destination; }
    const QList<EntityMapping>& entityMappings() const { return m_entityMappings; }
    const EntityMapping* entityMappingNamed(const QString& name) const;

    static inline const QString DestinationInstancesFunction =
        QStringLiteral("destinationInstancesForSourceRelationshipNamed:sourceInstances:");

private:
    QString m_source;
    QString m_destination;
    QList<EntityMapping> m_entityMappings;
};

} // namespace platform
