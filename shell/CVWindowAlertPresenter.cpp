/*
 * Turns the model's requests for alerts, errors, progress and folders into platform panels; alerts
 * and the folder choice hold the caller in runModal() until the user answers, while the progress
 * panel is returned still showing.
 */
#include "shell/CVWindowAlertPresenter.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/OpenPanel.h"
#include "shell/CVLibraryUpdatePanel.h"

int CVWindowAlertPresenter::runModalAlert(const Alert& alert)
{
    platform::Alert panel;
    panel.setMessageText(alert.messageText);
    panel.setInformativeText(alert.informativeText);
    // Buttons are added in the caller's order, and the code of runModal() is passed back
    // untranslated.
    for (const QString& title : alert.buttons)
        panel.addButtonWithTitle(title);
    return int(panel.runModal());
}

void CVWindowAlertPresenter::presentError(const platform::Error& error)
{
    platform::Application::sharedApplication().presentError(error);
}

std::unique_ptr<CVAlertPresenter::ProgressPanel> CVWindowAlertPresenter::showMigrationProgressPanel()
{
    // The caller owns the panel, so it has to keep the pointer for as long as the progress should
    // show.
    auto panel = std::make_unique<CVLibraryUpdatePanel>();
    panel->showWindow(nullptr);
    return panel;
}

QString CVWindowAlertPresenter::chooseFolder(const QString& message, const QString& prompt)
{
    platform::OpenPanel panel;
    panel.setCanChooseFiles(false);
    panel.setCanChooseDirectories(true);
    panel.setAllowsMultipleSelection(false);
    panel.setCanCreateDirectories(true);
    panel.setMessage(message);
    panel.setPrompt(prompt);
    // Cancelling and choosing a place that is not a local folder both give an empty string.
    if (panel.runModal() != platform::SavePanel::OKButton || !panel.URL().isLocalFile())
        return {};
    return panel.URL().toLocalFile();
}
