#include "exchange/CVFileCopyManager.h"
#include "items/CVListArrayController.h"
#include "shell/CVLibraryItemsController.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVTrashFolder.h"
#include "platform/core/MainThread.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/window/Window.h"
#include "shell/CVGroupsController.h"
#include "shell/CVLibraryController.h"
#include "tests/shell/AppControllerFixture.h"
#include "util/ui/CVOutlineView.h"

#include <QDir>
#include <QUrl>

class LibraryCommandsTest : public AppControllerFixture {
protected:
    void SetUp() override
    {
        AppControllerFixture::SetUp();
        presenter->answerAlert(1001); // the start-up question
        launchOn(newLibraryPath(QStringLiteral("Commands")));
        window = controller->libraryController();
        ASSERT_NE(window, nullptr);
        groups = window->groupsController();
        presenter->clear();
        CVStandInLog::clear();
        initialItems = library()->libraryGroup()->items();
    }

    void TearDown() override
    {
        platform::MainThread::waitUntil([] { return CVFileCopyManager::sharedManager().copyJobs().isEmpty(); }, 20000);
        AppControllerFixture::TearDown();
    }

    static CVLibrary* library() { return CVLibraryManager::sharedManager().library(); }

    QList<CVItem*> newItems() const
    {
        QList<CVItem*> found;
        for (CVItem* item : library()->libraryGroup()->items())
            if (!initialItems.contains(item))
                found.append(item);
        return found;
    }

    CVLibraryController* window = nullptr;
    CVGroupsController* groups = nullptr;
    QList<CVItem*> initialItems;
};

// Every command of the window in the states that decide it: which group the list shows selected, which
// list is shown, and whether the keyboard focus is in the groups list.
TEST_F(LibraryCommandsTest, ValidationTable)
{
    CVFolder* folder = groups->newFolder();
    ASSERT_NE(folder, nullptr);
    CVGroup* plain = groups->newGroup();
    ASSERT_NE(plain, nullptr);

    struct State {
        const char* name;
        CVGroup* selected;
        bool tagsVisible;
        bool focusInList;
    };
    const QList<State> states = {
        {"library group", library()->libraryGroup(), false, true},
        {"trash", library()->trashFolder(), false, true},
        {"empty folder", folder, false, true},
        {"empty plain group", plain, false, true},
        {"tags list", folder, true, true},
        {"focus in the items", folder, false, false},
    };
    // One column per state, in the order above.
    const QList<QPair<QString, QString>> table = {
        {"importFiles:", "101111"},
        {"importFolders:", "101111"},
        {"remove:", "001100"},
        {"revealInFinder:", "001000"}, // folders only, not the trash
        {"addSubfolder:", "001001"},
        {"copyGroupLink:", "001101"},
        {"renameGroup:", "101101"},
        {"removeGroup:", "001101"},
        {"newNote:", "111111"},
        {"importZYMLibrary:", "111111"},
        {"importLibrary:", "111111"},
        {"importBookmarks:", "111111"},
        {"showLibrary:", "111111"},
        {"addGroup:", "111111"},
        {"addFolder:", "111111"},
        {"showGroups:", "111111"},
        {"showTags:", "111111"},
        {"changeSource:", "111111"},
        {"findItems:", "111111"},
        {"search:", "111111"},
        {"showGroupInspector:", "111111"},
        {"showViewOptions:", "111111"},
        // A folder (even empty) or a group with items from the groups list; else the items list's
        // selection, empty here.
        {"exportFiles:", "101000"},
        // Commands whose work belongs to parts of the window not there yet.
        {"emptyTrash:", "000000"},
        {"clearRecentImports:", "000000"},
        {"newFromClipboard:", "000000"},
        {"newBookmark:", "000000"},
        {"newWebArchive:", "000000"},
        {"newWebPDF:", "000000"},
        {"newGroupWithItems:", "000000"},
        {"editSmartGroup:", "000000"},
        {"addToFavorites:", "000000"},
        {"moveToDeletedItems:", "000000"},
        {"openSelectionInTab:", "000000"},
        {"setRating:", "000000"},
        {"saveDocument:", "000000"},
        {"closeAllTabs:", "000000"}, // no item tab is open
        {"startSlideshowForGroup:", "100000"}, // the list shows the welcome note
        {"startSlideshowForSelectedItems:", "000000"}, // nothing is selected in the list
        {"changeTags:", "000000"},
        {"encryptItems:", "000000"},
        {"printDocument:", "000000"},
        {"selectNextTab:", "000000"},
    };
    for (qsizetype column = 0; column < states.size(); ++column) {
        const State& state = states[column];
        SCOPED_TRACE(state.name);
        window->showGroups(nullptr);
        groups->selectGroup(state.selected);
        ASSERT_EQ(groups->selectedGroup(), state.selected);
        if (state.tagsVisible)
            window->showTags(nullptr);
        window->window()->makeFirstResponder(state.focusInList ? static_cast<QObject*>(groups->groupsOutline()) : nullptr);
        for (const auto& [action, answers] : table) {
            const bool expected = answers[column] == QLatin1Char('1');
            EXPECT_EQ(window->validateAction(action), expected) << action.toStdString();
            platform::MenuItem item(QStringLiteral("Command"), action);
            EXPECT_EQ(window->validateMenuItem(&item), expected) << action.toStdString();
        }
    }
    window->showGroups(nullptr);
}

TEST_F(LibraryCommandsTest, NewNoteGoesWhereItCanAndCannotBeUndone)
{
    struct Case {
        const char* what;
        qint64 newItemsAction;
        CVGroup* selected;
        QString call; // the way the note is shown
    };
    const QList<Case> cases = {
        {"with the trash selected, into the library group, shown in the list", 0, library()->trashFolder(),
         QStringLiteral("CVItemsArrayController selectItem %1")},
        {"in a tab", 1, library()->libraryGroup(), QStringLiteral("CVLibraryItemsController showTabForItem %1 activate")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVStandInLog::clear();
        const QList<CVItem*> before = newItems();
        platform::UserDefaults::standardUserDefaults().setInteger(c.newItemsAction, QStringLiteral("DefaultNewItemsAction"));
        groups->selectGroup(c.selected);
        window->newNote(nullptr);
        ASSERT_EQ(newItems().size(), before.size() + 1);
        CVItem* note = nullptr;
        for (CVItem* item : newItems())
            if (!before.contains(item))
                note = item;
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->name().startsWith(QStringLiteral("New Note")));
        EXPECT_TRUE(CVStandInLog::calls().contains(c.call.arg(note->name()))) << CVStandInLog::calls().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(groups->selectedGroup(), c.newItemsAction == 0 ? library()->libraryGroup() : c.selected);
        platform::UndoManager* undo = CVLibraryManager::sharedManager().managedObjectContext()->undoManager();
        for (int step = 0; step < 10 && undo->canUndo(); ++step)
            undo->undo();
        EXPECT_TRUE(newItems().contains(note));
    }
    // A sheet on the window disables the command.
    platform::Window sheet;
    window->window()->beginSheet(&sheet, [](platform::Window*, qint64, const QVariant&) {});
    EXPECT_FALSE(window->validateAction(QStringLiteral("newNote:")));
    window->window()->endSheet(&sheet, 0);
    EXPECT_TRUE(window->validateAction(QStringLiteral("newNote:")));
}

TEST_F(LibraryCommandsTest, ImportPanels)
{
    const QString outside = test::makeTemporaryFolder(QStringLiteral("chosen"));
    const QString a = QDir(outside).filePath(QStringLiteral("a.txt"));
    test::writeFile(a, "a");
    const QString inside = QDir(CVLibraryManager::sharedManager().libraryFolderPath()).filePath(QStringLiteral("Notes/in.txt"));
    test::writeFile(inside, "in");

    // Files inside the library cannot be chosen; move as the default import action moves the files.
    platform::UserDefaults::standardUserDefaults().setInteger(2, QStringLiteral("DefaultFileImportAction"));
    presenter->answerPanel(1, {QUrl::fromLocalFile(inside)});
    presenter->answerPanel(1, {QUrl::fromLocalFile(a)});
    window->importFiles(nullptr);
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].vetoed, QList<QUrl>{QUrl::fromLocalFile(inside)});
    // The sheet ends at the next pass of the event loop.
    ASSERT_TRUE(test::runUntil([&] { return newItems().size() == 1 && CVFileCopyManager::sharedManager().copyJobs().isEmpty(); }, 20000));
    EXPECT_FALSE(QFileInfo::exists(a));

    // A folder that holds the library folder is refused with its path, and nothing is imported.
    const QString holder = QFileInfo(CVLibraryManager::sharedManager().libraryFolderPath()).path();
    presenter->clear();
    presenter->answerPanel(1, {QUrl::fromLocalFile(outside), QUrl::fromLocalFile(holder)});
    presenter->answerAlert(1000);
    window->importFolders(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return presenter->presentations().size() == 2; }));
    EXPECT_EQ(presenter->presentations()[1].messageText,
              QStringLiteral("You cannot import a folder that contains the current library folder."));
    EXPECT_EQ(presenter->presentations()[1].informativeText, QStringLiteral("The folder \"%1\" cannot be imported.").arg(holder));
    EXPECT_EQ(newItems().size(), 1);

    // The open library as the library to import is refused and the chooser comes again.
    presenter->clear();
    presenter->answerPanel(1, {QUrl::fromLocalFile(CVLibraryManager::sharedManager().libraryFilename())});
    presenter->answerAlert(1000);
    presenter->answerPanel(0);
    window->importLibrary(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return presenter->presentations().size() == 3; }));
    test::runFor(50);
    EXPECT_EQ(presenter->presentations().size(), 3);
    EXPECT_EQ(presenter->presentations()[1].messageText, QStringLiteral("You cannot import the current library."));
}

// Export from the groups list takes the selected group into a folder named in a save panel; from the
// items list the selected items into a chosen folder.
TEST_F(LibraryCommandsTest, ExportFromTheGroupsListOrTheItemsList)
{
    CVFolder* folder = groups->newFolder();
    ASSERT_NE(folder, nullptr);
    folder->setName(QStringLiteral("Trip: day/one"));
    test::writeFile(folder->absoluteFilename() + QStringLiteral("/notes.txt"), "notes");
    const QString destination = test::makeTemporaryFolder(QStringLiteral("exported"));
    QDir(destination).mkdir(QStringLiteral("Taken"));

    // The name chosen is made safe and free in the chosen folder: an existing folder is not entered.
    groups->selectGroup(folder);
    window->window()->makeFirstResponder(groups->groupsOutline());
    presenter->answerPanel(1, {QUrl::fromLocalFile(destination + QStringLiteral("/Taken"))});
    window->exportFiles(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return QFileInfo::exists(destination + QStringLiteral("/Taken 1/notes.txt")); }, 20000));
    EXPECT_EQ(presenter->presentations().value(0).kind, platform::ScriptedPresenter::Presentation::Kind::SavePanelSheet);
    EXPECT_TRUE(QDir(destination + QStringLiteral("/Taken")).isEmpty());
    ASSERT_TRUE(test::runUntil([&] { return !window->window()->attachedSheet(); }, 20000));

    // With the focus elsewhere the items list's selection goes flat into the chosen folder.
    window->showGroups(nullptr);
    groups->selectGroup(library()->libraryGroup());
    window->window()->makeFirstResponder(nullptr);
    ASSERT_FALSE(initialItems.isEmpty());
    CVListArrayController* list = window->libraryItemsController()->listArrayController();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->setSelectedObjects({platform::fromObject(initialItems.first())}));
    ASSERT_TRUE(window->validateAction(QStringLiteral("exportFiles:")));
    presenter->clear();
    const QString flat = test::makeTemporaryFolder(QStringLiteral("flat"));
    presenter->answerPanel(1, {QUrl::fromLocalFile(flat)});
    window->exportFiles(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return !QDir(flat).isEmpty() && !window->window()->attachedSheet(); }, 20000));
    EXPECT_EQ(QDir(flat).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}
