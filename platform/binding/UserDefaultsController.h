#pragma once

#include "platform/binding/Controller.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace platform {

class UserDefaults;
class UserDefaultsValues;

// Makes the settings bindable: "values.KEY" reads and writes the setting KEY of its defaults and is
// observable per key, so a field bound to "values.ShowLabelColors" follows every change of that setting,
// whoever makes it. The shared controller serves the program's standard defaults.
//
// A key the defaults do not hold shows the controller's initial value for it. Changes go to the defaults
// at once unless appliesImmediately is off; they are then held until save() and dropped by revert().
class UserDefaultsController final : public Controller {
public:
    explicit UserDefaultsController(UserDefaults* defaults);
    ~UserDefaultsController() override;

    static UserDefaultsController& sharedUserDefaultsController();

    UserDefaults* defaults() const { return m_defaults; }
    // The object behind "values" (a UserDefaultsValues over the defaults).
    Object* values() const;

    QVariantMap initialValues() const;
    void setInitialValues(const QVariantMap& values);
    bool appliesImmediately() const;
    void setAppliesImmediately(bool flag);
    bool hasUnappliedChanges() const;
    // Writes held changes to the defaults; revert drops them and the edits in progress.
    void save();
    void revert();
    // Sets every key that has an initial value (or only keys) back to it, through "values".
    void revertToInitialValues();
    void revertToInitialValuesForKeys(const QStringList& keys);

    // "values.KEY" formed from a settings key, as observers and bindings name it.
    static QString keyPathForKey(const QString& key);

protected:
    const KeyValueAccessors* accessors() const override;

private:
    UserDefaults* m_defaults;
    std::unique_ptr<UserDefaultsValues> m_values;
};

} // namespace platform
