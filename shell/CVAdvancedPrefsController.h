#pragma once

#include "shell/CVPrefsViewController.h"

#include "platform/ui/panel/OpenPanel.h"

#include <QLineEdit>
#include <QPointer>

#include <memory>

namespace platform {
class TextField;
}

namespace util {
class LoginItems;
}

// The Advanced pane: start at login (the user's autostart entry, not a setting), the library window at
// start-up, the search field's behaviour, search highlights in previews and the delete confirmations.
// The login state is read when the pane's view is made; a change that the autostart folder refuses is
// reported and the box shows the state in force. The sync folder (which a file-sync tool carries between
// the user's computers) is chosen here, and Sync Now runs a session of the open library.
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
    platform::TextField* syncFolderField() const { return m_syncFolderField; }

    // Actions of the sync folder's buttons.
    Q_INVOKABLE void chooseSyncFolder(QObject* sender);
    Q_INVOKABLE void syncNow(QObject* sender);
    Q_INVOKABLE void useSyncServer(QObject* sender);

protected:
    QWidget* loadForm() override;
    void awakeFromNib() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    util::LoginItems* m_loginItems;
    bool m_startAtLogin = false;
    QPointer<platform::Button> m_startAtLoginCheckbox;
    QPointer<platform::TextField> m_syncFolderField;
    QPointer<QLineEdit> m_serverField;
    QPointer<QLineEdit> m_serverUserField;
    QPointer<QLineEdit> m_serverPasswordField;
    std::unique_ptr<platform::OpenPanel> m_syncFolderPanel;
};
