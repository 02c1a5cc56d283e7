#pragma once

#include "platform/core/Error.h"
#include "platform/store/ManagedObjectModel.h"

#include <QString>

#include <memory>

// The library store's model ("CorvaleLibrary", current version), read once from the program's resources,
// and the binding of its entities to the model classes.
class CVLibraryModel {
public:
    static inline const QString ModelName = QStringLiteral("CorvaleLibrary");
    static inline const QString ResourcePath = QStringLiteral(":/models/CorvaleLibrary.json");
    // Where the model files and their mapping models lie.
    static inline const QString ResourceFolder = QStringLiteral(":/models");

    // The file of an earlier model version of the upgrade chain (1, 2, 3, 5 or 6).
    static QString versionModelPath(int version);

    // The current model, shared; its classes are registered before it is first answered. Null with an
    // error when the resource cannot be read (a broken build).
    static std::shared_ptr<const platform::ManagedObjectModel> currentModel(platform::Error* error = nullptr);

    // Binds every entity's class name to its model class; entities whose class is not written yet make
    // plain library objects, so every object of a library store has an identifier.
    static void registerClasses(const platform::ManagedObjectModel& model);
    // Registers the entity migration policies the mapping models name.
    static void registerMigrationPolicies();
};
