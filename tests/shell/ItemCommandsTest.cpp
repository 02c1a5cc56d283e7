/*
 * Exercises the item commands of CVLibraryItemsController in a real library window: when a command
 * is enabled, what it changes in the items, and how the menus show the selection's state. The
 * fixture installs a scripted presenter, so alerts are answered from code and recorded, and the
 * encryption tests hand the pane a fake that writes down its calls. A test makes its items, opens
 * the window with openWindow(), chooses items with select(), and then calls the pane directly or
 * the window that forwards to it. openWindow() must come before select(), listed() and
 * previewEditor(), because these use the window it creates.
 */
#include "tests/shell/GroupsListFixture.h"

#include "content/CVBuiltInPlugIns.h"
#include "content/CVPlugInEditor.h"
#include "content/CVTextViewEditor.h"
#include "exchange/CVFileImportJob.h"
#include "exchange/CVItemPasteboard.h"
#include "items/CVItemsTableView.h"
#include "items/CVListArrayController.h"
#include "items/CVPreviewView.h"
#include "model/CVLabel.h"
#include "platform/core/MainThread.h"
#include "platform/text/AttributedString.h"
#include "platform/text/RtfReader.h"
#include "platform/text/TextAttributes.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextCursor>
#include <QTextEdit>

using namespace groups_list;

namespace {

using Records = QList<CVLibraryItemsController::OpenWithRecord>;

// An encryption that works on a list of its own: what is encrypted, what is being viewed, which items
// fail, the stored password and the password panel's answer.
class FakeEncryption : public CVLibraryItemsController::ItemEncryption {
public:
    // Says yes whatever the state, so this method is never the reason an encryption command is
    // refused in a test.
    bool canEncrypt() const override { return true; }
    bool isBeingViewed(const CVItem* item) const override { return viewed.contains(item); }
    std::optional<QString> storedPassword() const override { return stored; }
    // Records the request before answering, so a test can check whether the panel was asked at
    // all, with which request type and for which name. While panelAnswer is unset the panel gives
    // no password.
    std::optional<QString> runPasswordPanel(int requestType, const QString& itemName) override
    {
        panelRequests << qMakePair(requestType, itemName);
        return panelAnswer;
    }
    // Encrypting and decrypting share work() and differ just in the list that receives the
    // finished items.
    bool encryptFileWithPassword(CVItem* item, const QString& password, platform::Error* error) override
    {
        return work(item, password, error, encrypted);
    }
    bool decryptFileWithPassword(CVItem* item, const QString& password, platform::Error* error) override
    {
        return work(item, password, error, decrypted);
    }

    // Unset means that no password is kept for the library, which sends the pane on to the warning
    // and the panel.
    std::optional<QString> stored;
    std::optional<QString> panelAnswer;
    QList<QPair<int, QString>> panelRequests;
    QList<const CVItem*> viewed;
    // Items are matched by pointer. One listed here fails for encryption and decryption alike.
    QList<const CVItem*> failing;
    // Pairs of item and password in the order the pane handed them over, so a test can check both
    // which items were reached and what password was used.
    QList<QPair<CVItem*, QString>> encrypted;
    QList<QPair<CVItem*, QString>> decrypted;

private:
    // A failing item reports an error and is not added to done, so the size of that list is the
    // number of successes. The error's text is what the pane's alert is expected to show as its
    // informative text.
    bool work(CVItem* item, const QString& password, platform::Error* error, QList<QPair<CVItem*, QString>>& done)
    {
        if (failing.contains(item)) {
            platform::setError(error, platform::Error::make(QStringLiteral("Test"), 1, QStringLiteral("The disk is full.")));
            return false;
        }
        done << qMakePair(item, password);
        return true;
    }
};

// Owns the window under test and swaps the process-wide presenter for a scripted one during each
// test.
class ItemCommandsTest : public GroupsListFixture {
protected:
    void SetUp() override
    {
        CVBuiltInPlugIns::installSharedManager();
        // The flag lives in the user defaults, which outlast a single test. A value left by an
        // earlier one would keep the encryption warning from appearing, so it is removed here and
        // again in TearDown().
        UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryItemsController::CVEncryptionWarningDisplayedKey);
        GroupsListFixture::SetUp();
        // The presenter passes into the ownership of Presenter::install() on the next line. This
        // plain pointer stays behind so that tests can queue answers and read the presentations.
        scripted = new platform::ScriptedPresenter;
        previousPresenter = platform::Presenter::install(std::unique_ptr<platform::Presenter>(scripted));
    }
    void TearDown() override
    {
        // Putting the former presenter back drops the scripted one, so scripted must not be used
        // after this point.
        platform::Presenter::install(std::move(previousPresenter));
        // The window still shows groups and items of the fixture's library, so it goes before the
        // base fixture is torn down.
        window.reset();
        GroupsListFixture::TearDown();
        UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryItemsController::CVEncryptionWarningDisplayedKey);
    }

    // Replaces a window opened earlier in the same test. The returned pane belongs to the window
    // and must not be used once the window is reset.
    CVLibraryItemsController* openWindow(CVGroup* shown)
    {
        window = std::make_unique<CVLibraryController>();
        window->showWindow(nullptr);
        window->window()->resize(900, 600);
        window->groupsController()->selectGroup(shown);
        return window->libraryItemsController();
    }
    // Reads what the list has arranged at this moment, in its order. It does not wait for items
    // still to arrive; select() does that by calling it repeatedly.
    QList<CVItem*> listed() const
    {
        QList<CVItem*> shown;
        for (const QVariant& object : window->libraryItemsController()->listArrayController()->arrangedObjects())
            shown << dynamic_cast<CVItem*>(toObject(object));
        return shown;
    }
    // Shows group and selects items in its list.
    void select(CVGroup* group, const QList<CVItem*>& items)
    {
        // An earlier step may have left an item tab in front, where commands act on the tab's item
        // and not on the list. The group tab is therefore brought back before anything is
        // selected.
        CVLibraryItemsController* pane = window->libraryItemsController();
        pane->showGroupTab();
        window->groupsController()->selectGroup(group);
        // The list may fill some time after the group is chosen, so the selection waits until it
        // holds every wanted item. With no items the condition holds at once, and the call below
        // clears the selection. A failed ASSERT leaves this helper but not the test that called
        // it.
        ASSERT_TRUE(test::runUntil([&] {
            const QList<CVItem*> shown = listed();
            return std::all_of(items.begin(), items.end(), [&](CVItem* item) { return shown.contains(item); });
        }));
        pane->listArrayController()->selectItems(items);
        // Catches items the list did not take into its selection, which would otherwise show up
        // later as a puzzling wrong answer from a command.
        ASSERT_EQ(pane->listArrayController()->selectedItems().size(), items.size());
    }
    // Writes a file outside the library, imports it as a link and waits for the job to finish. The
    // new item is then found by its filename, so name must not be one the library already holds.
    // Returns null if no such item turned up, which callers have to check.
    CVItem* linkedItem(const QString& name)
    {
        const QString file = test::makeTemporaryFolder(QStringLiteral("outside")) + QLatin1Char('/') + name;
        test::writeFile(file, "linked " + name.toUtf8());
        auto job = CVFileImportJob::importJobForFiles({file}, libraryGroup(), CVFileImportJob::Link);
        CVFileCopyManager::sharedManager().addJob(job);
        EXPECT_TRUE(platform::MainThread::waitUntil([&] { return job->isFinished(); }, 20000));
        for (CVItem* item : libraryGroup()->items())
            if (item->filename() == name)
                return item;
        return nullptr;
    }
    // The label becomes one of the library's labels with addLabelsObject(). An empty name is
    // allowed; the labels menu test uses one to get an untitled entry.
    CVLabel* makeLabel(const QString& name, const QColor& color)
    {
        auto* label = dynamic_cast<CVLabel*>(context()->insertNewObjectForEntityForName(QStringLiteral("Label")));
        label->setName(name);
        label->setColor(color);
        library->addLabelsObject(label);
        return label;
    }
    // Puts the group into a folder of the caller's choice, which the test of the folder tree needs
    // to build more than one level.
    CVItemGroup* makeGroupIn(const QString& name, CVFolder* folder)
    {
        auto* group = dynamic_cast<CVItemGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
        folder->addGroupsObject(group);
        group->setName(name);
        return group;
    }
    // Builds the sender a command receives from a menu: setRating: reads its value from the tag,
    // while the label, group and folder commands read the represented object. In calls such as
    // entry(...).get() the item lives until the end of that statement, long enough for the command
    // to run.
    static std::unique_ptr<platform::MenuItem> entry(const char* action, int tag = 0, const QVariant& represented = {})
    {
        auto item = std::make_unique<platform::MenuItem>(QStringLiteral("Entry"), QString::fromLatin1(action));
        item->setTag(tag);
        item->setRepresentedObject(represented);
        return item;
    }
    // Separators become "-", so one comparison of string lists checks the titles, the order and
    // the dividers of a menu.
    static QStringList titles(const platform::Menu& menu)
    {
        QStringList shown;
        for (platform::MenuItem* item : menu.items())
            shown << (item->isSeparatorItem() ? QStringLiteral("-") : item->title());
        return shown;
    }
    // Null when the preview has no editor or one that is not a text editor, so tests assert the
    // result before they use it.
    CVTextViewEditor* previewEditor() const
    {
        return dynamic_cast<CVTextViewEditor*>(window->libraryItemsController()->previewView()->currentEditor());
    }
    // Replaces the whole text and selects all of it, so the selected text is exactly the given
    // one. textCursor() returns a copy; without setTextCursor() the selection would never reach
    // the view.
    static void selectText(CVTextViewEditor* editor, const QString& text)
    {
        QTextEdit* view = editor->textView();
        view->setPlainText(text);
        QTextCursor cursor = view->textCursor();
        cursor.select(QTextCursor::Document);
        view->setTextCursor(cursor);
    }

    std::unique_ptr<CVLibraryController> window;
    // Borrowed from the installed presenter, and valid from SetUp() until TearDown() puts the
    // former one back.
    platform::ScriptedPresenter* scripted = nullptr;
    std::unique_ptr<platform::Presenter> previousPresenter;
};

} // namespace

// Every item command in the states that decide it, asked of the pane and of the window that forwards it.
TEST_F(ItemCommandsTest, ValidationTable)
{
    CVItem* alpha = makeItem(CVDocumentItemType, QStringLiteral("Alpha.txt"));
    CVItem* beta = makeItem(CVDocumentItemType, QStringLiteral("Beta.txt"));
    CVItem* trashed = makeItem(CVDocumentItemType, QStringLiteral("Trashed.txt"));
    CVItem* missing = makeItem(CVDocumentItemType, QStringLiteral("Missing.txt"));
    CVItem* linked = linkedItem(QStringLiteral("Linked.txt"));
    ASSERT_TRUE(linked);
    ASSERT_TRUE(linked->isAlias());
    CVItemGroup* group = makeGroup(QStringLiteral("Reading"));
    CVFolder* folder = makeFolder(QStringLiteral("Projects"));
    ASSERT_TRUE(trashed->moveToFolder(library->trashFolder()));
    // Removing the file behind the library's back leaves the item in place without its file, which
    // is what the missing file state asks about.
    ASSERT_TRUE(QFile::remove(missing->absoluteFilename()));
    save();
    CVLibraryItemsController* pane = openWindow(libraryGroup());
    // Asked through the window, remove: and revealInFinder: depend on the focus. With the list as
    // first responder they concern the items, so the window has to agree with the pane in the
    // table below.
    window->window()->makeFirstResponder(pane->listTableView());

    struct State {
        const char* name;
        CVGroup* shown;
        QList<CVItem*> selected;
        CVItem* tab; // an item tab in front, the list's selection empty
    };
    const QList<State> states = {
        {"nothing selected", libraryGroup(), {}, nullptr},
        {"one selected", libraryGroup(), {alpha}, nullptr},
        {"several selected", libraryGroup(), {alpha, beta}, nullptr},
        {"an item in the trash", library->trashFolder(), {trashed}, nullptr},
        {"a linked file", libraryGroup(), {linked}, nullptr},
        {"a missing file", libraryGroup(), {missing}, nullptr},
        {"an item tab", libraryGroup(), {}, alpha},
    };
    // The character at a state's index is the expected answer, '1' for enabled. A new state
    // therefore needs one more character in every row and in the separate string for
    // canGroupItems(), or the lookup runs past the answers.
    struct Row {
        const char* action;
        const char* answers; // one per state, in the order above
        QVariant represented = {};
    };
    // Read a row from left to right against the states. "0101111" for copyItemLink: means refused
    // with nothing selected, allowed for one item, refused for several, then allowed in the trash,
    // for a linked file, for a missing file and in a tab.
    const QList<Row> rows = {
        {"remove:", "0111110"},
        {"moveToDeletedItems:", "0110110"},
        {"renameItem:", "0111110"},
        {"setRating:", "0111111"},
        {"setLabel:", "0111111"},
        {"openSelectionInApplication:", "0111101"},
        {"openSelectionInTab:", "0111110"},
        {"copyItemLink:", "0101111"},
        {"revealInFinder:", "0111101"},
        {"printDocument:", "0111100"}, // the text editor of the tab cannot print
        {"copyItemsToLibraryFolder:", "0000100"},
        {"setNameToSelectedText:", "0000000"}, // nothing is selected in the preview
        {"addToFavorites:", "0000000"},
        {"encryptItems:", "0111101"},
        {"decryptItems:", "0000000"},
        {"viewEncryptedItem:", "0000000"},
        {"hideEncryptedItem:", "0000000"},
        {"addItemsToGroup:", "0110111", fromObject(group)},
        {"moveItemsToFolder:", "0111101", fromObject(folder)},
        {"openWithApplicationURL:", "0111101"},
    };
    // The states form the outer loop, so the window is brought into each one once and all the rows
    // are then asked of it.
    for (qsizetype column = 0; column < states.size(); ++column) {
        const State& state = states[column];
        SCOPED_TRACE(state.name);
        select(state.shown, state.selected);
        if (state.tab)
            pane->showTabForItem(state.tab, true);
        // Makes sure the intended tab is in front before any answer is judged, since a tab changes
        // which item the commands mean.
        ASSERT_EQ(pane->groupTabActive(), state.tab == nullptr);
        for (const Row& row : rows) {
            const bool expected = row.answers[column] == '1';
            const QString action = QString::fromLatin1(row.action);
            EXPECT_EQ(pane->validateItemCommand(action, row.represented), expected) << row.action;
            // validateAction() takes just the action's name, so rows that need a group or folder
            // to decide are asked of the pane alone.
            if (row.represented.isNull()) {
                EXPECT_EQ(window->validateAction(action), expected) << row.action << " through the window";
            }
        }
        // Grouping is asked through a method and not by an action name, so its answers stand
        // outside the table: yes for one item, several, a linked file and a missing file.
        EXPECT_EQ(pane->canGroupItems(), QByteArray("0110110")[int(column)] == '1');
        if (state.tab)
            pane->closeCurrentTab(nullptr);
    }
}

// With the focus in the groups list, remove: and revealInFinder: stay the list's own commands.
TEST_F(ItemCommandsTest, RemoveAndRevealFollowTheFocus)
{
    // Alpha stays selected in the items list throughout. Just the first responder changes between
    // the two halves, so a different answer can come from nothing but the focus.
    CVItem* alpha = makeItem(CVDocumentItemType, QStringLiteral("Alpha.txt"));
    CVLibraryItemsController* pane = openWindow(libraryGroup());
    select(libraryGroup(), {alpha});
    window->window()->makeFirstResponder(pane->listTableView());
    EXPECT_TRUE(window->validateAction(QStringLiteral("remove:")));
    EXPECT_TRUE(window->validateAction(QStringLiteral("revealInFinder:")));
    window->window()->makeFirstResponder(window->groupsController()->groupsOutline());
    EXPECT_FALSE(window->validateAction(QStringLiteral("remove:"))) << "the library group cannot be removed";
    EXPECT_FALSE(window->validateAction(QStringLiteral("revealInFinder:")));
}

// The steps share one library and build on each other: the refusals are checked after the change
// that causes them, and the last expectation relies on the rating given in the first step.
TEST_F(ItemCommandsTest, RatingLabelGroupAndFolderCommandsChangeTheTargetItems)
{
    CVItem* alpha = makeItem(CVDocumentItemType, QStringLiteral("Alpha.txt"));
    CVItem* beta = makeItem(CVDocumentItemType, QStringLiteral("Beta.txt"));
    CVLabel* red = makeLabel(QStringLiteral("Urgent"), Qt::red);
    CVItemGroup* group = makeGroup(QStringLiteral("Reading"));
    CVFolder* folder = makeFolder(QStringLiteral("Projects"));
    // A file of the same name waits in the folder: the moved item takes a unique name.
    test::writeFile(folder->absoluteFilename() + QStringLiteral("/Beta.txt"), "already here");
    CVLibraryItemsController* pane = openWindow(libraryGroup());
    select(libraryGroup(), {alpha, beta});

    window->setRating(entry("setRating:", 3).get());
    EXPECT_EQ(alpha->rating(), 3.0);
    EXPECT_EQ(beta->rating(), 3.0);
    window->setLabel(entry("setLabel:", 0, fromObject(red)).get());
    EXPECT_EQ(alpha->label(), red);
    EXPECT_EQ(beta->label(), red);
    pane->addItemsToGroup(entry("addItemsToGroup:", 0, fromObject(group)).get());
    EXPECT_TRUE(group->items().contains(alpha));
    EXPECT_TRUE(group->items().contains(beta));
    // Both selected items have joined the group, so adding them again would change nothing and the
    // command is refused.
    EXPECT_FALSE(pane->canAddItemsToGroup(group)) << "they are in the group now";

    pane->moveItemsToFolder(entry("moveItemsToFolder:", 0, fromObject(folder)).get());
    EXPECT_EQ(alpha->folder(), folder);
    EXPECT_EQ(beta->folder(), folder);
    EXPECT_EQ(alpha->filename(), QStringLiteral("Alpha.txt"));
    // The waiting Beta.txt was written straight to disk and is no item, so the unique name has to
    // come from looking at the folder's files. Alpha meets no such file and keeps its name.
    EXPECT_NE(beta->filename(), QStringLiteral("Beta.txt"));
    EXPECT_TRUE(QFileInfo::exists(beta->absoluteFilename()));
    // The move must neither overwrite nor rename the file that was there first.
    EXPECT_EQ(test::readFile(folder->absoluteFilename() + QStringLiteral("/Beta.txt")), QByteArray("already here"));
    EXPECT_FALSE(pane->canMoveItemsToFolder(folder));

    // No label, from an entry without a represented object.
    window->setLabel(entry("setLabel:").get());
    EXPECT_EQ(alpha->label(), nullptr);

    // In an item tab only the tab's item changes, whatever the list holds selected.
    pane->showTabForItem(alpha, true);
    window->setRating(entry("setRating:", 5).get());
    EXPECT_EQ(alpha->rating(), 5.0);
    // Still the 3 from the first rating, although beta was part of the selection made in the list.
    EXPECT_EQ(beta->rating(), 3.0);
}

TEST_F(ItemCommandsTest, CopyItemLinkPutsTheItemsLinkOnTheClipboard)
{
    CVItem* alpha = makeItem(CVDocumentItemType, QStringLiteral("Alpha.txt"));
    openWindow(libraryGroup());
    select(libraryGroup(), {alpha});
    window->copyItemLink(nullptr);
    Pasteboard& general = Pasteboard::generalPasteboard();
    // The link goes out in two forms, as plain text and under the item link type, and both have to
    // be present after one copy.
    EXPECT_EQ(general.stringForType(PasteboardType::String), CVItemPasteboard::linkURL(alpha).toString());
    EXPECT_TRUE(general.types().contains(CVItemPasteboard::CVItemLinkPboardType));
}

// The item is named after the text chosen in its editor, its extension kept (hidden where it was).
TEST_F(ItemCommandsTest, SetNameToSelectedText)
{
    // A null expectedFilename stands for a name that cannot be spelled out beforehand; the loop
    // then checks its parts.
    struct Case {
        const char* what;
        const char* selected;
        bool hidden;
        const char* expectedFilename;
    };
    const QList<Case> cases = {
        {"a plain rename", "Budget Review", false, "Budget Review.txt"},
        {"a hidden extension stays hidden", "Quarterly", true, "Quarterly.txt"},
        {"a taken name gets its unique variant", "Taken", false, nullptr},
        {"the same name changes nothing", "Plan", false, "Plan.txt"},
    };
    // Made once, outside the loop, so that the name is already occupied when the third case asks
    // for it.
    makeItem(CVDocumentItemType, QStringLiteral("Taken.txt"));
    CVLibraryItemsController* pane = openWindow(libraryGroup());
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVItem* plan = makeItem(CVDocumentItemType, QStringLiteral("Plan.txt"));
        if (c.hidden)
            plan->setExtensionHidden(true);
        select(libraryGroup(), {plan});
        ASSERT_TRUE(previewEditor());
        // The editor shows the item's text but nothing in it is selected, so there is no name to
        // take. selectText() supplies one and the same question is then answered with yes.
        EXPECT_FALSE(pane->canSetNameToSelectedText()) << "no text chosen yet";
        selectText(previewEditor(), QString::fromLatin1(c.selected));
        ASSERT_TRUE(pane->canSetNameToSelectedText());
        ASSERT_TRUE(window->validateAction(QStringLiteral("setNameToSelectedText:")));
        window->setNameToSelectedText(nullptr);
        if (c.expectedFilename) {
            EXPECT_EQ(plan->filename(), QString::fromLatin1(c.expectedFilename));
        } else {
            // How the name is made unique is left open. It has to begin with the chosen text,
            // differ from the taken name and keep its extension.
            EXPECT_TRUE(plan->filename().startsWith(QStringLiteral("Taken"))) << plan->filename().toStdString();
            EXPECT_NE(plan->filename(), QStringLiteral("Taken.txt"));
            EXPECT_TRUE(plan->filename().endsWith(QStringLiteral(".txt")));
        }
        EXPECT_EQ(plan->extensionHidden(), c.hidden);
        // The file on disk has to follow the item's new name, or the item would point at nothing.
        EXPECT_TRUE(QFileInfo::exists(plan->absoluteFilename()));
        // The next round's item takes the name again.
        pane->listArrayController()->selectItems({});
        // A case that leaves the item as Plan.txt would block that name for a following round.
        // With the present cases this happens in the last one, where round goes from 0 to 1 and
        // the item becomes "Plan 1.txt".
        if (plan->filename() == QStringLiteral("Plan.txt"))
            plan->setName(QStringLiteral("Plan %1.txt").arg(++round));
    }
}

// In an item tab the tab's editor gives the text, but the list must still hold exactly one item.
TEST_F(ItemCommandsTest, SetNameToSelectedTextInATabNeedsOneItemChosenInTheList)
{
    CVItem* plan = makeItem(CVDocumentItemType, QStringLiteral("Plan.txt"));
    CVLibraryItemsController* pane = openWindow(libraryGroup());
    select(libraryGroup(), {});
    pane->showTabForItem(plan, true);
    // With a tab in front the text comes from the tab's editor, so the preview's editor is of no
    // use here.
    auto* editor = dynamic_cast<CVTextViewEditor*>(pane->editorOfActiveTab());
    ASSERT_TRUE(editor);
    selectText(editor, QStringLiteral("Agenda"));
    // Rating and link act on the tab's item and are allowed with an empty list selection. Naming
    // is refused in the same state although its text is chosen, which shows that the list's
    // selection is what it lacks.
    EXPECT_TRUE(pane->canSetRating());
    EXPECT_TRUE(pane->canCopyItemLink());
    EXPECT_FALSE(pane->canSetNameToSelectedText());
}

TEST_F(ItemCommandsTest, ServicesOfferTheSelectionAsLinksAndAsLinkedNames)
{
    CVItem* alpha = makeItem(CVDocumentItemType, QStringLiteral("Alpha.txt"));
    CVItem* beta = makeItem(CVDocumentItemType, QStringLiteral("Beta.txt"));
    CVLibraryItemsController* pane = openWindow(libraryGroup());
    select(libraryGroup(), {});
    EXPECT_EQ(pane->validRequestorForSendType(PasteboardType::String, QString()), nullptr) << "nothing selected";
    select(libraryGroup(), {alpha, beta});
    // send is the type a service wants to receive and giveBack the type it would return, empty
    // when it returns nothing.
    struct Case {
        QString send;
        QString giveBack;
        bool answers;
    };
    // Text and rich text are offered, an image is not. The last row shows that asking for
    // something in return is refused even when the type to send is one the pane can provide.
    const QList<Case> cases = {
        {PasteboardType::String, QString(), true},
        {PasteboardType::Rtf, QString(), true},
        {PasteboardType::Tiff, QString(), false},
        {PasteboardType::String, PasteboardType::String, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pane->validRequestorForSendType(c.send, c.giveBack) == pane, c.answers) << c.send.toStdString();

    // The order in which the items are written is the pane's own, not that of the select() call,
    // so the expected strings are built from targetItems().
    const QList<CVItem*> order = pane->targetItems();
    ASSERT_EQ(order.size(), 2);
    // A pasteboard of its own keeps this test away from the general one.
    std::unique_ptr<Pasteboard> services = Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(pane->writeSelectionToPasteboard(*services, {PasteboardType::String, PasteboardType::Rtf}));
    EXPECT_EQ(services->stringForType(PasteboardType::String),
              CVItemPasteboard::linkURL(order[0]).toString() + QLatin1Char('\n') + CVItemPasteboard::linkURL(order[1]).toString());
    platform::AttributedString rich;
    ASSERT_TRUE(platform::RtfReader::read(services->dataForType(PasteboardType::Rtf), &rich));
    // The plain text holds the links themselves, while the rich text shows the names and carries
    // the links as attributes. The first and the last character are looked at because they belong
    // to the first and the second name.
    EXPECT_EQ(rich.string(), order[0]->name() + QLatin1Char('\n') + order[1]->name());
    EXPECT_EQ(rich.attributeAt(platform::LinkAttributeName, 0).toUrl(), CVItemPasteboard::linkURL(order[0]));
    EXPECT_EQ(rich.attributeAt(platform::LinkAttributeName, rich.length() - 1).toUrl(), CVItemPasteboard::linkURL(order[1]));

    // An item tab offers its item whatever the list holds.
    select(libraryGroup(), {});
    pane->showTabForItem(alpha, true);
    EXPECT_EQ(pane->validRequestorForSendType(PasteboardType::Rtf, QString()), pane);
    ASSERT_TRUE(pane->writeSelectionToPasteboard(*services, {PasteboardType::String}));
    // The same pasteboard is written a second time. An exact match shows that nothing of the two
    // links from before is left in the string.
    EXPECT_EQ(services->stringForType(PasteboardType::String), CVItemPasteboard::linkURL(alpha).toString());
}

// A password kept for the library encrypts without a question; without one the warning comes once.
TEST_F(ItemCommandsTest, EncryptingAsksForThePasswordOnlyWhenNoneIsKept)
{
    CVItem* alpha = makeItem(CVDocumentItemType, QStringLiteral("Alpha.txt"));
    CVItem* beta = makeItem(CVDocumentItemType, QStringLiteral("Beta.txt"));
    CVLibraryItemsController* pane = openWindow(libraryGroup());
    auto owned = std::make_unique<FakeEncryption>();
    // The pane takes ownership of the encryption, so this pointer is kept to change its answers
    // and read its records afterwards.
    FakeEncryption* encryption = owned.get();
    pane->setItemEncryption(std::move(owned));
    select(libraryGroup(), {alpha, beta});
    ASSERT_TRUE(pane->canEncryptItems());

    encryption->stored = QStringLiteral("kept");
    window->encryptItems(nullptr);
    EXPECT_TRUE(scripted->presentations().isEmpty());
    EXPECT_TRUE(encryption->panelRequests.isEmpty());
    ASSERT_EQ(encryption->encrypted.size(), 2);
    EXPECT_EQ(encryption->encrypted[0].second, QStringLiteral("kept"));

    // No password kept: the warning, cancelled, stores nothing and encrypts nothing.
    encryption->stored.reset();
    // Forgets the two items encrypted with the kept password, so the counts below speak for the
    // later attempts alone.
    encryption->encrypted.clear();
    scripted->answerAlert(platform::Alert::SecondButtonReturn);
    window->encryptItems(nullptr);
    ASSERT_EQ(scripted->presentations().size(), 1);
    EXPECT_EQ(scripted->presentations()[0].messageText, QStringLiteral("Encryption Warning"));
    EXPECT_EQ(scripted->presentations()[0].buttonTitles, (QStringList{QStringLiteral("Continue"), QStringLiteral("Cancel")}));
    // Cancelling must not mark the warning as shown, or the next attempt would skip it.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(CVLibraryItemsController::CVEncryptionWarningDisplayedKey));
    EXPECT_TRUE(encryption->encrypted.isEmpty());
    EXPECT_TRUE(encryption->panelRequests.isEmpty());

    // Continued: the panel asks for several items without a name; the next time there is no warning.
    scripted->answerAlert(platform::Alert::FirstButtonReturn);
    encryption->panelAnswer = QStringLiteral("typed");
    window->encryptItems(nullptr);
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(CVLibraryItemsController::CVEncryptionWarningDisplayedKey));
    ASSERT_EQ(encryption->panelRequests.size(), 1);
    // Two items are asked for together, so there is no single name to show. With one item
    // selected, further down, the request type changes and the item's name is passed.
    EXPECT_EQ(encryption->panelRequests[0], qMakePair(int(CVLibraryItemsController::EncryptItems), QString()));
    EXPECT_EQ(encryption->encrypted.size(), 2);
    select(libraryGroup(), {alpha});
    window->encryptItems(nullptr);
    // One warning was cancelled and one continued, which makes two; the third attempt adds none.
    // The panel does come again, because the fake never puts the typed password into stored.
    EXPECT_EQ(scripted->presentations().size(), 2) << "no second warning";
    EXPECT_EQ(encryption->panelRequests.last(), qMakePair(int(CVLibraryItemsController::EncryptOneItem), alpha->name()));
}

// One item failing while several are decrypted: "Cancel" leaves the rest as they are.
TEST_F(ItemCommandsTest, ADecryptionFailureLetsTheUserStop)
{
    CVItem* alpha = makeItem(CVDocumentItemType, QStringLiteral("Alpha.txt"));
    CVItem* beta = makeItem(CVDocumentItemType, QStringLiteral("Beta.txt"));
    CVItem* gamma = makeItem(CVDocumentItemType, QStringLiteral("Gamma.txt"));
    // Only the mark is set, no file is really encrypted. The pane decides by it that the items can
    // be decrypted and not encrypted again.
    for (CVItem* item : {alpha, beta, gamma})
        item->setIsEncrypted(true);
    CVLibraryItemsController* pane = openWindow(libraryGroup());
    auto owned = std::make_unique<FakeEncryption>();
    FakeEncryption* encryption = owned.get();
    pane->setItemEncryption(std::move(owned));
    select(libraryGroup(), {alpha, beta, gamma});
    ASSERT_TRUE(pane->canDecryptItems());
    EXPECT_FALSE(pane->canEncryptItems());
    const QList<CVItem*> order = pane->targetItems();

    encryption->panelAnswer = QStringLiteral("secret");
    // Failing the second of three leaves one item before the failure and one after it, so the test
    // can tell finished work from work never begun.
    encryption->failing = {order[1]};
    scripted->answerAlert(platform::Alert::SecondButtonReturn);
    window->decryptItems(nullptr);
    // value(0) gives a default pair if the panel was never asked, so the comparison fails instead
    // of reading outside the list.
    EXPECT_EQ(encryption->panelRequests.value(0), qMakePair(int(CVLibraryItemsController::DecryptItems), QString()));
    ASSERT_EQ(scripted->presentations().size(), 1);
    EXPECT_EQ(scripted->presentations()[0].messageText, QStringLiteral("Unable to decrypt \"%1\".").arg(order[1]->name()));
    EXPECT_EQ(scripted->presentations()[0].informativeText, QStringLiteral("The disk is full."));
    EXPECT_EQ(scripted->presentations()[0].buttonTitles, (QStringList{QStringLiteral("Continue"), QStringLiteral("Cancel")}));
    // The first item is decrypted, the second fails and raises the alert, and the cancelled alert
    // ends the run before the third. That leaves one entry in the list.
    ASSERT_EQ(encryption->decrypted.size(), 1);
    EXPECT_EQ(encryption->decrypted[0].first, order[0]) << "the third stays encrypted";
}

// The labels menu: "No Label", the labels by name regardless of case, and the selection's state.
TEST_F(ItemCommandsTest, LabelsMenuListsTheLabelsWithTheSelectionsState)
{
    CVItem* alpha = makeItem(CVDocumentItemType, QStringLiteral("Alpha.txt"));
    CVItem* beta = makeItem(CVDocumentItemType, QStringLiteral("Beta.txt"));
    CVLabel* urgent = makeLabel(QStringLiteral("urgent"), Qt::red);
    CVLabel* home = makeLabel(QStringLiteral("Home"), Qt::green);
    // The label without a name is shown as "Untitled Label" yet stands before "Home", so the order
    // follows the stored, empty name and not the title shown.
    makeLabel(QString(), Qt::blue);
    save();
    CVLibraryItemsController* pane = openWindow(libraryGroup());
    platform::Menu menu(QStringLiteral("Label"));
    const QStringList expected = {QStringLiteral("No Label"), QStringLiteral("Untitled Label"), QStringLiteral("Home"),
                                  QStringLiteral("urgent"), QStringLiteral("-"), QStringLiteral("Edit Labels...")};

    select(libraryGroup(), {alpha, beta});
    // No menu is opened on screen, so the update is called by hand. The states are worked out in
    // this call, which is why it is repeated after each change of label.
    pane->menuNeedsUpdate(&menu);
    ASSERT_EQ(titles(menu), expected);
    EXPECT_EQ(menu.itemAtIndex(0)->state(), platform::MenuItem::OnState) << "no selected item has a label";
    EXPECT_EQ(menu.itemAtIndex(3)->state(), platform::MenuItem::OffState);
    EXPECT_EQ(menu.itemAtIndex(3)->representedObject(), fromObject(urgent));
    EXPECT_EQ(menu.itemAtIndex(3)->target(), pane);
    EXPECT_EQ(menu.itemAtIndex(5)->action(), QStringLiteral("showLabelEditor:"));
    // The label entries name the pane as their target, but this one leaves it open and so is not
    // tied to the pane.
    EXPECT_EQ(menu.itemAtIndex(5)->target(), nullptr);

    alpha->setLabel(home);
    pane->menuNeedsUpdate(&menu);
    // One of the two items now has Home and the other has no label. Both entries apply to a part
    // of the selection, so both show the mixed state.
    EXPECT_EQ(menu.itemAtIndex(0)->state(), platform::MenuItem::MixedState);
    EXPECT_EQ(menu.itemAtIndex(2)->state(), platform::MenuItem::MixedState);

    // Chosen from the menu, the label goes on both.
    menu.itemAtIndex(2)->performAction();
    EXPECT_EQ(beta->label(), home);
    pane->menuNeedsUpdate(&menu);
    EXPECT_EQ(menu.itemAtIndex(2)->state(), platform::MenuItem::OnState);
    EXPECT_EQ(menu.itemAtIndex(0)->state(), platform::MenuItem::OffState);
}

TEST_F(ItemCommandsTest, RatingsAndItemMenusFollowTheSelection)
{
    // The desktop's applications of this run: one opens text, another tables of values.
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(applications);
    // The command is true, which ends at once without doing anything, so the entry is complete but
    // opens nothing if it is ever run.
    test::writeFile(applications + QStringLiteral("/corvale-test-reader.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Test Reader\nExec=true %F\nMimeType=text/plain;\n");
    test::writeFile(applications + QStringLiteral("/corvale-test-sheets.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Test Sheets\nExec=true %F\nMimeType=text/csv;\n");
    const QString mimeApps = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list");
    test::writeFile(mimeApps, "[Default Applications]\ntext/plain=corvale-test-reader.desktop\ntext/csv=corvale-test-sheets.desktop\n");
    // An ASSERT that fails further down returns from the test at once. The destructor still runs
    // then, so the invented applications do not stay behind for other tests in the same
    // environment.
    struct RemoveApplications {
        QString applications, mimeApps;
        ~RemoveApplications()
        {
            QFile::remove(applications + QStringLiteral("/corvale-test-reader.desktop"));
            QFile::remove(applications + QStringLiteral("/corvale-test-sheets.desktop"));
            QFile::remove(mimeApps);
        }
    } removeApplications{applications, mimeApps};

    CVItem* alpha = makeItem(CVDocumentItemType, QStringLiteral("Alpha.txt"));
    CVItem* beta = makeItem(CVDocumentItemType, QStringLiteral("Beta.txt"));
    CVItem* gamma = makeItem(CVDocumentItemType, QStringLiteral("Gamma.csv"));
    // The desktop's database notices new entries as they are written.
    ASSERT_TRUE(test::runUntil([&] { return alpha->applicationName() == QStringLiteral("Test Reader"); }));
    EXPECT_EQ(gamma->applicationName(), QStringLiteral("Test Sheets"));
    alpha->setRating(2);
    CVLibraryItemsController* pane = openWindow(libraryGroup());
    platform::Menu* items = pane->itemsMenu();
    EXPECT_EQ(window->libraryItemsController()->listArrayController()->menuForEvent(pane->listTableView(), platform::Event()), items)
        << "the list's context menu";
    platform::Menu* ratings = items->itemWithTag(CVLibraryItemsController::CVRatingsMenuTag)->submenu();
    ASSERT_TRUE(ratings);
    // The position of an entry is its rating, from 0 for none to 5. Alpha has 2 and beta has none,
    // so entries 2 and 0 are mixed below while entry 4 stays off.
    ASSERT_EQ(ratings->numberOfItems(), 6);

    select(libraryGroup(), {alpha, beta});
    pane->menuNeedsUpdate(ratings);
    EXPECT_EQ(ratings->itemAtIndex(2)->state(), platform::MenuItem::MixedState);
    EXPECT_EQ(ratings->itemAtIndex(0)->state(), platform::MenuItem::MixedState);
    EXPECT_EQ(ratings->itemAtIndex(4)->state(), platform::MenuItem::OffState);

    // Finds an entry by its action, since the titles are what changes with the selection. A
    // missing entry gives an empty title, which matches none of the expected ones.
    const auto titleOf = [&](const char* action) {
        for (platform::MenuItem* item : items->items())
            if (item->action() == QLatin1String(action))
                return item->title();
        return QString();
    };
    pane->menuNeedsUpdate(items);
    EXPECT_EQ(titleOf("openSelectionInTab:"), QStringLiteral("Open in Tabs"));
    // The application is named when it is the same for all the selected items. Alpha and Beta are
    // both text and share Test Reader; Alpha with Gamma, a table of values, does not, and the
    // title turns general.
    EXPECT_EQ(titleOf("openSelectionInApplication:"), QStringLiteral("Open in Test Reader")) << "both open in one application";
    select(libraryGroup(), {alpha, gamma});
    pane->menuNeedsUpdate(items);
    EXPECT_EQ(titleOf("openSelectionInApplication:"), QStringLiteral("Open in Application")) << "they open in two";
    select(libraryGroup(), {alpha});
    pane->menuNeedsUpdate(items);
    EXPECT_EQ(titleOf("openSelectionInTab:"), QStringLiteral("Open in Tab"));
}

// Folders and groups of the root folder as a tree: groups one level below their folder, an unnamed
// folder hidden with all it holds.
TEST_F(ItemCommandsTest, SendToGroupMenuIsTheFolderTree)
{
    CVItem* alpha = makeItem(CVDocumentItemType, QStringLiteral("Alpha.txt"));
    CVFolder* projects = makeFolder(QStringLiteral("Projects"));
    makeGroupIn(QStringLiteral("Inside"), projects);
    CVFolder* unnamed = makeFolder(QStringLiteral("Unnamed"));
    makeGroupIn(QStringLiteral("Hidden"), unnamed);
    // Sets the stored value directly to an empty variant, because makeFolder() has given the
    // folder a name already. The assertion after the save makes sure that the folder really counts
    // as unnamed.
    unnamed->setPrimitiveValueForKey(QVariant(), QStringLiteral("name"));
    CVItemGroup* reading = makeGroupIn(QStringLiteral("Reading"), library->rootFolder());
    save();
    ASSERT_TRUE(unnamed->name().isEmpty());
    CVLibraryItemsController* pane = openWindow(libraryGroup());
    select(libraryGroup(), {alpha});

    platform::Menu* groups = pane->itemsMenu()->itemWithTag(CVLibraryItemsController::CVSendToGroupMenuTag)->submenu();
    pane->menuNeedsUpdate(groups);
    // Neither "Unnamed" nor the group "Hidden" inside it may appear, although that group has a
    // name of its own.
    ASSERT_EQ(titles(*groups), (QStringList{QStringLiteral("New Group"), QStringLiteral("-"), QStringLiteral("Projects"),
                                            QStringLiteral("Inside"), QStringLiteral("Reading")}));
    EXPECT_EQ(groups->itemAtIndex(0)->action(), QStringLiteral("newGroupWithItems:"));
    // A folder entry moves the items while a group entry adds them, so the two kinds need
    // different actions although they stand in one list.
    EXPECT_EQ(groups->itemAtIndex(2)->action(), QStringLiteral("moveItemsToFolder:"));
    EXPECT_EQ(groups->itemAtIndex(2)->indentationLevel(), 0);
    EXPECT_EQ(groups->itemAtIndex(3)->action(), QStringLiteral("addItemsToGroup:"));
    EXPECT_EQ(groups->itemAtIndex(3)->indentationLevel(), 1);
    EXPECT_EQ(groups->itemAtIndex(4)->indentationLevel(), 0);

    // Chosen, the item joins the group; the entry is then disabled.
    ASSERT_TRUE(groups->itemAtIndex(4)->performAction());
    EXPECT_TRUE(reading->items().contains(alpha));
    // The entry is asked again without rebuilding the menu, so the answer has to come from the
    // group's present members.
    EXPECT_FALSE(pane->validateMenuItem(groups->itemAtIndex(4)));
}

TEST_F(ItemCommandsTest, OpenWithRecordsAreTitledAndOrdered)
{
    struct Case {
        const char* what;
        Records records;
        QString defaultPath;
        QStringList titles;
    };
    // The default path is matched with the fourth value of a record: "c" picks Gamma. Versions
    // appear in the titles when one identifier comes with different ones, as with 9 and 10, where
    // the default 9 still stands ahead of the newer 10. Two copies of version 2 collapse into a
    // single entry, which then needs no version.
    const QList<Case> cases = {
        {"the default first", {{"b.desktop", "", "Beta", "b", ""}, {"a.desktop", "", "Alpha", "a", ""}, {"c.desktop", "", "Gamma", "c", ""}},
         "c", {"Gamma (default)", "Alpha", "Beta"}},
        {"no common default", {{"b.desktop", "", "Beta", "b", ""}, {"a.desktop", "", "Alpha", "a", ""}}, "", {"Alpha", "Beta"}},
        {"two versions of one application show them, newest first",
         {{"v.desktop", "9", "Viewer", "v9", ""}, {"v.desktop", "10", "Viewer", "v10", ""}}, "v9",
         {"Viewer (default) (9)", "Viewer (10)"}},
        {"two copies of one version appear once", {{"v.desktop", "2", "Viewer", "one", ""}, {"v.desktop", "2", "Viewer", "two", ""}},
         "", {"Viewer"}},
        {"applications without an identifier are left out", {{"", "", "Nameless", "n", ""}}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList shown;
        // The function is static and works on the records it is given, so this test needs neither
        // a window nor installed applications.
        for (const CVLibraryItemsController::OpenWithRecord& record : CVLibraryItemsController::openWithMenuRecords(c.records, c.defaultPath))
            shown << record.menuTitle;
        EXPECT_EQ(shown, c.titles);
    }
}

TEST_F(ItemCommandsTest, OpenWithMenuOfAMissingFileOffersOnlyOther)
{
    CVItem* missing = makeItem(CVDocumentItemType, QStringLiteral("Missing.txt"));
    ASSERT_TRUE(QFile::remove(missing->absoluteFilename()));
    CVLibraryItemsController* pane = openWindow(libraryGroup());
    select(libraryGroup(), {missing});
    platform::Menu* openWith = pane->itemsMenu()->itemWithTag(CVLibraryItemsController::CVOpenWithMenuItemTag)->submenu();
    pane->menuNeedsUpdate(openWith);
    EXPECT_EQ(titles(*openWith), (QStringList{QStringLiteral("<None>"), QStringLiteral("-"), QStringLiteral("Other...")}));
    // "Other..." is listed but disabled, as there is no file that a chosen application could open.
    EXPECT_FALSE(pane->validateMenuItem(openWith->itemAtIndex(2)));
}

// An item still on its way (a placeholder, its file not there yet) shows the placeholder icon.
TEST_F(ItemCommandsTest, APlaceholderShowsThePlaceholderIcon)
{
    CVItem* placeholder = CVItem::placeholderItemWithItemType(CVDocumentItemType, QStringLiteral("Coming.pdf"),
                                                              QStringLiteral("Coming"), context());
    ASSERT_TRUE(placeholder);
    EXPECT_FALSE(placeholder->fileExists());
    const QImage icon = placeholder->iconImage();
    // Checked before the comparison, because two null images are equal and an icon resource that
    // failed to load would otherwise pass unnoticed.
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon, QImage(QStringLiteral(":/images/PlaceholderIcon.png")));
}
