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

    // The current model, shared; its classes are registered before it is first answered. Null with an
    // error when the resource cannot be read (a broken build).
    static std::shared_ptr<const platform::ManagedObjectModel> currentModel(platform::Error* error = nullptr);

    // Binds every entity's class name to its model class; entities whose class is not written yet make
    // plain library objects, so every object of a library store has an identifier.
    static void registerClasses(const platform::ManagedObjectModel& model);
};
