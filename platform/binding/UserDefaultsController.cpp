/*
 * Puts a bindable controller in front of a UserDefaultsValues, which holds the initial values and
 * the unapplied changes and does the reading and writing. The controller itself adds the shared
 * instance, the "values" key through which bindings reach that object, and the order of steps when
 * reverting.
 */
#include "platform/binding/UserDefaultsController.h"

#include "platform/core/Accessors.h"
#include "platform/core/UserDefaults.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UserDefaultsValues.h"

namespace platform {

UserDefaultsController::UserDefaultsController(UserDefaults* defaults)
    : m_defaults(defaults)
    , m_values(std::make_unique<UserDefaultsValues>(defaults))
{
}

UserDefaultsController::~UserDefaultsController()
{
    // Bindings are removed while m_values still exists; members are destroyed only after this
    // body.
    unbindAll(this);
}

UserDefaultsController& UserDefaultsController::sharedUserDefaultsController()
{
    static UserDefaultsController shared(&UserDefaults::standardUserDefaults());
    return shared;
}

Object* UserDefaultsController::values() const
{
    return m_values.get();
}

QVariantMap UserDefaultsController::initialValues() const
{
    return m_values->initialValues();
}

void UserDefaultsController::setInitialValues(const QVariantMap& values)
{
    m_values->setInitialValues(values);
}

bool UserDefaultsController::appliesImmediately() const
{
    return m_values->appliesImmediately();
}

void UserDefaultsController::setAppliesImmediately(bool flag)
{
    m_values->setAppliesImmediately(flag);
}

bool UserDefaultsController::hasUnappliedChanges() const
{
    return m_values->hasUnappliedChanges();
}

void UserDefaultsController::save()
{
    m_values->apply();
}

void UserDefaultsController::revert()
{
    // Edits in progress are dropped first, before discard() announces the restored values to
    // observers.
    discardEditing();
    m_values->discard();
}

void UserDefaultsController::revertToInitialValues()
{
    revertToInitialValuesForKeys(m_values->initialValues().keys());
}

void UserDefaultsController::revertToInitialValuesForKeys(const QStringList& keys)
{
    const QVariantMap initial = m_values->initialValues();
    // Keys without an initial value are skipped: with initial values {A: 1}, asking for A and B
    // sets only A. Going through setValueForKey announces the change, and holds it when
    // appliesImmediately is off.
    for (const QString& key : keys)
        if (initial.contains(key))
            m_values->setValueForKey(initial.value(key), key);
}

QString UserDefaultsController::keyPathForKey(const QString& key)
{
    return QStringLiteral("values.") + key;
}

const KeyValueAccessors* UserDefaultsController::accessors() const
{
    // The table is built once, on the first call, with the base class's table as its parent.
    static const Accessors<UserDefaultsController> table = Accessors<UserDefaultsController>(Controller::accessors())
        .value("values", [](const UserDefaultsController* c) { return fromObject(c->values()); });
    return &table;
}

} // namespace platform
