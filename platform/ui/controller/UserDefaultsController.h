#pragma once

#include "platform/ui/controller/Controller.h"

namespace platform {

class UserDefaults;

// Makes the settings bindable: "values.KEY" reads and writes the setting KEY of its defaults and is
// observable per key, so a field bound to "values.ShowLabelColors" follows every change of that setting,
// whoever makes it. The shared controller serves the program's standard defaults.
class UserDefaultsController final : public Controller {
public:
    explicit UserDefaultsController(UserDefaults* defaults);
    ~UserDefaultsController() override;

    static UserDefaultsController& sharedUserDefaultsController();

    UserDefaults* defaults() const { return m_defaults; }
    // The object behind "values": the defaults themselves, which answer and announce every key.
    Object* values() const;

    // "values.KEY" formed from a settings key, as observers and bindings name it.
    static QString keyPathForKey(const QString& key);

protected:
    const KeyValueAccessors* accessors() const override;

private:
    UserDefaults* m_defaults;
};

} // namespace platform
