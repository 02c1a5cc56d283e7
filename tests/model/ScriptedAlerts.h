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
