/*
 * Answers settings from three layers, held changes over stored defaults over initial values, and
 * announces keys whose visible value may change. Changes made through this object are announced by
 * its own methods; changes made elsewhere arrive through Watcher. m_writing is set around writes
 * to the defaults so that Watcher does not announce them a second time. Reading a key, setting it
 * or asking for its dependencies starts the watch on it.
 */
#include "platform/binding/UserDefaultsValues.h"

#include "platform/core/UserDefaults.h"

namespace platform {

class UserDefaultsValues::Watcher final : public KeyValueObserver {
public:
    explicit Watcher(UserDefaultsValues* values)
        : m_values(values)
    {
    }
    void observeValueForKeyPath(const QString& key, Object*, const KeyValueChange& change, void*) override
    {
        // A held change hides the setting; the values change only when the defaults show through.
        if (m_values->m_writing || m_values->m_pending.contains(key))
            return;
        // With the Prior option a change is reported both before and after it is made: isPrior
        // true becomes willChange, false becomes didChange.
        m_values->announce({ key }, !change.isPrior);
    }

private:
    UserDefaultsValues* m_values;
};

UserDefaultsValues::UserDefaultsValues(UserDefaults* defaults)
    : m_defaults(defaults)
    , m_watcher(std::make_unique<Watcher>(this))
{
}

UserDefaultsValues::~UserDefaultsValues()
{
    // The defaults may outlive this object, so the watcher is taken out before m_watcher destroys
    // it.
    if (m_defaults)
        m_defaults->removeObserver(m_watcher.get());
}

void UserDefaultsValues::watch(const QString& key) const
{
    if (!m_defaults || key.isEmpty() || m_watched.contains(key))
        return;
    // One registration per key: a second would make Watcher announce the same change twice.
    m_watched.insert(key);
    m_defaults->addObserver(m_watcher.get(), key, ObservingOption::Prior);
}

void UserDefaultsValues::announce(const QStringList& keys, bool did)
{
    for (const QString& key : keys)
        did ? didChangeValueForKey(key) : willChangeValueForKey(key);
}

QVariant UserDefaultsValues::valueForKey(const QString& key) const
{
    watch(key);
    if (m_pending.contains(key))
        return m_pending.value(key);
    if (m_defaults && m_defaults->hasKey(key))
        return m_defaults->objectForKey(key);
    return m_initialValues.value(key);
}

void UserDefaultsValues::setValueForKey(const QVariant& value, const QString& key)
{
    watch(key);
    willChangeValueForKey(key);
    if (m_appliesImmediately) {
        m_writing = true;
        if (m_defaults)
            m_defaults->setObject(value, key);
        m_writing = false;
    } else {
        m_pending.insert(key, value);
    }
    didChangeValueForKey(key);
}

bool UserDefaultsValues::hasKey(const QString&) const
{
    // Any key is a setting, present or not.
    return true;
}

QStringList UserDefaultsValues::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // No other key affects this one; the call serves to start the watch even if the value is never
    // read.
    watch(key);
    return {};
}

void UserDefaultsValues::setInitialValues(const QVariantMap& values)
{
    // Keys the defaults or held changes answer for do not change their value.
    QStringList affected;
    // Both key sets are needed, as a key may be added or dropped. Going from {A: 1, B: 2} to {A:
    // 1, C: 3}, with none stored or held, A is equal and only C and B are announced.
    for (const QString& key : values.keys() + m_initialValues.keys())
        if (!affected.contains(key) && !m_pending.contains(key) && !(m_defaults && m_defaults->hasKey(key))
            && values.value(key) != m_initialValues.value(key))
            affected.append(key);
    announce(affected, false);
    m_initialValues = values;
    announce(affected, true);
}

void UserDefaultsValues::apply()
{
    const QVariantMap pending = m_pending;
    m_writing = true;
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        if (m_defaults)
            m_defaults->setObject(it.value(), it.key());
    m_writing = false;
    // The held values were already what valueForKey answered, so writing them out is not
    // announced.
    m_pending.clear();
}

void UserDefaultsValues::discard()
{
    const QStringList keys = m_pending.keys();
    announce(keys, false);
    m_pending.clear();
    announce(keys, true);
}

} // namespace platform
