#pragma once

#include "platform/core/Object.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <memory>

namespace platform {

class UserDefaults;

// The object behind a user-defaults controller's "values": KEY answers the change not yet applied, else
// the setting in the defaults, else the controller's initial value for KEY. Setting KEY writes the
// defaults at once or, while changes are held, keeps it until apply(). Every KEY asked for is watched in
// the defaults, so observers of "values.KEY" hear of changes whoever makes them.
class UserDefaultsValues final : public Object {
public:
    explicit UserDefaultsValues(UserDefaults* defaults);
    ~UserDefaultsValues() override;

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool hasKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

    QVariantMap initialValues() const { return m_initialValues; }
    void setInitialValues(const QVariantMap& values);
    bool appliesImmediately() const { return m_appliesImmediately; }
    void setAppliesImmediately(bool flag) { m_appliesImmediately = flag; }
    bool hasUnappliedChanges() const { return !m_pending.isEmpty(); }
    // Writes the held changes to the defaults, or forgets them.
    void apply();
    void discard();

    QString className() const override { return QStringLiteral("UserDefaultsValues"); }

private:
    class Watcher;
    void watch(const QString& key) const;
    void announce(const QStringList& keys, bool did);

    UserDefaults* m_defaults;
    QVariantMap m_initialValues;
    QVariantMap m_pending;
    bool m_appliesImmediately = true;
    bool m_writing = false;
    std::unique_ptr<Watcher> m_watcher;
    mutable QSet<QString> m_watched;
};

} // namespace platform
