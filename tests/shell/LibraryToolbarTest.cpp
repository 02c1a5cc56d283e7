/*
 * Drives a real library window's toolbar through migration, item lookup, size changes and
 * searching, and reads the outcome back from the user defaults and the window's controllers. The
 * tests share the standard user defaults, so the fixture removes the toolbar and search settings
 * around each of them. A test that depends on a stored arrangement writes it before building its
 * window, because the toolbar's starting state is what it checks. The search tests index their
 * items first, attach that index to the window's search request, type through the field's editor
 * and then poll until the items pane holds the results. The request has to let go of the index
 * before the index is destroyed.
 */
#include "tests/shell/GroupsListFixture.h"

#include "items/CVItemsTableView.h"
#include "model/CVItem.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/SearchField.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/toolbar/ToolbarItem.h"
#include "platform/ui/toolbar/ToolbarItemGroup.h"
#include "platform/ui/window/FieldEditor.h"
#include "search/CVIndexManager.h"
#include "search/CVSearchBarController.h"
#include "search/CVSearchRequest.h"
#include "shell/CVDefaultPreferences.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVLibraryToolbarController.h"
#include "util/ui/CVToolbar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

using namespace groups_list;

namespace {

// The tail of this key is the toolbar's identifier, "LibraryToolbar". If the identifier changes,
// this key has to change with it, or the tests store and read an arrangement the toolbar does not
// use.
const QString CurrentConfigurationKey = QStringLiteral("NSToolbar Configuration LibraryToolbar");

QStringList toolbarSettings()
{
    // Settings that a test here writes or that change how the toolbar and its search start. A test
    // that stores another default should add its key, or the value carries over into later tests.
    return {CurrentConfigurationKey, CVLibraryToolbarController::CVOldToolbarConfigurationKey, CVDefaultPreferences::VersionKey,
            CVLibraryToolbarController::CVSearchLibraryOnEnterKey, CVSearchBarController::CVDefaultSearchKey};
}

class LibraryToolbarTest : public GroupsListFixture {
protected:
    void SetUp() override
    {
        // Cleared ahead of the base set-up, so that whatever it creates already finds no stored
        // arrangement or search setting.
        clearToolbarSettings();
        GroupsListFixture::SetUp();
    }
    void TearDown() override
    {
        // The request is looked up by its identifier because a test's window is a local and is
        // gone by now. A term or an index left on it could reach the next test. The lookup may
        // find none, as in tests that never open a window.
        if (CVSearchRequest* request = CVSearchRequest::searchRequestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier)) {
            request->setSearchTerm(QString());
            request->setIndexManager(nullptr);
        }
        // Destroyed only after the request has dropped its pointer, and before the base tear-down,
        // since the index was built on the fixture's manager.
        indexes.reset();
        GroupsListFixture::TearDown();
        // Runs last so that anything stored while the base tears down is removed too.
        clearToolbarSettings();
    }
    static void clearToolbarSettings()
    {
        for (const QString& key : toolbarSettings())
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }
    // Held by the fixture and not by the test body: a failed ASSERT leaves the test early, and
    // TearDown can then still detach the index from the request before freeing it. Null in tests
    // that do not search.
    std::unique_ptr<CVIndexManager> indexes;
};

// An old arrangement is taken over once, under the toolbar's name now, with its identifiers renamed.
TEST_F(LibraryToolbarTest, AnOldToolbarArrangementIsMigratedOnce)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Of the three identifiers, the first must come out as NewNote and the last as Search, while
    // the standard space between them passes through unchanged. The display mode is there to show
    // that entries other than the identifiers survive.
    const QVariantMap old{{QStringLiteral("TB Item Identifiers"),
                           QVariantList{QStringLiteral("68C53030-2322-493B-9432-6506327E86A7"), ToolbarItem::SpaceItemIdentifier,
                                        QStringLiteral("976327E5-3D8F-4C35-A592-AEAD8F494E5F")}},
                          {QStringLiteral("TB Display Mode"), 2}};
    struct Case {
        const char* name;
        // 0 means that the version key is left unset, not that a zero is stored.
        qint64 version;
        bool currentStored;
        bool oldStored;
        bool migrates;
    };
    // 205 and 206 lie on either side of the version limit: with the same old entry stored, 205
    // migrates and 206 does not. A missing version counts as old. The last two cases keep 205, so
    // only the stored entries can be what stops them.
    const Case cases[] = {
        {"version 205", 205, false, true, true},
        {"no version stored", 0, false, true, true},
        {"version 206", 206, false, true, false},
        {"an arrangement already stored", 205, true, true, false},
        {"nothing old", 205, false, false, false},
    };
    // Holds just the Remove item, which the migrated arrangement lacks, so an overwrite would show
    // up in the comparison.
    const QVariantMap current{{QStringLiteral("TB Item Identifiers"), QVariantList{CVLibraryToolbarController::RemoveItem}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the arrangement written by the first case would still be stored in the
        // second and would block its migration.
        clearToolbarSettings();
        if (c.version)
            defaults.setInteger(c.version, CVDefaultPreferences::VersionKey);
        if (c.oldStored)
            defaults.setObject(old, CVLibraryToolbarController::CVOldToolbarConfigurationKey);
        if (c.currentStored)
            defaults.setObject(current, CurrentConfigurationKey);
        // The return value reports whether a migration took place; the checks below confirm that
        // the stored data agrees with it.
        EXPECT_EQ(CVLibraryToolbarController::migrateIBToolbar(defaults), c.migrates);
        // A missing arrangement reads back as an empty map, which the last branch relies on.
        const QVariantMap stored = defaults.dictionaryForKey(CurrentConfigurationKey);
        if (c.migrates) {
            EXPECT_EQ(stored.value(QStringLiteral("TB Item Identifiers")).toStringList(),
                      (QStringList{QStringLiteral("NewNote"), ToolbarItem::SpaceItemIdentifier, QStringLiteral("Search")}));
            EXPECT_EQ(stored.value(QStringLiteral("TB Display Mode")).toInt(), 2) << "the other entries come along";
            EXPECT_EQ(defaults.dictionaryForKey(CVLibraryToolbarController::CVOldToolbarConfigurationKey), old) << "the old entry stays";
        } else if (c.currentStored) {
            EXPECT_EQ(stored, current) << "never overwritten";
        } else {
            EXPECT_TRUE(stored.isEmpty());
        }
    }

    // The window's toolbar starts from the migrated arrangement.
    clearToolbarSettings();
    // Both values are in place before the window exists, and migrateIBToolbar is not called here,
    // so bringing up the window has to run the migration itself.
    defaults.setInteger(205, CVDefaultPreferences::VersionKey);
    defaults.setObject(old, CVLibraryToolbarController::CVOldToolbarConfigurationKey);
    CVLibraryController window;
    ASSERT_TRUE(window.window());
    EXPECT_EQ(window.toolbarController()->toolbar()->itemIdentifiers(),
              (QStringList{QStringLiteral("NewNote"), ToolbarItem::SpaceItemIdentifier, QStringLiteral("Search")}));
}

// The items, their sets and their sizes.
TEST_F(LibraryToolbarTest, TheToolbarOffersItsItemsAndFollowsTheSizeMode)
{
    CVLibraryController window;
    ASSERT_TRUE(window.window());
    CVLibraryToolbarController* toolbarController = window.toolbarController();
    CVToolbar* toolbar = toolbarController->toolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(window.window()->toolbar(), toolbar);
    EXPECT_EQ(toolbar->identifier(), QStringLiteral("LibraryToolbar"));
    EXPECT_TRUE(toolbar->allowsUserCustomization());
    EXPECT_TRUE(toolbar->autosavesConfiguration());
    // SetUp removed any stored arrangement, so this is the default one. Remove and Print are
    // missing here but appear among the allowed items below.
    EXPECT_EQ(toolbar->itemIdentifiers(),
              (QStringList{"NewNote", "Import", ToolbarItem::SpaceItemIdentifier, "Labels", "Encrypt", ToolbarItem::SpaceItemIdentifier,
                           "ViewOptions", ToolbarItem::FlexibleSpaceItemIdentifier, "Search"}));
    EXPECT_EQ(toolbar->allowedItemIdentifiers(),
              (QStringList{"NewNote", "Import", "Labels", "Encrypt", "ViewOptions", "Search", "Remove", ToolbarItem::PrintItemIdentifier,
                           ToolbarItem::FlexibleSpaceItemIdentifier, ToolbarItem::SpaceItemIdentifier,
                           ToolbarItem::SeparatorItemIdentifier, ToolbarItem::CustomizeToolbarItemIdentifier}));
    // The same item every time; none for the standard ones.
    ToolbarItem* remove = toolbarController->itemForItemIdentifier(toolbar, QStringLiteral("Remove"), true);
    ASSERT_TRUE(remove);
    // A second request must return the same pointer, not a fresh item, so changes made to an item
    // hold for later lookups.
    EXPECT_EQ(toolbarController->itemForItemIdentifier(toolbar, QStringLiteral("Remove"), true), remove);
    EXPECT_EQ(remove->action(), QStringLiteral("remove:"));
    EXPECT_EQ(remove->target(), nullptr) << "sent up the responder chain";
    EXPECT_EQ(toolbarController->itemForItemIdentifier(toolbar, ToolbarItem::SpaceItemIdentifier, true), nullptr);
    ToolbarItem* newNote = toolbarController->itemWithIdentifier(QStringLiteral("NewNote"));
    EXPECT_EQ(newNote->label(), QStringLiteral("New Note"));
    EXPECT_EQ(newNote->toolTip(), QStringLiteral("Create a New Note"));
    EXPECT_FALSE(newNote->image().bitmap().isNull());
    auto* search = qobject_cast<ToolbarItemGroup*>(toolbarController->itemWithIdentifier(QStringLiteral("Search")));
    ASSERT_TRUE(search);
    // Has to be an ASSERT, because the next line indexes the second subitem.
    ASSERT_EQ(search->subitems().size(), 2);
    EXPECT_EQ(search->subitems()[1]->view(), toolbarController->searchField());
    EXPECT_EQ(search->minSize(), QSizeF(276, 22));
    EXPECT_EQ(search->visibilityPriority(), int(ToolbarItem::VisibilityPriorityHigh));
    ToolbarItem* add = toolbarController->itemWithIdentifier(QStringLiteral("Import"));
    ASSERT_TRUE(add->menuFormRepresentation());
    EXPECT_EQ(add->menuFormRepresentation()->submenu(), toolbarController->importMenu());

    toolbar->setSizeMode(Toolbar::SizeMode::Small);
    for (const char* identifier : {"Import", "Labels"}) {
        // Equal minimum and maximum pin the button to 24 by 24, leaving the toolbar no room to
        // stretch it.
        EXPECT_EQ(toolbarController->itemWithIdentifier(QLatin1String(identifier))->minSize(), QSizeF(24, 24)) << identifier;
        EXPECT_EQ(toolbarController->itemWithIdentifier(QLatin1String(identifier))->maxSize(), QSizeF(24, 24)) << identifier;
    }
    toolbar->setSizeMode(Toolbar::SizeMode::Regular);
    for (const char* identifier : {"Import", "Labels"})
        EXPECT_EQ(toolbarController->itemWithIdentifier(QLatin1String(identifier))->maxSize(), QSizeF(32, 32)) << identifier;
    toolbar->setSizeMode(Toolbar::SizeMode::Default);
}

// A toolbar saved in the small size starts with the small buttons.
TEST_F(LibraryToolbarTest, AToolbarSavedSmallStartsWithSmallButtons)
{
    // Stored before the window is built, so the toolbar reads it as its saved state. The 2 under
    // the size mode entry must come back as Small.
    UserDefaults::standardUserDefaults().setObject(
        QVariantMap{{QStringLiteral("TB Item Identifiers"), QVariantList{QStringLiteral("Import"), QStringLiteral("Labels")}},
                    {QStringLiteral("TB Size Mode"), 2}},
        CurrentConfigurationKey);
    CVLibraryController window;
    ASSERT_TRUE(window.window());
    CVLibraryToolbarController* toolbarController = window.toolbarController();
    EXPECT_EQ(toolbarController->toolbar()->sizeMode(), Toolbar::SizeMode::Small);
    // No size mode is set in this test, so the small size has to be applied while the items are
    // set up and not just when the mode changes.
    EXPECT_EQ(toolbarController->itemWithIdentifier(QStringLiteral("Import"))->maxSize(), QSizeF(24, 24));
    EXPECT_EQ(toolbarController->itemWithIdentifier(QStringLiteral("Labels"))->maxSize(), QSizeF(24, 24));
}

// Typing a word in the search field runs the library search with the scope bar shown and hands what it
// finds to the items pane; an emptied field ends the search. With "CVSearchLibraryOnEnter" only Return
// starts it, and turning the setting off takes effect at once.
TEST_F(LibraryToolbarTest, TheSearchFieldStartsAndEndsTheLibrarySearch)
{
    // Two names contain "budget" and one does not, so a search for that word must give exactly two
    // results, with "budget 2026.txt" sorted ahead of "budget plans.txt".
    CVItem* budget = makeItem(CVDocumentItemType, QStringLiteral("budget 2026.txt"));
    CVItem* plans = makeItem(CVDocumentItemType, QStringLiteral("budget plans.txt"));
    makeItem(CVDocumentItemType, QStringLiteral("holiday.txt"));
    indexes = std::make_unique<CVIndexManager>(manager);
    ASSERT_TRUE(indexes->openIndexes());
    // Indexing runs on a queue. A search begun before it finishes could miss items and make the
    // expected counts unreliable.
    ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());

    CVLibraryController window;
    window.showWindow(nullptr);
    CVSearchRequest* request = window.searchBarController()->searchRequest();
    // Attached before any typing, so that the first search already runs against the items indexed
    // above.
    request->setIndexManager(indexes.get());
    CVLibraryItemsController* items = window.libraryItemsController();
    SearchField* field = window.toolbarController()->searchField();
    EXPECT_FALSE(field->sendsWholeSearchString());
    EXPECT_FALSE(window.isSearchBarVisible());

    window.window()->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window.window()->makeFirstResponder(field));
    // Keystrokes go to the field's editor, which is there only while the field is being edited;
    // hence the focus call first.
    ASSERT_TRUE(field->currentEditor());
    QTest::keyClicks(field->currentEditor(), QStringLiteral("budget"));
    // The field waits for a pause in typing before it sends its text, so the term is polled for
    // instead of compared at once.
    ASSERT_TRUE(test::runUntil([&] { return request->searchTerm() == QLatin1String("budget"); }));
    EXPECT_TRUE(window.isSearchBarVisible());
    EXPECT_TRUE(window.searchBarController()->view()->isVisible());
    // Both conditions are needed: the request may be idle before its results have reached the
    // pane.
    ASSERT_TRUE(test::runUntil([&] { return !request->isSearching() && items->searchResults().size() == 2; }));
    EXPECT_TRUE(items->isShowingSearchResults());
    EXPECT_EQ(items->searchResults(), (QList<CVItem*>{budget, plans})) << "handed over by name";
    EXPECT_FALSE(window.toolbarController()->searchProgress()->isAnimating());

    // Clearing the field ends the search: the pane shows the groups' items again.
    field->currentEditor()->selectAll();
    // With everything selected, one Backspace empties the field.
    QTest::keyClick(field->currentEditor(), Qt::Key_Backspace);
    ASSERT_TRUE(test::runUntil([&] { return !items->isShowingSearchResults(); }));
    EXPECT_TRUE(request->searchTerm().isEmpty());
    EXPECT_FALSE(window.isSearchBarVisible());
    EXPECT_TRUE(items->searchResults().isEmpty());

    // Searching on Return only.
    UserDefaults::standardUserDefaults().setBool(true, CVLibraryToolbarController::CVSearchLibraryOnEnterKey);
    EXPECT_TRUE(field->sendsWholeSearchString());
    QTest::keyClicks(field->currentEditor(), QStringLiteral("holiday"));
    // Waits 100 ms longer than the field's own typing delay, so a search triggered by typing would
    // have started by now.
    test::runFor(SearchField::incrementalSearchDelayMs + 100);
    EXPECT_TRUE(request->searchTerm().isEmpty()) << "no search before Return";
    QTest::keyClick(field->currentEditor(), Qt::Key_Return);
    // Compared without polling: Return must hand the term over immediately, not after the typing
    // delay.
    EXPECT_EQ(request->searchTerm(), QStringLiteral("holiday"));
    ASSERT_TRUE(test::runUntil([&] { return !request->isSearching() && items->searchResults().size() == 1; }));
    UserDefaults::standardUserDefaults().setBool(false, CVLibraryToolbarController::CVSearchLibraryOnEnterKey);
    EXPECT_FALSE(field->sendsWholeSearchString()) << "the setting takes effect at once";

    // Another group selected clears the search.
    window.groupsController()->selectGroup(itemTypeGroup(CVNoteItemType));
    // Checked straight after the selection with no event loop in between, so the clearing has to
    // happen within selectGroup.
    EXPECT_TRUE(field->stringValue().isEmpty());
    EXPECT_TRUE(request->searchTerm().isEmpty());
    EXPECT_FALSE(items->isShowingSearchResults());
    // TearDown does the same for a test that an ASSERT cut short.
    request->setIndexManager(nullptr);
}

// Twice in a row: a search typed after a click on the field, then a click on what it found in the list.
// The second click on the field, with the focus in the list and the field still holding the first
// search, gives the field the keyboard again.
TEST_F(LibraryToolbarTest, EveryClickOnTheSearchFieldGivesItTheKeyboard)
{
    // Each of the two words matches one item, so both rounds can wait for a single result and a
    // single row.
    makeItem(CVDocumentItemType, QStringLiteral("budget 2026.txt"));
    makeItem(CVDocumentItemType, QStringLiteral("holiday.txt"));
    indexes = std::make_unique<CVIndexManager>(manager);
    ASSERT_TRUE(indexes->openIndexes());
    ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());

    CVLibraryController window;
    window.showWindow(nullptr);
    CVSearchRequest* request = window.searchBarController()->searchRequest();
    request->setIndexManager(indexes.get());
    CVLibraryItemsController* items = window.libraryItemsController();
    SearchField* field = window.toolbarController()->searchField();
    window.window()->makeKeyAndOrderFront(nullptr);
    // Qt reports a focus widget only while the application has an active window, and the focus
    // checks below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    QAbstractItemView* list = items->listTableView();

    for (const QString& word : {QStringLiteral("budget"), QStringLiteral("holiday")}) {
        SCOPED_TRACE(word.toStdString());
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, field->height() / 2));
        ASSERT_TRUE(field->currentEditor()) << "the click started no editing";
        // While the field is edited, the focus belongs to its editor and not to the field itself.
        ASSERT_EQ(QApplication::focusWidget(), field->currentEditor()) << "the keyboard is elsewhere";
        // In the second round the field still holds "budget"; selecting it lets "holiday" replace
        // it instead of being added to it.
        field->currentEditor()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), word);
        // The term is part of the condition because the first search also left one result and an
        // idle request: in the second round the wait could otherwise end before "holiday" was
        // searched for.
        ASSERT_TRUE(test::runUntil([&] {
            return request->searchTerm() == word && !request->isSearching() && items->searchResults().size() == 1;
        }));
        EXPECT_EQ(field->stringValue(), word);

        ASSERT_TRUE(test::runUntil([&] { return list->model() && list->model()->rowCount() == 1; }));
        const QRect row = list->visualRect(list->model()->index(0, 0));
        // visualRect gives viewport coordinates, so the click is sent to the viewport and not to
        // the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_TRUE(list->hasFocus());
        EXPECT_FALSE(field->currentEditor()) << "the editing ends as the list takes the keyboard";
    }
    request->setIndexManager(nullptr);
}

} // namespace
