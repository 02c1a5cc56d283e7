#pragma once

#include "model/CVAlertPresenter.h"
#include "model/CVApplicationTerminator.h"

#include <QList>

// Records every alert the model shows and answers from a script (the first button when it runs out).
class ScriptedAlertPresenter : public CVAlertPresenter {
public:
    int runModalAlert(const Alert& alert) override
    {
        alerts.append(alert);
        return answers.isEmpty() ? FirstButtonReturn : answers.takeFirst();
    }
    void presentError(const platform::Error& error) override { errors.append(error); }
    QList<Alert> alerts;
    QList<platform::Error> errors;
    QList<int> answers;
};

class RecordingTerminator : public CVApplicationTerminator {
public:
    void requestTermination() override { ++requests; }
    int requests = 0;
};
