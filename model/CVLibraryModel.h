#pragma once

#include "platform/core/Error.h"
#include "platform/store/ManagedObjectModel.h"

#include <QString>

#include <memory>

// The library store's model ("CorvaleLibrary", current version), read once from the program's resources,
// and the binding of its entities to the model classes.
//
// The model is resources/models/CorvaleLibrary.json, compiled in as ":/models/CorvaleLibrary.json"; its
// version identifier is "CorvaleLibrary 7". An entity without a class of its own makes a plain
// CVLibraryObject; every group entity is a sub-entity of "Group", "Note" of "Item". The earlier versions lie
// beside it, each with the mapping to the next ("CorvaleLibrary 1 to CorvaleLibrary 2.json", ...): 1 (notes
// are items of type 1), 2 (the "Note" entity), 3 (folder auto-tagging, group comments), 5 (rule values as one
// archived "value", item link identifiers, web pages as their own type), 6 (group link identifiers,
// "dateAdded", encrypted payloads in files, not the store), and "CorvaleLibrary 6 preview", the model of
// builds before the version chain.
//
// A store older than 6 is upgraded on open by the version chain (CVLibraryManager::runVersionChain, in
// CVLibraryManagerVersionChain.cpp), chosen by its "LibraryVersion"; one question is asked per load, a backup
// of the store goes to Support/Backup, and every step runs inside one CVLibraryUpgrade. Stores of 6 (or 6
// preview) are carried to 7 by the coordinator's automatic migration as they are added. The entity migration
// policies (CV...EntityMigrationPolicy, named by the mapping models and registered by
// registerMigrationPolicies) find the library folder through CVLibraryUpgrade::current() and write only
// inside it. Migrations copy plain managed objects (ManagedObjectContext::setUsesEntityClasses(false)), so no
// model class's insert or fetch logic runs in a store being copied. A store without a "LibraryVersion" whose
// schema is the current model's (a new store never saved) opens as it is. The upgrade panel is
// CVLibraryUpdatePanel (shell), reached through CVAlertPresenter::showMigrationProgressPanel.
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
