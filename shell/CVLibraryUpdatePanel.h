#pragma once

#include "model/CVAlertPresenter.h"
#include "platform/ui/window/WindowController.h"

namespace platform {
class ProgressIndicator;
}

// The small panel shown while a library is upgraded: one determinate progress bar from 0 to 1. The
// upgrade runs on the main thread, so every change of the progress redraws the bar at once rather than at
// the next turn of the event loop. The panel closes when it is let go.
class CVLibraryUpdatePanel : public platform::WindowController, public CVAlertPresenter::ProgressPanel {
    Q_OBJECT

public:
    CVLibraryUpdatePanel();
    ~CVLibraryUpdatePanel() override;

    platform::ProgressIndicator* progress();
    double migrationProgress() const { return m_migrationProgress; }
    void setMigrationProgress(double progress) override;

    // Centres the panel, starts the bar at 0 and shows it.
    Q_INVOKABLE void showWindow(QObject* sender);

protected:
    std::unique_ptr<platform::Window> makeWindow() override;
    void awakeFromNib() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    platform::ProgressIndicator* m_progress = nullptr;
    double m_migrationProgress = 0;
};
