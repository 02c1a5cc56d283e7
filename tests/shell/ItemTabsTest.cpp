/*
 * Drives the started application through its library window and checks how item tabs open, become
 * edited, save, close and answer a request to quit or to change library. The shared fixture
 * launches a new library for each test, swaps in an encryption object that records which items are
 * hidden, and counts the notifications for all tabs closed and for closing cancelled. Tests create
 * real files in the library folder, type into the editors, queue the user's answers before the
 * action that asks for them, and then compare the questions, the tabs and the file contents.
 * Results that arrive through the event loop are waited for by polling. The last test puts the
 * real encryption in place of the recorder, because it has to read the encrypted file back.
 */
#include "tests/shell/AppControllerFixture.h"

#include "content/CVPlugInEditor.h"
#include "content/EncryptedItemPlugIn/CVItemEncryption.h"
#include "items/CVItemEditController.h"
#include "items/CVItemEditManager.h"
#include "items/CVItemsTableView.h"
#include "items/CVListArrayController.h"
#include "items/CVPreviewView.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/ApplicationFolders.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/SavePanel.h"
#include "platform/ui/view/View.h"
#include "shell/CVItemViewing.h"
#include "shell/CVLibrariesArrayController.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVLibraryManagerPanel.h"
#include "util/ApplicationExtensions.h"
#include "util/ui/CVTabItem.h"
#include "util/ui/CVTabView.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDirIterator>
#include <QKeySequence>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

using platform::Alert;
using platform::NotificationCenter;

// Item encryption as the tabs use it, recording which items they hide again.
class RecordingEncryption : public CVLibraryItemsController::ViewedItemEncryption {
public:
    // Returns success without touching the error, so closing a tab goes on as if the item had been
    // hidden. Names are kept instead of item pointers, so a test can still compare them after the
    // items are gone.
    bool hideViewedFile(CVItem* item, platform::Error*) override
    {
        hidden.append(item->name());
        return true;
    }
    QStringList hidden;
};

// The program started on a new library, with documents to open in tabs and the pane's two notifications
// counted.
class ItemTabsTest : public AppControllerFixture {
protected:
    // A fatal failure in here makes the test framework skip the test body, so the tests can use
    // the controllers without checking them again. TearDown still runs.
    void SetUp() override
    {
        AppControllerFixture::SetUp();
        // Installed before the launch, so that the library's controller finds the recorder from
        // its first use.
        CVLibraryItemsController::setViewedItemEncryption(&encryption);
        launchOn(newLibraryPath(QStringLiteral("Tabs")));
        ASSERT_NE(controller->libraryController(), nullptr);
        items = controller->libraryController()->libraryItemsController();
        tabs = items->tabView();
        NotificationCenter& center = NotificationCenter::defaultCenter();
        // Both observers capture this and count for the whole test. A test that needs a fresh
        // count has to reset the counter itself.
        center.addObserver(this, CVLibraryItemsController::CVLibraryItemsControllerDidCloseAllTabsNotification, nullptr,
                           [this](const platform::Notification&) { ++didClose; });
        center.addObserver(this, CVLibraryItemsController::CVLibraryItemsControllerDidCancelCloseAllTabsNotification, nullptr,
                           [this](const platform::Notification&) { ++didCancel; });
        // Forgets what the launch itself presented and logged, so that a test sees only the alerts
        // it causes.
        presenter->clear();
        CVStandInLog::clear();
    }

    void TearDown() override
    {
        // The observers and the encryption pointer both refer to this object, so they are
        // withdrawn while it still exists; otherwise a later notification or tab would reach a
        // destroyed test.
        NotificationCenter::defaultCenter().removeObserver(this);
        CVLibraryItemsController::setViewedItemEncryption(nullptr);
        AppControllerFixture::TearDown();
        // Objects released with deleteLater are normally destroyed only by a running event loop.
        // Sending those events here destroys them now, before the next test starts its own
        // program.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static platform::ManagedObjectContext* context() { return CVLibraryManager::sharedManager().managedObjectContext(); }

    // A text document of the library, saved.
    CVItem* makeDocument(const QString& filename, const QByteArray& contents)
    {
        // The file is written first, at the place the library uses for documents, so the item
        // refers to existing contents from the start. Pending changes are then processed and the
        // library saved, which leaves the new item with nothing unsaved of its own.
        CVLibraryManager& manager = CVLibraryManager::sharedManager();
        const QString path = QDir(manager.libraryFolderPathForType(CVDocumentItemType)).filePath(filename);
        // The name may include subfolders, and the documents folder may not exist yet in a new
        // library.
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeFile(path, contents);
        CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, filename, context());
        manager.library()->libraryGroup()->addItemsObject(item);
        context()->processPendingChanges();
        manager.saveLibrary();
        return item;
    }

    // Opens the item in a tab and types at the end of its text.
    void openAndType(CVItem* item, const QString& text)
    {
        // Works for an item that already has a tab too: the tab is brought to the front and the
        // text is added to what its editor holds. The checks below return from this helper only,
        // and the calling test carries on after a failure.
        items->showTabForItem(item, true);
        CVItemEditController* editor = items->editControllerForItem(item);
        ASSERT_TRUE(editor);
        auto* view = editor->editView()->findChild<QTextEdit*>();
        ASSERT_TRUE(view);
        // The text goes in through a cursor and not through key events, so the window need not be
        // active. textCursor() returns a copy, which is why the moved cursor is handed back to the
        // view afterwards.
        QTextCursor cursor = view->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        view->setTextCursor(cursor);
        // Lets queued change handling run, so that the tab has its edited mark before it is
        // checked.
        QCoreApplication::processEvents();
        ASSERT_TRUE(items->tabView()->tabItemWithIdentifier(item->objectID().URIRepresentationString())->isEdited());
    }

    // Asks to quit and waits for the answer to the termination request.
    std::optional<bool> quit()
    {
        // Counted before the request, so that a reply given while the request is still running is
        // also noticed by the wait below. An immediate Now or Cancel needs no wait. If no reply
        // comes in time the result is empty, which equals neither true nor false, so a comparison
        // with either one fails.
        const qsizetype before = controller->terminationReplies.size();
        const auto reply = controller->applicationShouldTerminate(platform::Application::sharedApplication());
        if (reply == CVAppController::TerminateReply::Now)
            return true;
        if (reply == CVAppController::TerminateReply::Cancel)
            return false;
        if (!test::runUntil([&] { return controller->terminationReplies.size() > before; }))
            return std::nullopt;
        return controller->terminationReplies.last();
    }

    // The texts come in the order in which the alerts were presented, so comparing the whole list
    // also checks the order and that nothing else was asked.
    QStringList messages() const
    {
        QStringList texts;
        for (const auto& presentation : presenter->presentations())
            texts.append(presentation.messageText);
        return texts;
    }

    static QString saveQuestion(const QString& name)
    {
        return QStringLiteral("Do you want to save the changes to \"%1\" before closing?").arg(name);
    }

    RecordingEncryption encryption;
    // Both pointers are taken from the library controller during SetUp. A test that goes on
    // working after a library switch has to fetch them again.
    CVLibraryItemsController* items = nullptr;
    CVTabView* tabs = nullptr;
    int didClose = 0;
    int didCancel = 0;
};

TEST_F(ItemTabsTest, AnItemHasOneTabThatFollowsItsNameAndGoesWithIt)
{
    CVItem* plan = makeDocument(QStringLiteral("Plan.txt"), "plan");
    EXPECT_FALSE(items->canCloseAllTabs());
    EXPECT_FALSE(items->canCloseCurrentTab());
    EXPECT_FALSE(tabs->tabControlIsVisible());

    // Two requests for the same item must share a tab: the count of 2 is the tab for the group
    // plus one for the item.
    items->showTabForItem(plan, false);
    items->showTabForItem(plan, true);
    ASSERT_EQ(tabs->numberOfTabs(), 2);
    EXPECT_TRUE(tabs->tabControlIsVisible());
    EXPECT_FALSE(items->groupTabActive());
    EXPECT_EQ(items->itemInActiveTab(), plan);
    CVItemEditController* editor = items->editControllerForItem(plan);
    ASSERT_TRUE(editor);
    EXPECT_EQ(CVItemEditManager::sharedManager().editorForItem(plan, false), editor);
    // A count of exactly one shows that the second request did not register the editor again.
    EXPECT_EQ(CVItemEditManager::sharedManager().editors().count(editor), 1);
    EXPECT_EQ(items->editorOfActiveTab(), editor->pluginEditor());
    EXPECT_TRUE(items->canCloseAllTabs());
    EXPECT_TRUE(items->canCloseCurrentTab());

    // The tab's title follows the name; its item's deletion closes it without a question.
    plan->setName(QStringLiteral("Plan B"));
    EXPECT_EQ(tabs->activeTab()->title(), QStringLiteral("Plan B"));
    context()->deleteObject(plan);
    // The deletion is announced when the pending changes are processed, and that is what closes
    // the tab.
    context()->processPendingChanges();
    EXPECT_EQ(tabs->numberOfTabs(), 1);
    EXPECT_TRUE(items->groupTabActive());
    EXPECT_FALSE(tabs->tabControlIsVisible());
    EXPECT_EQ(didClose, 1) << "the last item tab's removal reports all tabs closed, with no handshake";
    EXPECT_TRUE(presenter->presentations().isEmpty());
    // Only the pointer's value is compared here; the editor may already be destroyed.
    EXPECT_FALSE(CVItemEditManager::sharedManager().editors().contains(editor));
}

TEST_F(ItemTabsTest, TheWindowsTabAndDocumentCommandsActOnTheTabInFront)
{
    CVLibraryController* window = controller->libraryController();
    CVItem* first = makeDocument(QStringLiteral("First.txt"), "first");
    CVItem* second = makeDocument(QStringLiteral("Second.txt"), "second");
    // The bar now holds the group's tab, First and Second, in that order, with the last of the
    // opened items in front.
    items->showTabsForItems({first, second});
    EXPECT_EQ(items->itemInActiveTab(), second);

    struct Row {
        const char* action;
        bool expected;
    };
    // Each row pairs a command with whether it should be enabled now. The command's name is added
    // to a failure, since all rows share one check.
    const auto check = [&](const QList<Row>& rows) {
        for (const Row& row : rows)
            EXPECT_EQ(window->validateAction(QString::fromLatin1(row.action)), row.expected) << row.action;
    };
    // Second is the last tab, so there is a previous one but no next one. Nothing has been typed,
    // so the three document commands are off.
    check({{"selectNextTab:", false}, {"selectPreviousTab:", true}, {"closeCurrentTab:", true}, {"closeAllTabs:", true},
           {"saveDocument:", false}, {"revertDocumentToSaved:", false}, {"saveAllDocuments:", false}});
    window->selectPreviousTab(nullptr);
    EXPECT_EQ(items->itemInActiveTab(), first);
    openAndType(first, QStringLiteral(" edited"));
    check({{"selectNextTab:", true}, {"saveDocument:", true}, {"revertDocumentToSaved:", true}, {"saveAllDocuments:", true}});

    // The save has reached the disk by the time the call returns, so the file is read without
    // waiting.
    window->saveDocument(nullptr);
    EXPECT_EQ(test::readFile(first->absoluteFilename()), QByteArray("first edited"));
    check({{"saveDocument:", false}, {"saveAllDocuments:", false}});

    // Closing the window with an item tab in front closes the tab and keeps the window.
    CVLibraryWindow* libraryWindow = qobject_cast<CVLibraryWindow*>(window->window());
    ASSERT_TRUE(libraryWindow);
    // False refuses to close the window. The request was used up on the tab of First, which was in
    // front.
    EXPECT_EQ(window->libraryWindowShouldClose(libraryWindow), std::optional<bool>(false));
    EXPECT_FALSE(items->hasTabForItem(first));
    EXPECT_TRUE(items->hasTabForItem(second));

    // Revert asks first; "Cancel" keeps the edits, "Revert" takes the file's text back.
    openAndType(second, QStringLiteral(" typed"));
    // Answers are queued ahead because the alert appears during the command. This question's
    // buttons are "Revert" and then "Cancel", so the second one keeps the edits.
    presenter->answerAlert(Alert::SecondButtonReturn);
    window->revertDocumentToSaved(nullptr);
    // A revert that wrongly happened could come a little later, so the event loop runs briefly
    // before the edits are checked.
    test::runFor(20);
    EXPECT_TRUE(items->currentTabHasUnsavedChanges());
    presenter->answerAlert(Alert::FirstButtonReturn);
    window->revertDocumentToSaved(nullptr);
    // The revert takes effect after the call returns, so its result is polled for.
    ASSERT_TRUE(test::runUntil([&] { return !items->currentTabHasUnsavedChanges(); }));
    EXPECT_EQ(presenter->presentations().last().messageText,
              QStringLiteral("Do you want to revert to the most recently saved revision of the document \"Second.txt\"?"));
    EXPECT_EQ(presenter->presentations().last().buttonTitles, (QStringList{QStringLiteral("Revert"), QStringLiteral("Cancel")}));
    EXPECT_EQ(items->editControllerForItem(second)->editView()->findChild<QTextEdit*>()->toPlainText(), QStringLiteral("second"));

    items->showGroupTab();
    // With First closed, the bar holds the group's tab and Second. The group's tab is the leftmost
    // and cannot be closed, so only moving on to Second is possible.
    check({{"closeCurrentTab:", false}, {"selectPreviousTab:", false}, {"selectNextTab:", true}});
    // With the group's tab in front there is no item tab to close first, so the window itself may
    // close.
    EXPECT_EQ(window->libraryWindowShouldClose(libraryWindow), std::optional<bool>(true));
}

// The File menu's Save, by its key, saves what is being edited where the keyboard is: an item tab's text,
// then the text shown in the preview of the list's selection. The menu carries the tab commands too.
TEST_F(ItemTabsTest, TheSaveKeySavesTheTabOrThePreviewBeingEdited)
{
    const auto offers = [this](const char* menu, const char* action) {
        platform::Menu* submenu = controller->mainMenu()->itemWithTitle(QString::fromLatin1(menu))->submenu();
        // A menu without a submenu counts as offering nothing. This local list hides the fixture's
        // member of the same name inside the lambda.
        const QList<platform::MenuItem*> items = submenu ? submenu->items() : QList<platform::MenuItem*>();
        return std::any_of(items.begin(), items.end(),
                           [action](platform::MenuItem* item) { return item->action() == QLatin1String(action); });
    };
    for (const char* action : {"saveDocument:", "saveDocumentAs:", "revertDocumentToSaved:", "closeCurrentTab:"})
        EXPECT_TRUE(offers("File", action)) << action;
    for (const char* action : {"cut:", "copy:", "paste:"})
        EXPECT_TRUE(offers("Edit", action)) << action;
    EXPECT_TRUE(offers("Items", "changeEncryptionPassword:")) << "the library's password change";

    CVLibraryController* window = controller->libraryController();
    window->window()->makeKeyAndOrderFront(nullptr);
    // Key shortcuts are matched against the active window, so the simulated keys below would do
    // nothing until it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));

    // In a tab.
    CVItem* tabbed = makeDocument(QStringLiteral("Tabbed.txt"), "tabbed");
    openAndType(tabbed, QStringLiteral(" typed"));
    auto* tabText = items->editControllerForItem(tabbed)->editView()->findChild<QTextEdit*>();
    tabText->setFocus();
    // The key is sent to the text widget, not to the command, so this covers the whole way from
    // the menu's shortcut to the file.
    QTest::keyClick(tabText, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(test::readFile(tabbed->absoluteFilename()), QByteArray("tabbed typed"));
    EXPECT_FALSE(items->currentTabHasUnsavedChanges());

    // In the preview.
    CVItem* previewed = makeDocument(QStringLiteral("Previewed.txt"), "previewed");
    // The list and its preview belong to the group's tab. While an item tab is in front, Save acts
    // on that tab and not on the preview.
    items->showGroupTab();
    // Looks the item up in the arranged order, which is the order of the table's rows, and returns
    // -1 while the list does not show it yet.
    const auto rowOf = [this](CVItem* item) {
        const QVariantList shown = items->listArrayController()->arrangedObjects();
        for (qsizetype row = 0; row < shown.size(); ++row)
            if (platform::toObject(shown[row]) == item)
                return row;
        return qsizetype(-1);
    };
    ASSERT_TRUE(test::runUntil([&] { return rowOf(previewed) >= 0; }));
    items->listTableView()->selectRowIndexes({rowOf(previewed)});
    // Selecting a row fills the preview later. Both conditions are needed: the preview has moved
    // to this item, and its text view exists.
    ASSERT_TRUE(test::runUntil([&] {
        return items->previewView()->item() == previewed && items->previewView()->findChild<QTextEdit*>();
    }));
    auto* previewText = items->previewView()->findChild<QTextEdit*>();
    previewText->setFocus();
    // Typed keys go in at the cursor, so it is moved to the end first; that gives "previewed
    // more".
    previewText->moveCursor(QTextCursor::End);
    QTest::keyClicks(previewText, QStringLiteral(" more"));
    ASSERT_TRUE(window->validateAction(QStringLiteral("saveDocument:")));
    QTest::keyClick(previewText, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(test::readFile(previewed->absoluteFilename()), QByteArray("previewed more"));
    EXPECT_FALSE(window->validateAction(QStringLiteral("saveDocument:"))) << "nothing left to save";
}

// The tab commands have their menu entries and keys: the tabs are reached in the order of the bar, and
// Save All saves every edited tab.
TEST_F(ItemTabsTest, TheTabKeysMoveBetweenTabsAndSaveAll)
{
    // Returns null if the menu lacks the command, so the caller can report which one is absent
    // before using the entry.
    const auto entry = [this](const char* menu, const char* action) -> platform::MenuItem* {
        platform::Menu* submenu = controller->mainMenu()->itemWithTitle(QString::fromLatin1(menu))->submenu();
        for (platform::MenuItem* item : submenu ? submenu->items() : QList<platform::MenuItem*>())
            if (item->action() == QLatin1String(action))
                return item;
        return nullptr;
    };
    struct Entry {
        const char* menu;
        const char* action;
        QKeySequence keys;
    };
    // An empty key sequence means the entry must exist but have no shortcut, so a key added to it
    // by accident fails the comparison.
    const QList<Entry> entries = {
        {"File", "saveAllDocuments:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)},
        {"View", "selectNextTab:", QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        {"View", "selectPreviousTab:", QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        {"View", "closeAllTabs:", QKeySequence()},
        {"View", "startSlideshowForGroup:", QKeySequence()},
        {"View", "startSlideshowForSelectedItems:", QKeySequence()},
    };
    for (const Entry& e : entries) {
        platform::MenuItem* item = entry(e.menu, e.action);
        ASSERT_TRUE(item) << e.action;
        EXPECT_EQ(item->qAction()->shortcut(), e.keys) << e.action;
    }

    CVLibraryController* window = controller->libraryController();
    window->window()->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    CVItem* first = makeDocument(QStringLiteral("One.txt"), "one");
    CVItem* second = makeDocument(QStringLiteral("Two.txt"), "two");
    // Both tabs are left edited, with Two.txt in front. The order in the bar is the group's tab,
    // One.txt, Two.txt.
    openAndType(first, QStringLiteral(" 1"));
    openAndType(second, QStringLiteral(" 2"));
    QWidget* focus = items->editControllerForItem(second)->editView()->findChild<QTextEdit*>();
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(items->itemInActiveTab(), first);
    // After the switch the text view of Two.txt is no longer in front, so the next key goes to
    // whichever widget has the focus now, as a real key press would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(items->itemInActiveTab(), second);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    // One.txt was not in front when the key was pressed, so its new contents show that the command
    // reached every edited tab and not just the current one.
    EXPECT_EQ(test::readFile(first->absoluteFilename()), QByteArray("one 1"));
    EXPECT_EQ(test::readFile(second->absoluteFilename()), QByteArray("two 2"));
    EXPECT_FALSE(window->validateAction(QStringLiteral("saveAllDocuments:"))) << "nothing left to save";
}

// A double click opens the item, on its name too; it does not start renaming it.
TEST_F(ItemTabsTest, ADoubleClickOnTheNameOpensTheItem)
{
    // Set here so that the result does not depend on a stored preference. With this value the
    // double click is expected to open the item in a tab.
    platform::UserDefaults::standardUserDefaults().setInteger(1, CVItemsArrayController::DefaultOpenItemsActionKey);
    CVLibraryController* window = controller->libraryController();
    window->window()->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    CVItem* item = makeDocument(QStringLiteral("Named.txt"), "named");
    CVListArrayController* list = items->listArrayController();
    CVItemsTableView* table = items->listTableView();
    qsizetype row = -1;
    // The new item shows up in the list after a delay. The search stores the row it finds, for use
    // once the wait has ended.
    ASSERT_TRUE(test::runUntil([&] {
        const QVariantList shown = list->arrangedObjects();
        for (qsizetype each = 0; each < shown.size(); ++each)
            if (platform::toObject(shown[each]) == item)
                row = each;
        return row >= 0;
    }));
    const qsizetype column = table->columnWithIdentifier(CVItemsArrayController::CVItemsTableNameColumnIdentifier);
    ASSERT_GE(column, 0);
    table->selectRowIndexes({row});
    // The click is aimed at a point in the viewport, so the cell has to be scrolled into view
    // before its frame is taken.
    table->scrollRowToVisible(row);
    const QPoint point = table->frameOfCell(column, row).center().toPoint();
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    // A value of -1 means that no row is being edited.
    EXPECT_EQ(table->editedRow(), -1) << "the name is not being edited";
    EXPECT_TRUE(items->hasTabForItem(item));
    EXPECT_EQ(items->itemInActiveTab(), item);
}

// Quitting with item tabs open: each case opens tabs (typing into some), scripts the user's answers and
// expects the reply to the termination request, the questions asked and what reached the files.
TEST_F(ItemTabsTest, QuitClosesEveryTabInOrderAsTheUserAnswers)
{
    const QString review = QStringLiteral("You have 2 tabs with unsaved changes. Do you want to review these changes before closing?");
    // Each case opens two tabs, A and then B. The answers are given in the order of the questions,
    // and a case without answers expects no question at all.
    struct Case {
        const char* what;
        QList<bool> typed; // per tab: typed into
        QList<qint64> answers;
        bool quits;
        QStringList questions; // %1 the first tab's name, %2 the second's
        QList<bool> saved;     // per tab: the typing reached the file
        bool tabsLeft;
    };
    // In the save question the first button is Save, the second Cancel and the third Don't Save;
    // in the review question they are review, cancel and discard. Tabs are asked about from the
    // last to the first: in "review and save both" the three first-button answers go to the
    // review, then to B, then to A.
    const QList<Case> cases = {
        {"no edits: no question", {false, false}, {}, true, {}, {false, false}, false},
        {"one edited tab, Save", {false, true}, {Alert::FirstButtonReturn}, true, {QStringLiteral("save %2")}, {false, true}, false},
        {"one edited tab, Don't Save", {true, false}, {Alert::ThirdButtonReturn}, true, {QStringLiteral("save %1")}, {false, false}, false},
        {"one edited tab, Cancel", {true, false}, {Alert::SecondButtonReturn}, false, {QStringLiteral("save %1")}, {false, false}, true},
        {"two edited, review and save both", {true, true}, {Alert::FirstButtonReturn, Alert::FirstButtonReturn, Alert::FirstButtonReturn},
         true, {QStringLiteral("review"), QStringLiteral("save %2"), QStringLiteral("save %1")}, {true, true}, false},
        {"two edited, review, then Cancel at the first", {true, true}, {Alert::FirstButtonReturn, Alert::SecondButtonReturn},
         false, {QStringLiteral("review"), QStringLiteral("save %2")}, {false, false}, true},
        {"two edited, Cancel the review", {true, true}, {Alert::SecondButtonReturn}, false, {QStringLiteral("review")}, {false, false}, true},
        {"two edited, Discard Changes", {true, true}, {Alert::ThirdButtonReturn}, true, {QStringLiteral("review")}, {false, false}, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        // The round number makes the names new in each case: the first uses A1.txt and B1.txt, the
        // second A2.txt and B2.txt. Files written by an earlier case therefore cannot affect a
        // later one.
        const QStringList names = {QStringLiteral("A%1.txt").arg(round), QStringLiteral("B%1.txt").arg(round)};
        QList<CVItem*> opened;
        for (qsizetype index = 0; index < names.size(); ++index) {
            CVItem* item = makeDocument(names[index], "text");
            opened.append(item);
            if (c.typed[index])
                openAndType(item, QStringLiteral(" typed"));
            else
                items->showTabForItem(item, true);
        }
        // Cleared after the tabs are open, so that only what the quit asks and hides is compared.
        presenter->clear();
        encryption.hidden.clear();
        for (qint64 answer : c.answers)
            presenter->answerAlert(answer);

        EXPECT_EQ(quit(), std::optional<bool>(c.quits));
        QStringList expected;
        // Turns the short form into the real text: "review" becomes the review question, and "save
        // %2" in the third round becomes the save question for B3.txt.
        for (const QString& question : c.questions)
            expected.append(question == QLatin1String("review") ? review
                                                                : saveQuestion(question.endsWith(QLatin1String("%1")) ? names[0] : names[1]));
        EXPECT_EQ(messages(), expected);
        for (qsizetype index = 0; index < names.size(); ++index)
            EXPECT_EQ(test::readFile(opened[index]->absoluteFilename()), c.saved[index] ? QByteArray("text typed") : QByteArray("text"))
                << names[index].toStdString();
        EXPECT_EQ(items->canCloseAllTabs(), c.tabsLeft);
        // Every tab that went was cleaned up, "Discard Changes" included: a viewed item is hidden again.
        if (!c.tabsLeft) {
            // Sorted because the tabs do not close in the order in which they were opened, while
            // the names list has A before B. Tabs without edits are in the list too.
            QStringList hidden = encryption.hidden;
            hidden.sort();
            EXPECT_EQ(hidden, names);
        }
        // The handshake is over: a later notification answers nothing.
        const qsizetype replies = controller->terminationReplies.size();
        NotificationCenter::defaultCenter().postNotificationName(CVLibraryItemsController::CVLibraryItemsControllerDidCloseAllTabsNotification, items);
        EXPECT_EQ(controller->terminationReplies.size(), replies);
        // What is left open goes without saving for the next case.
        items->closeTabWithoutSaveForItems(opened);
        // Fatal, because a tab left over from this case would change the number of tabs and
        // questions in the next.
        ASSERT_FALSE(items->canCloseAllTabs());
    }
}

// A save that fails while its tab closes keeps the tab with its edits, says why, and ends the quit as
// cancelled; the edits can be saved once the file can be written again.
TEST_F(ItemTabsTest, ATabWhoseSaveFailsStaysOpenWithItsEdits)
{
    struct Case {
        const char* what;
        bool automatic;
        QList<qint64> answers;
    };
    // The last answer in each case dismisses the alert about the failed save. When saving is
    // automatic that is the only alert; otherwise a first answer picks Save in the question that
    // comes before it.
    const QList<Case> cases = {
        {"saved automatically", true, {Alert::FirstButtonReturn}},
        {"saved from the question", false, {Alert::FirstButtonReturn, Alert::FirstButtonReturn}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::UserDefaults::standardUserDefaults().setBool(c.automatic, CVLibraryItemsController::SaveTabbedItemsAutomaticallyKey);
        const QString name = QStringLiteral("Locked%1.txt").arg(++round);
        CVItem* item = makeDocument(name, "text");
        openAndType(item, QStringLiteral(" typed"));
        const QString path = item->absoluteFilename();
        // The file has to go first, since a folder cannot be created under a name that a file
        // still has.
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file was cannot be written over
        presenter->clear();
        for (qint64 answer : c.answers)
            presenter->answerAlert(answer);
        // Reset for each round, since the counter would otherwise keep the cancellations of the
        // round before.
        didCancel = 0;

        EXPECT_EQ(quit(), std::optional<bool>(false));
        EXPECT_TRUE(items->hasTabForItem(item));
        // The edits have to be in the editor still, not just the tab in the bar, because the
        // second quit saves them from there.
        EXPECT_TRUE(items->editControllerForItem(item)->isItemEdited());
        EXPECT_GE(didCancel, 1);
        ASSERT_FALSE(presenter->presentations().isEmpty());
        EXPECT_EQ(presenter->presentations().last().messageText, QStringLiteral("The changes to \"%1\" could not be saved.").arg(name));
        EXPECT_EQ(presenter->presentations().last().informativeText,
                  QStringLiteral("The tab stays open so that your changes are not lost."));

        // Once the file can be written, the next quit saves the same edits.
        QDir(path).removeRecursively();
        // The file gets its old text back, so finding "text typed" later proves that the second
        // quit wrote it.
        test::writeFile(path, "text");
        presenter->clear();
        // The automatic save asks nothing, so an answer is queued only for the other case.
        if (!c.automatic)
            presenter->answerAlert(Alert::FirstButtonReturn);
        EXPECT_EQ(quit(), std::optional<bool>(true));
        EXPECT_EQ(test::readFile(path), QByteArray("text typed"));
        EXPECT_FALSE(items->hasTabForItem(item));
    }
    // Takes the stored value away again, so that later tests start from the default behaviour.
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryItemsController::SaveTabbedItemsAutomaticallyKey);
}

// Switching libraries runs the same handshake: the switch waits for the tabs and is given up when one
// stays; "Discard Changes" still cleans every tab up.
TEST_F(ItemTabsTest, ALibrarySwitchWaitsForTheTabs)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const QString first = manager.libraryFilename();
    const QString documents = HSExtensions::userDocumentsFolder();
    // Queues the choice of the new library's place and the answer about the tabs, then opens the
    // library manager. The zero timer fires once the event loop runs, when the panel is up, and
    // presses its add button from there; with no panel it does nothing.
    const auto switchToNew = [&](const QString& name, qint64 tabAnswer) {
        presenter->answerPanel(platform::SavePanel::OKButton, {QUrl::fromLocalFile(documents + QLatin1Char('/') + name)});
        presenter->answerAlert(tabAnswer);
        QTimer::singleShot(0, [this] {
            if (CVLibraryManagerPanel* panel = controller->librarySwitcherPanel())
                panel->librariesController()->add(nullptr);
        });
        controller->showLibraryManager(nullptr);
    };
    CVItem* note = makeDocument(QStringLiteral("Kept.txt"), "text");
    CVItem* other = makeDocument(QStringLiteral("Other.txt"), "text");
    openAndType(note, QStringLiteral(" typed"));

    // "Cancel" at the tab's question keeps the library and the tab.
    switchToNew(QStringLiteral("Cancelled"), Alert::SecondButtonReturn);
    // Quitting and switching share the handshake, and this value records which of them the tabs'
    // answer is for.
    EXPECT_EQ(controller->tabCloseContext(), unsigned(CVAppController::TabCloseForLibrarySwitch));
    // The library must stay the same, so some time is allowed in which a wrong switch would show.
    test::runFor(50);
    EXPECT_EQ(manager.libraryFilename(), first);
    EXPECT_TRUE(items->hasTabForItem(note));
    EXPECT_EQ(messages().last(), saveQuestion(QStringLiteral("Kept.txt")));

    // Two edited tabs, "Discard Changes": the switch goes on, both tabs were cleaned up, nothing saved.
    openAndType(other, QStringLiteral(" typed"));
    encryption.hidden.clear();
    // The paths are read while the items' library is still open, because the files are compared
    // after the switch.
    const QString keptPath = note->absoluteFilename();
    const QString otherPath = other->absoluteFilename();
    switchToNew(QStringLiteral("Discarded"), Alert::ThirdButtonReturn);
    ASSERT_TRUE(test::runUntil([&] { return manager.libraryFilename() != first; }));
    // The name chosen in the panel becomes a folder with a library file of the same name in it.
    EXPECT_EQ(manager.libraryFilename(), documents + QStringLiteral("/Discarded/Discarded.cvlibrary"));
    // A size of two together with both names rules out a tab that was cleaned up twice, and leaves
    // the order open.
    EXPECT_EQ(encryption.hidden.size(), 2);
    EXPECT_TRUE(encryption.hidden.contains(QStringLiteral("Kept.txt")));
    EXPECT_TRUE(encryption.hidden.contains(QStringLiteral("Other.txt")));
    EXPECT_EQ(test::readFile(keptPath), QByteArray("text"));
    EXPECT_EQ(test::readFile(otherPath), QByteArray("text"));
    EXPECT_TRUE(CVItemEditManager::sharedManager().editors().isEmpty());
}


// Quitting or switching libraries while an encrypted item is viewed in the preview, with text typed in
// it: the item is encrypted again with what was typed, nothing plain is written where its encrypted file
// lies, and no decrypted copy is left behind.
TEST_F(ItemTabsTest, QuittingOrSwitchingWithTypingInAViewedItemKeepsItEncrypted)
{
    // The recorder only notes names, so the real implementation takes its place here. TearDown
    // withdraws it in the same way.
    CVLibraryItemsController::setViewedItemEncryption(&CVItemViewing::shared());
    const QString password = QStringLiteral("sesame seeds");
    // The switch comes first and the quit second, because the quit round ends by announcing the
    // program's termination. The same file name serves both rounds, since the second one works in
    // the library that the first switched to.
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "quit" : "switch");
        // Fetched again in each round, because the switch in the first round opens another
        // library.
        items = controller->libraryController()->libraryItemsController();
        CVItem* item = makeDocument(QStringLiteral("Secret.txt"), "secret text");
        ASSERT_TRUE(CVItemEncryption::encryptFileWithPassword(item, password));
        // Read after the encryption, so that it is the path of the encrypted file, which is
        // examined at the end.
        const QString encrypted = item->absoluteFilename();
        items->showGroupTab();
        // An item can be selected only once the list shows it.
        ASSERT_TRUE(test::runUntil([&] {
            const QVariantList shown = items->listArrayController()->arrangedObjects();
            return std::any_of(shown.begin(), shown.end(), [&](const QVariant& v) { return platform::toObject(v) == item; });
        }));
        items->listArrayController()->selectItems({item});
        platform::Error error;
        ASSERT_TRUE(CVItemViewing::shared().viewItem(item, password, &error)) << error.localizedDescription().toStdString();
        QTextEdit* text = nullptr;
        // Waiting for the decrypted text itself makes sure that the typing below goes into the
        // finished view and not into one that is still being filled.
        ASSERT_TRUE(test::runUntil([&] {
            text = items->previewView()->item() == item ? items->previewView()->findChild<QTextEdit*>() : nullptr;
            return text && text->toPlainText() == QStringLiteral("secret text");
        }));
        text->moveCursor(QTextCursor::End);
        // Nothing is saved after the typing. The quit or switch follows at once, so the last keys
        // have to be picked up by the closing itself.
        QTest::keyClicks(text, QStringLiteral(" typed last"));

        if (quitting) {
            EXPECT_EQ(quit(), std::optional<bool>(true));
            // The test process goes on running after a granted quit, so the termination notice is
            // posted by hand to let its observers do their final work.
            NotificationCenter::defaultCenter().postNotificationName(platform::Application::WillTerminateNotification, nullptr);
        } else {
            const QString first = CVLibraryManager::sharedManager().libraryFilename();
            presenter->answerPanel(platform::SavePanel::OKButton,
                                   {QUrl::fromLocalFile(HSExtensions::userDocumentsFolder() + QStringLiteral("/Switched"))});
            QTimer::singleShot(0, [this] {
                if (CVLibraryManagerPanel* panel = controller->librarySwitcherPanel())
                    panel->librariesController()->add(nullptr);
            });
            controller->showLibraryManager(nullptr);
            // The files are examined only once the new library is open, because by then the old
            // one has been closed with its viewed item.
            ASSERT_TRUE(test::runUntil([&] { return CVLibraryManager::sharedManager().libraryFilename() != first; }));
        }
        ASSERT_TRUE(QFileInfo(encrypted).isFile()) << "the encrypted file is still one";
        // Reads the file from disk and opens it with the same password, independently of the view.
        // The contents must be the old text plus the typed part, which shows both that the edit
        // was kept and that it was encrypted.
        const auto file = CVItemEncryption::readEncryptedItemFile(encrypted);
        ASSERT_TRUE(file);
        const auto snapshot = CVItemEncryption::decryptSnapshot(file->encryptedData, password);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->contents().regularFileContents(), QByteArray("secret text typed last"));
        // Subfolders are searched too, but only files count, so an empty folder left behind is
        // accepted.
        QDirIterator copies(CVItemViewing::viewingFolder(), QDir::Files, QDirIterator::Subdirectories);
        EXPECT_FALSE(copies.hasNext()) << "no decrypted copy is left";
    }
}

} // namespace
