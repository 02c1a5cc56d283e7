#pragma once

#include "shell/CVPrefsViewController.h"

namespace util {
class LoginItems;
}

// The Advanced pane: start at login (the user's autostart entry, not a setting), the library window at
// start-up, the search field's behaviour, search highlights in previews and the delete confirmations.
// The login state is read when the pane's view is made; a change that the autostart folder refuses is
// reported and the box shows the state in force.
class CVAdvancedPrefsController : public CVPrefsViewController {
    Q_OBJECT

public:
    explicit CVAdvancedPrefsController(platform::Window* prefsWindow, util::LoginItems* loginItems = nullptr);
    using CVPrefsViewController::revertToInitialValues;

    bool startAtLogin() const { return m_startAtLogin; }
    void setStartAtLogin(bool flag);

    QString nibName() const override { return QStringLiteral("AdvancedPrefs"); }
    QString identifier() const override { return QStringLiteral("AdvancedPrefs"); }
    QString prefsTitle() const override;
    QString helpAnchor() const override { return QStringLiteral("advanced_prefs"); }
    void revertToInitialValues() override;

    platform::Button* startAtLoginCheckbox() const { return m_startAtLoginCheckbox; }

protected:
    QWidget* loadForm() override;
    void awakeFromNib() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    util::LoginItems* m_loginItems;
    bool m_startAtLogin = false;
    QPointer<platform::Button> m_startAtLoginCheckbox;
};
