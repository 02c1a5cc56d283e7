#pragma once

#include "platform/core/Error.h"

#include <QString>
#include <QStringList>

#include <memory>

// What the model layer needs of the user interface to show an alert and wait for the answer. The shell
// provides one backed by the window system's presenter; tests script the answers. The model never
// includes window code.
class CVAlertPresenter {
public:
    // The answer for the first button; the next buttons answer 1001, 1002, ...
    static constexpr int FirstButtonReturn = 1000;

    struct Alert {
        QString messageText;
        QString informativeText;
        QStringList buttons;
    };

    // The panel shown while a library is upgraded: told the progress (0 to 1) as the upgrade goes on and
    // closed when it is let go. The upgrade runs on the main thread, so the panel redraws at once.
    class ProgressPanel {
    public:
        virtual ~ProgressPanel() = default;
        virtual void setMigrationProgress(double progress) = 0;
    };

    virtual ~CVAlertPresenter() = default;
    // Shows the alert modally and answers the pressed button's code.
    virtual int runModalAlert(const Alert& alert) = 0;
    // Shows an error the way the application presents errors (its description and failure reason).
    virtual void presentError(const platform::Error& error) = 0;
    // Shows the upgrade panel; null when this presenter shows none.
    virtual std::unique_ptr<ProgressPanel> showMigrationProgressPanel() { return nullptr; }
    // Asks for a folder, with message and prompt (the choosing button's title); the chosen folder's path,
    // empty when the user chose none or this presenter cannot ask.
    virtual QString chooseFolder(const QString& message, const QString& prompt)
    {
        Q_UNUSED(message)
        Q_UNUSED(prompt)
        return {};
    }
};
