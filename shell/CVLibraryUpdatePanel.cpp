/*
 * Shows an upgrade's progress in a small titled window. makeWindow creates the bar, awakeFromNib
 * gives it the range 0 to 1, and setMigrationProgress stores each value, tells observers and then
 * draws it.
 */
#include "shell/CVLibraryUpdatePanel.h"

#include "platform/core/Accessors.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/window/Window.h"

CVLibraryUpdatePanel::CVLibraryUpdatePanel() = default;

CVLibraryUpdatePanel::~CVLibraryUpdatePanel()
{
    // Asking for window() loads it, so a panel that was not used must not be asked here.
    if (isWindowLoaded())
        window()->orderOut(nullptr);
}

const platform::KeyValueAccessors* CVLibraryUpdatePanel::accessors() const
{
    // Built once and chained to the base class's table, so the window controller's own keys stay
    // reachable.
    static const platform::Accessors<CVLibraryUpdatePanel> table
        = platform::Accessors<CVLibraryUpdatePanel>(platform::WindowController::accessors())
              .property(QStringLiteral("migrationProgress"), &CVLibraryUpdatePanel::migrationProgress,
                  &CVLibraryUpdatePanel::setMigrationProgress);
    return &table;
}

std::unique_ptr<platform::Window> CVLibraryUpdatePanel::makeWindow()
{
    auto window = std::make_unique<platform::Window>(QRectF(0, 0, 380, 60), platform::Window::Titled);
    m_progress = new platform::ProgressIndicator(QRectF(20, 20, 340, 20));
    window->contentView()->addSubview(m_progress);
    return window;
}

void CVLibraryUpdatePanel::awakeFromNib()
{
    m_progress->setUsesThreadedAnimation(true);
    m_progress->setIndeterminate(false);
    m_progress->setMinValue(0.0);
    m_progress->setMaxValue(1.0);
}

platform::ProgressIndicator* CVLibraryUpdatePanel::progress()
{
    // Called for its effect: m_progress is null until makeWindow has run.
    window();
    return m_progress;
}

void CVLibraryUpdatePanel::showWindow(QObject* sender)
{
    window()->center();
    // Reset before the panel appears, so a second showing does not start with the last run's
    // value.
    setMigrationProgress(0.0);
    platform::WindowController::showWindow(sender);
}

void CVLibraryUpdatePanel::setMigrationProgress(double progress)
{
    willChangeValueForKey(QStringLiteral("migrationProgress"));
    m_migrationProgress = progress;
    didChangeValueForKey(QStringLiteral("migrationProgress"));
    platform::ProgressIndicator* indicator = this->progress();
    indicator->setDoubleValue(progress);
    // No event loop turns while the library is upgraded: the bar draws now.
    indicator->repaint();
}
