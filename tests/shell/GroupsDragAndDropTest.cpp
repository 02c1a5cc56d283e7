/*
 * Checks what a drop on the groups list or the library window does, and what a dragged group
 * offers outside. A test fills a pasteboard with a group, items, files, text or a link, names a
 * target, and compares the answered operation and its effects on the model and the disk. Some
 * tests put tables of cases to the rules alone, some call validateDrop and acceptDrop, and some
 * run a whole drag through the views with a scripted runner. Copying can go on after a call
 * returns, so importing and exporting tests wait for it.
 */
#include "exchange/CVFileExportPanel.h"
#include "tests/shell/GroupsListFixture.h"

#include "content/CVBuiltInPlugIns.h"
#include "model/CVImportGroup.h"
#include "model/CVImportService.h"
#include "model/CVRecentImportsGroup.h"
#include "platform/ui/pasteboard/DragSession.h"
#include "platform/ui/pasteboard/FilePromise.h"
#include "platform/ui/pasteboard/ScriptedDragRunner.h"
#include "items/CVItemsArrayController.h"
#include "items/CVItemsTableView.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"
#include "util/StringExtensions.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <functional>

using namespace platform;

using GroupsDragAndDropTest = GroupsListFixture;


TEST_F(GroupsDragAndDropTest, ADraggedGroupIsRetargetedByTheProposalTable)
{
    CVFolder* folder = makeFolder(QStringLiteral("Projects"));
    CVFolder* inner = makeFolder(QStringLiteral("Inner"), folder);
    CVFolder* empty = makeFolder(QStringLiteral("Zed"));
    CVItemGroup* group = makeGroup(QStringLiteral("Plain"));
    // A drop that goes to the root folder highlights a section's header instead of a row for the
    // folder itself.
    CVFolder* root = library->rootFolder();
    const QList<CVGroup*> libraryItems = controller->groupsOfSection(CVGroupsController::CVLibraryOutlineItem);
    const QList<CVGroup*> groups = controller->groupsOfSection(CVGroupsController::CVGroupsOutlineItem);
    const QVariant librarySection = CVGroupsController::CVLibraryOutlineItem;
    const QVariant groupsSection = CVGroupsController::CVGroupsOutlineItem;
    const QVariant trashSection = CVGroupsController::CVTrashOutlineItem;

    struct Case {
        QVariant item;
        qsizetype index;
        CVGroup* destination;
        QVariant highlight;
    };
    // An invalid item without a usable section index means the top level, shown by highlighting
    // Groups. Index 2 at the root is the Trash section: its header is highlighted, but the group
    // still goes to the root folder and not into the trash. Dropped content is placed differently:
    // dropTargetForProposal sends an invalid item with -1 to the library group.
    const Case cases[] = {
        {QVariant(), -1, root, groupsSection},
        {QVariant(), 7, root, groupsSection},                 // past the last section
        {QVariant(), 2, root, trashSection},                  // the index of a section
        {trashSection, -1, root, groupsSection},              // onto a section's header: the top level
        {librarySection, 1, libraryItems.at(1), fromObject(libraryItems.at(1))},
        {groupsSection, 99, groups.last(), fromObject(groups.last())},
        {fromObject(group), -1, group, fromObject(group)},
        {fromObject(folder), 0, inner, fromObject(inner)},
        {fromObject(folder), 4, inner, fromObject(inner)},    // past the children: the last child
        {fromObject(empty), 0, empty, fromObject(empty)},     // no children: the folder itself
        {fromObject(group), 0, nullptr, QVariant()},          // between the rows of a group: refused
    };
    for (const Case& c : cases) {
        const CVGroupsController::GroupDrop drop = controller->groupDropForProposal(c.item, c.index);
        EXPECT_EQ(drop.destination, c.destination) << c.item.toString().toStdString() << " " << c.index;
        EXPECT_EQ(drop.item, c.highlight) << c.item.toString().toStdString() << " " << c.index;
    }
}

TEST_F(GroupsDragAndDropTest, GroupsAreNestedMovedToTheTopLevelAndRemovedByDrops)
{
    CVFolder* projects = makeFolder(QStringLiteral("Projects"));
    CVFolder* archive = makeFolder(QStringLiteral("Archive"));
    CVItemGroup* group = makeGroup(QStringLiteral("Reading"));
    const QVariant trashRow = fromObject(library->trashFolder());

    // A plain group into a folder, a folder into another, and back to the top level over the Trash header.
    putGroup(*pasteboard, group);
    controller->selectGroup(group);
    EXPECT_TRUE(drop(*pasteboard, fromObject(projects), -1));
    EXPECT_EQ(group->parent(), projects);
    EXPECT_EQ(controller->selectedGroup(), group);      // still selected, its folder opened
    EXPECT_GE(outline()->rowForItem(fromObject(group)), 0);
    putGroup(*pasteboard, archive);
    EXPECT_TRUE(drop(*pasteboard, fromObject(projects), -1));
    EXPECT_EQ(archive->parent(), projects);
    EXPECT_TRUE(QFileInfo(projects->absoluteFilename() + QStringLiteral("/Archive")).isDir());
    // The pasteboard still holds archive. The header of the Trash section counts as the top level;
    // the row of the trash folder itself, used further down, is what removes.
    EXPECT_TRUE(drop(*pasteboard, CVGroupsController::CVTrashOutlineItem, -1));
    EXPECT_EQ(archive->parent(), library->rootFolder());

    // A folder never goes into itself or below itself.
    putGroup(*pasteboard, projects);
    EXPECT_EQ(controller->validateDrop(outline(), info(*pasteboard), fromObject(projects), -1), DragOperation::None);

    // Onto the trash row: a folder moves into the trash without a question while the setting is off; a
    // plain group is removed.
    EXPECT_TRUE(drop(*pasteboard, trashRow, -1));
    // projects was still on the pasteboard from the refused drop. It keeps its object and changes
    // parent, and archive, moved out above, is not taken along.
    EXPECT_EQ(projects->parent(), static_cast<CVFolder*>(library->trashFolder()));
    EXPECT_TRUE(presenter.alerts.isEmpty());
    CVItemGroup* other = makeGroup(QStringLiteral("Other"));
    putGroup(*pasteboard, other);
    EXPECT_EQ(controller->validateDrop(outline(), info(*pasteboard), trashRow, -1), DragOperation::Delete);
    EXPECT_TRUE(controller->acceptDrop(outline(), info(*pasteboard), trashRow, -1));
    EXPECT_FALSE(controller->groupsOfSection(CVGroupsController::CVGroupsOutlineItem).contains(other));

    // With the setting on, a folder dropped on the trash asks first; cancelling leaves it.
    UserDefaults::standardUserDefaults().setBool(true, CVGroupsController::CVConfirmFolderDeleteKey);
    // Button answers count up from FirstButtonReturn, so one more is the second button, which here
    // cancels. The answer has to be in place before the drop, because the question comes up during
    // it.
    presenter.answers = {CVAlertPresenter::FirstButtonReturn + 1};
    putGroup(*pasteboard, archive);
    // The drop still reports success after a cancel; it is the parent checked below that shows
    // nothing was moved.
    EXPECT_TRUE(drop(*pasteboard, trashRow, -1));
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.first().messageText, QStringLiteral("Are you sure you want to remove this folder?"));
    EXPECT_EQ(archive->parent(), library->rootFolder());
}

TEST_F(GroupsDragAndDropTest, DroppedItemsMoveByTheKindOfGroupTheyLandOn)
{
    CVItem* paper = makeItem(CVDocumentItemType, QStringLiteral("Paper.pdf"));
    // Despite its name this is a document, and not a PDF, which is why the web page group refuses
    // it below.
    CVItem* note = makeItem(CVDocumentItemType, QStringLiteral("Letter.txt"));
    CVFolder* folder = makeFolder(QStringLiteral("Work"));
    CVItemGroup* group = makeGroup(QStringLiteral("Reading"));

    // Into a folder: the files move into its directory.
    putItems(*pasteboard, {paper, note});
    // Move, since an item has one folder at a time, while the plain group further down answers
    // Copy because it adds a membership and leaves the file.
    EXPECT_EQ(controller->validateDrop(outline(), info(*pasteboard), fromObject(folder), -1), DragOperation::Move);
    EXPECT_TRUE(drop(*pasteboard, fromObject(folder), -1));
    EXPECT_EQ(paper->folder(), folder);
    EXPECT_TRUE(QFileInfo::exists(folder->absoluteFilename() + QStringLiteral("/Paper.pdf")));

    // Onto their own item-type group: out of the folder, into the type folder, nothing added.
    CVItemTypeGroup* documents = itemTypeGroup(CVDocumentItemType);
    ASSERT_TRUE(documents);
    EXPECT_TRUE(drop(*pasteboard, fromObject(documents), -1));
    EXPECT_EQ(paper->folder(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(paper->libraryAbsoluteFilename()));

    // Onto a plain group: added, the files stay.
    EXPECT_EQ(controller->validateDrop(outline(), info(*pasteboard), fromObject(group), -1), DragOperation::Copy);
    EXPECT_TRUE(drop(*pasteboard, fromObject(group), -1));
    EXPECT_TRUE(group->items().contains(paper));

    // Another item-type group takes only a PDF between documents and web pages; its file moves to the
    // new type's folder and the item follows it there.
    CVItemTypeGroup* pages = itemTypeGroup(CVWebPageItemType);
    ASSERT_TRUE(pages);
    putItems(*pasteboard, {note});
    EXPECT_EQ(controller->validateDrop(outline(), info(*pasteboard), fromObject(pages), -1), DragOperation::None);
    const QString pagesFolder = manager.libraryFolderPathForType(CVWebPageItemType);
    QDir().mkpath(pagesFolder);
    // A file of the same name is put in the way before the drop, so that the move has to find
    // another name or overwrite it; the two contents compared at the end tell which happened.
    test::writeFile(pagesFolder + QStringLiteral("/Paper.pdf"), "already there");
    putItems(*pasteboard, {paper});
    EXPECT_TRUE(drop(*pasteboard, fromObject(pages), -1));
    EXPECT_EQ(paper->itemType(), int(CVWebPageItemType));
    EXPECT_NE(paper->filename(), QStringLiteral("Paper.pdf"));             // made unique beside the other file
    EXPECT_EQ(QFileInfo(paper->absoluteFilename()).absolutePath(), QFileInfo(pagesFolder).absoluteFilePath());
    EXPECT_EQ(test::readFile(paper->absoluteFilename()), QByteArray("content of Paper.pdf"));
    EXPECT_EQ(test::readFile(pagesFolder + QStringLiteral("/Paper.pdf")), QByteArray("already there"));
    EXPECT_TRUE(pages->items().contains(paper));
}

TEST_F(GroupsDragAndDropTest, AFailedItemMoveAnswersNoSaysWhatFailedAndLeavesTheItem)
{
    CVItem* paper = makeItem(CVDocumentItemType, QStringLiteral("Gone.pdf"));
    // The file goes while the model still lists the item, so the move has nothing to move and
    // fails.
    QFile::remove(paper->libraryAbsoluteFilename());
    CVItemTypeGroup* pages = itemTypeGroup(CVWebPageItemType);
    ASSERT_TRUE(pages);
    putItems(*pasteboard, {paper});
    // acceptDrop is called without validateDrop, so the failure comes from the move itself and not
    // from a refused proposal.
    EXPECT_FALSE(controller->acceptDrop(outline(), info(*pasteboard), fromObject(pages), -1));
    EXPECT_FALSE(controller->lastDropFailure().isEmpty());
    // Type, name and membership all stay as before: a failed move may not leave the item half
    // changed.
    EXPECT_EQ(paper->itemType(), int(CVDocumentItemType));
    EXPECT_EQ(paper->filename(), QStringLiteral("Gone.pdf"));
    EXPECT_FALSE(pages->items().contains(paper));
}

TEST_F(GroupsDragAndDropTest, FilesDroppedOnAGroupRowAreImportedIntoIt)
{
    CVItemGroup* group = makeGroup(QStringLiteral("Inbox"));
    const QString outside = test::makeTemporaryFolder(QStringLiteral("outside"));
    test::writeFile(outside + QStringLiteral("/one.txt"), "one");
    test::writeFile(outside + QStringLiteral("/two.txt"), "two");
    pasteboard->declareTypes({PasteboardType::FileNames}, nullptr);
    pasteboard->setFileNames({outside + QStringLiteral("/one.txt"), outside + QStringLiteral("/two.txt")});
    // The drop goes through the outline as a drag would: at the group's row.
    const qsizetype row = outline()->rowForItem(fromObject(group));
    ASSERT_GE(row, 0);
    DraggingInfo dragging = info(*pasteboard, DragOperation::Copy | DragOperation::Link | DragOperation::Move);
    // The outline works out the target from this point, so it must lie in the group's row and away
    // from its edges, where a drop between rows could be meant.
    dragging.location = outline()->rectOfRow(row).center();
    // The mask above allows copy, link and move alike, so the setting decides, and 0 asks for a
    // copy.
    UserDefaults::standardUserDefaults().setInteger(0, CVGroupsController::CVDefaultFileImportActionKey);
    EXPECT_EQ(outline()->draggingUpdated(dragging), DragOperation::Copy);
    EXPECT_EQ(outline()->dropItem(), fromObject(group));
    EXPECT_TRUE(outline()->performDragOperation(dragging));
    // Both conditions are needed: the items can be in the group while a copy job is still running.
    ASSERT_TRUE(test::runUntil([&] { return group->items().size() == 2 && CVFileCopyManager::sharedManager().countOfJobs() == 0; }));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/one.txt")));    // copied, not moved

    // Files inside the library are refused.
    pasteboard->declareTypes({PasteboardType::FileNames}, nullptr);
    pasteboard->setFileNames({group->items().first()->absoluteFilename()});
    EXPECT_EQ(outline()->draggingUpdated(dragging), DragOperation::None);
}

TEST_F(GroupsDragAndDropTest, DroppedTextBecomesNewItemsOfTheGroup)
{
    // The program's plug-ins read the data, as at start-up (they stay for the life of the process).
    CVBuiltInPlugIns::installSharedManager();
    CVItemGroup* group = makeGroup(QStringLiteral("Inbox"));
    const QVariant row = fromObject(group);

    // Text becomes one new item, kept in the group and in an import group of its own.
    pasteboard->declareTypes({PasteboardType::String}, nullptr);
    pasteboard->setString(QStringLiteral("Buy lemons"), PasteboardType::String);
    ASSERT_TRUE(controller->acceptDrop(outline(), info(*pasteboard), row, -1));
    ASSERT_EQ(group->items().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(group->items().first()->absoluteFilename()));
    const QList<CVItemGroup*> memberOf = group->items().first()->groups();
    EXPECT_TRUE(std::any_of(memberOf.begin(), memberOf.end(), [](CVItemGroup* g) { return dynamic_cast<CVImportGroup*>(g); }));
    // Recent Imports names the import after the kind of item it made, not "file".
    CVItem* made = group->items().first();
    for (CVItemGroup* each : memberOf)
        if (auto* import = dynamic_cast<CVImportGroup*>(each)) {
            // Memberships of other kinds are passed over. If there were no import group the loop
            // would check nothing, which is why its presence is checked separately above.
            EXPECT_EQ(import->dataType(), CVImportGroup::dataTypeForItemType(made->itemType()));
            EXPECT_FALSE(import->name().startsWith(QStringLiteral("1 file"))) << import->name().toStdString();
        }

    // A second drop of text makes a second item.
    pasteboard->setString(QStringLiteral("Call the plumber"), PasteboardType::String);
    ASSERT_TRUE(controller->acceptDrop(outline(), info(*pasteboard), row, -1));
    EXPECT_EQ(group->items().size(), 2);
}

TEST_F(GroupsDragAndDropTest, ADraggedGroupPromisesAFolderThatReceivesItsFiles)
{
    CVItemGroup* group = makeGroup(QStringLiteral("Trip: Photos"));
    CVItem* item = makeItem(CVImageItemType, QStringLiteral("beach.png"));
    group->addItemsObject(item);
    Pasteboard& drag = Pasteboard::pasteboardWithName(Pasteboard::DragPboard);

    // Section rows and the library group are not dragged.
    EXPECT_FALSE(controller->writeItems(outline(), {CVGroupsController::CVLibraryOutlineItem}, drag));
    EXPECT_FALSE(controller->writeItems(outline(), {fromObject(libraryGroup())}, drag));
    // Writing a group leaves two things on the pasteboard: a reference this program reads back to
    // the same object, and a promise of a folder for drops elsewhere.
    ASSERT_TRUE(controller->writeItems(outline(), {fromObject(group)}, drag));
    EXPECT_EQ(CVGroupsDropRules::groupFromPasteboard(drag), group);
    EXPECT_EQ(FilePromise::promisedFileTypes(drag), QStringList{CVGroupPasteboard::FolderFileType});
    // Within the program the group itself is moved; outside it a copy of the files is given, so
    // Move is not offered there. Delete is in both masks.
    EXPECT_EQ(outline()->draggingSourceOperationMaskForLocal(true), DragOperation::Move | DragOperation::Delete);
    EXPECT_EQ(outline()->draggingSourceOperationMaskForLocal(false), DragOperation::Copy | DragOperation::Delete);

    // Dropped on a folder holding an entry of the name already: the next free name, made safe.
    const QString destination = test::makeTemporaryFolder(QStringLiteral("export"));
    const QString safe = HSExtensions::stringSanitizedForFileName(group->name());
    QDir(destination).mkdir(safe);
    // The call answers with the folder's name while the files follow from the export job, so the
    // name has to be free and settled before the copying is done.
    const QStringList names = controller->namesOfPromisedFilesDroppedAtDestination(destination);
    ASSERT_EQ(names.size(), 1);
    EXPECT_NE(names.first(), safe);
    EXPECT_FALSE(names.first().contains(QLatin1Char('/')));
    // The export job copies the files on the export sheet's queue.
    const QString exported = destination + QLatin1Char('/') + names.first() + QStringLiteral("/beach.png");
    EXPECT_TRUE(test::runUntil([&] { return QFileInfo::exists(exported); }, 20000));
    // The file can exist before all of it is written, so the queue is drained before the content
    // is read.
    CVFileExportPanel::sharedExportPanel().operationQueue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(test::readFile(exported), QByteArray("content of beach.png"));

    // A destination that cannot take the folder (here a file in the way of its path) is reported.
    const QString blocked = destination + QStringLiteral("/not a folder");
    test::writeFile(blocked, "file");
    EXPECT_TRUE(controller->namesOfPromisedFilesDroppedAtDestination(blocked).isEmpty());
    EXPECT_FALSE(controller->lastDropFailure().isEmpty());
    // Exactly one error also means that the successful export above reported none.
    EXPECT_EQ(presenter.errors.size(), 1);

    // A folder whose directory is gone promises nothing.
    CVFolder* folder = makeFolder(QStringLiteral("Vanished"));
    QDir(folder->absoluteFilename()).removeRecursively();
    // Writing still succeeds, since the row can be dragged within the list; it is the file promise
    // that is left out.
    ASSERT_TRUE(controller->writeItems(outline(), {fromObject(folder)}, drag));
    EXPECT_TRUE(FilePromise::promisedFileTypes(drag).isEmpty());
}

TEST_F(GroupsDragAndDropTest, AWebLinkDropFollowsTheSettingWithinWhatTheSourceAllows)
{
    using namespace DragOperation;
    // canCapture tells whether there is a page to capture; source is the mask the drag allows.
    // Copy in the answer stands for a capture and Link for a bookmark.
    struct Case {
        qint64 action;
        unsigned source;
        bool canCapture;
        unsigned expected;
    };
    const unsigned target = Copy | Link;
    // Actions 1 and 2 want a capture, 0 a bookmark, and what the source allows can overrule
    // either. With 2 and Generic alone, no copy is allowed and the link comes out as a bookmark.
    // With 0, Copy and nothing to capture, the answer is Link although the source allowed just a
    // copy. With 0 and Move, neither wish can be met and Copy | Link goes back as it came.
    const Case cases[] = {
        {1, Copy, true, Copy},            // web archive wanted and allowed: the page is captured
        {1, Link, true, Link},            // only link allowed: a bookmark
        {1, Copy, false, target},         // nothing to capture, no link: the target's answer
        {2, Copy | Link, true, Copy},
        {2, Generic, true, Link},
        {0, Copy | Link, true, Link},     // bookmark wanted
        {0, Copy, true, Copy},            // bookmark wanted, only copy allowed: captured
        {0, Copy, false, Link},
        {0, Move, true, target},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVGroupsDropRules::webLinkDropOperation(c.action, c.source, target, c.canCapture), c.expected)
            << c.action << " " << c.source << " " << c.canCapture;
    EXPECT_EQ(CVGroupsDropRules::webLinkDropOperation(0, Copy | Link, None, true), None);
}

TEST_F(GroupsDragAndDropTest, TheWindowImportsDroppedFilesIntoTheLibraryAndRefusesItemsAndGroups)
{
    CVLibraryController window;
    CVItem* item = makeItem(CVDocumentItemType, QStringLiteral("Kept.pdf"));
    putItems(*pasteboard, {item});
    EXPECT_EQ(window.libraryWindowDragOperation(info(*pasteboard)), DragOperation::None);
    putGroup(*pasteboard, makeGroup(QStringLiteral("G")));
    EXPECT_EQ(window.libraryWindowDragOperation(info(*pasteboard)), DragOperation::None);
    EXPECT_FALSE(window.libraryWindowPerformDragOperation(info(*pasteboard)));

    const QString outside = test::makeTemporaryFolder(QStringLiteral("outside"));
    test::makeTree(outside, {QStringLiteral("folder/inner.txt")});
    pasteboard->declareTypes({PasteboardType::FileNames}, nullptr);
    pasteboard->setFileNames({outside + QStringLiteral("/folder")});
    // The setting asks for a link, but a folder cannot be linked: copied.
    UserDefaults::standardUserDefaults().setInteger(1, CVGroupsController::CVDefaultFileImportActionKey);
    // The mask would allow the link the setting wants, so it is the folder among the files that
    // turns the answer into Copy.
    const unsigned mask = DragOperation::Copy | DragOperation::Link;
    EXPECT_EQ(window.libraryWindowDragOperation(info(*pasteboard, mask)), DragOperation::Copy);
    // Counted first because Kept.pdf is in the library already; the folder adds exactly one item,
    // not one for itself and one for its file.
    const qsizetype before = libraryGroup()->items().size();
    EXPECT_TRUE(window.libraryWindowPerformDragOperation(info(*pasteboard, mask)));
    EXPECT_TRUE(test::runUntil([&] {
        return libraryGroup()->items().size() == before + 1 && CVFileCopyManager::sharedManager().countOfJobs() == 0;
    }));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/folder/inner.txt")));
}

TEST_F(GroupsDragAndDropTest, AGroupRowDraggedOntoAFolderRowNestsInIt)
{
    CVFolder* folder = makeFolder(QStringLiteral("Archive"));
    CVItemGroup* group = makeGroup(QStringLiteral("Projects"));
    CVOutlineView* view = outline();
    const qsizetype from = view->rowForItem(fromObject(group));
    const qsizetype to = view->rowForItem(fromObject(folder));
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    // The drag runs as the desktop would run it, from the group's row to the middle of the folder's.
    QPoint inViewport;
    // Looks for the first y at which the point and the one six pixels below are both in the
    // folder's row, then aims three pixels further down: a row that starts at 40 is hit at 43.
    // This keeps the pointer off the borders between rows, where the drop could count as one
    // between them.
    for (int y = 0; y < view->viewport()->height() && inViewport.isNull(); ++y)
        if (view->rowAtPoint(QPointF(40, y)) == to && view->rowAtPoint(QPointF(40, y + 6)) == to)
            inViewport = QPoint(40, y + 3);
    ASSERT_FALSE(inViewport.isNull());
    const QPoint target = view->viewport()->mapTo(view->window(), inViewport);
    // installRunner hands back the runner it replaces. The scope keeps that one and puts it back
    // when it ends, also when a failed ASSERT leaves the test early, so later tests do not meet
    // this script.
    struct RunnerScope {
        explicit RunnerScope(std::unique_ptr<DragSession::Runner> runner) : previous(DragSession::installRunner(std::move(runner))) {}
        ~RunnerScope() { DragSession::installRunner(std::move(previous)); }
        std::unique_ptr<DragSession::Runner> previous;
    } scope{std::make_unique<ScriptedDragRunner>(view->window(), QList<QPoint>{target + QPoint(0, 1), target})};
    EXPECT_EQ(view->dragRows({from}), DragOperation::Move);
    EXPECT_EQ(group->parent(), folder);
}

TEST_F(GroupsDragAndDropTest, EachKindOfGroupAnswersForWhatIsDraggedOverIt)
{
    using namespace DragOperation;
    CVItemGroup* plain = makeGroup(QStringLiteral("Plain"));
    CVFolder* folder = makeFolder(QStringLiteral("Work"));
    CVFolder* sub = makeFolder(QStringLiteral("Sub"), folder);
    // Some moves below are refused because they would change nothing, so the starting places
    // matter: plain at the top level, filed in Work, loose in no folder.
    ASSERT_EQ(plain->parent(), library->rootFolder());
    // makeGroup and makeFolder are used for plain groups and folders; the smart group is inserted
    // by its entity name and hung into the root folder by hand.
    auto* smart = dynamic_cast<CVItemGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
    smart->setName(QStringLiteral("Smart"));
    library->rootFolder()->addGroupsObject(smart);
    CVItem* loose = makeItem(CVDocumentItemType, QStringLiteral("loose.pdf"));
    CVItem* filed = makeItem(CVNoteItemType, QStringLiteral("filed.txt"));
    ASSERT_TRUE(filed->moveToFolder(folder));
    save();
    CVGroup* trash = library->trashFolder();
    CVGroup* notes = itemTypeGroup(CVNoteItemType);
    CVGroup* documents = itemTypeGroup(CVDocumentItemType);

    struct Case {
        const char* what;
        std::function<void(Pasteboard&)> put;
        CVGroup* target;
        unsigned expected;
    };
    // The inner lambda captures by value, because it is called from the table after the outer one
    // has returned.
    const auto group = [](CVGroup* g) { return [g](Pasteboard& p) { putGroup(p, g); }; };
    const auto items = [](QList<CVItem*> list) { return [list](Pasteboard& p) { putItems(p, list); }; };
    // What would change nothing is refused: a subfolder onto its parent, a filed item onto its own
    // folder, a loose document onto Documents. The library group takes an item out of its folder,
    // so filed gets Move and loose gets None. Notes does the same for filed, which is a note, but
    // refuses loose, which is a document.
    const Case cases[] = {
        {"plain group onto a folder", group(plain), folder, Move},
        {"plain group onto the trash", group(plain), trash, Delete},
        {"plain group onto the library group", group(plain), libraryGroup(), None},
        {"smart group onto a plain group", group(smart), plain, None},
        {"smart group onto a folder", group(smart), folder, Move},
        {"folder onto its own subfolder", group(folder), sub, None},
        {"folder onto itself", group(folder), folder, None},
        {"subfolder onto its own parent", group(sub), folder, None},
        {"folder onto the trash", group(folder), trash, Move},
        {"loose item onto a folder", items({loose}), folder, Move},
        {"filed item onto its own folder", items({filed}), folder, None},
        {"filed item onto the library group", items({filed}), libraryGroup(), Move},
        {"loose item onto the library group", items({loose}), libraryGroup(), None},
        {"filed note onto Notes", items({filed}), notes, Move},
        {"loose note-less item onto Notes", items({loose}), notes, None},
        {"loose document onto Documents", items({loose}), documents, None},
        {"item onto a plain group", items({loose}), plain, Copy},
        {"item onto a smart group", items({loose}), smart, None},
        {"item onto the trash", items({loose}), trash, Move},
        {"item onto Recent Imports", items({loose}), library->recentImportsGroup(), None},
    };
    for (const Case& c : cases) {
        c.put(*pasteboard);
        EXPECT_EQ(CVGroupsDropRules::dragOperation(c.target, *pasteboard, CVGroupsController::groupsOutlineDragTypes()), c.expected)
            << c.what;
    }
    // Done after the table, where the same item onto the same group was still answered with Copy.
    plain->addItemsObject(loose);
    putItems(*pasteboard, {loose});
    EXPECT_EQ(CVGroupsDropRules::dragOperation(plain, *pasteboard, CVGroupsController::groupsOutlineDragTypes()), None)
        << "an item already in the group";
}

// Items dragged from the list into the groups list over a row that refuses them (the Library group holds
// them already) still drop on the group the pointer reaches next: the list keeps a drag it entered with a
// type it takes, as the desktop delivers it, instead of leaving it to the window behind.
TEST_F(GroupsDragAndDropTest, ItemsDraggedInOverARowThatRefusesThemDropOnTheNextGroup)
{
    CVItem* item = makeItem(CVDocumentItemType, QStringLiteral("Plan.txt"));
    CVItemGroup* reading = makeGroup(QStringLiteral("Reading"));
    CVLibraryController window;
    // The window is shown, resized and given its events before any row is measured, since the drag
    // runs on points taken from the laid-out views.
    window.showWindow(nullptr);
    window.window()->resize(1000, 640);
    QCoreApplication::processEvents();
    window.groupsController()->selectGroup(libraryGroup());
    CVItemsTableView* list = window.libraryItemsController()->listTableView();
    CVItemsArrayController* shown = window.libraryItemsController()->itemsArrayController();
    qsizetype row = -1;
    // The array controller and the table may catch up at different times, so the test waits until
    // the item has an index and the table has as many rows as there are objects; otherwise the row
    // could name another item.
    ASSERT_TRUE(test::runUntil([&] {
        const QVariantList objects = shown->arrangedObjects();
        for (qsizetype i = 0; i < objects.size(); ++i)
            if (toObject(objects.at(i)) == item)
                row = i;
        return row >= 0 && list->numberOfRows() == objects.size();
    }));
    CVOutlineView* groups = window.groupsController()->groupsOutline();
    // Gives the middle of a group's row in window coordinates. It uses EXPECT because ASSERT
    // returns without a value and cannot stand in a lambda that returns a point.
    auto middleOfRow = [&](CVGroup* group) {
        const qsizetype row = groups->rowForItem(fromObject(group));
        EXPECT_GE(row, 0) << group->name().toStdString();
        const QPoint inViewport = groups->rectOfRow(row).center().toPoint();
        return groups->viewport()->mapTo(window.window(), inViewport);
    };
    const QPoint refusing = middleOfRow(libraryGroup());
    const QPoint taking = middleOfRow(reading);
    // The script enters the groups list over the Library row, moves one pixel within it and ends
    // on Reading. If the list gave up the drag after the first refusal, it would not be asked
    // about the last point.
    struct RunnerScope {
        explicit RunnerScope(std::unique_ptr<DragSession::Runner> runner) : previous(DragSession::installRunner(std::move(runner))) {}
        ~RunnerScope() { DragSession::installRunner(std::move(previous)); }
        std::unique_ptr<DragSession::Runner> previous;
    } scope{std::make_unique<ScriptedDragRunner>(window.window(), QList<QPoint>{refusing, refusing + QPoint(0, 1), taking})};
    EXPECT_NE(list->dragRows({row}), DragOperation::None);
    EXPECT_TRUE(reading->items().contains(item));
}

namespace {

// Takes the downloads drops ask for.
struct RecordingDownloads : CVImportService {
    // Entry i of downloads and entry i of targets come from the same call.
    QList<QPair<QUrl, int>> downloads;
    QList<CVGroup*> targets;
    QList<CVItem*> importPromisedFiles(const PromisedFiles&) override { return {}; }
    bool downloadWebLink(const QUrl& url, CVGroup* group, WebLinkAction action) override
    {
        // Notes the request and claims success, so the window treats the link as taken and nothing
        // is fetched.
        downloads << qMakePair(url, int(action));
        targets << group;
        return true;
    }
};

} // namespace

TEST_F(GroupsDragAndDropTest, TheWindowMakesItemsOfDroppedTextPicturesAndLinks)
{
    CVBuiltInPlugIns::installSharedManager();
    RecordingDownloads service;
    // Installed before the window exists, so that the captures it asks for are recorded here.
    CVImportService::setShared(&service);
    CVLibraryController window;
    // The window and its items list, where what a drop made is selected.
    ASSERT_NE(window.window(), nullptr);
    CVItemsArrayController* list = window.libraryItemsController()->itemsArrayController();
    ASSERT_NE(list, nullptr);
    const QUrl link(QStringLiteral("https://example.org/article"));
    // The link is offered as an address and as text, so the window has to prefer the link over
    // making a text item of the same string.
    const auto putLink = [&] {
        pasteboard->declareTypes({PasteboardType::Url, PasteboardType::String}, nullptr);
        pasteboard->setUrl(link);
        pasteboard->setString(link.toString(), PasteboardType::String);
    };

    // A link the setting captures: handed to the downloads for the library group, nothing made here.
    struct Case {
        qint64 action;
        unsigned mask;
        int download; // the action asked for; -1: a bookmark instead
    };
    // Action 1 with a mask of Link cannot be captured, so a bookmark is made. Action 0 wants a
    // bookmark, but with a mask of Copy alone the link is captured, and the download is then asked
    // for with action 1, since the setting itself names no capture.
    const QList<Case> cases = {
        {1, DragOperation::Copy, 1},
        {2, DragOperation::Copy | DragOperation::Link, 2},
        {1, DragOperation::Link, -1},
        {0, DragOperation::Copy | DragOperation::Link, -1},
        {0, DragOperation::Copy, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.action << " " << c.mask);
        UserDefaults::standardUserDefaults().setInteger(c.action, CVGroupsController::CVDefaultWebLinkDragActionKey);
        putLink();
        // Items and recorded downloads pile up from case to case, so each case compares with its
        // own starting counts.
        const qsizetype downloads = service.downloads.size();
        const qsizetype items = libraryGroup()->items().size();
        EXPECT_NE(window.libraryWindowDragOperation(info(*pasteboard, c.mask)), DragOperation::None);
        ASSERT_TRUE(window.libraryWindowPerformDragOperation(info(*pasteboard, c.mask)));
        if (c.download >= 0) {
            ASSERT_EQ(service.downloads.size(), downloads + 1);
            EXPECT_EQ(service.downloads.last(), qMakePair(link, c.download));
            EXPECT_EQ(service.targets.last(), libraryGroup());
            EXPECT_EQ(libraryGroup()->items().size(), items);
        } else {
            EXPECT_EQ(service.downloads.size(), downloads);
            ASSERT_EQ(libraryGroup()->items().size(), items + 1);
            EXPECT_EQ(list->selectedObjects().size(), 1);
        }
    }
    UserDefaults::standardUserDefaults().removeObjectForKey(CVGroupsController::CVDefaultWebLinkDragActionKey);

    // Text and a picture become items of their kind in the library group, selected in the list.
    struct Made {
        const char* what;
        std::function<void()> put;
        // -1 means that more than one kind of item is right.
        int itemType;
    };
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // A dropped picture reaches the pasteboard as TIFF data.
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    // Qt writes TIFF through an image format plug-in; where there is none, save fails and the test
    // stops here.
    ASSERT_TRUE(image.save(&buffer, "TIFF"));
    const QList<Made> made = {
        {"text", [&] {
             pasteboard->declareTypes({PasteboardType::String}, nullptr);
             pasteboard->setString(QStringLiteral("Dropped words on the window"), PasteboardType::String);
         }, -1},
        {"picture", [&] {
             pasteboard->declareTypes({PasteboardType::Tiff}, nullptr);
             pasteboard->setData(tiff, PasteboardType::Tiff);
         }, CVImageItemType},
    };
    for (const Made& m : made) {
        SCOPED_TRACE(m.what);
        m.put();
        // A copy of the list, not a count, because the new item is found as the one that was not
        // there before; its place in the list is left open.
        const QList<CVItem*> before = libraryGroup()->items();
        EXPECT_EQ(window.libraryWindowDragOperation(info(*pasteboard, DragOperation::Copy)), DragOperation::Copy);
        ASSERT_TRUE(window.libraryWindowPerformDragOperation(info(*pasteboard, DragOperation::Copy)));
        ASSERT_EQ(libraryGroup()->items().size(), before.size() + 1);
        CVItem* item = nullptr;
        for (CVItem* each : libraryGroup()->items())
            if (!before.contains(each))
                item = each;
        ASSERT_NE(item, nullptr);
        // Text is a note or a text document, as the text import setting says.
        if (m.itemType < 0)
            EXPECT_TRUE(item->itemType() == CVNoteItemType || item->itemType() == CVDocumentItemType) << item->itemType();
        else
            EXPECT_EQ(item->itemType(), m.itemType);
        EXPECT_TRUE(QFileInfo::exists(item->absoluteFilename()));
    }
    CVImportService::setShared(nullptr);
}
