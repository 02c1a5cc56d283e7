#pragma once

#include "model/CVAlertPresenter.h"

// The model's alerts shown through the window system's presenter (modal alerts, errors presented by the
// application).
class CVWindowAlertPresenter : public CVAlertPresenter {
public:
    int runModalAlert(const Alert& alert) override;
    void presentError(const platform::Error& error) override;
    // A CVLibraryUpdatePanel, shown.
    std::unique_ptr<ProgressPanel> showMigrationProgressPanel() override;
    // An open panel that chooses one folder.
    QString chooseFolder(const QString& message, const QString& prompt) override;
};
