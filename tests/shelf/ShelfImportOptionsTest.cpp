/*
 * Exercises the shelf's import options and its Quick Note pane against a real library in a
 * temporary folder. A CVImportInfo request goes to the options controller, through the shelf or
 * directly; the fields and the group menu are set as a user would, and import writes the choices
 * back into the same request object and starts a copy that the test waits for. The fixture builds
 * the library, the group, the source file and the shelf in that order and takes the shelf down
 * first. The library manager, the copy manager, the settings and the slide duration are shared by
 * the whole process, so what one test leaves there reaches the next.
 */
#include "shelf/CVShelfImportController.h"

#include "content/CVBuiltInPlugIns.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVImportInfo.h"
#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "shelf/CVShelfController.h"
#include "shelf/CVShelfView.h"
#include "shelf/CVShelfWindow.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QTextEdit>

#include <gtest/gtest.h>

class ShelfImportOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVBuiltInPlugIns::installSharedManager();
        // With no slide time the shelf opens and closes at once, so the tests can check tabOpen()
        // right after the call that changes it.
        CVShelfWindow::setSlideDuration(0);
        platform::UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("ShowShelf"));
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs,
        // possibly with no shelf made.
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Options/Options.cvlibrary")));
        group = dynamic_cast<CVItemGroup*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
        ASSERT_TRUE(group);
        group->setName(QStringLiteral("Reading"));
        manager.library()->rootFolder()->addGroupsObject(group);
        ASSERT_TRUE(manager.saveLibrary());
        file = outside + QStringLiteral("/Notes.txt");
        test::writeFile(file, "some words");
        // The shelf comes last, so it starts with the setting, the slide duration and the open
        // library already in place.
        shelf = std::make_unique<CVShelfController>();
    }
    void TearDown() override
    {
        // Order matters: the shelf goes while its library is still open, and the copy jobs are
        // cancelled before the library they import into is closed.
        shelf.reset();
        CVFileCopyManager::sharedManager().cancelAllJobs();
        CVShelfWindow::setSlideDuration(CVShelfWindow::DefaultSlideDuration);
        manager.saveAndCloseLibrary();
    }
    // Finds a group's menu item by its exact title, the first one if titles repeat. It returns
    // null when the group isn't offered, so callers assert the result before they use it.
    platform::MenuItem* groupItem(CVShelfImportController* options, const QString& title)
    {
        platform::Menu* menu = options->groupPopup()->menu();
        for (int index = 0; index < menu->numberOfItems(); ++index)
            if (menu->itemAtIndex(index)->title() == title)
                return menu->itemAtIndex(index);
        return nullptr;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    QString root;
    QString outside;
    QString file;
    // Created by the library's object context and not deleted here; use it only while the library
    // is open.
    CVItemGroup* group = nullptr;
    std::unique_ptr<CVShelfController> shelf;
};

// The request opens the shelf on the options; what the user chooses there is what the request imports.
TEST_F(ShelfImportOptionsTest, ChoicesReachTheImportRequest)
{
    auto info = CVImportInfo::importInfoWithType(CVImportInfo::Files);
    info->setFilenames({file});
    shelf->showImportViewWithImportInfo(info);
    EXPECT_TRUE(shelf->window()->tabOpen());
    EXPECT_EQ(shelf->content(), CVShelfController::Content::Import);
    // While the options are up, the program losing the focus leaves the shelf open.
    shelf->applicationDidResignActive();
    EXPECT_TRUE(shelf->window()->tabOpen());

    CVShelfImportController* options = shelf->importController();
    EXPECT_TRUE(options->showsNameField());
    EXPECT_EQ(options->importButtonTitle(), QStringLiteral("Import"));
    EXPECT_TRUE(options->importButtonEnabled());
    // Without a target the library group is checked; the plain group is offered.
    const QList<CVShelfImportController::GroupEntry> entries = options->groupEntries();
    // At least two entries: the library group and the "Reading" group from SetUp.
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries.first().group, manager.library()->libraryGroup());
    EXPECT_TRUE(entries.first().checked);

    options->nameField()->setStringValue(QStringLiteral("Renamed"));
    // Split at the commas this gives " alpha", " beta", an empty piece and "alpha ". Trimming,
    // dropping the empty piece and dropping the repeat leaves alpha and beta, in the order typed.
    options->tagsField()->setStringValue(QStringLiteral(" alpha, beta,,alpha "));
    options->commentsField()->setStringValue(QStringLiteral("From the shelf"));
    // The item's index is the rating: index 3 comes back as 3.0 below.
    options->ratingPopup()->selectItemAtIndex(3);
    platform::MenuItem* reading = groupItem(options, QStringLiteral("Reading"));
    ASSERT_TRUE(reading);
    // The menu item stands in for the sender of a menu choice; the group it carries becomes the
    // request's target.
    options->setGroup(reading);
    options->import(nullptr);

    EXPECT_EQ(info->singleItemName(), QStringLiteral("Renamed"));
    EXPECT_EQ(info->tagNames(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(info->comments(), QStringLiteral("From the shelf"));
    EXPECT_EQ(info->rating(), 3.0);
    EXPECT_EQ(info->targetGroup(), group);
    // Imported: the shelf closes and is back on the browse view.
    EXPECT_FALSE(shelf->window()->tabOpen());
    EXPECT_EQ(shelf->content(), CVShelfController::Content::Browse);
    // The shelf closes before the copy has to be done, so the group's items are counted only once
    // the copy manager has no jobs left.
    ASSERT_TRUE(test::runUntil([] { return CVFileCopyManager::sharedManager().jobs().isEmpty(); }));
    EXPECT_EQ(group->items().size(), 1);
}

// What the view offers for each kind of request.
TEST_F(ShelfImportOptionsTest, TitleAndButtonFollowTheRequest)
{
    // The shelf isn't opened here: requests are handed straight to the options, and each new one
    // replaces the last.
    CVShelfImportController* options = shelf->importController();
    auto two = CVImportInfo::importInfoWithType(CVImportInfo::Files);
    // Two names, one a file and one a folder: a single name can't fit both, so the name field is
    // hidden and the title is in the plural.
    two->setFilenames({file, outside});
    options->setImportInfo(two);
    EXPECT_FALSE(options->showsNameField());
    EXPECT_EQ(options->titleText(), QStringLiteral("Set attributes for the files to be imported."));
    auto folder = CVImportInfo::importInfoWithType(CVImportInfo::Files);
    // One folder also hides the name field, so a single path isn't enough to show it; it is the
    // lone file of the test above that does.
    folder->setFilenames({outside});
    options->setImportInfo(folder);
    EXPECT_FALSE(options->showsNameField());
    auto link = CVImportInfo::importInfoWithType(CVImportInfo::WebLink);
    options->setImportInfo(link);
    EXPECT_TRUE(options->showsNameField());
    auto promised = CVImportInfo::importInfoWithType(CVImportInfo::PromisedFiles);
    // Promised files have only expected names so far, so the import button stays off while the
    // title already follows their number.
    promised->setExpectedFilenames({QStringLiteral("a.pdf"), QStringLiteral("b.pdf")});
    options->setImportInfo(promised);
    EXPECT_FALSE(options->importButtonEnabled());
    EXPECT_EQ(options->titleText(), QStringLiteral("Set attributes for the files to be imported."));
    // A target outside the menu (a smart group, a tag) leaves nothing checked.
    auto elsewhere = CVImportInfo::importInfoWithType(CVImportInfo::Files);
    elsewhere->setFilenames({file});
    elsewhere->setTargetGroup(group);
    options->setImportInfo(elsewhere);
    int checked = 0;
    for (const CVShelfImportController::GroupEntry& entry : options->groupEntries())
        checked += entry.checked ? 1 : 0;
    EXPECT_EQ(checked, 1);
    // Cancel drops the request.
    options->cancel(nullptr);
    EXPECT_FALSE(options->importInfo());
}

// With the shelf's own Quick Note pane: closing the shelf on it turns the typed text into a note of the
// library, and quitting saves what was typed since.
TEST_F(ShelfImportOptionsTest, TheRealQuickNoteIsSavedOnCloseAndQuit)
{
    CVLibraryGroup* library = manager.library()->libraryGroup();
    // Notes are counted from this start, so the checks don't depend on what a new library holds.
    const qsizetype before = library->items().size();
    platform::UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("CVShelfSaveQuickNoteWhenClosed"));
    shelf->orderFront();
    shelf->showNoteView(nullptr);
    ASSERT_TRUE(shelf->window()->tabOpen());
    // The note's text view is looked up by type inside the shelf's view, so the note pane has to
    // be showing first.
    auto* text = shelf->window()->shelfView()->findChild<QTextEdit*>();
    ASSERT_TRUE(text);
    text->setPlainText(QStringLiteral("  Quick words from the shelf \n"));
    shelf->window()->closeTab();
    EXPECT_EQ(library->items().size(), before + 1);
    EXPECT_TRUE(text->toPlainText().isEmpty());

    shelf->showNoteView(nullptr);
    text->setPlainText(QStringLiteral("Typed before quitting"));
    // The shelf is still open here, so the save comes from saveDocument and not from closing. The
    // first close emptied the text, so this becomes a second note, which makes before + 2.
    EXPECT_TRUE(shelf->saveDocument(nullptr));
    EXPECT_EQ(library->items().size(), before + 2);
}
