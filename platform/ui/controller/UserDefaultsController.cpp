/*
 * Publishes a UserDefaults object under the key "values", so that a path "values.KEY" passes
 * through the accessor table to the defaults. The controller only points at them; they must
 * outlive it.
 */
#include "platform/ui/controller/UserDefaultsController.h"

#include "platform/core/Accessors.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/binding/KeyValueBinding.h"

namespace platform {

UserDefaultsController::UserDefaultsController(UserDefaults* defaults)
    : m_defaults(defaults)
{
}

UserDefaultsController::~UserDefaultsController()
{
    unbindAll(this);
}

UserDefaultsController& UserDefaultsController::sharedUserDefaultsController()
{
    static UserDefaultsController shared(&UserDefaults::standardUserDefaults());
    return shared;
}

Object* UserDefaultsController::values() const
{
    return m_defaults;
}

QString UserDefaultsController::keyPathForKey(const QString& key)
{
    return QStringLiteral("values.") + key;
}

const KeyValueAccessors* UserDefaultsController::accessors() const
{
    // Built on the first call and shared by all instances, which is why the getter takes the
    // controller as an argument.
    static const Accessors<UserDefaultsController> table = Accessors<UserDefaultsController>(Controller::accessors())
        .value("values", [](const UserDefaultsController* c) { return fromObject(c->values()); });
    return &table;
}

} // namespace platform
