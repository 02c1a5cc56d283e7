#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVRootFolder.h"
#include "model/CVTrashFolder.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/table/TableColumn.h"
#include "shell/CVGroupsController.h"
#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"
#include "util/ui/CVOutlineView.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A new library loaded by the process's manager, and its groups list laid out at list size.
class GroupsControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Groups/Groups.cvlibrary")));
        library = manager.library();
        ASSERT_TRUE(library);
        controller = std::make_unique<CVGroupsController>(library);
        controller->view()->resize(220, 500);
        context()->processPendingChanges();
        if (UndoManager* undo = context()->undoManager())
            undo->removeAllActions();
    }
    void TearDown() override
    {
        controller.reset();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
    }

    ManagedObjectContext* context() { return manager.managedObjectContext(); }
    UndoManager* undo() { return context()->undoManager(); }
    QStringList namesOf(const QString& section) const
    {
        QStringList names;
        for (CVGroup* group : controller->groupsOfSection(section))
            names.append(group->name());
        return names;
    }
    // The names of the outline's rows, sections in upper case.
    QStringList rowNames() const
    {
        CVOutlineView* outline = controller->groupsOutline();
        QStringList names;
        for (qsizetype row = 0; row < outline->numberOfRows(); ++row)
            names.append(outline->objectValueFor(outline->tableColumns().first(), outline->itemAtRow(row)).toString());
        return names;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    CVLibrary* library = nullptr;
    std::unique_ptr<CVGroupsController> controller;
};

} // namespace

TEST_F(GroupsControllerTest, ANewLibraryShowsItsThreeSectionsWithTheLibraryGroupFirstAndTheTrashAlone)
{
    const QStringList libraryNames = namesOf(CVGroupsController::CVLibraryOutlineItem);
    ASSERT_FALSE(libraryNames.isEmpty());
    EXPECT_EQ(libraryNames.first(), QStringLiteral("Library"));
    EXPECT_TRUE(libraryNames.contains(QStringLiteral("Recent Imports")));
    EXPECT_TRUE(libraryNames.contains(QStringLiteral("Notes")));
    EXPECT_TRUE(namesOf(CVGroupsController::CVGroupsOutlineItem).isEmpty());
    ASSERT_EQ(controller->groupsOfSection(CVGroupsController::CVTrashOutlineItem).size(), 1);
    EXPECT_EQ(controller->groupsOfSection(CVGroupsController::CVTrashOutlineItem).first(),
              static_cast<CVGroup*>(library->trashFolder()));

    const QStringList rows = rowNames();
    EXPECT_EQ(rows.first(), QStringLiteral("LIBRARY"));
    EXPECT_TRUE(rows.contains(QStringLiteral("GROUPS")));
    EXPECT_EQ(rows.at(rows.size() - 2), QStringLiteral("TRASH"));
    // Sections are rows of their own that cannot be selected; only the Groups section may collapse.
    CVOutlineView* outline = controller->groupsOutline();
    EXPECT_FALSE(controller->shouldSelectItem(outline, CVGroupsController::CVLibraryOutlineItem));
    EXPECT_FALSE(controller->shouldCollapseItem(outline, CVGroupsController::CVTrashOutlineItem));
    EXPECT_TRUE(controller->shouldCollapseItem(outline, CVGroupsController::CVGroupsOutlineItem));
    // The recent imports group shows its triangle even without imports.
    EXPECT_TRUE(controller->isItemExpandable(outline, fromObject(library->recentImportsGroup())));

    // A tag-like group or none selects the library group.
    controller->selectGroup(nullptr);
    EXPECT_EQ(controller->selectedGroup(), static_cast<CVGroup*>(library->libraryGroup()));
}

TEST_F(GroupsControllerTest, AddingAGroupAndAFolderLandsThemInTheGroupsSectionAndUndoTakesThemBack)
{
    CVGroup* group = controller->newGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(controller->selectedGroup(), group);
    EXPECT_TRUE(controller->groupsOfSection(CVGroupsController::CVGroupsOutlineItem).contains(group));
    EXPECT_GE(controller->groupsOutline()->rowForItem(fromObject(group)), 0);

    CVFolder* folder = controller->newFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->name(), QStringLiteral("Untitled Folder"));
    EXPECT_EQ(folder->parent(), library->rootFolder());
    EXPECT_TRUE(QDir(folder->absoluteFilename()).exists()) << folder->absoluteFilename().toStdString();
    CVFolder* second = controller->newFolder();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name(), QStringLiteral("Untitled Folder 1"));

    // A group added while a collapsed folder is selected lands beside it; while it is expanded, inside.
    controller->selectGroup(folder);
    CVItemGroup* beside = dynamic_cast<CVItemGroup*>(controller->newGroup());
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->parent(), library->rootFolder());
    controller->selectGroup(folder);
    folder->addGroupsObject(dynamic_cast<CVItemGroup*>(controller->newGroup()));
    controller->reload();
    controller->selectGroup(folder);
    controller->groupsOutline()->expandItem(fromObject(folder));
    CVItemGroup* inside = dynamic_cast<CVItemGroup*>(controller->newGroup());
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->parent(), folder);

    ASSERT_TRUE(undo()->canUndo());
    undo()->undo();
    EXPECT_FALSE(folder->orderedChildren().contains(static_cast<CVGroup*>(inside)));
    EXPECT_NE(controller->selectedGroup(), static_cast<CVGroup*>(inside));
}

TEST_F(GroupsControllerTest, RenamingKeepsTheOldNameForEmptyOrRefusedNamesAndMakesFolderNamesSafe)
{
    CVGroup* group = controller->newGroup();
    CVFolder* folder = controller->newFolder();
    ASSERT_TRUE(group && folder);
    const QString groupName = group->name();

    struct Case {
        const char* typed;
        bool isFolder;
        bool renamed;
        const char* expected;
    };
    const Case cases[] = {
        {"", false, false, nullptr},
        {"Projects", false, true, "Projects"},
        {"Projects", false, false, "Projects"},  // the current name changes nothing
        {"  Travel  ", true, true, "Travel"},
        {"a/b:c", true, true, "a-b-c"},
        {"", true, false, nullptr},
    };
    for (const Case& c : cases) {
        CVGroup* target = c.isFolder ? static_cast<CVGroup*>(folder) : group;
        const QString before = target->name();
        EXPECT_EQ(controller->renameGroupTo(target, QString::fromUtf8(c.typed)), c.renamed) << c.typed;
        EXPECT_EQ(target->name(), c.expected ? QString::fromUtf8(c.expected) : before) << c.typed;
    }
    EXPECT_NE(groupName, group->name());
    EXPECT_TRUE(QDir(folder->absoluteFilename()).exists()) << folder->absoluteFilename().toStdString();

    // The recent imports group's name cannot be edited.
    CVGroup* recent = library->recentImportsGroup();
    EXPECT_FALSE(controller->renameGroupTo(recent, QStringLiteral("Mine")));
    EXPECT_EQ(recent->name(), QStringLiteral("Recent Imports"));
}

TEST_F(GroupsControllerTest, RemovingAGroupDeletesItAndAFolderGoesToTheTrashWithItsDirectory)
{
    CVGroup* group = controller->newGroup();
    CVFolder* folder = controller->newFolder();
    ASSERT_TRUE(group && folder);
    const QString oldPath = folder->absoluteFilename();

    EXPECT_TRUE(controller->removeGroup(group));
    EXPECT_FALSE(controller->groupsOfSection(CVGroupsController::CVGroupsOutlineItem).contains(group));
    EXPECT_TRUE(controller->removeGroup(folder));
    EXPECT_EQ(folder->parent(), static_cast<CVFolder*>(library->trashFolder()));
    EXPECT_FALSE(QDir(oldPath).exists());
    EXPECT_TRUE(QDir(folder->absoluteFilename()).exists());
    EXPECT_EQ(controller->selectedGroup(), static_cast<CVGroup*>(library->libraryGroup()));

    // What the user may not remove stays.
    EXPECT_FALSE(controller->removeGroup(library->libraryGroup()));
    EXPECT_FALSE(controller->removeGroup(library->trashFolder()));
}
