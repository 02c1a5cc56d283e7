/*
 * Keeps a process-wide table from name to transformer, created with its standard entries on first
 * use and accessed under a mutex. Lookup hands out a raw pointer while the table keeps ownership,
 * so the pointer stays usable only until its name is replaced or removed.
 */
#include "platform/binding/ValueTransformer.h"

#include "platform/binding/IsNilTransformer.h"
#include "platform/binding/NegateBooleanTransformer.h"
#include "platform/binding/UnarchiveFromDataTransformer.h"

#include <QHash>

#include <mutex>

namespace platform {

namespace {

struct Registry {
    std::mutex mutex;
    // shared_ptr because QHash::value copies the value out, which unique_ptr does not allow.
    QHash<QString, std::shared_ptr<ValueTransformer>> transformers;

    Registry()
    {
        transformers.insert(ValueTransformer::NegateBooleanTransformerName,
                            std::make_shared<NegateBooleanTransformer>());
        // One class serves both names, told apart by the flag.
        transformers.insert(ValueTransformer::IsNilTransformerName, std::make_shared<IsNilTransformer>(false));
        transformers.insert(ValueTransformer::IsNotNilTransformerName, std::make_shared<IsNilTransformer>(true));
        transformers.insert(ValueTransformer::UnarchiveFromDataTransformerName,
                            std::make_shared<UnarchiveFromDataTransformer>());
    }
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void ValueTransformer::setValueTransformer(std::unique_ptr<ValueTransformer> transformer, const QString& name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (transformer)
        r.transformers.insert(name, std::shared_ptr<ValueTransformer>(std::move(transformer)));
    else
        r.transformers.remove(name);
}

ValueTransformer* ValueTransformer::valueTransformerForName(const QString& name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // An unknown name yields an empty shared_ptr, and so null.
    return r.transformers.value(name).get();
}

QStringList ValueTransformer::valueTransformerNames()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    QStringList names = r.transformers.keys();
    // QHash has no defined key order; sorting makes the answer repeatable.
    names.sort();
    return names;
}

} // namespace platform
