/*
 * Runs the library window's items pane end to end: selecting rows fills the preview, leaving a row
 * saves its edits, dropped files are imported, and a typed word replaces the list with search
 * results. Each test creates its items or groups first, then opens a window and selects a group.
 * The list fills while events are processed, so the tests wait for the expected items before they
 * turn an item into a row number. Settings, the library search request and the pasteboards outlast
 * a window and are reset between tests.
 */
#include "tests/shell/GroupsListFixture.h"

#include "content/CVBuiltInPlugIns.h"
#include "content/CVPlugInEditor.h"
#include "content/core/CVSearchTermSource.h"
#include "exchange/CVFileCopyManager.h"
#include "items/CVBlankView.h"
#include "items/CVItemsTableDragAndDrop.h"
#include "items/CVItemsTableView.h"
#include "items/CVListArrayController.h"
#include "items/CVPreviewView.h"
#include "platform/core/MainThread.h"
#include "platform/ui/control/SearchField.h"
#include "platform/ui/splitview/SplitView.h"
#include "platform/ui/window/FieldEditor.h"
#include "search/CVIndexManager.h"
#include "search/CVSearchBarController.h"
#include "search/CVSearchRequest.h"
#include "shell/CVGroupsController.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVLibraryToolbarController.h"

#include <QTest>
#include <QTextEdit>

using namespace groups_list;

namespace {

namespace op = platform::DragOperation;

// Adds to the groups list fixture the items pane's settings and an index manager for searching.
// Windows are local to the test bodies, so they are gone by the time TearDown runs.
class LibraryItemsPaneTest : public GroupsListFixture {
protected:
    void SetUp() override
    {
        CVBuiltInPlugIns::installSharedManager(); // as at start-up; it stays for the life of the process
        clearPaneSettings();
        GroupsListFixture::SetUp();
    }
    void TearDown() override
    {
        // The request is looked up by identifier because it can outlive the window that used it.
        // It holds a plain pointer to the index manager, which must be taken away before the
        // manager is destroyed below.
        if (CVSearchRequest* request = CVSearchRequest::searchRequestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier)) {
            request->setSearchTerm(QString());
            request->setIndexManager(nullptr);
        }
        // The index manager was built on the fixture's library manager, so it goes before the base
        // class takes that down.
        indexes.reset();
        GroupsListFixture::TearDown();
        // Cleared last, so that settings written during the teardown are removed too.
        clearPaneSettings();
    }
    static void clearPaneSettings()
    {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(platform::SplitView::autosaveKeyForName(CVLibraryItemsController::CVLandscapeSplitViewIdentifier));
        defaults.removeObjectForKey(CVItemsTableDragAndDrop::DefaultFileImportActionKey);
        defaults.removeObjectForKey(CVSearchBarController::CVDefaultSearchKey);
        defaults.removeObjectForKey(CVHighlightSearchTextInPreviewKey);
    }
    // Keeps one entry for each arranged object, null if it is not a CVItem, so that a position in
    // the result is also the row number in the table.
    static QList<CVItem*> listed(CVLibraryItemsController* items)
    {
        QList<CVItem*> shown;
        for (const QVariant& object : items->listArrayController()->arrangedObjects())
            shown.append(dynamic_cast<CVItem*>(toObject(object)));
        return shown;
    }
    // Gives -1 for an item that is not listed, so wait for the item first. The row is worked out
    // afresh for each selection, since the order may change as the list does.
    static qsizetype rowOf(CVLibraryItemsController* items, CVItem* item) { return listed(items).indexOf(item); }

    // Filled only by the search test. It belongs to the fixture so that it outlives the window in
    // the test body and TearDown can detach it from the request first.
    std::unique_ptr<CVIndexManager> indexes;
};

// The group tab holds the list above the preview, which shows what is selected in the list.
TEST_F(LibraryItemsPaneTest, ThePreviewBelowTheListShowsTheSelectedRows)
{
    CVItem* plan = makeItem(CVDocumentItemType, QStringLiteral("Plan.txt"));
    CVItem* budget = makeItem(CVDocumentItemType, QStringLiteral("Budget.txt"));
    CVItemGroup* empty = makeGroup(QStringLiteral("Empty"));
    CVLibraryController window;
    window.showWindow(nullptr);
    window.window()->resize(900, 600);
    window.groupsController()->selectGroup(libraryGroup());
    CVLibraryItemsController* items = window.libraryItemsController();
    CVItemsTableView* table = items->listTableView();
    CVPreviewView* preview = items->previewView();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(test::runUntil([&] { return listed(items).contains(plan) && listed(items).contains(budget); }));
    // Events still pending, such as layout requests, are handled before positions are measured.
    QCoreApplication::processEvents();
    EXPECT_TRUE(preview->isVisible());
    // Both tops are mapped to the window because the views need not share a parent. One pixel of
    // overlap is allowed: a table at y 100 and 200 high lets the preview start at 299.
    EXPECT_GE(preview->mapTo(window.window(), QPoint()).y(), table->mapTo(window.window(), QPoint()).y() + table->height() - 1)
        << "the preview lies below the list";
    EXPECT_GT(preview->height(), 0);
    EXPECT_EQ(preview->blankView()->messageString(), QStringLiteral("No Item Selected"));

    table->selectRowIndexes({rowOf(items, plan)});
    ASSERT_EQ(preview->item(), plan);
    ASSERT_TRUE(preview->currentEditor());
    auto* text = preview->findChild<QTextEdit*>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("content of Plan.txt"));

    // With two rows there is no single item to show, so the item and its editor both go and only
    // the message remains.
    table->selectRowIndexes({rowOf(items, plan), rowOf(items, budget)});
    EXPECT_EQ(preview->item(), nullptr);
    EXPECT_FALSE(preview->currentEditor());
    EXPECT_EQ(preview->blankView()->messageString(), QStringLiteral("Multiple Items Selected"));

    // Another group's items replace the list: nothing of it is selected.
    table->selectRowIndexes({rowOf(items, budget)});
    // An item is on show before the group changes, so the blank message checked below cannot be
    // left over from an earlier step.
    EXPECT_EQ(preview->item(), budget);
    window.groupsController()->selectGroup(empty);
    ASSERT_TRUE(test::runUntil([&] { return listed(items).isEmpty(); }));
    EXPECT_EQ(preview->blankView()->messageString(), QStringLiteral("No Item Selected"));
}

// What is typed in the preview is saved when the selection moves on.
TEST_F(LibraryItemsPaneTest, EditsInThePreviewAreSavedWhenAnotherRowIsSelected)
{
    CVItem* plan = makeItem(CVDocumentItemType, QStringLiteral("Plan.txt"));
    CVItem* budget = makeItem(CVDocumentItemType, QStringLiteral("Budget.txt"));
    CVLibraryController window;
    window.showWindow(nullptr);
    window.groupsController()->selectGroup(libraryGroup());
    CVLibraryItemsController* items = window.libraryItemsController();
    ASSERT_TRUE(test::runUntil([&] { return listed(items).contains(plan) && listed(items).contains(budget); }));
    items->listTableView()->selectRowIndexes({rowOf(items, plan)});
    auto* text = items->previewView()->findChild<QTextEdit*>();
    ASSERT_TRUE(text);
    // textCursor() returns a copy, but inserting through it still edits the document. Moving it to
    // the end makes the new words follow the existing text.
    QTextCursor cursor = text->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(", and lemons"));
    QCoreApplication::processEvents();
    items->listTableView()->selectRowIndexes({rowOf(items, budget)});
    EXPECT_EQ(items->previewView()->item(), budget);
    // The file is read without waiting, so the save must be complete once the selection has
    // changed.
    EXPECT_EQ(test::readFile(plan->absoluteFilename()), QByteArray("content of Plan.txt, and lemons"));
}

// Files dropped onto the list are imported into the group shown; rows dragged out go as their files.
TEST_F(LibraryItemsPaneTest, FilesDroppedOnTheListJoinTheShownGroupAndRowsDragOutAsFiles)
{
    CVItemGroup* shown = makeGroup(QStringLiteral("Reading"));
    CVLibraryController window;
    window.showWindow(nullptr);
    window.groupsController()->selectGroup(shown);
    CVLibraryItemsController* items = window.libraryItemsController();
    CVItemsTableView* table = items->listTableView();
    ASSERT_EQ(items->selectedGroups(), (QList<CVGroup*>{shown}));
    EXPECT_TRUE(table->registeredDraggedTypes().contains(PasteboardType::FileNames));

    const QString outside = test::makeTemporaryFolder(QStringLiteral("outside"));
    const QString file = outside + QStringLiteral("/Minutes.txt");
    test::writeFile(file, "minutes");
    pasteboard->declareTypes({PasteboardType::FileNames}, nullptr);
    pasteboard->setFileNames({file});
    const DraggingInfo dragging = info(*pasteboard, op::Copy | op::Link);
    CVListArrayController* list = items->listArrayController();
    // The source offers both copy and link. With the default import action cleared in SetUp, the
    // list settles on copy.
    ASSERT_EQ(list->validateDrop(table, dragging, 0, TableDropOperation::Above), op::Copy);
    // Row -1 names no row, so the drop is aimed at the table as a whole.
    ASSERT_TRUE(list->acceptDrop(table, dragging, -1, TableDropOperation::On));
    // The import carries on after acceptDrop returns, so its result is waited for, with a limit
    // set explicitly for the file work.
    ASSERT_TRUE(test::runUntil([&] { return listed(items).size() == 1; }, 20000));
    CVItem* imported = listed(items).first();
    // The row shows up while its file is still being copied; it drags out once the copy is in place.
    ASSERT_TRUE(test::runUntil([&] { return imported->fileExists(); }, 20000));
    EXPECT_EQ(imported->filename(), QStringLiteral("Minutes.txt"));
    EXPECT_TRUE(shown->items().contains(imported));
    EXPECT_NE(imported->absoluteFilename(), file);
    EXPECT_TRUE(QFileInfo::exists(file)) << "copied, not moved";

    Pasteboard& drag = Pasteboard::pasteboardWithName(Pasteboard::DragPboard);
    ASSERT_TRUE(list->writeRowsWithIndexes(table, {0}, drag));
    // The drag carries two forms of the row: the path of the imported file, and the items type
    // checked next.
    EXPECT_EQ(drag.fileNames(), QStringList{imported->absoluteFilename()});
    EXPECT_TRUE(drag.types().contains(CVItem::CVItemsPboardType));
    QPointF offset;
    EXPECT_TRUE(list->dragImageForRows(table, {0}, offset).has_value());
    // The drag pasteboard is found by name and shared, so its contents would otherwise still be
    // there for a later test.
    drag.clearContents();
}

// A word typed into the search field lists the items holding it and the preview marks it; clearing the
// field brings the group's items back.
TEST_F(LibraryItemsPaneTest, TheSearchFieldListsWhatHoldsTheWordAndClearingBringsTheGroupBack)
{
    CVItem* letter = makeItem(CVDocumentItemType, QStringLiteral("Letter.txt"));
    // The text is replaced before the indexes are opened, so that the word is there to be indexed.
    // Other.txt keeps its original content, which lacks it.
    test::writeFile(letter->absoluteFilename(), "Dear Ann, the quince tree flowered.");
    CVItem* other = makeItem(CVDocumentItemType, QStringLiteral("Other.txt"));
    indexes = std::make_unique<CVIndexManager>(manager);
    ASSERT_TRUE(indexes->openIndexes());
    // Searching before the queued index jobs are done could miss the letter.
    ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());

    CVLibraryController window;
    window.showWindow(nullptr);
    window.groupsController()->selectGroup(libraryGroup());
    CVLibraryItemsController* items = window.libraryItemsController();
    CVSearchRequest* request = window.searchBarController()->searchRequest();
    request->setIndexManager(indexes.get());
    ASSERT_TRUE(test::runUntil([&] { return listed(items).contains(letter) && listed(items).contains(other); }));

    SearchField* field = window.toolbarController()->searchField();
    window.window()->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window.window()->makeFirstResponder(field));
    // The keys go to the field's editor, not to the field itself, and the test needs the field to
    // be first responder before it asks for that editor.
    ASSERT_TRUE(field->currentEditor());
    QTest::keyClicks(field->currentEditor(), QStringLiteral("quince"));
    // Both conditions are needed: the request may be idle before a search has begun, and the list
    // may match while one is still running for part of the word.
    ASSERT_TRUE(test::runUntil([&] { return !request->isSearching() && listed(items) == QList<CVItem*>{letter}; }));
    EXPECT_TRUE(items->isSearchBarVisible());
    EXPECT_EQ(CVSearchTermSource::shared().searchTermForIdentifier(CVLibrarySearchIdentifier), QStringLiteral("quince"))
        << "the previews highlight the library search's term";
    // Switched on before the row is selected, so the setting is in place when the preview loads
    // the letter.
    UserDefaults::standardUserDefaults().setBool(true, CVHighlightSearchTextInPreviewKey);
    items->listTableView()->selectRowIndexes({0});
    ASSERT_EQ(items->previewView()->item(), letter);
    auto* text = items->previewView()->findChild<QTextEdit*>();
    ASSERT_TRUE(text);
    // The marks are extra selections, which leave the document's text unchanged. The word occurs
    // once in the letter, hence one mark.
    ASSERT_EQ(text->extraSelections().size(), 1);
    EXPECT_EQ(text->extraSelections().first().cursor.selectedText(), QStringLiteral("quince"));

    // Group changes do not put the groups' items in place of the results.
    CVItem* third = makeItem(CVDocumentItemType, QStringLiteral("Third.txt"));
    // There is no condition to wait for when nothing should happen, so events run for a short
    // while to give the group change time to reach the list.
    test::runFor(50);
    // The new item's index job may restart the search: its results are read once it has ended again.
    ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());
    ASSERT_TRUE(test::runUntil([&] { return !request->isSearching(); }));
    EXPECT_EQ(listed(items), QList<CVItem*>{letter});

    // Selecting everything lets a single Backspace empty the field in one edit.
    field->currentEditor()->selectAll();
    QTest::keyClick(field->currentEditor(), Qt::Key_Backspace);
    ASSERT_TRUE(test::runUntil([&] { return listed(items).contains(other); }));
    EXPECT_TRUE(listed(items).contains(letter));
    // Third.txt was added during the search, so the list must reflect the group as it is now, not
    // as it was before the search.
    EXPECT_TRUE(listed(items).contains(third));
    EXPECT_FALSE(items->isSearchBarVisible());
    EXPECT_TRUE(CVSearchTermSource::shared().searchTermForIdentifier(CVLibrarySearchIdentifier).isEmpty());
}

} // namespace
