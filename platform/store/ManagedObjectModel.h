#pragma once

#include "platform/core/Error.h"
#include "platform/store/EntityDescription.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace platform {

// A model: the entities of one store, loaded from a JSON resource file. Models are shared read-only
// (std::shared_ptr) by the coordinator, its contexts and their objects.
//
// File form:
//   { "name": "...", "versionIdentifier": "...",
//     "entities": [ { "name": "Item", "class": "CVItem", "parent": "Base", "abstract": false,
//                     "userInfo": { "key": "YES" },
//                     "attributes": [ { "name": "title", "type": "string", "optional": true,
//                                       "default": "...", "indexed": false, "transient": false,
//                                       "transformer": "", "allowedClasses": [], "userInfo": {} } ],
//                     "relationships": [ { "name": "folder", "destination": "Folder", "inverse": "items",
//                                          "toMany": false, "ordered": false, "deleteRule": "nullify",
//                                          "optional": true, "minCount": 0, "maxCount": 0,
//                                          "userInfo": {} } ] } ] }
// Types: "string", "integer 16", "integer 32", "integer 64", "double", "float", "boolean", "date" (defaults in
// ISO 8601), "binary" (defaults in base64), "transformable". Delete rules: "nullify", "cascade", "deny",
// "no action".
//
// A versioned model is a folder with "VersionInfo.json"; mapping models are JSON too (MappingModel).
// Managed-object classes and custom migration policies register by class name.
class ManagedObjectModel {
public:
    ManagedObjectModel(const ManagedObjectModel&) = delete;
    ManagedObjectModel& operator=(const ManagedObjectModel&) = delete;
    ~ManagedObjectModel();

    static std::shared_ptr<const ManagedObjectModel> modelFromJson(const QByteArray& json, Error* error = nullptr);
    static std::shared_ptr<const ManagedObjectModel> modelFromFile(const QString& path, Error* error = nullptr);
    // A versioned model is a folder of model files plus "VersionInfo.json" naming the current one
    // ({ "current": "Library 3" } for "Library 3.json"). Answers the current version.
    static std::shared_ptr<const ManagedObjectModel> modelFromVersionedFolder(const QString& folder,
                                                                              Error* error = nullptr);
    // Path of the file of one version inside a versioned folder.
    static QString pathOfVersion(const QString& folder, const QString& versionName);

    const QString& name() const { return m_name; }
    const QString& versionIdentifier() const { return m_versionIdentifier; }
    // The file the model was read from (empty for models made from bytes).
    const QString& path() const { return m_path; }

    const std::vector<const EntityDescription*>& entities() const { return m_entityList; }
    const EntityDescription* entityNamed(const QString& name) const { return m_entitiesByName.value(name); }
    QHash<QString, const EntityDescription*> entitiesByName() const { return m_entitiesByName; }
    // The entity whose number (EntityDescription::entityNumber) is given, or null.
    const EntityDescription* entityWithNumber(int number) const;

    // Entity name -> version hash (hex string), as kept in store metadata.
    QVariantMap entityVersionHashesByName() const;
    // True when stores written with a model of these hashes can be read with this model unchanged.
    bool isCompatibleWithEntityHashes(const QVariantMap& hashes) const;

private:
    ManagedObjectModel() = default;
    bool load(const QJsonObject& root, Error* error);
    bool resolve(Error* error);

    QString m_name;
    QString m_versionIdentifier;
    QString m_path;
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
    std::vector<const EntityDescription*> m_entityList;
    QHash<QString, const EntityDescription*> m_entitiesByName;
};

} // namespace platform
