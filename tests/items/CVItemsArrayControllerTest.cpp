/*
 * Exercises the controller that arranges the items of the shown groups, from sorting and selection
 * to removal, opening and work done in the background. A test fills the controller through show()
 * or setContent(), changes a sort, a setting or the selection, and reads the result back from the
 * arranged objects, the table or the items themselves. Answers to questions are laid down in the
 * presenter before the call, and its alerts then tell what was asked. Settings go through the
 * shared user defaults, so a test sets those it depends on. Large sorts and large moves outlast
 * the call that starts them, so those tests run the event loop until the controller reports the
 * end.
 */
#include "tests/items/ItemsFixture.h"

#include "model/CVRootFolder.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileManagerDelegate.h"
#include "platform/ui/table/TableColumn.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <optional>

namespace {

using namespace platform;

// Three items whose values are crossed, so that different columns give different orders. They are
// added as 10, 2, 1, an order that only the descending name sort expects, so any other column that
// failed to sort would be noticed.
class ItemsArrangementTest : public ItemsFixture {
protected:
    void SetUp() override
    {
        ItemsFixture::SetUp();
        // Sizes apart by more than a block of the file system.
        tenth = makeItem(QStringLiteral("item 10.txt"), QByteArray(10000, 'a'));
        second = makeItem(QStringLiteral("item 2.txt"), QByteArray(30000, 'b'));
        first = makeItem(QStringLiteral("Item 1.txt"), QByteArray(20000, 'c'));
        // Fixed UTC times keep the order of the dates independent of the zone the test runs in.
        const auto date = [](int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC); };
        tenth->setRating(1);
        second->setRating(5);
        first->setRating(3);
        tenth->setLabel(makeLabel(QStringLiteral("Blue"), Qt::blue));
        second->setLabel(makeLabel(QStringLiteral("Apple"), Qt::red));
        first->setLabel(makeLabel(QStringLiteral("Cherry"), Qt::green));
        tenth->setTagsString(QStringLiteral("a"));
        second->setTagsString(QStringLiteral("c"));
        first->setTagsString(QStringLiteral("b"));
        tenth->setComments(QStringLiteral("c"));
        second->setComments(QStringLiteral("a"));
        first->setComments(QStringLiteral("b"));
        tenth->setDateModified(date(2020, 3, 1));
        second->setDateModified(date(2020, 1, 1));
        first->setDateModified(date(2020, 2, 1));
        first->setDateCreated(date(2019, 1, 1));
        second->setDateCreated(date(2019, 1, 2));
        tenth->setDateCreated(date(2019, 1, 3));
        // The date added is set by its key, unlike the two dates above, which have setters of
        // their own.
        first->setValueForKey(date(2021, 1, 1), QStringLiteral("dateAdded"));
        tenth->setValueForKey(date(2021, 1, 2), QStringLiteral("dateAdded"));
        second->setValueForKey(date(2021, 1, 3), QStringLiteral("dateAdded"));
        sorted = makeGroup(QStringLiteral("Sorted"));
        sorted->addItems({ tenth, second, first });
        // The changes are processed before the group is shown, so the list starts from settled
        // values.
        context()->processPendingChanges();
        show({ sorted });
    }
    CVItemGroup* sorted = nullptr;
    CVItem* tenth = nullptr;
    CVItem* second = nullptr;
    CVItem* first = nullptr;
};

// Every sortable column of the list, chosen as a click on its header chooses it.
TEST_F(ItemsArrangementTest, EverySortColumnArrangesByItsKey)
{
    struct Case {
        const char* column;
        bool ascending;
        QStringList expected;
    };
    const QString i1 = QStringLiteral("Item 1.txt"), i2 = QStringLiteral("item 2.txt"), i10 = QStringLiteral("item 10.txt");
    const QList<Case> cases = {
        { "Name", true, { i1, i2, i10 } },          // digits by value, case aside
        { "Name", false, { i10, i2, i1 } },
        { "Rating", true, { i10, i1, i2 } },
        { "Label", true, { i2, i10, i1 } },         // Apple, Blue, Cherry
        { "Tags", true, { i10, i1, i2 } },
        { "Comments", true, { i2, i1, i10 } },
        { "Size", true, { i10, i1, i2 } },
        { "DateModified", true, { i2, i1, i10 } },
        { "DateCreated", true, { i1, i2, i10 } },
        { "DateAdded", false, { i2, i10, i1 } },
    };
    for (const Case& c : cases) {
        // A missing column or prototype stops the test at the next line, before either pointer is
        // followed. The column's name in the message tells which case it was.
        TableColumn* column = table->tableColumnWithIdentifier(QString::fromLatin1(c.column));
        ASSERT_TRUE(column && column->sortDescriptorPrototype()) << c.column;
        SortDescriptor prototype = *column->sortDescriptorPrototype();
        // The sort is set on the table and read from the controller, so the link between the two
        // is tested as well. Descending is the prototype reversed, so the expected lists hold only
        // while the prototypes themselves are ascending.
        table->setSortDescriptors({ c.ascending ? prototype : prototype.reversedSortDescriptor() });
        EXPECT_EQ(arrangedNames(), c.expected) << c.column << (c.ascending ? " ascending" : " descending");
        // The table shows the arrangement row for row.
        ASSERT_EQ(table->numberOfRows(), 3);
        EXPECT_EQ(controller->objectValueForTableColumn(table, table->tableColumnWithIdentifier(QStringLiteral("Name")), 0).toString(),
                  c.expected.first());
    }
}

TEST_F(ItemsArrangementTest, SortKeepsOneKeyAndComparesNamesAsFileNames)
{
    // Of the three descriptors only the first survives, and its selector is replaced by the one
    // for file names. With that comparison 10 ranks above 2, so descending starts with "item
    // 10.txt"; compared as plain text, 2 would rank above 10.
    controller->setSortDescriptors({ SortDescriptor(QStringLiteral("name"), false, QStringLiteral("compare:")),
                                     SortDescriptor(QStringLiteral("rating")), SortDescriptor(QStringLiteral("size")) });
    ASSERT_EQ(controller->sortDescriptors().size(), 1);
    EXPECT_EQ(controller->sortDescriptors().first(), SortDescriptor(QStringLiteral("name"), false, QStringLiteral("filenameCompare:")));
    EXPECT_EQ(arrangedNames(), (QStringList { QStringLiteral("item 10.txt"), QStringLiteral("item 2.txt"), QStringLiteral("Item 1.txt") }));
}

TEST_F(ItemsArrangementTest, SelectionFollowsItsItemAcrossRearrangement)
{
    // By name the order is 1, 2, 10, so the item stands at index 1. Its rating of 5 is the
    // highest, so the descending rating sort below moves it to index 0 and the selected index has
    // to move with it.
    controller->selectItem(second);
    ASSERT_EQ(controller->selectionIndex(), 1);
    table->setSortDescriptors({ SortDescriptor(QStringLiteral("rating"), false) });
    EXPECT_EQ(selectedNames(), QStringList { QStringLiteral("item 2.txt") });
    EXPECT_EQ(controller->selectionIndex(), 0);
    EXPECT_EQ(table->selectedRowIndexes(), (QList<qsizetype> { 0 }));

    // A rename re-sorts a second later and keeps the renamed item selected.
    controller->setSortDescriptors(CVItemsArrayController::defaultSortDescriptors());
    second->setName(QStringLiteral("a first.txt"));
    EXPECT_EQ(controller->pendingTimerCount(), 1);
    // The timer's method is called directly, so the test need not wait for the second to pass. The
    // check above has already shown that the rename started a timer.
    controller->timedRearrange();
    EXPECT_EQ(arrangedNames().first(), QStringLiteral("a first.txt"));
    EXPECT_EQ(selectedNames(), QStringList { QStringLiteral("a first.txt") });

    // New content keeps what it still holds selected.
    show({ sorted });
    EXPECT_EQ(selectedNames(), QStringList { QStringLiteral("a first.txt") });
}

// Narrowing several selected groups to the items in all of them.
TEST_F(ItemsFixture, SeveralGroupsNarrowToTheItemsInAllOfThem)
{
    // Only this item has both tags, the label and the group. The second lacks tag y and the third
    // lacks the group, so each would slip through if one condition were ignored.
    CVItem* all = makeItem(QStringLiteral("all.txt"));
    CVItem* oneTag = makeItem(QStringLiteral("one tag.txt"));
    CVItem* noGroup = makeItem(QStringLiteral("no group.txt"));
    CVItemGroup* group = makeGroup(QStringLiteral("Work"));
    CVLabel* red = makeLabel(QStringLiteral("Red"), Qt::red);
    CVLabel* green = makeLabel(QStringLiteral("Green"), Qt::green);
    all->setTagsString(QStringLiteral("x, y"));
    oneTag->setTagsString(QStringLiteral("x"));
    noGroup->setTagsString(QStringLiteral("x, y"));
    for (CVItem* item : { all, oneTag, noGroup })
        item->setLabel(red);
    group->addItems({ all, oneTag });
    // The tags are looked up below by name among the existing ones, so the changes that bring them
    // about are processed first.
    context()->processPendingChanges();
    CVTag* x = CVTag::existingTagWithName(QStringLiteral("x"));
    CVTag* y = CVTag::existingTagWithName(QStringLiteral("y"));
    ASSERT_TRUE(x && y);
    CVFolder* one = makeFolder(QStringLiteral("One"), library->rootFolder());
    CVFolder* two = makeFolder(QStringLiteral("Two"), library->rootFolder());

    struct Case {
        const char* what;
        int mode;
        bool searchBar;
        QList<CVGroup*> groups;
        QStringList expected;
    };
    // Mode 1 narrows to the common items and mode 0 shows the union. A visible search bar brings
    // the union back even in mode 1. Green holds no item, so red and green have nothing in common
    // although red holds three.
    const QList<Case> cases = {
        { "two tags, a label and a group", 1, false, { x, y, red, group }, { QStringLiteral("all.txt") } },
        { "the same shown as a union", 0, false, { x, y, red, group },
          { QStringLiteral("all.txt"), QStringLiteral("no group.txt"), QStringLiteral("one tag.txt") } },
        { "the same while searching", 1, true, { x, y, red, group },
          { QStringLiteral("all.txt"), QStringLiteral("no group.txt"), QStringLiteral("one tag.txt") } },
        { "two folders", 1, false, { one, two }, {} },
        { "two labels: the second through the item's groups", 1, false, { red, green }, {} },
        { "one tag alone", 1, false, { y }, { QStringLiteral("all.txt"), QStringLiteral("no group.txt") } },
    };
    for (const Case& c : cases) {
        // The mode and the search bar are set before the groups are shown, so both are in force
        // when the content is arranged.
        UserDefaults::standardUserDefaults().setInteger(c.mode, CVItemsArrayController::TagItemsDisplayModeKey);
        pane.searchBarVisible = c.searchBar;
        show(c.groups);
        // The content is the union; the arrangement narrows it.
        controller->rearrangeObjects();
        EXPECT_EQ(arrangedNames(), c.expected) << c.what;
    }
}

TEST_F(ItemsFixture, TagsViewHidesTrashedItemsUnlessAskedTo)
{
    CVItem* kept = makeItem(QStringLiteral("kept.txt"));
    CVItem* trashed = makeItem(QStringLiteral("trashed.txt"));
    kept->setTagsString(QStringLiteral("t"));
    trashed->setTagsString(QStringLiteral("t"));
    // The trashed item goes into a folder inside the trash, not into the trash itself, so it is
    // hidden only if the folders above it are looked at too.
    CVFolder* inner = makeFolder(QStringLiteral("Inner"), library->trashFolder());
    ASSERT_TRUE(trashed->moveToFolder(inner));
    context()->processPendingChanges();
    CVTag* tag = CVTag::existingTagWithName(QStringLiteral("t"));
    ASSERT_TRUE(tag);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // With this value the tags view is the visible source, the one in which trashed items are
    // hidden. It is set back to 0 further down to compare with the groups list.
    defaults.setInteger(1, CVItemsArrayController::VisibleSourceKey);
    show({ tag });
    EXPECT_EQ(arrangedNames(), QStringList { QStringLiteral("kept.txt") });
    // The setting rearranges by itself.
    defaults.setBool(true, CVItemsArrayController::ShowTrashTagsKey);
    // The observation has to be in place before the value is set through the defaults controller,
    // because no call to rearrangeObjects() follows that would hide a missing notification.
    controller->registerObservations();
    UserDefaultsController::sharedUserDefaultsController().values()->setValueForKey(true, CVItemsArrayController::ShowTrashTagsKey);
    EXPECT_EQ(arrangedNames(), (QStringList { QStringLiteral("kept.txt"), QStringLiteral("trashed.txt") }));
    defaults.setInteger(0, CVItemsArrayController::VisibleSourceKey);
    defaults.setBool(false, CVItemsArrayController::ShowTrashTagsKey);
    // Here the settings were written straight to the defaults, so the arrangement is asked for by
    // hand. Hiding is switched on again, yet both items remain because the source is no longer the
    // tags view.
    controller->rearrangeObjects();
    EXPECT_EQ(arrangedNames().size(), 2) << "the groups list shows what the group holds";
}

// Removal: which question is asked, and what the answer does.
class ItemsRemovalTest : public ItemsFixture {
protected:
    void SetUp() override
    {
        ItemsFixture::SetUp();
        // One digit is enough for ten items, so "file 0.txt" to "file 9.txt" sort alike as text
        // and as file names.
        for (int i = 0; i < 10; ++i)
            items.append(makeItem(QStringLiteral("file %1.txt").arg(i)));
        group = makeGroup(QStringLiteral("Work"));
        group->addItems(items);
        context()->processPendingChanges();
    }
    // True only for an item lying directly in the trash folder. An item without a folder counts as
    // not in the trash, and one in a folder inside the trash does too.
    bool inTrash(CVItem* item) const { return item->folder() && item->folder()->isTrashFolder(); }
    QList<CVItem*> items;
    CVItemGroup* group = nullptr;
};

TEST_F(ItemsRemovalTest, QuestionsAndTheirOutcomes)
{
    struct Case {
        const char* what;
        bool fromUserGroup;
        bool confirm;
        int trashedFirst; // how many of the removed items lie in the trash beforehand
        int removed;
        int answer;
        QString message;
        int expectInTrash;   // removed items in the trash afterwards
        int expectDeleted;   // removed items deleted
    };
    // An answer of 1000 goes ahead and 1001 cancels. Switching the confirmation off silences only
    // the question about moving to the trash: the case with two trashed items has it off and is
    // asked all the same, because that deletion is final. In the mixed case one answer covers both
    // outcomes, the trashed item being deleted and the other moved to the trash.
    const QList<Case> cases = {
        { "one item, asked", false, true, 0, 1, 1000, QStringLiteral("Are you sure you want to remove this item from the library?"), 1, 0 },
        { "several items, cancelled", false, true, 0, 2, 1001, QStringLiteral("Are you sure you want to remove these items from the library?"), 0, 0 },
        { "without asking", false, false, 0, 2, 0, QString(), 2, 0 },
        { "from the trash, one", false, true, 1, 1, 1000, QStringLiteral("Are you sure you want to permanently delete this item?"), 0, 1 },
        { "from the trash, several", false, false, 2, 2, 1000, QStringLiteral("Are you sure you want to permanently delete these 2 items?"), 0, 2 },
        { "mixed", false, true, 1, 2, 1000, QStringLiteral("Are you sure you want to remove these items?"), 1, 1 },
        { "from a user group", true, true, 0, 2, 0, QString(), 0, 0 },
    };
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<CVItem*> removed = items.mid(next, c.removed);
        next += c.removed;
        // The items to be trashed beforehand are the first of the removed ones; the rest keep
        // their folder.
        for (int i = 0; i < c.trashedFirst; ++i)
            ASSERT_TRUE(removed[i]->moveToFolder(library->trashFolder()));
        context()->processPendingChanges();
        UserDefaults::standardUserDefaults().setBool(c.confirm, CVItemsArrayController::ConfirmItemDeleteKey);
        // Alerts pile up in the presenter, so those of the case before are cleared to leave only
        // this case's question.
        presenter.alerts.clear();
        presenter.answers = { c.answer };
        // The cast gives both branches of the conditional a common type.
        show({ c.fromUserGroup ? static_cast<CVGroup*>(group) : library->libraryGroup() });
        QList<ManagedObjectID> ids;
        for (CVItem* item : removed)
            ids.append(item->objectID());
        controller->removeItems(removed);
        // Rows may still be animating out when the call returns, so the counts wait until the
        // table has no delete animation left.
        test::runUntil([this] { return table->pendingDeleteAnimations() == 0; });
        EXPECT_EQ(alertMessages(), c.message.isEmpty() ? QStringList() : QStringList { c.message });
        int trashed = 0, deleted = 0;
        for (CVItem* item : removed) {
            // A deleted item shows in one of two ways: it is marked as deleted, or it no longer
            // has a context. Its folder is then not asked for, and the item counts as deleted
            // rather than trashed.
            if (item->isDeleted() || !item->managedObjectContext()) {
                ++deleted;
                continue;
            }
            trashed += inTrash(item) ? 1 : 0;
        }
        EXPECT_EQ(trashed, c.expectInTrash);
        EXPECT_EQ(deleted, c.expectDeleted);
        if (c.fromUserGroup)
            for (CVItem* item : removed) {
                EXPECT_FALSE(group->items().contains(item)) << "left the group";
                EXPECT_TRUE(library->libraryGroup()->items().contains(item)) << "stays in the library";
            }
    }
}

TEST_F(ItemsRemovalTest, LibraryWideSearchAsksAboutMixedItems)
{
    ASSERT_TRUE(items[0]->moveToFolder(library->trashFolder()));
    context()->processPendingChanges();
    // The visible search bar together with scope 0 makes the search cover the whole library, so
    // trashed and untrashed items can stand in one list.
    pane.searchBarVisible = true;
    pane.groupScope = 0;
    controller->setContent(QVariant(QVariantList { fromObject(items[0]), fromObject(items[1]) }));
    // The question is cancelled, so the second item must still be outside the trash at the end.
    presenter.answers = { 1001 };
    controller->removeItems({ items[0], items[1] });
    EXPECT_EQ(alertMessages(), QStringList { QStringLiteral("Are you sure you want to remove these items?") });
    EXPECT_FALSE(inTrash(items[1]));
}

TEST_F(ItemsRemovalTest, RemovalSelectsTheRowAboveAndKeepsThePlace)
{
    // Without the confirmation the removals below go through unasked, so no answers are laid down.
    UserDefaults::standardUserDefaults().setBool(false, CVItemsArrayController::ConfirmItemDeleteKey);
    CVItemGroup* everything = makeGroup(QStringLiteral("Everything"));
    everything->addItems(items);
    show({ library->libraryGroup() });
    // The content is set by hand while the library group stays the shown one, so the removal acts
    // on the library and not on the membership of a user group.
    controller->setContent(QVariant(CVItemsArrayController::itemsOfGroups({ everything })));
    controller->setSelectionIndexes({ 5, 6, 7 });
    // Row 4 is the one above the selected block 5 to 7. Its name is read before the removal, since
    // afterwards the rows have shifted. Ten rows less three leave seven.
    const QString above = controller->arrangedObjects().size() > 4 ? arrangedNames().at(4) : QString();
    controller->remove(nullptr);
    EXPECT_EQ(selectedNames(), QStringList { above });
    EXPECT_EQ(controller->arrangedObjects().size(), 7);

    // From the first row the selection is left as the controller leaves it.
    controller->setSelectionIndexes({ 0 });
    controller->remove(nullptr);
    EXPECT_EQ(controller->arrangedObjects().size(), 6);
    // Row 0 has none above it, so the test accepts either an empty selection or the new first row.
    EXPECT_TRUE(controller->selectionIndexes().isEmpty() || controller->selectionIndex() == 0);
}

// A move to the trash that fails leaves the item everywhere it was.
class RefusingMoves : public FileManagerDelegate {
public:
    // Wraps the delegate already in place and turns down one source path only; other requests go
    // on to that delegate. The pointer to it is borrowed, so it has to outlive this object.
    explicit RefusingMoves(FileManagerDelegate* next, QString refused) : m_next(next), m_refused(std::move(refused)) {}
    bool shouldMoveItem(FileManager& manager, const QString& source, const QString& destination) override
    {
        // The path must match exactly, so the caller passes the item's full file name as it stands
        // before the move.
        if (source == m_refused)
            return false;
        // With no delegate to pass on to, the move is allowed.
        return m_next ? m_next->shouldMoveItem(manager, source, destination) : true;
    }
    bool shouldRemoveItem(FileManager& manager, const QString& path) override
    {
        return m_next ? m_next->shouldRemoveItem(manager, path) : true;
    }

private:
    // May be null, which both methods check for. It is never deleted here.
    FileManagerDelegate* m_next;
    QString m_refused;
};

TEST_F(ItemsRemovalTest, AnItemThatCannotMoveStaysInItsGroups)
{
    FileManager& files = FileManager::defaultManager();
    FileManagerDelegate* previous = files.delegate();
    // The first item's path is taken while the item is still in its old place, as that is the
    // source the file manager will ask about.
    RefusingMoves refusing(previous, items[0]->libraryAbsoluteFilename());
    // The file manager is shared by the whole process and the refusing delegate lives on this
    // test's stack, so the previous one is put back straight after the call, before any check is
    // made.
    files.setDelegate(&refusing);
    show({ library->libraryGroup() });
    QList<CVItem*> moved;
    // For two items the move is done when the call returns: the result is read at once, without
    // running the loop. It holds only the items that really moved.
    controller->removeItemsFromLibrary({ items[0], items[1] }, [&](const QList<CVItem*>& done) { moved = done; });
    files.setDelegate(previous);
    EXPECT_FALSE(controller->isMovingItemsToTrash());

    EXPECT_EQ(moved, QList<CVItem*> { items[1] });
    EXPECT_FALSE(inTrash(items[0]));
    EXPECT_TRUE(QFileInfo::exists(items[0]->libraryAbsoluteFilename()));
    EXPECT_TRUE(group->items().contains(items[0]));
    EXPECT_TRUE(library->libraryGroup()->items().contains(items[0]));
    EXPECT_TRUE(controller->arrangedObjects().contains(fromObject(items[0])));
    EXPECT_TRUE(inTrash(items[1]));
    EXPECT_FALSE(group->items().contains(items[1]));
    EXPECT_FALSE(controller->arrangedObjects().contains(fromObject(items[1])));
    // The pane is unbound and bound again once for the whole move, not once per item.
    EXPECT_EQ(pane.unbinds, 1);
    EXPECT_EQ(pane.binds, 1);
}

// Items moved to the trash leave every group they were in, the rest of the sorted list keeping its
// order, and nothing moved is left for undo.
TEST_F(ItemsRemovalTest, MovingToTheTrashLeavesEveryGroupAndKeepsTheOrder)
{
    CVItemGroup* other = makeGroup(QStringLiteral("Other"));
    // Items 3 and 7 are about to move and 5 is not, so this group shows that only the moved ones
    // leave it.
    other->addItems({ items[3], items[5], items[7] });
    context()->processPendingChanges();
    show({ group });
    controller->setSortDescriptors({ SortDescriptor(QStringLiteral("name"), false) });
    // The expected order is the list as shown before the move with two names struck out, so the
    // test catches a reordering of the rest as well as a wrong removal.
    QStringList expected = arrangedNames();
    ASSERT_EQ(expected.size(), 10);
    expected.removeAll(items[3]->name());
    expected.removeAll(items[7]->name());

    QList<CVItem*> moved;
    controller->removeItemsFromLibrary({ items[3], items[7] }, [&](const QList<CVItem*>& done) { moved = done; });
    EXPECT_EQ(moved, (QList<CVItem*> { items[3], items[7] }));
    EXPECT_EQ(arrangedNames(), expected);
    for (CVItem* item : moved) {
        EXPECT_TRUE(inTrash(item));
        EXPECT_FALSE(group->items().contains(item));
        EXPECT_FALSE(other->items().contains(item));
        EXPECT_FALSE(library->libraryGroup()->items().contains(item));
    }
    EXPECT_EQ(other->items(), QList<CVItem*> { items[5] });
    // The undo manager has to exist, or the next check would follow a null pointer.
    ASSERT_TRUE(context()->undoManager());
    EXPECT_FALSE(context()->undoManager()->canUndo());
}

// Many items go to the trash a slice at a time: the call answers before the last slice, the items that
// moved come out of every group and the list, and an item deleted meanwhile is passed over untouched.
TEST_F(ItemsRemovalTest, AMoveOfManyItemsToTheTrashGoesASliceAtATime)
{
    CVItemGroup* other = makeGroup(QStringLiteral("Other"));
    QList<CVItem*> many;
    // More than twice the threshold, so the move is large enough to be sliced and is still going
    // on when the call returns.
    for (qsizetype i = 0; i < CVItemsArrayController::TrashMoveSliceThreshold * 2 + 50; ++i)
        many.append(makeItem(QStringLiteral("many %1.txt").arg(i)));
    group->addItems(many);
    // The second group holds the first hundred, which are all moved, so it must end up empty.
    other->addItems(many.mid(0, 100));
    context()->processPendingChanges();
    show({ group });
    controller->setSortDescriptors({ SortDescriptor(QStringLiteral("name"), true) });
    const qsizetype shown = controller->arrangedObjects().size();

    // The optional tells a callback that has not run yet from one that reported an empty list.
    std::optional<QList<CVItem*>> moved;
    // Starts as true, so the false expected at the end can only come from the callback, which
    // reads the undo state at the moment the move is over.
    bool undoable = true;
    // The callback writes to locals of this test by reference, so the test has to wait for it
    // before it may end.
    controller->removeItemsFromLibrary(many, [&](const QList<CVItem*>& done) {
        moved = done;
        undoable = context()->undoManager()->canUndo();
    });
    ASSERT_FALSE(moved);
    ASSERT_TRUE(controller->isMovingItemsToTrash());
    // The last item is deleted and saved before its slice comes.
    CVItem* deleted = many.last();
    ASSERT_FALSE(inTrash(deleted));
    ASSERT_TRUE(context()->undoManager());
    // Deleting the item would itself be recorded for undo and spoil the check on the move.
    // Registration stays off until the pending changes are processed, so that whatever they record
    // is held back too.
    context()->undoManager()->disableUndoRegistration();
    context()->deleteObject(deleted);
    context()->processPendingChanges();
    context()->undoManager()->enableUndoRegistration();
    ASSERT_TRUE(context()->save(nullptr));
    // The limit is generous because the wait ends as soon as the callback has run.
    ASSERT_TRUE(test::runUntil([&] { return moved.has_value(); }, 120000));

    EXPECT_FALSE(controller->isMovingItemsToTrash());
    QList<CVItem*> expected = many;
    // The deleted item was the last one, so the expected result is the rest in the order in which
    // they were passed.
    expected.removeLast();
    EXPECT_EQ(*moved, expected);
    // as_const keeps the loop from detaching the shared list, which would copy it.
    for (CVItem* item : std::as_const(*moved)) {
        EXPECT_TRUE(inTrash(item));
        EXPECT_TRUE(QFileInfo::exists(item->libraryAbsoluteFilename()));
        EXPECT_FALSE(group->items().contains(item));
        EXPECT_FALSE(library->libraryGroup()->items().contains(item));
    }
    EXPECT_TRUE(other->items().isEmpty());
    // The deleted item leaves the list through its group, not through the move.
    EXPECT_EQ(controller->arrangedObjects().size(), shown - moved->size());
    EXPECT_EQ(pane.unbinds, 1);
    EXPECT_EQ(pane.binds, 1);
    EXPECT_FALSE(undoable);
}

TEST_F(ItemsRemovalTest, DeletingFromTheTrashRemovesTheFiles)
{
    ASSERT_TRUE(items[0]->moveToFolder(library->trashFolder()));
    // The path is read after the move to the trash, since the move changes it, and before the
    // deletion, after which the item should not be asked for it.
    const QString path = items[0]->libraryAbsoluteFilename();
    ASSERT_TRUE(QFileInfo::exists(path));
    controller->removeItemsFromTrash({ items[0] });
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(items[0]->isDeleted() || !items[0]->managedObjectContext());
}

// Opening: Return opens, Enter renames, Command inverts the default, more than ten ask first.
TEST_F(ItemsFixture, OpeningByKeyAndCount)
{
    QList<CVItem*> items;
    // Eleven is one more than the number that opens without a question; ten of them are used
    // further down to test the limit from below.
    for (int i = 0; i < 11; ++i)
        items.append(makeItem(QStringLiteral("note %1.cvnote").arg(i), "x", 1));
    show({ library->libraryGroup() });
    // Notes open in tabs even when asked to open in their applications.
    UserDefaults::standardUserDefaults().setInteger(0, CVItemsArrayController::DefaultOpenItemsActionKey);

    controller->selectItem(items[0]);
    // Return and Enter differ in both character and key code: a carriage return with 36 here,
    // character 3 with 76 at the end of the test.
    const Event ret = Event::keyEvent(Event::Type::KeyDown, {}, 0, 0, nullptr, QStringLiteral("\r"), QStringLiteral("\r"), false, 36);
    EXPECT_TRUE(table->keyDown(ret));
    EXPECT_EQ(pane.tabs, QList<CVItem*> { items[0] }) << "Return opens";

    // The tabs pile up in the pane, so they are cleared before each step that counts them.
    pane.tabs.clear();
    UserDefaults::standardUserDefaults().setInteger(1, CVItemsArrayController::DefaultOpenItemsActionKey);
    const Event commandReturn = Event::keyEvent(Event::Type::KeyDown, {}, Event::CommandKeyMask, 0, nullptr, QStringLiteral("\r"),
                                                QStringLiteral("\r"), false, 36);
    EXPECT_TRUE(table->keyDown(commandReturn));
    EXPECT_EQ(pane.tabs.size(), 1) << "Command inverts the tab default";

    pane.tabs.clear();
    // Exactly ten items open without a question, so the limit itself is still allowed.
    controller->openItemsInApplication(items.mid(0, 10));
    EXPECT_TRUE(presenter.alerts.isEmpty());
    EXPECT_EQ(pane.tabs.size(), 10);
    pane.tabs.clear();
    // The answer cancels, so no tab may open for any of the eleven.
    presenter.answers = { 1001 };
    controller->openItemsInApplication(items);
    EXPECT_EQ(alertMessages(), QStringList { QStringLiteral("Are you sure you want to open these 11 items?") });
    EXPECT_TRUE(pane.tabs.isEmpty());

    // The first item is still selected from the start of the test, which gives the rename a row to
    // edit.
    const Event enter = Event::keyEvent(Event::Type::KeyDown, {}, 0, 0, nullptr, QString(QChar(3)), QString(QChar(3)), false, 76);
    EXPECT_TRUE(table->keyDown(enter));
    EXPECT_GE(table->editedRow(), 0) << "Enter renames";
}

TEST_F(ItemsFixture, ValidationFollowsTheSelection)
{
    CVItem* plain = makeItem(QStringLiteral("plain.txt"));
    CVItem* gone = makeItem(QStringLiteral("gone.txt"));
    // The file is removed without the item's knowledge, so the item has to look again before it
    // can report the file as missing.
    QFile::remove(gone->libraryAbsoluteFilename());
    gone->updateAbsoluteFilename();
    show({ library->libraryGroup() });
    // Nothing is selected yet, so there is nothing to remove.
    EXPECT_FALSE(controller->validateAction(QStringLiteral("remove:")));
    controller->selectItem(plain);
    EXPECT_TRUE(controller->validateAction(QStringLiteral("remove:")));
    EXPECT_TRUE(controller->validateAction(QStringLiteral("revealInFinder:")));
    EXPECT_TRUE(controller->validateAction(QStringLiteral("moveToDeletedItems:")));
    // One missing file is enough to switch the action off for the whole selection, although the
    // other file could be shown.
    controller->selectItems({ plain, gone });
    EXPECT_FALSE(controller->validateAction(QStringLiteral("revealInFinder:"))) << "a missing file";
    ASSERT_TRUE(plain->moveToFolder(library->trashFolder()));
    // The selection is narrowed to the item now in the trash, which cannot be moved there a second
    // time.
    controller->selectItems({ plain });
    EXPECT_FALSE(controller->validateAction(QStringLiteral("moveToDeletedItems:")));
}

// Large contents arrange in the background and land sorted, the selection kept.
TEST_F(ItemsFixture, LargeContentArrangesInTheBackground)
{
    QVariantList content;
    // Just above the threshold, so the content is arranged in the background without the test
    // growing larger than it must.
    const qsizetype count = CVItemsArrayController::BackgroundArrangementThreshold + 10;
    // The items are added from the highest number down, so the ascending result cannot be the
    // order in which they came.
    for (qsizetype i = count; i > 0; --i) {
        CVItem* item = CVItem::itemWithItemType(2, QStringLiteral("n %1.txt").arg(i), context());
        content.append(fromObject(item));
    }
    controller->setContent(QVariant(content));
    EXPECT_TRUE(controller->isArranging());
    // The arranged objects are read only after this wait, as setContent() returned with the
    // arrangement still going on.
    ASSERT_TRUE(test::runUntil([this] { return !controller->isArranging(); }, 120000));
    ASSERT_EQ(controller->arrangedObjects().size(), count);
    EXPECT_EQ(arrangedNames().first(), QStringLiteral("n 1.txt"));
    // The highest number comes last only because digits compare by value. As text, "n 9.txt" would
    // come after "n 10.txt".
    EXPECT_EQ(arrangedNames().last(), QStringLiteral("n %1.txt").arg(count));
    EXPECT_EQ(table->numberOfRows(), count);

    // Index 2 of the ascending list is "n 3.txt". Descending it stands third from the end, so
    // keeping the index instead of the item would select another name.
    controller->setSelectionIndexes({ 2 });
    controller->setSortDescriptors({ SortDescriptor(QStringLiteral("name"), false) });
    ASSERT_TRUE(test::runUntil([this] { return !controller->isArranging(); }, 120000));
    EXPECT_EQ(arrangedNames().first(), QStringLiteral("n %1.txt").arg(count));
    EXPECT_EQ(selectedNames(), QStringList { QStringLiteral("n 3.txt") });
    EXPECT_FALSE(controller->sortDescriptors().first().ascending());
}

// Large contents sorted in the background by dates and numbers land in the order a plain sort of the
// same values gives, with items that have no date first (last when descending) and equal values kept in
// their order.
TEST_F(ItemsFixture, LargeContentSortsDatesAndRatingsInTheBackground)
{
    QVariantList content;
    QList<CVItem*> items;
    const qsizetype count = CVItemsArrayController::BackgroundArrangementThreshold + 10;
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (qsizetype i = 0; i < count; ++i) {
        CVItem* item = CVItem::itemWithItemType(2, QStringLiteral("n %1.txt").arg(i), context());
        // Items 0, 7, 14 and so on get no date. The others get a scrambled second between 0 and
        // 999: item 1 gets 919 and item 2 gets 838. Items 1000 apart would share the same second.
        if (i % 7 != 0)
            item->setValueForKey(start.addSecs((i * 7919) % 1000), QStringLiteral("dateAdded"));
        // Six different ratings over the whole content leave many ties, which makes the order
        // among equals visible.
        item->setRating(double(i % 6));
        items.append(item);
        content.append(fromObject(item));
    }
    controller->setContent(QVariant(content));
    ASSERT_TRUE(test::runUntil([this] { return !controller->isArranging(); }, 120000));

    struct Case {
        QString key;
        bool ascending;
    };
    for (const Case& sort : { Case { QStringLiteral("dateAdded"), true }, Case { QStringLiteral("dateAdded"), false },
                              Case { QStringLiteral("rating"), false } }) {
        SCOPED_TRACE(sort.key.toStdString() + (sort.ascending ? " ascending" : " descending"));
        QList<CVItem*> expected = items;
        // Turns either key into a double, so that one comparison serves both. Milliseconds since
        // the epoch fit a double exactly, and -1e300 lies below any real date, which puts undated
        // items first when ascending and last when descending.
        const auto keyOf = [&](const CVItem* item) {
            if (sort.key == QLatin1String("rating"))
                return item->rating();
            const QDateTime date = item->dateAdded();
            return date.isValid() ? double(date.toMSecsSinceEpoch()) : -1e300;
        };
        std::stable_sort(expected.begin(), expected.end(), [&](const CVItem* a, const CVItem* b) {
            // Descending compares with > instead of turning the ascending result round, since
            // turning it round would also reverse the items with equal values.
            return sort.ascending ? keyOf(a) < keyOf(b) : keyOf(a) > keyOf(b);
        });
        controller->setSortDescriptors({ SortDescriptor(sort.key, sort.ascending) });
        EXPECT_TRUE(controller->isArranging());
        ASSERT_TRUE(test::runUntil([this] { return !controller->isArranging(); }, 120000));
        QList<CVItem*> arranged;
        for (const QVariant& object : controller->arrangedObjects())
            arranged.append(dynamic_cast<CVItem*>(toObject(object)));
        // The items are compared by pointer and position, so a swap of two equal values fails as
        // well.
        EXPECT_EQ(arranged, expected);
        EXPECT_EQ(table->numberOfRows(), count);
        // The centre of row 3 has to lead back to row 3, so the table's row geometry fits the new
        // arrangement too.
        EXPECT_EQ(table->rowAtPoint(table->rectOfRow(3).center()), 3);
    }
}

// Sort values are read once and kept between sorts of a large content, but a change to an item (its
// rating, its stored name, its date added) is seen by the next sort of that key, whether the
// content is the same list or given again.
TEST_F(ItemsFixture, LargeContentSortsSeeChangedItemsAfterKeptValues)
{
    QVariantList content;
    QList<CVItem*> items;
    const qsizetype count = CVItemsArrayController::BackgroundArrangementThreshold + 10;
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (qsizetype i = 0; i < count; ++i) {
        // The numbers start at 10, and the rating and date below leave room above them, so a later
        // change can put an item in front for each of the three keys.
        CVItem* item = CVItem::itemWithItemType(2, QStringLiteral("n %1.txt").arg(i + 10), context());
        item->setRating(double(i % 3));
        item->setValueForKey(start.addSecs(i), QStringLiteral("dateAdded"));
        items.append(item);
        content.append(fromObject(item));
    }
    // Sets one sort and waits for it. The result is false when the arrangement does not end in
    // time, which the callers assert on.
    const auto sortBy = [&](const QString& key, bool ascending) {
        controller->setSortDescriptors({ SortDescriptor(key, ascending) });
        return test::runUntil([this] { return !controller->isArranging(); }, 120000);
    };
    const auto first = [&] { return dynamic_cast<CVItem*>(toObject(controller->arrangedObjects().first())); };
    controller->setContent(QVariant(content));
    ASSERT_TRUE(test::runUntil([this] { return !controller->isArranging(); }, 120000));
    context()->processPendingChanges();
    // One sort by each key comes first, so that there are values to keep for all three before
    // anything is changed.
    for (const QString& key : { QStringLiteral("rating"), QStringLiteral("dateAdded"), QStringLiteral("name") })
        ASSERT_TRUE(sortBy(key, false)) << key.toStdString();

    // An item from the middle is first under none of the three descending sorts, so it can only
    // get there through its new values.
    CVItem* changed = items.at(count / 2);
    // The ratings so far are 0 to 2, so 5 is the highest.
    changed->setRating(5);
    changed->setValueForKey(start.addYears(5), QStringLiteral("dateAdded"));
    // The stored name, as a rename or a reading of the file leaves it (these items have no files).
    changed->setManagedValueForKey(QStringLiteral("zz last.txt"), QStringLiteral("name"));
    context()->processPendingChanges();
    ASSERT_TRUE(sortBy(QStringLiteral("rating"), false));
    EXPECT_EQ(first(), changed);
    ASSERT_TRUE(sortBy(QStringLiteral("dateAdded"), false));
    EXPECT_EQ(first(), changed);
    ASSERT_TRUE(sortBy(QStringLiteral("name"), false));
    EXPECT_EQ(first(), changed);

    // The same items given again as a new list, one more changed meanwhile.
    CVItem* other = items.at(3);
    // 6 beats the 5 given to the other changed item, so an outdated rating would leave that one in
    // front.
    other->setRating(6);
    context()->processPendingChanges();
    controller->setContent(QVariant(QVariantList(content)));
    ASSERT_TRUE(test::runUntil([this] { return !controller->isArranging(); }, 120000));
    ASSERT_TRUE(sortBy(QStringLiteral("rating"), false));
    EXPECT_EQ(first(), other);
    // Ascending puts the same item last, and the count shows that nothing was lost on the way.
    ASSERT_TRUE(sortBy(QStringLiteral("rating"), true));
    EXPECT_EQ(controller->arrangedObjects().size(), count);
    EXPECT_EQ(dynamic_cast<CVItem*>(toObject(controller->arrangedObjects().last())), other);
}

// A date changed while a sort by date is still being arranged is seen by the next sort: the dates made
// into keys on the worker are not kept over the change.
TEST_F(ItemsFixture, LargeContentDateChangedDuringASortIsSeenByTheNext)
{
    QVariantList content;
    QList<CVItem*> items;
    // Four times the threshold, so that reading the dates takes more than one slice and a change
    // can fall in between.
    const qsizetype count = CVItemsArrayController::BackgroundArrangementThreshold * 4;
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (qsizetype i = 0; i < count; ++i) {
        CVItem* item = CVItem::itemWithItemType(2, QStringLiteral("n %1.txt").arg(i), context());
        item->setValueForKey(start.addSecs(i), QStringLiteral("dateAdded"));
        items.append(item);
        content.append(fromObject(item));
    }
    controller->setContent(QVariant(content));
    ASSERT_TRUE(test::runUntil([this] { return !controller->isArranging(); }, 120000));
    context()->processPendingChanges();
    const auto first = [&] { return dynamic_cast<CVItem*>(toObject(controller->arrangedObjects().first())); };

    // The arrangement must still be going on after this call and again after one turn of the loop.
    // If it had ended, the change below would come after the sort and test nothing new.
    controller->setSortDescriptors({ SortDescriptor(QStringLiteral("dateAdded"), false) });
    ASSERT_TRUE(controller->isArranging());
    // One turn of the loop reads the first slice of dates, the second item's among them.
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->isArranging());
    CVItem* changed = items.at(1);
    // Five years past the start is later than the other dates, so the item comes first when
    // descending.
    changed->setValueForKey(start.addYears(5), QStringLiteral("dateAdded"));
    context()->processPendingChanges();
    ASSERT_TRUE(test::runUntil([this] { return !controller->isArranging(); }, 120000));
    // Whatever the slices kept meanwhile, the next sort by date reads the new date.
    controller->setSortDescriptors({ SortDescriptor(QStringLiteral("name"), true) });
    ASSERT_TRUE(test::runUntil([this] { return !controller->isArranging(); }, 120000));
    controller->setSortDescriptors({ SortDescriptor(QStringLiteral("dateAdded"), false) });
    ASSERT_TRUE(test::runUntil([this] { return !controller->isArranging(); }, 120000));
    EXPECT_EQ(first(), changed);
    EXPECT_EQ(controller->arrangedObjects().size(), count);

    // And a change after that sort is seen too.
    CVItem* later = items.at(3);
    // Six years beat the five given to the item before, so this one has to take its place at the
    // front.
    later->setValueForKey(start.addYears(6), QStringLiteral("dateAdded"));
    context()->processPendingChanges();
    // Ascending first, so that the descending sort after it is again a new arrangement.
    controller->setSortDescriptors({ SortDescriptor(QStringLiteral("dateAdded"), true) });
    ASSERT_TRUE(test::runUntil([this] { return !controller->isArranging(); }, 120000));
    controller->setSortDescriptors({ SortDescriptor(QStringLiteral("dateAdded"), false) });
    ASSERT_TRUE(test::runUntil([this] { return !controller->isArranging(); }, 120000));
    EXPECT_EQ(first(), later);
}

} // namespace
