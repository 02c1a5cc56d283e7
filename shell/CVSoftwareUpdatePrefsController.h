#pragma once

#include "shell/CVPrefsViewController.h"

class CVSoftwareUpdater;

// The Update pane: whether the program's software updater checks by itself and how often (a day, a week,
// 30 days; the updater keeps both), and a button that checks now.
class CVSoftwareUpdatePrefsController : public CVPrefsViewController {
    Q_OBJECT

public:
    CVSoftwareUpdatePrefsController(platform::Window* prefsWindow, CVSoftwareUpdater* updater);
    using CVPrefsViewController::revertToInitialValues;

    CVSoftwareUpdater* updater() const { return m_updater; }

    QString nibName() const override { return QStringLiteral("SoftwareUpdatePrefs"); }
    QString identifier() const override { return QStringLiteral("SoftwareUpdatePrefs"); }
    QString prefsTitle() const override;
    QString helpAnchor() const override { return QStringLiteral("swupdate_prefs"); }
    Q_INVOKABLE void checkNow(QObject* sender);
    void revertToInitialValues() override;

    platform::Button* checkNowButton() const { return m_checkNowButton; }

protected:
    QWidget* loadForm() override;

private:
    QPointer<CVSoftwareUpdater> m_updater;
    QPointer<platform::Button> m_checkNowButton;
};
