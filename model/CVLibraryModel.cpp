#include "model/CVLibraryModel.h"

#include "model/CVItem.h"
#include "model/CVLibraryObject.h"
#include "platform/store/ManagedObject.h"

#include <QFile>

#include <mutex>

// The model travels inside the static library; its resources must be brought in by name, at global
// scope where the resource's initialiser is declared.
static void initModelResources()
{
    Q_INIT_RESOURCE(models);
}

std::shared_ptr<const platform::ManagedObjectModel> CVLibraryModel::currentModel(platform::Error* error)
{
    static std::mutex mutex;
    static std::shared_ptr<const platform::ManagedObjectModel> model;
    static platform::Error loadError;
    std::lock_guard lock(mutex);
    if (!model) {
        initModelResources();
        model = platform::ManagedObjectModel::modelFromFile(ResourcePath, &loadError);
        if (model)
            registerClasses(*model);
    }
    if (!model)
        platform::setError(error, loadError);
    return model;
}

void CVLibraryModel::registerClasses(const platform::ManagedObjectModel& model)
{
    for (const platform::EntityDescription* entity : model.entities())
        platform::ManagedObject::registerClass<CVLibraryObject>(entity->managedObjectClassName());
    platform::ManagedObject::registerClass<CVItem>(QStringLiteral("CVItem"));
    platform::ManagedObject::registerClass<CVItem>(QStringLiteral("CVNote"));
}
