/*
 * Loads the library's object model from the program's resources and tells the store layer which
 * C++ class goes with each class name and migration policy name. currentModel is the entry point:
 * under one lock it brings in the resources, reads the model, then runs registerClasses and
 * registerMigrationPolicies before it hands the model out, so whoever holds a model from it can
 * rely on both registrations. versionModelPath stands apart: it builds the paths of numbered model
 * versions, and it too brings in the resources first.
 */
#include "model/CVLibraryModel.h"

#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVNote.h"
#include "model/CVRatingGroup.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVRootFolder.h"
#include "model/CVSmartGroup.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVTag.h"
#include "model/CVTagBundle.h"
#include "model/CVTrashFolder.h"
#include "model/CVUntaggedGroup.h"
#include "model/CVLibraryObject.h"
#include "model/CVEncryptedItemEntityMigrationPolicy.h"
#include "model/CVGroupVersion23EntityMigrationPolicy.h"
#include "model/CVGroupsEntityMigrationPolicy.h"
#include "model/CVItemVersion23EntityMigrationPolicy.h"
#include "model/CVRuleValueDataEntityMigrationPolicy.h"
#include "model/CVRuleValueDateAddedEntityMigrationPolicy.h"
#include "model/CVVersion220ItemUpgradeEntityMigrationPolicy.h"
#include "platform/store/EntityMigrationPolicy.h"
#include "platform/store/ManagedObject.h"

#include <QFile>

#include <mutex>

// The model travels inside the static library; its resources must be brought in by name, at global
// scope where the resource's initialiser is declared.
static void initModelResources()
{
    // The argument is the base name of the resource collection and must match it. Both
    // currentModel and versionModelPath come through here, since either may be the first to need a
    // model file.
    Q_INIT_RESOURCE(models);
}

std::shared_ptr<const platform::ManagedObjectModel> CVLibraryModel::currentModel(platform::Error* error)
{
    // The lock spans the load and both registrations, so a second thread waits until the classes
    // are bound instead of getting a half-prepared model. The mutex is not recursive: nothing
    // called while it is held may call currentModel again.
    static std::mutex mutex;
    static std::shared_ptr<const platform::ManagedObjectModel> model;
    static platform::Error loadError;
    std::lock_guard lock(mutex);
    // A failed load leaves model null, so the next call tries again and hands out that attempt's
    // error. After one success the file is not read again.
    if (!model) {
        initModelResources();
        model = platform::ManagedObjectModel::modelFromFile(ResourcePath, &loadError);
        if (model) {
            registerClasses(*model);
            registerMigrationPolicies();
        }
    }
    if (!model)
        platform::setError(error, loadError);
    return model;
}

void CVLibraryModel::registerClasses(const platform::ManagedObjectModel& model)
{
    // This loop must come before the registrations below, which replace the plain class for the
    // names they know. Run afterwards, it would bind items, groups and tags back to
    // CVLibraryObject.
    for (const platform::EntityDescription* entity : model.entities())
        platform::ManagedObject::registerClass<CVLibraryObject>(entity->managedObjectClassName());
    // The key is the class name the model gives an entity, not the entity's own name. A new model
    // class needs its line here, or its entities go on making plain library objects.
    platform::ManagedObject::registerClass<CVItem>(QStringLiteral("CVItem"));
    platform::ManagedObject::registerClass<CVLibrary>(QStringLiteral("CVLibrary"));
    platform::ManagedObject::registerClass<CVItemGroup>(QStringLiteral("CVItemGroup"));
    platform::ManagedObject::registerClass<CVLibraryGroup>(QStringLiteral("CVLibraryGroup"));
    platform::ManagedObject::registerClass<CVRecentImportsGroup>(QStringLiteral("CVRecentImportsGroup"));
    platform::ManagedObject::registerClass<CVImportGroup>(QStringLiteral("CVImportGroup"));
    platform::ManagedObject::registerClass<CVItemTypeGroup>(QStringLiteral("CVItemTypeGroup"));
    platform::ManagedObject::registerClass<CVSmartGroup>(QStringLiteral("CVSmartGroup"));
    platform::ManagedObject::registerClass<CVRatingGroup>(QStringLiteral("CVRatingGroup"));
    platform::ManagedObject::registerClass<CVUntaggedGroup>(QStringLiteral("CVUntaggedGroup"));
    platform::ManagedObject::registerClass<CVFolder>(QStringLiteral("CVFolder"));
    platform::ManagedObject::registerClass<CVRootFolder>(QStringLiteral("CVRootFolder"));
    platform::ManagedObject::registerClass<CVTrashFolder>(QStringLiteral("CVTrashFolder"));
    platform::ManagedObject::registerClass<CVTag>(QStringLiteral("CVTag"));
    platform::ManagedObject::registerClass<CVLabel>(QStringLiteral("CVLabel"));
    platform::ManagedObject::registerClass<CVTagBundle>(QStringLiteral("CVTagBundle"));
    platform::ManagedObject::registerClass<CVSystemTagBundle>(QStringLiteral("CVSystemTagBundle"));
    platform::ManagedObject::registerClass<CVNote>(QStringLiteral("CVNote"));
}

QString CVLibraryModel::versionModelPath(int version)
{
    initModelResources();
    // Anything up to 1 answers version 1: both 0 and 1 give ":/models/CorvaleLibrary 1.json",
    // while 5 gives ":/models/CorvaleLibrary 5.json". Only a path is built; whether such a file
    // exists is not checked.
    return version <= 1 ? ResourceFolder + QStringLiteral("/CorvaleLibrary 1.json")
                        : ResourceFolder + QStringLiteral("/CorvaleLibrary %1.json").arg(version);
}

void CVLibraryModel::registerMigrationPolicies()
{
    using platform::EntityMigrationPolicy;
    // Each string must equal the policy name written in the mapping models, as that text is the
    // sole link between a mapping and its class. Renaming a class must leave the string as it is.
    EntityMigrationPolicy::registerPolicy<CVGroupsEntityMigrationPolicy>(QStringLiteral("CVGroupsEntityMigrationPolicy"));
    EntityMigrationPolicy::registerPolicy<CVGroupVersion23EntityMigrationPolicy>(QStringLiteral("CVGroupVersion23EntityMigrationPolicy"));
    EntityMigrationPolicy::registerPolicy<CVVersion220ItemUpgradeEntityMigrationPolicy>(
        QStringLiteral("CVVersion220ItemUpgradeEntityMigrationPolicy"));
    EntityMigrationPolicy::registerPolicy<CVItemVersion23EntityMigrationPolicy>(QStringLiteral("CVItemVersion23EntityMigrationPolicy"));
    EntityMigrationPolicy::registerPolicy<CVEncryptedItemEntityMigrationPolicy>(QStringLiteral("CVEncryptedItemEntityMigrationPolicy"));
    EntityMigrationPolicy::registerPolicy<CVRuleValueDataEntityMigrationPolicy>(QStringLiteral("CVRuleValueDataEntityMigrationPolicy"));
    EntityMigrationPolicy::registerPolicy<CVRuleValueDateAddedEntityMigrationPolicy>(
        QStringLiteral("CVRuleValueDateAddedEntityMigrationPolicy"));
}
