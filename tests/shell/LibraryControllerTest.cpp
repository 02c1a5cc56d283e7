/*
 * Drives a library controller through two behaviours: how its split view shares out width between
 * the source list and the items pane, and how the choice between groups and tags passes through
 * the user defaults. The standard defaults are shared by the whole process, so the fixture removes
 * the keys involved on both sides of every test.
 */
#include "platform/core/UserDefaults.h"
#include "platform/ui/splitview/SplitView.h"
#include "platform/ui/window/Window.h"
#include "shell/CVLibraryController.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A library window without a library: its frame, split view and source-list switch. The divider's saved
// position and the visible source are cleared around each test.
class LibraryControllerTest : public ::testing::Test {
protected:
    void SetUp() override { clearSettings(); }
    void TearDown() override
    {
        // The controller goes first, so that nothing it may write on its way out survives the
        // clearing.
        controller.reset();
        clearSettings();
    }
    static void clearSettings()
    {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(SplitView::autosaveKeyForName(CVLibraryController::CVLibrarySplitViewAutosaveName));
        defaults.removeObjectForKey(CVLibraryController::CVVisibleSourceKey);
    }
    // Built with the fixture object, hence before SetUp clears the settings; the test bodies show
    // the window only after that.
    std::unique_ptr<CVLibraryController> controller = std::make_unique<CVLibraryController>();
};

} // namespace

TEST_F(LibraryControllerTest, TheSourceListKeepsItsWidthUntilTheItemsPaneReachesItsMinimum)
{
    ASSERT_TRUE(controller->window());
    controller->showWindow(nullptr);
    SplitView* split = controller->librarySplitView();
    ASSERT_TRUE(split);
    ASSERT_EQ(split->subviews().size(), 2);
    const double divider = split->dividerThickness();

    struct Case {
        int width;
        int sourceWidth;
    };
    // Wide enough: the list stays 220; narrower: the items pane keeps 530 and the list gives way.
    const Case cases[] = {{1000, 220}, {800, 220}, {int(220 + divider + 530), 220}, {700, int(700 - divider - 530)}};
    // The third width is the tipping point, where the list still has 220 and the items pane
    // exactly 530. At 700 the list is left with 170 less the divider.
    for (const Case& c : cases) {
        split->resize(c.width, 400);
        EXPECT_EQ(split->subviews()[0]->width(), c.sourceWidth) << c.width;
        EXPECT_GE(split->subviews()[1]->width(), 530) << c.width;
        EXPECT_EQ(split->subviews()[0]->height(), 400);
    }

    // The divider stays between 120 and the width less 530.
    split->resize(1000, 400);
    EXPECT_EQ(controller->constrainMinCoordinate(split, 50, 0), 120);
    EXPECT_EQ(controller->constrainMinCoordinate(split, 300, 0), 300);
    // A proposal past the limit is pulled back to it, here 900 to 470, and one within it comes
    // back unchanged. The divider's thickness is not subtracted.
    EXPECT_EQ(controller->constrainMaxCoordinate(split, 900, 0), 1000 - 530);
    EXPECT_EQ(controller->constrainMaxCoordinate(split, 300, 0), 300);
    EXPECT_FALSE(controller->shouldAdjustSizeOfSubview(split, split->subviews()[0]));
    EXPECT_TRUE(controller->shouldAdjustSizeOfSubview(split, split->subviews()[1]));
}

TEST_F(LibraryControllerTest, TheVisibleSourceSettingChoosesTheListAndTheSwitchWritesIt)
{
    ASSERT_TRUE(controller->window());
    controller->showWindow(nullptr);
    // The key has been removed, so this is the default.
    EXPECT_TRUE(controller->groupsListVisible());
    controller->showTags(nullptr);
    EXPECT_FALSE(controller->groupsListVisible());
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(CVLibraryController::CVVisibleSourceKey), 1);
    controller->showGroups(nullptr);
    EXPECT_TRUE(controller->groupsListVisible());
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(CVLibraryController::CVVisibleSourceKey), 0);

    // A new window opens on the list last shown.
    controller->showTags(nullptr);
    controller->close();
    controller = std::make_unique<CVLibraryController>();
    controller->showWindow(nullptr);
    EXPECT_FALSE(controller->groupsListVisible());
}
