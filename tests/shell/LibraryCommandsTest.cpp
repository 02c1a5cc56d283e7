#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileExportPanel.h"
#include "items/CVListArrayController.h"
#include "items/CVSlideshowController.h"
#include "items/CVThumbnailsArrayController.h"
#include "platform/media/Slideshow.h"
#include "platform/ui/view/Event.h"
#include "shell/CVLibraryItemsController.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVTrashFolder.h"
#include "platform/core/MainThread.h"
#include "platform/core/Notification.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/window/Window.h"
#include "shell/CVActivityController.h"
#include "shell/CVActivityView.h"
#include "shell/CVFileCopyActivityItemView.h"
#include "model/CVLabel.h"
#include "search/CVChangeTagsPanel.h"
#include "search/CVLabelController.h"
#include "search/CVLabelsArrayController.h"
#include "search/CVRuleItemView.h"
#include "search/CVRuleView.h"
#include "search/CVSmartGroupController.h"
#include "model/CVSmartGroup.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVItemGroup.h"
#include "model/CVRootFolder.h"
#include "shell/CVGroupsController.h"
#include "shell/CVTagsController.h"
#include "util/ui/CVTagsOutlineView.h"
#include "shell/CVTagsTreeController.h"
#include "shell/CVNewBookmarkPanel.h"
#include "shell/CVNewWebArchivePanel.h"
#include "shell/CVNewWebPDFPanel.h"
#include "content/WebPDFPlugIn/CVWebPDFURLFile.h"
#include "content/WebArchivePlugIn/CVWebArchiveURLFile.h"
#include "model/CVLibraryConstants.h"
#include "platform/ui/control/TextField.h"
#include "shell/CVLibraryController.h"
#include "tests/shell/AppControllerFixture.h"
#include "util/ui/CVOutlineView.h"
#include "util/ui/CVTabView.h"

#include <QDir>
#include <QPointer>
#include <algorithm>
#include <QSet>
#include <QStringDecoder>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// A text file's contents in whatever Unicode form it was written.
QString readText(const QString& path)
{
    const QByteArray data = test::readFile(path);
    QStringDecoder decoder(QStringConverter::encodingForData(data).value_or(QStringConverter::Utf8));
    return decoder(data);
}

} // namespace

class LibraryCommandsTest : public AppControllerFixture {
protected:
    void SetUp() override
    {
        AppControllerFixture::SetUp();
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

    static void putTextOnClipboard(const QString& text)
    {
        platform::Pasteboard& pasteboard = platform::Pasteboard::generalPasteboard();
        pasteboard.declareTypes({platform::PasteboardType::String}, nullptr);
        pasteboard.setString(text, platform::PasteboardType::String);
    }

    // A text document in the library group (a new note left empty would go again).
    static CVItem* makeDocument(const QString& filename)
    {
        CVLibraryManager& manager = CVLibraryManager::sharedManager();
        const QString path = QDir(manager.libraryFolderPathForType(CVDocumentItemType)).filePath(filename);
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeFile(path, "text of " + filename.toUtf8());
        CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, filename, manager.managedObjectContext());
        library()->libraryGroup()->addItemsObject(item);
        manager.managedObjectContext()->processPendingChanges();
        manager.saveLibrary();
        return item;
    }

    // Waits until the layout shown lists every item of the library group.
    void waitForAllItemsShown() const
    {
        CVItemsArrayController* shown = window->libraryItemsController()->itemsArrayController();
        ASSERT_TRUE(test::runUntil([&] { return shown->arrangedObjects().size() == library()->libraryGroup()->items().size(); }));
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
    // Text on the clipboard, which every group (or else the library group) takes.
    putTextOnClipboard(QStringLiteral("clipped"));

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
        {"showGroupInspector:", "111101"}, // not while the tags list shows
        {"showViewOptions:", "111111"},
        // A folder (even empty) or a group with items from the groups list; else the items list's
        // selection, empty here.
        {"exportFiles:", "101000"},
        {"newFromClipboard:", "111111"},
        {"newBookmark:", "111111"},
        {"newWebArchive:", "111111"},
        {"newWebPDF:", "111111"},
        {"newFromClipboardFromDock:", "111111"},
        // Commands whose work belongs to parts of the window not there yet.
        {"emptyTrash:", "000000"},
        {"clearRecentImports:", "000000"},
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
        {"changeTags:", "100000"}, // the selected group's items: only the library group holds any
        {"showLabelEditor:", "111111"},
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

    // Nothing the plug-ins read on the clipboard: nothing to make items of.
    platform::Pasteboard::generalPasteboard().clearContents();
    EXPECT_FALSE(window->validateAction(QStringLiteral("newFromClipboard:")));
    EXPECT_FALSE(window->validateAction(QStringLiteral("newFromClipboardFromDock:")));
}

TEST_F(LibraryCommandsTest, NewFromClipboardGoesWhereItCanAndCannotBeUndone)
{
    CVGroup* plain = groups->newGroup();
    ASSERT_NE(plain, nullptr);
    struct Case {
        const char* what;
        qint64 newItemsAction;
        CVGroup* selected;
        CVGroup* expected; // the group that takes the item besides the library group
    };
    const QList<Case> cases = {
        {"into the selected group, shown in the list", 0, plain, plain},
        {"with the trash selected, into the library group", 0, library()->trashFolder(), library()->libraryGroup()},
        {"in a tab", 1, plain, plain},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<CVItem*> before = newItems();
        const QString text = QStringLiteral("Clipped text %1").arg(++round);
        putTextOnClipboard(text);
        platform::UserDefaults::standardUserDefaults().setInteger(c.newItemsAction, QStringLiteral("DefaultNewItemsAction"));
        window->showGroups(nullptr);
        groups->selectGroup(c.selected);
        window->newFromClipboard(nullptr);
        ASSERT_EQ(newItems().size(), before.size() + 1);
        CVItem* made = newItems().last();
        EXPECT_TRUE(c.expected->items().contains(made));
        EXPECT_TRUE(readText(made->absoluteFilename()).contains(text)) << made->absoluteFilename().toStdString();
        if (c.newItemsAction == 0) {
            EXPECT_EQ(groups->selectedGroup(), c.expected);
            EXPECT_EQ(window->libraryItemsController()->listArrayController()->selectedItems(), QList<CVItem*>{made});
        } else {
            EXPECT_NE(window->libraryItemsController()->tabView()->tabItemWithIdentifier(
                          made->objectID().URIRepresentationString()),
                      nullptr);
        }
        platform::UndoManager* undo = CVLibraryManager::sharedManager().managedObjectContext()->undoManager();
        for (int step = 0; step < 10 && undo->canUndo(); ++step)
            undo->undo();
        EXPECT_TRUE(newItems().contains(made));
    }

    // From the Dock the window is left alone: the item goes into the library group only.
    window->libraryItemsController()->showGroupTab();
    groups->selectGroup(plain);
    putTextOnClipboard(QStringLiteral("From the Dock"));
    const qsizetype count = newItems().size();
    window->newFromClipboardFromDock(nullptr);
    ASSERT_EQ(newItems().size(), count + 1);
    EXPECT_FALSE(plain->items().contains(newItems().last()));
    EXPECT_EQ(groups->selectedGroup(), plain);

    // An empty clipboard makes nothing.
    platform::Pasteboard::generalPasteboard().clearContents();
    window->newFromClipboard(nullptr);
    window->newFromClipboardFromDock(nullptr);
    EXPECT_EQ(newItems().size(), count + 1);
}

TEST_F(LibraryCommandsTest, BookmarkLocationsAreCompleted)
{
    const QList<QPair<QString, QString>> cases = {
        {"someone@example.org", "mailto:someone@example.org"},
        {"MAILTO:someone@example.org", "MAILTO:someone@example.org"},
        {"ftp://files.example.org", "ftp://files.example.org"},
        {"example.org/page", "http://example.org/page"},
    };
    for (const auto& [typed, taken] : cases)
        EXPECT_EQ(CVNewBookmarkPanel::validatedUrlString(typed), taken) << typed.toStdString();
}

// The bookmark sheet, prefilled from the clipboard, asks for what is missing and makes the bookmark in
// the selected group; the web archive sheet takes web addresses only and makes a placeholder the
// editor loads.
TEST_F(LibraryCommandsTest, WebSheetsMakeItemsInTheSelectedGroup)
{
    CVGroup* plain = groups->newGroup();
    ASSERT_NE(plain, nullptr);
    groups->selectGroup(plain);
    putTextOnClipboard(QStringLiteral("https://example.org/start"));
    window->newBookmark(nullptr);
    CVNewBookmarkPanel* bookmarks = window->newBookmarkPanel();
    ASSERT_NE(bookmarks, nullptr);
    ASSERT_EQ(window->window()->attachedSheet(), bookmarks->window());
    EXPECT_EQ(bookmarks->urlField()->stringValue(), QStringLiteral("https://example.org/start"));
    EXPECT_FALSE(window->validateAction(QStringLiteral("newBookmark:")));

    // No name: an alert, and the sheet stays.
    presenter->answerAlert(1000);
    bookmarks->create(nullptr);
    EXPECT_EQ(presenter->presentations().last().messageText, QStringLiteral("No Name Entered"));
    EXPECT_EQ(window->window()->attachedSheet(), bookmarks->window());
    EXPECT_TRUE(newItems().isEmpty());

    bookmarks->urlField()->setStringValue(QStringLiteral("example.org/typed"));
    ASSERT_NE(bookmarks->nameField(), nullptr);
    bookmarks->nameField()->setStringValue(QStringLiteral("Typed Page"));
    bookmarks->create(nullptr);
    EXPECT_FALSE(window->window()->attachedSheet());
    ASSERT_EQ(newItems().size(), 1);
    CVItem* bookmark = newItems().first();
    EXPECT_EQ(bookmark->itemType(), CVBookmarkItemType);
    EXPECT_EQ(bookmark->name(), QStringLiteral("Typed Page"));
    EXPECT_TRUE(plain->items().contains(bookmark));
    EXPECT_TRUE(bookmark->absoluteFilename().startsWith(CVLibraryManager::sharedManager().libraryFolderPathForType(CVBookmarkItemType)));

    // The web archive sheet: a file address on the clipboard leaves the location empty.
    groups->selectGroup(library()->trashFolder());
    putTextOnClipboard(QUrl::fromLocalFile(QStringLiteral("/etc/passwd")).toString());
    window->newWebArchive(nullptr);
    CVNewWebArchivePanel* archives = window->newWebArchivePanel();
    ASSERT_NE(archives, nullptr);
    EXPECT_TRUE(archives->urlField()->stringValue().isEmpty());
    struct Refusal {
        QString typed;
        QString message;
    };
    for (const Refusal& refusal : {Refusal{QString(), QStringLiteral("No URL Entered")},
                                   Refusal{QStringLiteral("ftp://example.org/file"), QStringLiteral("Invalid Web Archive URL")},
                                   Refusal{QStringLiteral("file:///etc/passwd"), QStringLiteral("Invalid Web Archive URL")}}) {
        presenter->answerAlert(1000);
        archives->urlField()->setStringValue(refusal.typed);
        archives->create(nullptr);
        EXPECT_EQ(presenter->presentations().last().messageText, refusal.message) << refusal.typed.toStdString();
        EXPECT_EQ(window->window()->attachedSheet(), archives->window());
    }
    archives->urlField()->setStringValue(QStringLiteral("example.org/page"));
    archives->create(nullptr);
    // Made with the trash selected: into the library group alone.
    ASSERT_EQ(newItems().size(), 2);
    CVItem* archive = newItems().last();
    EXPECT_EQ(archive->itemType(), CVWebPageItemType);
    EXPECT_EQ(QFileInfo(archive->absoluteFilename()).fileName(), QStringLiteral("example.org.cvwaurl"));
    EXPECT_TRUE(archive->absoluteFilename().startsWith(CVLibraryManager::sharedManager().libraryFolderPathForType(CVWebPageItemType)));
    EXPECT_EQ(CVWebArchiveURLFile::fromFile(archive->absoluteFilename()).URL(), QUrl(QStringLiteral("http://example.org/page")));
    EXPECT_FALSE(library()->trashFolder()->items().contains(archive));

    // A second page of the same host gets a name of its own; Cancel makes nothing.
    window->newWebArchive(nullptr);
    archives->urlField()->setStringValue(QStringLiteral("https://example.org/other"));
    archives->create(nullptr);
    ASSERT_EQ(newItems().size(), 3);
    EXPECT_NE(newItems().last()->absoluteFilename(), archive->absoluteFilename());
    window->newWebArchive(nullptr);
    archives->cancel(nullptr);
    EXPECT_FALSE(window->window()->attachedSheet());
    EXPECT_EQ(newItems().size(), 3);
}

// The web PDF sheet: web addresses only, a page size that starts at the settings and is kept in the
// placeholder, the options closed until asked for.
TEST_F(LibraryCommandsTest, NewWebPDFMakesAPlaceholderWithItsPageSize)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setFloat(640.0f, QStringLiteral("WebPDFMinWidth"));
    defaults.setFloat(100.0f, QStringLiteral("WebPDFMinHeight"));
    CVFolder* folder = groups->newFolder();
    ASSERT_NE(folder, nullptr);
    groups->selectGroup(folder);
    putTextOnClipboard(QStringLiteral("https://example.org/from%20clipboard"));
    ASSERT_TRUE(window->validateAction(QStringLiteral("newWebPDF:")));
    window->newWebPDF(nullptr);
    CVNewWebPDFPanel* pdfs = window->newWebPDFPanel();
    ASSERT_NE(pdfs, nullptr);
    ASSERT_EQ(window->window()->attachedSheet(), pdfs->window());
    EXPECT_FALSE(window->validateAction(QStringLiteral("newWebPDF:")));
    EXPECT_EQ(pdfs->urlField()->stringValue(), QStringLiteral("https://example.org/from clipboard"));
    EXPECT_FALSE(pdfs->isExpanded());
    EXPECT_EQ(pdfs->minWidthField()->stringValue(), QStringLiteral("640"));
    EXPECT_EQ(pdfs->minHeightField()->stringValue(), QStringLiteral("100"));

    struct Refusal {
        QString typed;
        QString width;
        QString message;
    };
    for (const Refusal& refusal : {Refusal{QString(), QStringLiteral("640"), QStringLiteral("No URL Entered")},
                                   Refusal{QStringLiteral("ftp://example.org/file"), QStringLiteral("640"), QStringLiteral("Invalid Web Archive URL")},
                                   Refusal{QStringLiteral("file:///etc/passwd"), QStringLiteral("640"), QStringLiteral("Invalid Web Archive URL")},
                                   Refusal{QStringLiteral("javascript:alert(1)"), QStringLiteral("640"), QStringLiteral("Invalid Web Archive URL")},
                                   Refusal{QStringLiteral("example.org"), QStringLiteral("wide"), QStringLiteral("Invalid Page Size")},
                                   Refusal{QStringLiteral("example.org"), QStringLiteral("-5"), QStringLiteral("Invalid Page Size")}}) {
        presenter->answerAlert(1000);
        pdfs->urlField()->setStringValue(refusal.typed);
        pdfs->minWidthField()->setStringValue(refusal.width);
        pdfs->create(nullptr);
        EXPECT_EQ(presenter->presentations().last().messageText, refusal.message) << refusal.typed.toStdString();
        EXPECT_EQ(window->window()->attachedSheet(), pdfs->window());
    }
    EXPECT_TRUE(newItems().isEmpty());

    // Opening the options makes room for them; closing gives it back.
    const double collapsed = pdfs->window()->contentView()->frame().height();
    pdfs->toggleOptions(nullptr);
    EXPECT_TRUE(pdfs->isExpanded());
    EXPECT_GT(pdfs->window()->contentView()->frame().height(), collapsed);
    EXPECT_GT(pdfs->urlField()->frame().y(), pdfs->minWidthField()->superview()->frame().y());

    pdfs->urlField()->setStringValue(QStringLiteral("example.org/page"));
    pdfs->minWidthField()->setStringValue(QStringLiteral("800"));
    pdfs->minHeightField()->setStringValue(QStringLiteral("120"));
    pdfs->create(nullptr);
    EXPECT_FALSE(window->window()->attachedSheet());
    ASSERT_EQ(newItems().size(), 1);
    CVItem* item = newItems().first();
    EXPECT_EQ(item->itemType(), CVWebPageItemType);
    EXPECT_TRUE(item->extensionHidden());
    EXPECT_EQ(QFileInfo(item->absoluteFilename()).fileName(), QStringLiteral("example.org.cvpdfurl"));
    // Made in the selected folder, so its file is there.
    EXPECT_EQ(QFileInfo(item->absoluteFilename()).path(), folder->absoluteFilename());
    EXPECT_TRUE(folder->items().contains(item));
    const CVWebPDFURLFile placeholder = CVWebPDFURLFile::fromFile(item->absoluteFilename());
    EXPECT_EQ(placeholder.URL(), QUrl(QStringLiteral("http://example.org/page")));
    EXPECT_EQ(placeholder.minWidth(), 800);
    EXPECT_EQ(placeholder.minHeight(), 120);

    // Shown again: the sizes start at the settings once more, and the second page of the host has a name
    // of its own.
    window->newWebPDF(nullptr);
    EXPECT_EQ(pdfs->minWidthField()->stringValue(), QStringLiteral("640"));
    pdfs->urlField()->setStringValue(QStringLiteral("https://example.org/other"));
    pdfs->create(nullptr);
    ASSERT_EQ(newItems().size(), 2);
    EXPECT_NE(newItems().last()->absoluteFilename(), item->absoluteFilename());
    EXPECT_TRUE(QFileInfo::exists(item->absoluteFilename()));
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

    // The export shows in the activity window while it runs, its progress in the row and its questions
    // in the sheet; the row goes when the export ends.
    CVActivityView* activity = controller->activityController()->activityView();
    QList<bool> rowsFollowing;
    QList<QPointer<CVFileCopyActivityItemView>> exportRows;
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, CVFileExportPanel::CVFileExportPanelDidAddJobNotification, nullptr,
                       [&](const platform::Notification& notification) {
                           auto* row = qobject_cast<CVFileCopyActivityItemView*>(activity->itemViewForJob(notification.object));
                           auto* job = dynamic_cast<CVFileCopyJob*>(notification.object);
                           rowsFollowing.append(row && job && job->delegate().get() != &CVFileExportPanel::sharedExportPanel());
                           exportRows << row;
                       });

    // The name chosen is made safe and free in the chosen folder: an existing folder is not entered.
    groups->selectGroup(folder);
    window->window()->makeFirstResponder(groups->groupsOutline());
    presenter->answerPanel(1, {QUrl::fromLocalFile(destination + QStringLiteral("/Taken"))});
    window->exportFiles(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return QFileInfo::exists(destination + QStringLiteral("/Taken 1/notes.txt")); }, 20000));
    EXPECT_EQ(presenter->presentations().value(0).kind, platform::ScriptedPresenter::Presentation::Kind::SavePanelSheet);
    EXPECT_TRUE(QDir(destination + QStringLiteral("/Taken")).isEmpty());
    ASSERT_TRUE(test::runUntil([&] { return !window->window()->attachedSheet(); }, 20000));
    center.removeObserver(this);
    EXPECT_EQ(rowsFollowing, QList<bool>{true});
    // The export's row goes (deleted on a later turn); other work, such as the tags written to the
    // files, may still have rows of its own.
    EXPECT_TRUE(test::runUntil([&] {
        return std::all_of(exportRows.begin(), exportRows.end(), [](const auto& row) { return row.isNull(); });
    }));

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

// The thumbnails layout leaves the list empty: the window's item commands act on the layout shown, and
// its table offers the item menu.
TEST_F(LibraryCommandsTest, ItemCommandsActOnTheLayoutShown)
{
    CVLibraryItemsController* pane = window->libraryItemsController();
    platform::UserDefaults::standardUserDefaults().setInteger(0, QStringLiteral("DefaultNewItemsAction"));
    window->showGroups(nullptr);
    groups->selectGroup(library()->libraryGroup());
    makeDocument(QStringLiteral("Second.txt"));
    const QList<CVItem*> items = library()->libraryGroup()->items();
    ASSERT_GE(items.size(), 2);
    struct Layout {
        const char* name;
        bool portrait;
    };
    for (const Layout& layout : {Layout{"thumbnails", true}, Layout{"list", false}}) {
        SCOPED_TRACE(layout.name);
        if (layout.portrait)
            window->showPortraitPreview(nullptr);
        else
            window->showLandscapePreview(nullptr);
        CVItemsArrayController* shown = pane->itemsArrayController();
        ASSERT_EQ(shown, layout.portrait ? static_cast<CVItemsArrayController*>(pane->thumbnailsArrayController())
                                         : static_cast<CVItemsArrayController*>(pane->listArrayController()));
        waitForAllItemsShown();
        window->window()->makeFirstResponder(nullptr);
        ASSERT_TRUE(shown->setSelectedObjects({platform::fromObject(items[0]), platform::fromObject(items[1])}));
        for (const char* action : {"exportFiles:", "startSlideshowForGroup:", "startSlideshowForSelectedItems:"})
            EXPECT_TRUE(window->validateAction(QLatin1String(action))) << action;

        // The slideshow shows the selected items, then the items the layout shows.
        window->startSlideshowForSelectedItems(nullptr);
        EXPECT_EQ(CVSlideshowController::sharedController().fileURLs().size(), 2);
        platform::Slideshow::sharedSlideshow().stopSlideshow(nullptr);
        window->startSlideshowForGroup(nullptr);
        EXPECT_EQ(CVSlideshowController::sharedController().fileURLs().size(), shown->arrangedObjects().size());
        platform::Slideshow::sharedSlideshow().stopSlideshow(nullptr);

        // Export puts both selected items' files into the chosen folder.
        presenter->clear();
        const QString folder = test::makeTemporaryFolder(QStringLiteral("exported"));
        presenter->answerPanel(1, {QUrl::fromLocalFile(folder)});
        window->exportFiles(nullptr);
        ASSERT_TRUE(test::runUntil([&] {
            return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() == 2 && !window->window()->attachedSheet();
        }, 20000));

        // A new note shows selected in the layout shown.
        window->newNote(nullptr);
        const QList<CVItem*> selected = shown->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_TRUE(selected.first()->name().startsWith(QStringLiteral("New Note")));

        // The table's context menu is the item menu.
        EXPECT_EQ(shown->menuForEvent(nullptr, platform::Event()), pane->itemsMenu());
    }
}

// A new smart group is selected once saved; from the tags list, its command and a double click on its
// row open the sheet for it.
TEST_F(LibraryCommandsTest, SmartGroupsOpenTheirSheetFromEitherList)
{
    window->showGroups(nullptr);
    groups->selectGroup(library()->libraryGroup());
    window->addSmartGroup(nullptr);
    CVSmartGroupController* sheet = window->smartGroupController();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(window->window()->attachedSheet(), sheet->window());
    sheet->nameField()->setStringValue(QStringLiteral("Fresh"));
    sheet->controlTextDidChange(sheet->nameField());
    // Its one rule ("Name" "is") names the welcome note, so that the group has a member to show.
    ASSERT_FALSE(initialItems.isEmpty());
    CVRuleItemView* rule = sheet->ruleView()->rows().first();
    auto* value = dynamic_cast<platform::TextField*>(rule->currentValueView());
    ASSERT_TRUE(value);
    value->setStringValue(initialItems.first()->name());
    rule->controlTextDidChange(value);
    sheet->save(nullptr);
    CVSmartGroup* smart = sheet->savedGroup();
    ASSERT_TRUE(smart);
    ASSERT_TRUE(test::runUntil([&] { return !smart->items().isEmpty(); }));
    ASSERT_TRUE(test::runUntil([&] { return !window->window()->attachedSheet(); }));
    EXPECT_EQ(groups->selectedGroup(), smart) << "the new group shows selected";

    // The tags list shows the smart group under its groups bundle, with the system bundles shown.
    platform::UserDefaults::standardUserDefaults().setBool(true, CVTagsController::CVShowSystemTagsKey);
    CVSystemTagBundle* bundle = library()->groupsSystemTagBundle();
    bundle->updateAllGroups();
    ASSERT_TRUE(test::runUntil([&] { return bundle->tags().contains(smart); }));
    window->showTags(nullptr);
    CVTagsController* tags = window->tagsController();
    tags->reload();
    CVTagsOutlineView* outline = tags->tagsOutline();
    for (qsizetype each = 0; each < outline->numberOfRows(); ++each)
        if (outline->isExpandable(outline->itemAtRow(each)))
            outline->expandItem(outline->itemAtRow(each));
    ASSERT_TRUE(tags->canSelectGroup(smart));
    tags->selectGroup(smart);
    ASSERT_EQ(tags->selectedGroup(), smart);
    ASSERT_TRUE(window->validateAction(QStringLiteral("editSmartGroup:")));
    const auto opensFor = [&](const std::function<void()>& open) {
        open();
        const bool shown = window->window()->attachedSheet() == sheet->window() && sheet->group() == smart &&
                           sheet->nameField()->stringValue() == QStringLiteral("Fresh");
        sheet->cancel(nullptr);
        test::runUntil([&] { return !window->window()->attachedSheet(); });
        return shown;
    };
    EXPECT_TRUE(opensFor([&] { window->editSmartGroup(nullptr); })) << "the window's command";
    qsizetype row = -1;
    for (qsizetype each = 0; each < outline->numberOfRows(); ++each)
        if (CVTagsTreeController::groupOfItem(outline->itemAtRow(each)) == smart)
            row = each;
    ASSERT_GE(row, 0);
    EXPECT_TRUE(opensFor([&] { tags->tagsTreeController()->outlineDoubleClicked(row); })) << "a double click";
    window->showGroups(nullptr);
}

// New Group with the selected items: a group under the root folder, shown in the groups list (which
// takes the tags list's place) selected, its name being edited.
TEST_F(LibraryCommandsTest, NewGroupWithItemsHoldsTheSelectedItems)
{
    window->showGroups(nullptr);
    groups->selectGroup(library()->libraryGroup());
    makeDocument(QStringLiteral("Second.txt"));
    const QList<CVItem*> items = library()->libraryGroup()->items();
    ASSERT_GE(items.size(), 2);
    window->showTags(nullptr);
    window->showGroups(nullptr);
    groups->selectGroup(library()->libraryGroup());
    waitForAllItemsShown();
    CVItemsArrayController* list = window->libraryItemsController()->itemsArrayController();
    ASSERT_TRUE(list->setSelectedObjects({platform::fromObject(items[0]), platform::fromObject(items[1])}));
    window->showTags(nullptr);
    platform::MenuItem entry(QStringLiteral("New Group"), QStringLiteral("newGroupWithItems:"));
    ASSERT_TRUE(window->validateMenuItem(&entry));
    window->newGroupWithItems(nullptr);
    auto* group = dynamic_cast<CVItemGroup*>(groups->selectedGroup());
    ASSERT_TRUE(group);
    EXPECT_EQ(window->sourceController(), static_cast<CVSourceController*>(groups)) << "the groups list shows";
    const QList<CVItem*> members = group->items();
    EXPECT_EQ(QSet<CVItem*>(members.begin(), members.end()), (QSet<CVItem*>{items[0], items[1]}));
    EXPECT_EQ(group->parent(), static_cast<CVFolder*>(library()->rootFolder()));
    EXPECT_GE(groups->groupsOutline()->editedRow(), 0) << "its name is being edited";
}

// Change Tags opens the sheet for the items selected in the list and applies its change when it ends
// with Change; Edit Labels opens the Labels window, made once and kept.
TEST_F(LibraryCommandsTest, ChangeTagsChangesTheSelectedItemsAndEditLabelsOpensTheLabelsWindow)
{
    window->showGroups(nullptr);
    groups->selectGroup(library()->libraryGroup());
    makeDocument(QStringLiteral("Second.txt"));
    const QList<CVItem*> items = library()->libraryGroup()->items();
    ASSERT_GE(items.size(), 2);
    waitForAllItemsShown();
    CVItemsArrayController* list = window->libraryItemsController()->itemsArrayController();
    ASSERT_TRUE(list->setSelectedObjects({platform::fromObject(items[0]), platform::fromObject(items[1])}));
    platform::MenuItem entry(QStringLiteral("Change Tags\u2026"), QStringLiteral("changeTags:"));
    ASSERT_TRUE(window->validateMenuItem(&entry));
    window->changeTags(nullptr);
    CVChangeTagsPanel* panel = window->changeTagsPanel();
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->window()->sheetParent(), window->window());
    EXPECT_FALSE(window->validateMenuItem(&entry)) << "not twice at once";
    panel->tagsField()->setObjectValue(QVariantList{*panel->representedObjectForEditingString(panel->tagsField(), QStringLiteral("Errand"))});
    panel->changePopup()->selectItemAtIndex(CVChangeTagsPanel::AddTags);
    panel->takeChangeContext(panel->changePopup());
    panel->itemsPopup()->selectItemAtIndex(CVChangeTagsPanel::SelectedItems);
    panel->takeItemContext(panel->itemsPopup());
    panel->changeTags(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return items[0]->tagsString() == QStringLiteral("Errand"); }));
    EXPECT_EQ(items[1]->tagsString(), QStringLiteral("Errand"));
    for (CVItem* other : items.mid(2))
        EXPECT_TRUE(other->tags().isEmpty());
    EXPECT_EQ(window->libraryItemsController()->itemsArrayController(), list) << "the list is bound again";
    QSet<platform::Object*> stillSelected;
    for (const QVariant& object : list->selectedObjects())
        stillSelected << platform::toObject(object);
    EXPECT_EQ(stillSelected, (QSet<platform::Object*>{items[0], items[1]})) << "the items stay selected";

    auto* urgent = dynamic_cast<CVLabel*>(CVLibraryManager::sharedManager().managedObjectContext()->insertNewObjectForEntityForName(
        QStringLiteral("Label")));
    urgent->setName(QStringLiteral("Urgent"));
    library()->addLabelsObject(urgent);
    platform::MenuItem labels(QStringLiteral("Edit Labels..."), QStringLiteral("showLabelEditor:"));
    ASSERT_TRUE(window->validateMenuItem(&labels));
    window->showLabelEditor(nullptr);
    CVLabelController* labelWindow = window->labelController();
    ASSERT_TRUE(labelWindow);
    EXPECT_TRUE(labelWindow->window()->isVisible());
    EXPECT_EQ(labelWindow->labelsArrayController()->selectedLabel(), urgent);
    window->showLabelEditor(nullptr);
    EXPECT_EQ(window->labelController(), labelWindow);

    // Quitting with the window open and a label chosen: the window lets the labels go before the
    // library closes.
    window->changeTags(nullptr);
    ASSERT_TRUE(window->changeTagsPanel()->window()->sheetParent());
    platform::Application& app = platform::Application::sharedApplication();
    controller->applicationWillTerminate(app);
    EXPECT_EQ(window->labelController(), nullptr);
    EXPECT_EQ(window->changeTagsPanel(), nullptr);
    EXPECT_EQ(CVLibraryManager::sharedManager().library(), nullptr);
}

// The items viewed last are selected again when the program starts on the library anew.
TEST_F(LibraryCommandsTest, TheItemsViewedLastAreSelectedAgainAtRelaunch)
{
    window->showGroups(nullptr);
    groups->selectGroup(library()->libraryGroup());
    makeDocument(QStringLiteral("Second.txt"));
    CVLibraryItemsController* pane = window->libraryItemsController();
    CVItemsArrayController* list = pane->itemsArrayController();
    waitForAllItemsShown();
    ASSERT_GE(list->arrangedObjects().size(), 2);
    auto* chosen = dynamic_cast<CVItem*>(platform::toObject(list->arrangedObjects().last()));
    ASSERT_TRUE(chosen);
    const QString name = chosen->name();
    pane->listTableView()->selectRowIndexes({list->arrangedObjects().size() - 1});
    ASSERT_EQ(list->selectedItems(), QList<CVItem*>{chosen});
    CVLibraryManager::sharedManager().saveLibrary();
    const QString path = CVLibraryManager::sharedManager().libraryFilename();

    controller.reset();
    closeLibrary();
    launchOn(path);
    window = controller->libraryController();
    ASSERT_TRUE(window);
    const QList<CVItem*> selected = window->libraryItemsController()->itemsArrayController()->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first()->name(), name);
}
