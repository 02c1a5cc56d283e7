/*
 * Builds the preferences pane for update checks: a checkbox and a pop-up bound to the updater's
 * two settings keys, and a button that starts a check at once. The controls work on the stored
 * settings directly, so the form can be built without an updater, while the button needs one. The
 * updater is held through a guarded pointer that turns null when it is destroyed, so later code
 * tests it before each use.
 */
#include "shell/CVSoftwareUpdatePrefsController.h"

#include "content/CVPrefsControls.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "shell/CVSoftwareUpdater.h"
#include "util/CVSWUpdateIntervalToSeconds.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using platform::localizedString;

CVSoftwareUpdatePrefsController::CVSoftwareUpdatePrefsController(platform::Window* prefsWindow, CVSoftwareUpdater* updater)
    : CVPrefsViewController(prefsWindow), m_updater(updater)
{
}

QString CVSoftwareUpdatePrefsController::prefsTitle() const { return localizedString(QStringLiteral("Software Update")); }

QWidget* CVSoftwareUpdatePrefsController::loadForm()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    // The updater keeps its two settings in the defaults; the controls edit them there.
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Check for updates automatically")),
                                                CVSoftwareUpdater::AutomaticChecksKey));
    auto* rows = new QFormLayout;
    // The setting holds seconds, not a row number, so the name passed last picks the conversion
    // between the two.
    rows->addRow(localizedString(QStringLiteral("Check:")),
                 CVPrefsControls::popUp(CVSoftwareUpdater::CheckIntervalKey,
                                        {localizedString(QStringLiteral("Daily")), localizedString(QStringLiteral("Weekly")),
                                         localizedString(QStringLiteral("Monthly"))},
                                        0, QStringLiteral("CVSWUpdateIntervalToSeconds")));
    column->addLayout(rows);
    auto* buttons = new QHBoxLayout;
    m_checkNowButton = new platform::Button(QRectF(0, 0, 120, 28));
    m_checkNowButton->setTitle(localizedString(QStringLiteral("Check Now")));
    m_checkNowButton->setFixedSize(120, 28);
    m_checkNowButton->setTarget(this);
    // The action is given by name, which is why checkNow is declared Q_INVOKABLE; renaming the
    // method means changing this string too.
    m_checkNowButton->setAction(QStringLiteral("checkNow:"));
    // Decided once, as the form is built; checkNow tests the pointer again for an updater that has
    // gone since.
    m_checkNowButton->setEnabled(m_updater != nullptr);
    buttons->addWidget(m_checkNowButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return form;
}

void CVSoftwareUpdatePrefsController::checkNow(QObject* sender)
{
    if (m_updater)
        m_updater->checkForUpdates(sender);
}

void CVSoftwareUpdatePrefsController::revertToInitialValues()
{
    // Both branches write the same values, automatic checks on and an interval of one day. Without
    // an updater they go straight to the keys its setters use, so a change to one branch belongs
    // in the other as well.
    if (m_updater) {
        m_updater->setAutomaticallyChecksForUpdates(true);
        m_updater->setUpdateCheckInterval(double(CVSWUpdateIntervalToSeconds::Day));
        return;
    }
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setBool(true, CVSoftwareUpdater::AutomaticChecksKey);
    defaults.setDouble(double(CVSWUpdateIntervalToSeconds::Day), CVSoftwareUpdater::CheckIntervalKey);
}
