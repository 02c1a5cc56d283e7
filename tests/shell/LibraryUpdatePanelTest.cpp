/*
 * Checks that the migration panel from the alert presenter appears with a determinate bar from 0
 * to 1, follows progress set by method or by key, and resets when shown again.
 */
#include "shell/CVLibraryUpdatePanel.h"

#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/window/Window.h"
#include "shell/CVWindowAlertPresenter.h"

#include <gtest/gtest.h>

TEST(LibraryUpdatePanelTest, TheBarRunsFromNothingToDoneAndFollowsTheProgress)
{
    CVWindowAlertPresenter presenter;
    std::unique_ptr<CVAlertPresenter::ProgressPanel> shown = presenter.showMigrationProgressPanel();
    // The panel, its window and its bar are borrowed from shown and must not be used after it is
    // reset.
    auto* panel = dynamic_cast<CVLibraryUpdatePanel*>(shown.get());
    ASSERT_TRUE(panel);
    platform::Window* window = panel->window();
    EXPECT_TRUE(window->isOnScreen());
    platform::ProgressIndicator* bar = panel->progress();
    EXPECT_FALSE(bar->isIndeterminate());
    EXPECT_EQ(bar->minValue(), 0.0);
    EXPECT_EQ(bar->maxValue(), 1.0);
    EXPECT_EQ(bar->doubleValue(), 0.0);

    shown->setMigrationProgress(0.25);
    EXPECT_EQ(bar->doubleValue(), 0.25);
    // Setting by key has to update the bar too, not just the stored value.
    panel->setValueForKey(0.75, QStringLiteral("migrationProgress"));
    EXPECT_EQ(panel->migrationProgress(), 0.75);
    EXPECT_EQ(bar->doubleValue(), 0.75);

    // Shown again, it starts from nothing.
    panel->showWindow(nullptr);
    EXPECT_EQ(bar->doubleValue(), 0.0);
    shown.reset();
}
