/*
 * Builds the Advanced pane in code and carries out its actions. Most check boxes are tied straight
 * to user defaults by key, while the login box is bound to the startAtLogin property, whose setter
 * changes the autostart entry and takes the value back if that fails. The sync controls hand their
 * input to the shared sync manager, which holds the folder and the server; this class keeps only
 * the fields and the open folder panel. Reverting covers the login entry and the check boxes and
 * leaves the sync settings as they are.
 */
#include "shell/CVAdvancedPrefsController.h"

#include "content/CVPrefsControls.h"
#include "exchange/CVISyncManager.h"
#include "platform/ui/panel/OpenPanel.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/Alert.h"
#include "util/ApplicationExtensions.h"

#include "platform/core/MainThread.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using platform::localizedString;

CVAdvancedPrefsController::CVAdvancedPrefsController(platform::Window* prefsWindow, util::LoginItems* loginItems)
    : CVPrefsViewController(prefsWindow), m_loginItems(loginItems)
{
}

const platform::KeyValueAccessors* CVAdvancedPrefsController::accessors() const
{
    // The table extends the base class's one and is built once for all instances. The property
    // name must match the one used in the binding in loadForm and in the changeValue calls, or the
    // check box and the value lose each other.
    static const platform::Accessors<CVAdvancedPrefsController> table =
        platform::Accessors<CVAdvancedPrefsController>(CVPrefsViewController::accessors())
            .property("startAtLogin", &CVAdvancedPrefsController::startAtLogin, &CVAdvancedPrefsController::setStartAtLogin);
    return &table;
}

QString CVAdvancedPrefsController::prefsTitle() const { return localizedString(QStringLiteral("Advanced")); }

void CVAdvancedPrefsController::setStartAtLogin(bool flag)
{
    // Compares with the state last read or set, not with the autostart folder itself, so asking
    // for the value already held writes nothing.
    if (flag == m_startAtLogin)
        return;
    changeValue(m_startAtLogin, flag, QStringLiteral("startAtLogin"));
    if (HSExtensions::setStartsAtLogin(flag, false, m_loginItems))
        return;
    // The autostart folder refused: say so, and show what is in force.
    changeValue(m_startAtLogin, HSExtensions::startsAtLoginHidden(nullptr, m_loginItems), QStringLiteral("startAtLogin"));
    platform::Alert alert;
    alert.setMessageText(flag ? localizedString(QStringLiteral("Corvale could not be set to start at login."))
                              : localizedString(QStringLiteral("Corvale could not be kept from starting at login.")));
    alert.setInformativeText(localizedString(QStringLiteral("The autostart folder of your session could not be changed.")));
    alert.addButtonWithTitle(localizedString(QStringLiteral("OK")));
    alert.runModal();
}

QWidget* CVAdvancedPrefsController::loadForm()
{
    // Made without a parent and handed to the caller. The controls become children of the form
    // through its layouts, and the members that point at them are QPointers, so they turn null
    // when the form is destroyed.
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    m_startAtLoginCheckbox = new platform::Button(QRectF(0, 0, 360, 18));
    m_startAtLoginCheckbox->setButtonType(platform::ButtonCell::ButtonType::Switch);
    m_startAtLoginCheckbox->setTitle(localizedString(QStringLiteral("Start Corvale at login")));
    m_startAtLoginCheckbox->setMinimumHeight(20);
    m_startAtLoginCheckbox->setTarget(&CVPrefsControls::shared());
    m_startAtLoginCheckbox->setAction(QStringLiteral("takeValueFromControl:"));
    // Ties the box to this controller rather than to a user default, so that a click ends in
    // setStartAtLogin and a refused change shows in the box.
    platform::bind(m_startAtLoginCheckbox, QStringLiteral("state"), this, QStringLiteral("startAtLogin"));
    column->addWidget(m_startAtLoginCheckbox);
    // The key names the user default behind the box. revertToInitialValues has its own list of
    // keys, so a box added here needs an entry there as well.
    auto box = [&](const char* title, const char* key) {
        column->addWidget(CVPrefsControls::checkbox(localizedString(QString::fromUtf8(title)), QString::fromUtf8(key)));
    };
    box("Hide the library window at start-up", "CVHideLibraryWindowAtStartup");
    box("Keep the search text when another group is selected", "PreserveSearchField");
    box("Search only when Return is pressed", "CVSearchLibraryOnEnter");
    box("Highlight the search text in previews", "CVHighlightSearchTextInPreview");
    column->addSpacing(8);
    column->addWidget(CVPrefsControls::label(localizedString(QStringLiteral("Ask before removing:"))));
    // These are the boxes whose reverted value is on, so their keys belong in the second list of
    // revertToInitialValues.
    auto confirm = [&](const char* title, const char* key) {
        column->addWidget(CVPrefsControls::checkbox(localizedString(QString::fromUtf8(title)), QString::fromUtf8(key), true));
    };
    confirm("Items", "ConfirmItemDelete");
    confirm("Folders", "ConfirmFolderDelete");
    confirm("Groups that hold items", "ConfirmGroupDelete");
    confirm("Labels", "ConfirmLabelDelete");
    confirm("Tags", "ConfirmTagDelete");
    confirm("Tag bundles", "ConfirmTagBundleDelete");
    column->addSpacing(8);
    column->addWidget(CVPrefsControls::label(localizedString(QStringLiteral("Sync folder:"))));
    // The path is read once, when the form is made; chooseSyncFolder updates the text itself after
    // a new choice.
    m_syncFolderField = platform::TextField::labelWithString(CVISyncManager::sharedManager().syncFolderPath());
    m_syncFolderField->setMinimumHeight(18);
    column->addWidget(m_syncFolderField);
    auto* buttons = new QHBoxLayout;
    // The action is the name of an invokable method of this class followed by a colon. It is plain
    // text, so the compiler does not notice when a method is renamed and the string is not.
    auto button = [&](const QString& title, const char* action) {
        auto* made = new platform::Button(QRectF(0, 0, 110, 24));
        made->setTitle(title);
        made->setTarget(this);
        made->setAction(QString::fromLatin1(action));
        made->setMinimumHeight(24);
        buttons->addWidget(made);
    };
    button(localizedString(QStringLiteral("Choose...")), "chooseSyncFolder:");
    button(localizedString(QStringLiteral("Sync Now")), "syncNow:");
    buttons->addStretch();
    column->addLayout(buttons);
    column->addWidget(CVPrefsControls::label(localizedString(QStringLiteral("Or a WebDAV server (address, user name, password):"))));
    CVISyncManager& sync = CVISyncManager::sharedManager();
    m_serverField = new QLineEdit(sync.syncServerURL());
    m_serverField->setPlaceholderText(QStringLiteral("https://"));
    // The address and the user name are filled in from what is stored, while the password field
    // below starts out empty.
    m_serverUserField = new QLineEdit(platform::UserDefaults::standardUserDefaults().stringForKey(CVISyncManager::CVSyncServerUserKey));
    m_serverPasswordField = new QLineEdit;
    m_serverPasswordField->setEchoMode(QLineEdit::Password);
    auto* server = new QHBoxLayout;
    // The stretch factors share the width 3 to 1 to 1, since addresses are the longest entry: of
    // 500 points left for the fields, the address gets about 300.
    server->addWidget(m_serverField, 3);
    server->addWidget(m_serverUserField, 1);
    server->addWidget(m_serverPasswordField, 1);
    auto* use = new platform::Button(QRectF(0, 0, 110, 24));
    use->setTitle(localizedString(QStringLiteral("Use Server")));
    use->setTarget(this);
    use->setAction(QStringLiteral("useSyncServer:"));
    use->setMinimumHeight(24);
    server->addWidget(use);
    column->addLayout(server);
    return form;
}

void CVAdvancedPrefsController::chooseSyncFolder(QObject*)
{
    // The panel exists from the click until after its sheet has ended, so a second click in
    // between does nothing.
    if (m_syncFolderPanel)
        return;
    m_syncFolderPanel = std::make_unique<platform::OpenPanel>();
    platform::OpenPanel* panel = m_syncFolderPanel.get();
    panel->setMessage(localizedString(QStringLiteral("Choose the folder your computers share for syncing:")));
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(false);
    panel->beginSheetModalForWindow(prefsWindow(), [this, panel](qint64 code) {
        // A cancelled panel gives an empty path, as does a choice that is not a local file, and
        // then the folder in force stays.
        const QString chosen = code == platform::SavePanel::OKButton ? panel->URL().toLocalFile() : QString();
        if (!chosen.isEmpty()) {
            CVISyncManager::sharedManager().setSyncFolderPath(chosen);
            // The form may have been destroyed while the sheet was open; the manager has the new
            // path either way.
            if (m_syncFolderField)
                m_syncFolderField->setStringValue(chosen);
        }
        // The panel is still running this handler, so it must not be destroyed here. Its release
        // is put off until the handler has returned.
        platform::MainThread::performLater([this] { m_syncFolderPanel.reset(); }, this);
    });
}

void CVAdvancedPrefsController::useSyncServer(QObject*)
{
    // One test is enough for the three fields, as loadForm makes them together in the same form.
    if (!m_serverField)
        return;
    platform::Error error;
    // Blanks around the address and the user name are dropped, as pasted text often has them. The
    // password goes through unchanged, because a blank may be part of it.
    const bool ok = CVISyncManager::sharedManager().setSyncServer(m_serverField->text().trimmed(), m_serverUserField->text().trimmed(),
                                                                  m_serverPasswordField->text(), &error);
    // Emptied whether or not the server was accepted, so the password does not linger in the
    // window; after a failure it has to be typed again.
    m_serverPasswordField->clear();
    if (ok)
        return;
    platform::Alert alert;
    alert.setMessageText(localizedString(QStringLiteral("The sync server cannot be used.")));
    alert.setInformativeText(error.localizedDescription());
    alert.addButtonWithTitle(localizedString(QStringLiteral("OK")));
    alert.runModal();
}

void CVAdvancedPrefsController::syncNow(QObject*)
{
    CVISyncManager& manager = CVISyncManager::sharedManager();
    // Both are needed: a sync service that is set up, and sync turned on for the open library.
    if (manager.isSyncServiceEnabled() && manager.syncEnabledForCurrentLibrary()) {
        manager.syncNow();
        return;
    }
    platform::Alert alert;
    alert.setMessageText(localizedString(QStringLiteral("This library does not sync yet.")));
    // Names the first step still to be done. If neither condition holds, the user is told to
    // choose a folder, and hears about the Libraries window only on the next try.
    alert.setInformativeText(manager.isSyncServiceEnabled()
                                 ? localizedString(QStringLiteral("Turn sync on for it in the Libraries window."))
                                 : localizedString(QStringLiteral("Choose a sync folder first.")));
    alert.addButtonWithTitle(localizedString(QStringLiteral("OK")));
    alert.runModal();
}

void CVAdvancedPrefsController::awakeFromNib()
{
    // Sets the value directly, because this only reads the state in force; the setter would write
    // to the autostart folder.
    changeValue(m_startAtLogin, HSExtensions::startsAtLoginHidden(nullptr, m_loginItems), QStringLiteral("startAtLogin"));
}

void CVAdvancedPrefsController::revertToInitialValues()
{
    // Uses the setter so that the autostart entry itself is removed, not just the tick. If that is
    // refused, its alert appears here too and the defaults below are reset afterwards.
    setStartAtLogin(false);
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    for (const char* key : {"CVHideLibraryWindowAtStartup", "PreserveSearchField", "CVSearchLibraryOnEnter", "CVHighlightSearchTextInPreview"})
        defaults.setBool(false, QString::fromUtf8(key));
    // The confirmations go back to on, so that after a revert each of these removals is asked
    // about again.
    for (const char* key : {"ConfirmItemDelete", "ConfirmFolderDelete", "ConfirmGroupDelete", "ConfirmLabelDelete", "ConfirmTagDelete",
                            "ConfirmTagBundleDelete"})
        defaults.setBool(true, QString::fromUtf8(key));
}
