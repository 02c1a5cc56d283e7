/*
 * Drives the groups list through its controller and checks the outcome in the model, on disk and
 * in the outline. The fixture supplies the controller, a library and a presenter that records each
 * alert and hands back the answers queued in it. Commands are validated against the selected
 * group, so a test selects a group before it asks what is enabled. Where a test changes the model
 * directly, it saves, reloads or runs the event loop before it looks up rows. One test builds a
 * library window of its own to check the add button, the close command, the field editor, the
 * search and the status text.
 */
#include "tests/shell/GroupsListFixture.h"

#include "model/CVImportGroup.h"
#include "model/CVRecentImportsGroup.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationQueue.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/view/Event.h"
#include "platform/ui/window/Window.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVStandInLog.h"
#include "util/ui/PFInspectorTextField.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

using namespace platform;

using GroupsCommandsTest = GroupsListFixture;

namespace {

// The menu item carries an action and no title, so the answer can come only from the action and
// the controller's state, above all its selection.
bool enabled(CVGroupsController& controller, const QString& action)
{
    MenuItem item(QString(), action);
    return controller.validateMenuItem(&item);
}

} // namespace

// Takes removal through its outcomes in turn: done at once, cancelled, confirmed, moved to the
// trash, deleted for good, refused and hidden. A true result means the command was carried out,
// even where the group is only hidden or put in the trash.
TEST_F(GroupsCommandsTest, RemovingAsksWhereTheSettingsSayAndCancellingKeepsTheGroup)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Both settings are set here so that the questions expected below do not hang on their
    // defaults.
    defaults.setBool(true, CVGroupsController::CVConfirmGroupDeleteKey);
    defaults.setBool(true, CVGroupsController::CVConfirmFolderDeleteKey);
    CVItemGroup* empty = makeGroup(QStringLiteral("Empty"));
    CVItemGroup* full = makeGroup(QStringLiteral("Full"));
    full->addItemsObject(makeItem(CVDocumentItemType, QStringLiteral("a.pdf")));

    // An empty group goes without a question; one with items asks, and Cancel keeps it.
    EXPECT_TRUE(controller->removeGroup(empty));
    EXPECT_TRUE(presenter.alerts.isEmpty());
    // FirstButtonReturn + 1 stands for the second button, which cancels here. The answer serves
    // one question: the next removal of the same group has no answer queued and goes through.
    presenter.answers = {CVAlertPresenter::FirstButtonReturn + 1};
    EXPECT_FALSE(controller->removeGroup(full));
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.first().messageText, QStringLiteral("Are you sure you want to remove this group?"));
    EXPECT_EQ(presenter.alerts.first().informativeText, QStringLiteral("The items will remain in the library."));
    EXPECT_TRUE(controller->groupsOfSection(CVGroupsController::CVGroupsOutlineItem).contains(full));
    EXPECT_TRUE(controller->removeGroup(full));
    EXPECT_FALSE(controller->groupsOfSection(CVGroupsController::CVGroupsOutlineItem).contains(full));

    // A folder holding groups says they will be deleted; once in the trash, removing it deletes it with its
    // directory and items for good.
    CVFolder* folder = makeFolder(QStringLiteral("Old"));
    CVItemGroup* inside = makeGroup(QStringLiteral("Inside"));
    folder->addGroupsObject(inside);
    // The wording of the alert depends on a group being inside the folder, so the nesting is made
    // sure of before the removal.
    ASSERT_EQ(inside->parent(), folder);
    CVItem* item = makeItem(CVDocumentItemType, QStringLiteral("b.pdf"));
    ASSERT_TRUE(item->moveToFolder(folder));
    // The question about the group "Full" is still recorded; without clearing, the count of one
    // below would not be the folder's alone.
    presenter.alerts.clear();
    EXPECT_TRUE(controller->removeGroup(folder));
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_TRUE(presenter.alerts.first().informativeText.contains(QStringLiteral("All groups inside the folder will be deleted")));
    // The first removal only moves the folder to the trash, and its directory still exists. The
    // cast gives both sides of the comparison the same pointer type.
    EXPECT_EQ(folder->parent(), static_cast<CVFolder*>(library->trashFolder()));
    // The path is kept in a string because it is checked again after the second removal, when the
    // folder object is deleted.
    const QString directory = folder->absoluteFilename();
    EXPECT_TRUE(QFileInfo(directory).isDir());
    EXPECT_TRUE(controller->removeGroup(folder));
    // The list was not cleared between the two removals, so the first question still comes before
    // this one and the new text is the last.
    EXPECT_EQ(presenter.alerts.last().informativeText,
              QStringLiteral("The folder and its contents will be permanently deleted. This cannot be undone."));
    EXPECT_FALSE(QFileInfo::exists(directory));
    EXPECT_TRUE(item->isDeleted());

    // The library's own groups are never deleted: the library group stays, an item-type group is hidden.
    EXPECT_FALSE(controller->removeGroup(libraryGroup()));
    CVItemTypeGroup* notes = itemTypeGroup(CVNoteItemType);
    EXPECT_TRUE(controller->removeGroup(notes));
    EXPECT_FALSE(notes->isDeleted());
    EXPECT_TRUE(notes->hidden());
    EXPECT_FALSE(controller->groupsOfSection(CVGroupsController::CVLibraryOutlineItem).contains(notes));
    // Hiding is a flag on the model, so it can be taken back. The list is then read again with a
    // reload, after which the group is in its section once more.
    notes->setHidden(false);
    controller->reload();
    EXPECT_TRUE(controller->groupsOfSection(CVGroupsController::CVLibraryOutlineItem).contains(notes));
}

TEST_F(GroupsCommandsTest, TheCommandsAreEnabledByTheSelectedGroup)
{
    CVFolder* folder = makeFolder(QStringLiteral("F"));
    CVItemGroup* group = makeGroup(QStringLiteral("G"));
    CVGroup* notes = itemTypeGroup(CVNoteItemType);
    struct Case {
        CVGroup* selected;
        QString action;
        bool expected;
    };
    // Several actions appear twice with different groups, so that the selection alone explains the
    // difference: "addSubfolder:" is on for a folder and off for a plain group. "remove:" is on
    // for an item-type group, which removal hides, and off for the trash.
    const Case cases[] = {
        {folder, QStringLiteral("addSubfolder:"), true},   {group, QStringLiteral("addSubfolder:"), false},
        {group, QStringLiteral("renameGroup:"), true},     {library->recentImportsGroup(), QStringLiteral("renameGroup:"), false},
        {group, QStringLiteral("remove:"), true},          {notes, QStringLiteral("remove:"), true},
        {library->trashFolder(), QStringLiteral("remove:"), false},
        {group, QStringLiteral("editSmartGroup:"), false}, {group, QStringLiteral("addToFavorites:"), false},
        {group, QStringLiteral("clearRecentImports:"), false},
        {group, QStringLiteral("addGroup:"), true},
    };
    for (const Case& c : cases) {
        // The selection has to come first, because validation looks at the group selected at that
        // moment.
        controller->selectGroup(c.selected);
        EXPECT_EQ(enabled(*controller, c.action), c.expected) << c.selected->name().toStdString() << " " << c.action.toStdString();
    }
    // Copy, Cut and Paste have no part in the groups list: disabled there.
    for (const QString& action : {QStringLiteral("copy:"), QStringLiteral("cut:"), QStringLiteral("paste:")}) {
        MenuItem item(QString(), action);
        EXPECT_FALSE(controller->groupsOutline()->validateMenuItem(&item)) << action.toStdString();
    }
    // A command other than those three is still accepted, which shows that the outline does not
    // simply refuse everything.
    MenuItem other(QString(), QStringLiteral("selectAll:"));
    EXPECT_TRUE(controller->groupsOutline()->validateMenuItem(&other));

    // The context menu sends the same commands to the list.
    Menu* menu = controller->groupsOutline()->menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu, controller->contextMenu());
    ASSERT_TRUE(menu->itemWithTitle(QStringLiteral("Remove")));
    EXPECT_EQ(menu->itemWithTitle(QStringLiteral("Remove"))->target(), controller.get());
}

TEST_F(GroupsCommandsTest, ClearingRecentImportsForgetsTheImportsAndKeepsTheItems)
{
    CVRecentImportsGroup* recent = library->recentImportsGroup();
    CVItem* item = makeItem(CVDocumentItemType, QStringLiteral("imported.pdf"));
    recent->addImportGroupsObject(CVImportGroup::importGroupWithItemType(CVDocumentItemType, {item}));
    // Has the context deal with the added import now, since the test does not run the event loop
    // before it validates the command.
    context()->processPendingChanges();
    // The command depends on there being imports: it is on with one and off at the end with none,
    // though no line here selects a group.
    ASSERT_TRUE(enabled(*controller, QStringLiteral("clearRecentImports:")));
    controller->clearRecentImports(nullptr);
    EXPECT_TRUE(recent->importGroups().isEmpty());
    EXPECT_TRUE(recent->items().isEmpty());
    EXPECT_FALSE(item->isDeleted());
    EXPECT_TRUE(libraryGroup()->items().contains(item));
    EXPECT_FALSE(enabled(*controller, QStringLiteral("clearRecentImports:")));
}

TEST_F(GroupsCommandsTest, DoubleClicksOpenFoldersAndTheSmartGroupEditorAndEveryRowHasAnIcon)
{
    CVFolder* folder = makeFolder(QStringLiteral("Outer"));
    makeFolder(QStringLiteral("Inner"), folder);
    CVItemGroup* group = makeGroup(QStringLiteral("Plain"));
    auto* smart = dynamic_cast<CVGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
    // The object is created by entity name, so the cast gives null if the entity is not a kind of
    // group.
    ASSERT_TRUE(smart);
    smart->setName(QStringLiteral("Smart"));
    library->rootFolder()->addGroupsObject(dynamic_cast<CVItemGroup*>(smart));
    save();
    // The rows looked up below have to exist first, and the groups were put straight into the
    // model.
    controller->reload();
    QList<CVGroup*> edited;
    // The callback only records the group it is given, so the list shows which double click asked
    // for the editor: none for the plain group, one for the smart group.
    controller->setSmartGroupEditor([&](CVGroup* g) { edited.append(g); });
    CVOutlineView* outline = controller->groupsOutline();

    // Collapsed first, so that the open state afterwards can only come from the double click.
    outline->collapseItem(fromObject(folder));
    controller->outlineDoubleClicked(outline->rowForItem(fromObject(folder)));
    EXPECT_TRUE(outline->isItemExpanded(fromObject(folder)));
    // Row numbers are looked up right before use: once "Outer" is open, "Inner" takes a row
    // beneath it and the rows further down shift by one.
    controller->outlineDoubleClicked(outline->rowForItem(fromObject(group)));
    EXPECT_TRUE(edited.isEmpty());
    controller->outlineDoubleClicked(outline->rowForItem(fromObject(smart)));
    EXPECT_EQ(edited, QList<CVGroup*>{smart});
    // The double click also leaves the smart group selected, which the validation of the edit
    // command relies on.
    EXPECT_EQ(controller->selectedGroup(), smart);
    EXPECT_TRUE(enabled(*controller, QStringLiteral("editSmartGroup:")));

    // Triangles: on folders with children and on Recent Imports, of the sections only on Groups.
    const auto hasTriangle = [&](const QVariant& item) { return !outline->frameOfOutlineCellAtRow(outline->rowForItem(item)).isEmpty(); };
    // A triangle counts as present when its frame is not empty. "Outer" has a child and "Plain"
    // has none; Recent Imports has a triangle although the test adds no import.
    EXPECT_TRUE(hasTriangle(fromObject(folder)));
    EXPECT_TRUE(hasTriangle(fromObject(library->recentImportsGroup())));
    EXPECT_TRUE(hasTriangle(CVGroupsController::CVGroupsOutlineItem));
    EXPECT_FALSE(hasTriangle(CVGroupsController::CVLibraryOutlineItem));
    EXPECT_FALSE(hasTriangle(fromObject(group)));

    // Goes through the rows now shown, so groups within collapsed items are not visited. Rows for
    // which groupOfItem gives null are passed over.
    for (qsizetype row = 0; row < outline->numberOfRows(); ++row) {
        if (CVGroup* shown = CVGroupsController::groupOfItem(outline->itemAtRow(row))) {
            EXPECT_FALSE(CVGroupsController::iconOfGroup(shown).isNull()) << shown->name().toStdString();
        }
    }
}

TEST_F(GroupsCommandsTest, TheWindowsAddButtonCloseCommandAndFieldEditorFollowTheirRules)
{
    // This local window controller hides the fixture's member of the same name for the length of
    // the test.
    CVLibraryController window;
    ASSERT_TRUE(window.window());
    Button* add = window.addGroupButton();
    ASSERT_TRUE(add);
    EXPECT_EQ(add->menu(), window.addButtonMenu());
    const QImage plain = add->image().bitmap();
    EXPECT_FALSE(plain.isNull());
    // No key is pressed: the test posts the notice that carries the modifier flags, with the
    // window as its sender. While Alternate is held, the button has no menu and shows another
    // image.
    NotificationCenter::defaultCenter().postNotificationName(CVLibraryController::CVLibraryWindowFlagsDidChangeNotification, window.window(),
                                                             {{CVLibraryController::CVLibraryWindowFlagsKey,
                                                               QVariant::fromValue<quint64>(Event::AlternateKeyMask)}});
    EXPECT_EQ(add->menu(), nullptr);
    EXPECT_NE(add->image().bitmap(), plain);
    // No notice of the key's release is posted, so losing key status alone has to bring back the
    // menu and the image.
    window.windowDidResignKey(window.window());
    EXPECT_EQ(add->menu(), window.addButtonMenu());
    EXPECT_EQ(add->image().bitmap(), plain);

    // The close command closes an open item tab and keeps the window; with the group tab it closes.
    CVItem* opened = makeItem(CVDocumentItemType, QStringLiteral("Opened.txt"));
    window.libraryItemsController()->showTabForItem(opened, true);
    CVLibraryWindow* libraryWindow = qobject_cast<CVLibraryWindow*>(window.window());
    ASSERT_TRUE(libraryWindow);
    // The same call gives two answers: the first closes the item's tab and returns false, the
    // second finds only the group tab and returns true. Comparing with a filled optional makes an
    // empty one fail too.
    EXPECT_EQ(window.libraryWindowShouldClose(libraryWindow), std::optional<bool>(false));
    EXPECT_FALSE(window.libraryItemsController()->hasTabForItem(opened));
    EXPECT_EQ(window.libraryWindowShouldClose(libraryWindow), std::optional<bool>(true));

    // Inspector fields get the raised field editor, made once; other fields the window's own.
    PFInspectorTextField inspector;
    TextField other;
    FieldEditor* raised = window.windowWillReturnFieldEditor(window.window(), &inspector);
    EXPECT_TRUE(raised);
    EXPECT_EQ(window.windowWillReturnFieldEditor(window.window(), &inspector), raised);
    // Null is the answer for an ordinary field and leaves the window to use its own editor.
    EXPECT_EQ(window.windowWillReturnFieldEditor(window.window(), &other), nullptr);

    // Another group selected clears the search, unless the setting keeps it.
    CVStandInLog::clear();
    window.groupsController()->selectGroup(itemTypeGroup(CVNoteItemType));
    EXPECT_TRUE(CVStandInLog::calls().contains(QStringLiteral("CVLibraryController clearSearch")));
    UserDefaults::standardUserDefaults().setBool(true, CVLibraryController::CVPreserveSearchFieldKey);
    CVStandInLog::clear();
    // A different group from the one before, so the selection really changes. The log was cleared
    // just above, or the clearSearch entry from the first selection would still be found.
    window.groupsController()->selectGroup(libraryGroup());
    EXPECT_FALSE(CVStandInLog::calls().contains(QStringLiteral("CVLibraryController clearSearch")));

    // The status text shows only with the group tab.
    NotificationCenter::defaultCenter().postNotificationName(CVLibraryController::CVTabViewDidActivateTabNotification, nullptr,
                                                             {{CVLibraryController::CVTabItemKey, QStringLiteral("x-item")}});
    // "x-item" only has to differ from the group tab's identifier; no such tab is opened.
    EXPECT_TRUE(window.statusField()->isHidden());
    NotificationCenter::defaultCenter().postNotificationName(CVLibraryController::CVTabViewDidActivateTabNotification, nullptr,
                                                             {{CVLibraryController::CVTabItemKey, CVLibraryController::CVGroupTabIdentifier}});
    EXPECT_FALSE(window.statusField()->isHidden());
}

// A new group or folder starts with its name being edited, so what the user types next names it, though
// the list is laid out again in between (at the next pass of the event loop, after the model's notice).
TEST_F(GroupsCommandsTest, ANewGroupOrFolderTakesTheNameTypedNext)
{
    window->makeKeyAndOrderFront(nullptr);
    // Keys are sent to the focus widget, and the application has none until one of its windows is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    struct Case {
        QString name;
        std::function<void()> make;
    };
    const Case cases[] = {{QStringLiteral("Kitchen"), [this] { controller->addGroup(nullptr); }},
                          {QStringLiteral("Archive"), [this] { controller->addFolder(nullptr); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        c.make();
        // The command leaves the new group selected, and that is how the test gets hold of it.
        CVGroup* made = controller->selectedGroup();
        ASSERT_TRUE(made);
        // The model's notices of the change, then the list's reload they schedule.
        NotificationQueue::defaultQueue().flush();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        // Both parts are needed: a line edit has the focus, and it belongs to the list and not to
        // another part of the window. With no focus widget the first part is false and the second
        // is not evaluated.
        ASSERT_TRUE(qobject_cast<QLineEdit*>(focus) && controller->groupsOutline()->isAncestorOf(focus)) << "no name is being edited";
        // Typed as a user types: each key goes to whatever has the focus when it is pressed, so a reload
        // that comes late on a busy machine takes over what was typed before it.
        for (const QChar ch : c.name) {
            // The pointer found before the loop is not used again, because a reload may have
            // replaced the editor since.
            QWidget* typedInto = QApplication::focusWidget();
            ASSERT_TRUE(typedInto);
            // toLatin1 gives 0 for a character outside Latin-1, so names in the table have to keep
            // to that range.
            QTest::keyClick(typedInto, ch.toLatin1());
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The name may reach the group some time after Return is pressed, so the test waits for it
        // instead of checking once.
        EXPECT_TRUE(test::runUntil([&] { return made->name() == c.name; })) << made->name().toStdString();
        // Renaming a folder has to rename its directory as well: "Archive" must be the last part
        // of the path. For a plain group the cast gives null and this is skipped.
        if (auto* folder = dynamic_cast<CVFolder*>(made)) {
            EXPECT_TRUE(QFileInfo(folder->absoluteFilename()).isDir());
            EXPECT_EQ(QFileInfo(folder->absoluteFilename()).fileName(), c.name);
        }
    }
}

TEST_F(GroupsCommandsTest, TheListFollowsModelChangesAndARemovedImportGivesItsSelectionAbove)
{
    // A folder made by the model (as an import makes one) shows up once the change is complete.
    auto* folder = dynamic_cast<CVFolder*>(context()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    library->rootFolder()->addFoldersObject(folder);
    folder->setName(QStringLiteral("Imported"));
    library->addGroupsObject(folder);
    // No reload is called here, so the list has to pick up the folder by itself while the event
    // loop runs. Row 0 is a valid row; a negative number means the folder is not listed yet.
    ASSERT_TRUE(test::runUntil([&] { return controller->groupsOutline()->rowForItem(fromObject(folder)) >= 0; }));

    // Removing the selected import selects the import above it, or Recent Imports when there is none.
    CVRecentImportsGroup* recent = library->recentImportsGroup();
    CVImportGroup* older = CVImportGroup::importGroupWithItemType(CVDocumentItemType, {makeItem(CVDocumentItemType, QStringLiteral("1.pdf"))});
    recent->addImportGroupsObject(older);
    save();
    CVImportGroup* newer = CVImportGroup::importGroupWithItemType(CVDocumentItemType, {makeItem(CVDocumentItemType, QStringLiteral("2.pdf"))});
    recent->addImportGroupsObject(newer);
    save();
    // The imports need rows of their own before one can be selected, so their parent is opened.
    controller->groupsOutline()->expandItem(fromObject(recent));
    // The order is asked for and not assumed, which is why the steps below use first and last
    // instead of older and newer. The list is a copy, so it keeps both entries when imports are
    // removed from the group.
    const QList<CVImportGroup*> ordered = recent->orderedImportGroups();
    ASSERT_EQ(ordered.size(), 2);
    controller->selectGroup(ordered.last());
    // The import is removed in the model, not through the controller, and the selection is checked
    // without running the event loop: it has to have moved by the time the call returns.
    recent->removeImportGroupsObject(ordered.last());
    EXPECT_EQ(controller->selectedGroup(), static_cast<CVGroup*>(ordered.first()));
    controller->selectGroup(ordered.first());
    recent->removeImportGroupsObject(ordered.first());
    EXPECT_EQ(controller->selectedGroup(), static_cast<CVGroup*>(recent));
}

// A folder whose directory went away outside the program: removing it asks nothing and takes its subfolders
// and the items whose files went with it out of the library, so that no item points at a missing file.
TEST_F(GroupsCommandsTest, RemovingAFolderWhoseDirectoryVanishedLeavesNoItemWithoutItsFile)
{
    // With this setting on, a folder is normally asked about, so the lack of an alert below comes
    // from the missing directory.
    UserDefaults::standardUserDefaults().setBool(true, CVGroupsController::CVConfirmFolderDeleteKey);
    CVFolder* folder = makeFolder(QStringLiteral("Gone"));
    CVFolder* deeper = makeFolder(QStringLiteral("Deeper"), folder);
    CVItem* outer = makeItem(CVDocumentItemType, QStringLiteral("outer.pdf"));
    CVItem* inner = makeItem(CVDocumentItemType, QStringLiteral("inner.pdf"));
    // This item is never moved into the folder, so it has to survive the removal.
    CVItem* elsewhere = makeItem(CVDocumentItemType, QStringLiteral("elsewhere.pdf"));
    ASSERT_TRUE(outer->moveToFolder(folder));
    ASSERT_TRUE(inner->moveToFolder(deeper));
    save();
    // Takes the directory of "Deeper" and both items' files along, while the model still knows the
    // folders and the items.
    ASSERT_TRUE(QDir(folder->absoluteFilename()).removeRecursively());
    ASSERT_FALSE(folder->folderExists());

    EXPECT_TRUE(controller->removeGroup(folder));
    EXPECT_TRUE(presenter.alerts.isEmpty());
    // One call deletes the folder outright. A folder with its directory in place goes to the trash
    // first, which is why the trash is checked to be empty below.
    EXPECT_TRUE(folder->isDeleted());
    EXPECT_TRUE(deeper->isDeleted());
    EXPECT_TRUE(outer->isDeleted());
    EXPECT_TRUE(inner->isDeleted());
    EXPECT_FALSE(elsewhere->isDeleted());
    // The library group may still list items that are already marked as deleted, so those are
    // accepted; the others must have their file.
    for (CVItem* item : libraryGroup()->items())
        EXPECT_TRUE(item->isDeleted() || item->fileExists()) << item->name().toStdString();
    EXPECT_TRUE(library->trashFolder()->folders().isEmpty());
    save();
}
