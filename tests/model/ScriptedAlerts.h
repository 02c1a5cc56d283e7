#pragma once

#include "model/CVAlertPresenter.h"
#include "model/CVApplicationTerminator.h"

#include <QList>

#include <functional>

// Records every alert the model shows and answers from a script (the first button when it runs out).
class ScriptedAlertPresenter : public CVAlertPresenter {
public:
    int runModalAlert(const Alert& alert) override
    {
        alerts.append(alert);
        if (whileShown)
            whileShown(alert);
        return answers.isEmpty() ? FirstButtonReturn : answers.takeFirst();
    }
    void presentError(const platform::Error& error) override { errors.append(error); }
    // The upgrade panel: counts the panels shown and open, and records the progress each was told.
    class RecordingPanel : public ProgressPanel {
    public:
        explicit RecordingPanel(ScriptedAlertPresenter& owner) : m_owner(owner) { ++m_owner.openPanels; }
        ~RecordingPanel() override { --m_owner.openPanels; }
        void setMigrationProgress(double value) override { m_owner.progress.append(value); }

    private:
        ScriptedAlertPresenter& m_owner;
    };
    std::unique_ptr<ProgressPanel> showMigrationProgressPanel() override
    {
        ++panelsShown;
        return std::make_unique<RecordingPanel>(*this);
    }
    // The folder panel answers the next of folders (none when they are used up) and records its message.
    QString chooseFolder(const QString& message, const QString&) override
    {
        folderMessages.append(message);
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    QStringList folders;
    QStringList folderMessages;
    int panelsShown = 0;
    int openPanels = 0;
    QList<double> progress;
    QList<Alert> alerts;
    QList<platform::Error> errors;
    QList<int> answers;
    // Runs while an alert is up, as the events of its modal loop would.
    std::function<void(const Alert&)> whileShown;
};

class RecordingTerminator : public CVApplicationTerminator {
public:
    void requestTermination() override { ++requests; }
    int requests = 0;
};
