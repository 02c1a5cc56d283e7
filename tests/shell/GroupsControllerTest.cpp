/*
 * Runs CVGroupsController against a real library made in a temporary folder: its sections and
 * rows, the adding, renaming and removing of groups, and the rules that place a drop. SetUp loads
 * the library through the shared manager and builds the controller on it, and TearDown takes them
 * down in reverse order. The tests change the model through the controller, then look at the
 * model, the selection and the directories on disk. The last two ask for answers from tables of
 * cases, without running a drag or importing a file.
 */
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
#include "platform/ui/pasteboard/DragOperation.h"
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
    // The presenter and the terminator go in before the load, so that whatever the load asks of
    // them reaches the fixture's own objects. A failed ASSERT here makes Google Test skip the test
    // body but still run TearDown, so a test never starts with a null library.
    void SetUp() override
    {
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Groups/Groups.cvlibrary")));
        library = manager.library();
        ASSERT_TRUE(library);
        controller = std::make_unique<CVGroupsController>(library);
        controller->view()->resize(220, 500);
        // Pending changes are processed before the undo actions are cleared, so that the first
        // undo in a test meets the test's own changes and not the making of the library.
        context()->processPendingChanges();
        if (UndoManager* undo = context()->undoManager())
            undo->removeAllActions();
    }
    void TearDown() override
    {
        // The controller works on the library, so it goes before the library is closed. The
        // manager outlives the fixture, so its pointers to the presenter and the terminator are
        // cleared, but not until the library has closed, in case closing asks for them.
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
    // The trash section comes last and holds one group, so its header is the last row but one.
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
    // The folder gets a child through the model and not the controller, so the list is reloaded
    // and the folder selected again before it is expanded.
    folder->addGroupsObject(dynamic_cast<CVItemGroup*>(controller->newGroup()));
    controller->reload();
    controller->selectGroup(folder);
    controller->groupsOutline()->expandItem(fromObject(folder));
    CVItemGroup* inside = dynamic_cast<CVItemGroup*>(controller->newGroup());
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->parent(), folder);

    ASSERT_TRUE(undo()->canUndo());
    // One undo takes back the last addition as a whole: the group inside the folder goes, and the
    // selection may not stay on it.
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
    // The rows run in order on the same group and folder, so the third finds the group already
    // called Projects from the second and reports no change. The blanks round Travel are trimmed;
    // in a/b:c the slash and the colon each turn into a hyphen. A null expected name means the
    // name read just before the call must remain, so after the last row the folder is still a-b-c.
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
    // The path is read after the renames, so the directory must exist where the folder now says it
    // is.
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
    // Kept now, because absoluteFilename follows the folder into the trash.
    const QString oldPath = folder->absoluteFilename();

    EXPECT_TRUE(controller->removeGroup(group));
    EXPECT_FALSE(controller->groupsOfSection(CVGroupsController::CVGroupsOutlineItem).contains(group));
    EXPECT_TRUE(controller->removeGroup(folder));
    // The folder object lives on with a new parent, and its directory has gone from the old path
    // to the one it now reports.
    EXPECT_EQ(folder->parent(), static_cast<CVFolder*>(library->trashFolder()));
    EXPECT_FALSE(QDir(oldPath).exists());
    EXPECT_TRUE(QDir(folder->absoluteFilename()).exists());
    EXPECT_EQ(controller->selectedGroup(), static_cast<CVGroup*>(library->libraryGroup()));

    // What the user may not remove stays.
    EXPECT_FALSE(controller->removeGroup(library->libraryGroup()));
    EXPECT_FALSE(controller->removeGroup(library->trashFolder()));
}

TEST_F(GroupsControllerTest, AFileDropFollowsTheSettingWithinWhatTheSourceAllowsAndTheTargetOffers)
{
    using namespace DragOperation;
    const unsigned all = Copy | Link | Generic | Move;
    // source is what the drag's source allows and target what the place under it offers, both as
    // bit masks; type is the number fileImportOperationType gives for the same input.
    struct Case {
        qint64 action;
        unsigned source;
        unsigned target;
        unsigned expected;
        int type;
    };
    // The setting names the first choice (0 copy, 1 link, 2 or another value move), and where one
    // of the masks lacks it another operation is taken. With 1, all and Copy | Move, link is not
    // offered, so copy comes out. A source that allows just Generic is answered with Move. The
    // type is 0 for a copy and also when the operation is None, so the type alone does not tell a
    // refusal.
    const Case cases[] = {
        {0, all, all, Copy, 0},
        {1, all, all, Link, 1},
        {1, all, Copy | Move, Copy, 0},     // the target offers no link (a folder among the files)
        {2, all, all, Move, 2},
        {7, all, all, Move, 2},             // any other value means move
        {2, Copy, all, Copy, 0},            // move wanted, only copy allowed
        {2, Copy | Link, all, Copy, 0},
        {2, Link, all, Link, 1},
        {0, Link, all, Link, 1},
        {0, Generic, all, Move, 2},
        {1, Move, all, Move, 2},
        {0, Private, all, None, 0},         // nothing the rule knows
        {0, all, None, None, 0},            // the target refuses the files
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CVGroupsController::fileDropOperation(c.action, c.source, c.target), c.expected)
            << c.action << " " << c.source << " " << c.target;
        EXPECT_EQ(CVGroupsController::fileImportOperationType(c.action, c.source, c.target), c.type)
            << c.action << " " << c.source << " " << c.target;
    }
}

TEST_F(GroupsControllerTest, ADropOfContentIsRetargetedToTheGroupTheProposalMeans)
{
    CVFolder* folder = controller->newFolder();
    ASSERT_TRUE(folder);
    controller->selectGroup(folder);
    controller->groupsOutline()->expandItem(fromObject(folder));
    // Made while folder is selected and expanded, so it becomes its child; the rows for folder
    // below expect inner as first and last child.
    CVFolder* inner = controller->newFolder(true);
    ASSERT_TRUE(inner);
    // With the library group selected again the next folder goes to the top level, which gives the
    // two top-level groups asserted below.
    controller->selectGroup(nullptr);
    CVFolder* empty = controller->newFolder();
    ASSERT_TRUE(empty);
    CVGroup* libraryGroup = library->libraryGroup();
    CVGroup* trash = library->trashFolder();
    const QList<CVGroup*> libraryItems = controller->groupsOfSection(CVGroupsController::CVLibraryOutlineItem);
    const QList<CVGroup*> groups = controller->groupsOfSection(CVGroupsController::CVGroupsOutlineItem);
    ASSERT_EQ(groups.size(), 2);

    // An invalid item stands for the outline's root, whose children are the three sections. The
    // index is the position among the item's children, and -1 means on the item itself.
    struct Case {
        QVariant item;
        qsizetype index;
        CVGroup* expected;
    };
    const QString librarySection = CVGroupsController::CVLibraryOutlineItem;
    const QString groupsSection = CVGroupsController::CVGroupsOutlineItem;
    // An index past the end is brought back to the last child. At the root, 1 is the Groups
    // section and so its first group, while 3 lies past sections 0 to 2 and gives the trash; index
    // 99 among two groups gives the second.
    const Case cases[] = {
        {QVariant(), -1, libraryGroup},
        {QVariant(), 1, groups.first()},             // the Groups section: its first item
        {QVariant(), 3, trash},                      // past the last section
        {librarySection, -1, libraryItems.first()},
        {librarySection, 2, libraryItems.at(2)},
        {groupsSection, 99, groups.last()},          // past its items: the last one
        {fromObject(folder), -1, folder},
        {fromObject(folder), 0, inner},
        {fromObject(folder), 5, inner},              // past the children: the last child
        {fromObject(empty), 0, empty},               // a folder without children is the target itself
        {fromObject(libraryGroup), 0, libraryGroup},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controller->dropTargetForProposal(c.item, c.index), c.expected) << c.item.toString().toStdString() << " " << c.index;
}
