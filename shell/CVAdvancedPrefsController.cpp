#include "shell/CVAdvancedPrefsController.h"

#include "content/CVPrefsControls.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/Alert.h"
#include "util/ApplicationExtensions.h"

#include <QVBoxLayout>

using platform::localizedString;

CVAdvancedPrefsController::CVAdvancedPrefsController(platform::Window* prefsWindow, util::LoginItems* loginItems)
    : CVPrefsViewController(prefsWindow), m_loginItems(loginItems)
{
}

const platform::KeyValueAccessors* CVAdvancedPrefsController::accessors() const
{
    static const platform::Accessors<CVAdvancedPrefsController> table =
        platform::Accessors<CVAdvancedPrefsController>(CVPrefsViewController::accessors())
            .property("startAtLogin", &CVAdvancedPrefsController::startAtLogin, &CVAdvancedPrefsController::setStartAtLogin);
    return &table;
}

QString CVAdvancedPrefsController::prefsTitle() const { return localizedString(QStringLiteral("Advanced")); }

void CVAdvancedPrefsController::setStartAtLogin(bool flag)
{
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
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    m_startAtLoginCheckbox = new platform::Button(QRectF(0, 0, 360, 18));
    m_startAtLoginCheckbox->setButtonType(platform::ButtonCell::ButtonType::Switch);
    m_startAtLoginCheckbox->setTitle(localizedString(QStringLiteral("Start Corvale at login")));
    m_startAtLoginCheckbox->setMinimumHeight(20);
    m_startAtLoginCheckbox->setTarget(&CVPrefsControls::shared());
    m_startAtLoginCheckbox->setAction(QStringLiteral("takeValueFromControl:"));
    platform::bind(m_startAtLoginCheckbox, QStringLiteral("state"), this, QStringLiteral("startAtLogin"));
    column->addWidget(m_startAtLoginCheckbox);
    auto box = [&](const char* title, const char* key) {
        column->addWidget(CVPrefsControls::checkbox(localizedString(QString::fromUtf8(title)), QString::fromUtf8(key)));
    };
    box("Hide the library window at start-up", "CVHideLibraryWindowAtStartup");
    box("Keep the search text when another group is selected", "PreserveSearchField");
    box("Search only when Return is pressed", "CVSearchLibraryOnEnter");
    box("Highlight the search text in previews", "CVHighlightSearchTextInPreview");
    column->addSpacing(8);
    column->addWidget(CVPrefsControls::label(localizedString(QStringLiteral("Ask before removing:"))));
    auto confirm = [&](const char* title, const char* key) {
        column->addWidget(CVPrefsControls::checkbox(localizedString(QString::fromUtf8(title)), QString::fromUtf8(key), true));
    };
    confirm("Items", "ConfirmItemDelete");
    confirm("Folders", "ConfirmFolderDelete");
    confirm("Groups that hold items", "ConfirmGroupDelete");
    confirm("Labels", "ConfirmLabelDelete");
    confirm("Tags", "ConfirmTagDelete");
    confirm("Tag bundles", "ConfirmTagBundleDelete");
    return form;
}

void CVAdvancedPrefsController::awakeFromNib()
{
    changeValue(m_startAtLogin, HSExtensions::startsAtLoginHidden(nullptr, m_loginItems), QStringLiteral("startAtLogin"));
}

void CVAdvancedPrefsController::revertToInitialValues()
{
    setStartAtLogin(false);
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    for (const char* key : {"CVHideLibraryWindowAtStartup", "PreserveSearchField", "CVSearchLibraryOnEnter", "CVHighlightSearchTextInPreview"})
        defaults.setBool(false, QString::fromUtf8(key));
    for (const char* key : {"ConfirmItemDelete", "ConfirmFolderDelete", "ConfirmGroupDelete", "ConfirmLabelDelete", "ConfirmTagDelete",
                            "ConfirmTagBundleDelete"})
        defaults.setBool(true, QString::fromUtf8(key));
}
