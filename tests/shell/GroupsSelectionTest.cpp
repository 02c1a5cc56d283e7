#include "tests/shell/AppControllerFixture.h"

#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVLibrary.h"
#include "shell/CVGroupsController.h"
#include "shell/CVLibraryController.h"

using platform::Application;

namespace {

class GroupsSelectionTest : public AppControllerFixture {
protected:
    CVGroupsController* groups() { return controller->libraryController()->groupsController(); }
    void quit()
    {
        Application& app = Application::sharedApplication();
        ASSERT_EQ(controller->applicationShouldTerminate(app), CVAppController::TerminateReply::Now);
        controller->applicationWillTerminate(app);
        controller.reset();
    }
};

} // namespace

// What was selected when the program quit or left the library is selected again when the library opens:
// a group and a folder inside another one, both made just before, before the store had saved them.
TEST_F(GroupsSelectionTest, TheSelectedGroupComesBackWhenTheLibraryOpensAgain)
{
    enum class Kind { Group, NestedFolder };
    for (const Kind kind : {Kind::Group, Kind::NestedFolder}) {
        const bool group = kind == Kind::Group;
        SCOPED_TRACE(group ? "group" : "folder in a folder");
        const QString path = newLibraryPath(group ? QStringLiteral("KeepsGroup") : QStringLiteral("KeepsFolder"));
        launchOn(path);
        ASSERT_TRUE(controller->libraryController());
        ASSERT_TRUE(groups());
        CVGroup* made = nullptr;
        if (group) {
            made = groups()->newGroup();
        } else {
            CVFolder* outer = groups()->newFolder();
            ASSERT_TRUE(outer);
            groups()->selectGroup(outer);
            groups()->groupsOutline()->expandItem(platform::fromObject(outer));
            made = groups()->newFolder(true);
            ASSERT_TRUE(made);
            EXPECT_EQ(static_cast<CVFolder*>(made)->parent(), outer);
        }
        ASSERT_TRUE(made);
        groups()->selectGroup(made);
        ASSERT_EQ(groups()->selectedGroup(), made);
        const QString name = made->name();
        quit();

        launchOn(path);
        ASSERT_TRUE(controller->libraryController());
        CVGroup* selected = groups()->selectedGroup();
        ASSERT_TRUE(selected);
        EXPECT_EQ(selected->name(), name);
        EXPECT_EQ(selected->groupType(), group ? 50 : 70);
        // The list shows it selected, its folders opened.
        const qsizetype row = groups()->groupsOutline()->selectedRow();
        ASSERT_GE(row, 0);
        EXPECT_EQ(groups()->groupsOutline()->itemAtRow(row), platform::fromObject(selected));

        // Leaving for another library and coming back keeps it too.
        const QString other = newLibraryPath(group ? QStringLiteral("OtherA") : QStringLiteral("OtherB"));
        ASSERT_TRUE(controller->switchToLibrary(other));
        ASSERT_TRUE(controller->switchToLibrary(path));
        ASSERT_TRUE(groups()->selectedGroup());
        EXPECT_EQ(groups()->selectedGroup()->name(), name);
        quit();
    }
}
