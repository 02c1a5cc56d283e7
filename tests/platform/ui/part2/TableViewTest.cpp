/*
 * Drives table and outline views as a user and a program would, with synthetic mouse, key, drag
 * and context-menu events as well as direct calls, and compares rows, selection and geometry.
 * Small data sources and delegates supply the rows, take part in decisions and record what they
 * were asked. Custom cells and table subclasses do the same for drawing, tracking, menus and
 * selection. Events go to the viewport, or to the header's, in that widget's coordinates. A view
 * has to be given columns, a source and a reload, or bindings, before its rows mean anything.
 */
#include "platform/core/KeyValueCoding.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/ui/cell/Cell.h"
#include "platform/ui/menu/Menu.h"
#include "platform/binding/ArrayController.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/table/DragImageSlideBack.h"
#include "platform/ui/table/OutlineView.h"
#include "platform/ui/table/OutlineViewDataSource.h"
#include "platform/ui/table/OutlineViewDelegate.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableHeaderCell.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/table/TableViewDelegate.h"
#include "tests/platform/binding/TestObjects.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace platform;

namespace {

// An outline over Person objects and their children.
class TreeSource : public OutlineViewDataSource {
public:
    // Owns the objects behind the items. Tests declare the source before the outline, so the
    // outline is destroyed first.
    std::vector<std::unique_ptr<test::Person>> owned;
    QVariantList roots;
    // The returned pointer stays valid when the vector grows, because the vector moves the
    // unique_ptrs and not the objects.
    test::Person* make(const char* name)
    {
        owned.push_back(std::make_unique<test::Person>(QString::fromLatin1(name)));
        return owned.back().get();
    }
    // An invalid variant stands for the invisible root, whose children are the roots list. The
    // other outline callbacks build on this one rule.
    QVariantList childrenOf(const QVariant& item) const
    {
        return item.isValid() ? toObject(item)->valueForKey("children").toList() : roots;
    }
    qsizetype numberOfChildrenOfItem(OutlineView*, const QVariant& item) override { return childrenOf(item).size(); }
    // QList::value gives an invalid variant for an index out of range instead of failing.
    QVariant child(OutlineView*, qsizetype index, const QVariant& item) override { return childrenOf(item).value(index); }
    // Expandability follows from the current children, so an item that loses its last child stops
    // being expandable at the next query.
    bool isItemExpandable(OutlineView*, const QVariant& item) override { return !childrenOf(item).isEmpty(); }
    QVariant objectValueForTableColumn(OutlineView*, TableColumn*, const QVariant& item) override
    {
        return valueForKey(item, "name");
    }
    // Stores the proposal before it redirects it, so a test can see both what the outline
    // suggested and where the drop ended up.
    unsigned validateDrop(OutlineView* outline, const DraggingInfo& info, const QVariant& item, qsizetype childIndex) override
    {
        proposed = { item, childIndex };
        mask = info.sourceOperationMask;
        // Everything dropped between rows goes onto the row "b".
        if (childIndex >= 0 && retarget.isValid())
            outline->setDropItem(retarget, -1);
        return DragOperation::Copy;
    }
    bool acceptDrop(OutlineView*, const DraggingInfo& info, const QVariant& item, qsizetype childIndex) override
    {
        accepted = { item, childIndex };
        // The string is read while the drop is being accepted, through the pasteboard in the
        // dragging info.
        data = info.pasteboard->stringForType("CVGroupsPboardType");
        return true;
    }
    // -2 is neither a child index nor the -1 used for a drop on an item, so an untouched value
    // shows that the source was not asked.
    std::pair<QVariant, qsizetype> proposed { QVariant(), -2 };
    std::pair<QVariant, qsizetype> accepted { QVariant(), -2 };
    QVariant retarget;
    unsigned mask = 0;
    QString data;
};

// Writes the visible tree as text, one dash per level: an item two levels below a root appears as
// "--w". One comparison thus covers order, depth and expansion.
QStringList shownRows(const OutlineView& outline)
{
    QStringList rows;
    for (qsizetype row = 0; row < outline.numberOfRows(); ++row)
        rows.append(QString(outline.levelForRow(row), QLatin1Char('-')) + valueForKey(outline.itemAtRow(row), "name").toString());
    return rows;
}

// Delivers one drag event directly, without a running drag. The mime data stays with the caller
// and has to live until the drop has been sent. QDragMoveEvent takes its type as an argument, so
// it serves for entering as well as moving.
void sendDrag(QWidget* target, QEvent::Type type, QPoint at, QMimeData* mime)
{
    if (type == QEvent::Drop) {
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    } else {
        QDragMoveEvent event(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier, type);
        QApplication::sendEvent(target, &event);
    }
}

} // namespace

TEST(OutlineViewTest, ReloadKeepsExpansionAndSelection)
{
    TreeSource source;
    test::Person* a = source.make("a");
    test::Person* b = source.make("b");
    test::Person* x = source.make("x");
    test::Person* z = source.make("z");
    test::Person* w = source.make("w");
    a->setChildren({ fromObject(z) });
    z->setChildren({ fromObject(w) });
    b->setChildren({ fromObject(x) });
    // The tree is a with z with w below it, and b with x below it.
    source.roots = { fromObject(a), fromObject(b) };

    OutlineView outline;
    outline.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    outline.setOutlineDataSource(&source);
    outline.resize(300, 300);
    outline.show();
    outline.reloadData();
    EXPECT_EQ(shownRows(outline), QStringList({ "a", "b" }));
    // The second argument opens the descendants too, which is why w shows without a separate call
    // for z.
    outline.expandItem(fromObject(a), true);
    EXPECT_EQ(shownRows(outline), QStringList({ "a", "-z", "--w", "b" }));
    // The row is looked up from the item, here row 2, so the test does not depend on a fixed
    // position.
    outline.selectRowIndexes({ outline.rowForItem(fromObject(w)) });

    // The model changes under the outline: a new first root, a renamed item.
    test::Person* c = source.make("c");
    source.roots.prepend(fromObject(c));
    w->setName(QStringLiteral("w2"));
    outline.reloadData();
    EXPECT_EQ(shownRows(outline), QStringList({ "c", "a", "-z", "--w2", "b" }));
    // The new first root pushes w from row 2 to row 3. The selection follows the item; had it kept
    // the row number, z would now be selected.
    EXPECT_EQ(outline.selectedRowIndexes(), QList<qsizetype>({ 3 }));
    // z was opened through its parent and must stay open across the reload in its own right.
    EXPECT_TRUE(outline.isItemExpanded(fromObject(z)));

    // Reloading one item with its children keeps what is open and selected elsewhere.
    test::Person* y = source.make("y");
    b->setChildren({ fromObject(x), fromObject(y) });
    outline.expandItem(fromObject(b));
    // With children included, the reload picks up the new y, while the open branch under a and the
    // selection in it are left alone.
    outline.reloadItem(fromObject(b), true);
    EXPECT_EQ(shownRows(outline), QStringList({ "c", "a", "-z", "--w2", "b", "-x", "-y" }));
    EXPECT_EQ(outline.selectedItems(), QVariantList({ fromObject(w) }));
    // The parent is known from the tree as loaded, not from the Person object itself.
    EXPECT_EQ(outline.parentForItem(fromObject(w)), fromObject(z));

    // An item removed from the model loses its selection; nothing else changes.
    z->setChildren({});
    outline.reloadData();
    EXPECT_EQ(shownRows(outline), QStringList({ "c", "a", "-z", "b", "-x", "-y" }));
    // Row 3 now shows b. The selection goes away with w rather than passing to whatever takes its
    // row.
    EXPECT_TRUE(outline.selectedRowIndexes().isEmpty());
}

TEST(OutlineViewTest, DropsAreRetargetedFromItemAndChildIndexToARow)
{
    TreeSource source;
    test::Person* a = source.make("a");
    test::Person* b = source.make("b");
    test::Person* c = source.make("c");
    source.roots = { fromObject(a), fromObject(b), fromObject(c) };
    OutlineView outline;
    outline.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    outline.setOutlineDataSource(&source);
    // Without this registration the drags below would not be offered to the data source.
    outline.registerForDraggedTypes({ "CVGroupsPboardType" });
    outline.resize(300, 300);
    outline.show();
    outline.reloadData();

    QMimeData mime;
    mime.setData(PasteboardTypes::mimeTypeForType("CVGroupsPboardType"), "tag list");
    // Carries two masks in one string. The second, 33, is the one that arrives in the dragging
    // info below.
    mime.setData(PasteboardTypes::MimeDragOperations, "49 33");
    // Below the last row: proposed as the end of the root's children, retargeted onto "b".
    source.retarget = fromObject(b);
    // The last of the three rows is row 2, so 20 below its bottom edge is empty space in the 300
    // high view.
    const QPoint below(20, int(outline.rectOfRow(2).bottom()) + 20);
    sendDrag(outline.viewport(), QEvent::DragEnter, below, &mime);
    EXPECT_EQ(source.proposed.first, QVariant());
    // An invalid item with index 3 is the end of the root's three children.
    EXPECT_EQ(source.proposed.second, 3);
    EXPECT_EQ(source.mask, 33u); // a drag from outside the program offers its outside mask
    EXPECT_EQ(outline.dropItem(), fromObject(b));
    // The same target seen from the table's side: b is row 1, and a child index of -1 becomes the
    // operation On.
    EXPECT_EQ(outline.dropRow(), 1);
    EXPECT_EQ(outline.dropOperation(), TableDropOperation::On);

    sendDrag(outline.viewport(), QEvent::Drop, below, &mime);
    // The drop arrives at the redirected place, not at the proposed root and index 3.
    EXPECT_EQ(source.accepted.first, fromObject(b));
    EXPECT_EQ(source.accepted.second, -1);
    EXPECT_EQ(source.data, "tag list");

    // In the middle of a row the proposal is the row's item itself; near its top edge, a place between.
    source.retarget = QVariant();
    const QRectF row2 = outline.rectOfRow(2);
    sendDrag(outline.viewport(), QEvent::DragEnter, row2.center().toPoint(), &mime);
    sendDrag(outline.viewport(), QEvent::DragMove, row2.center().toPoint(), &mime);
    EXPECT_EQ(source.proposed, std::make_pair(fromObject(c), qsizetype(-1)));
    sendDrag(outline.viewport(), QEvent::DragMove, QPoint(20, int(row2.top()) + 1), &mime);
    // One pixel below the top edge of row 2 counts as the gap above it, which is child index 2 of
    // the root, just before c.
    EXPECT_EQ(source.proposed, std::make_pair(QVariant(), qsizetype(2)));
    EXPECT_EQ(outline.dropRow(), 2);
    EXPECT_EQ(outline.dropOperation(), TableDropOperation::Above);

    // A drag without a registered type is not offered to the data source.
    QMimeData other;
    other.setText("plain");
    // Reset to the marker value, so that any call to validateDrop during the next event would be
    // visible.
    source.proposed = { QVariant(), -2 };
    sendDrag(outline.viewport(), QEvent::DragMove, row2.center().toPoint(), &other);
    EXPECT_EQ(source.proposed.second, -2);
}

namespace {

// Serves as both data source and delegate, so the tests pass the same object twice. The answers
// are fixed by row and column, and changes are recorded.
class RowsSource : public TableViewDataSource, public TableViewDelegate {
public:
    QStringList names = { "one", "two", "three", "four" };
    qsizetype numberOfRowsInTableView(TableView*) override { return names.size(); }
    QVariant objectValueForTableColumn(TableView*, TableColumn* column, qsizetype row) override
    {
        // Columns other than Name show the row number, which is enough for tests that need a
        // second column.
        return column->identifier() == "Name" ? QVariant(names.value(row)) : QVariant(row);
    }
    // Writes to names whatever the column, which is sound as long as Name is the one that can be
    // edited.
    void setObjectValue(TableView*, const QVariant& value, TableColumn*, qsizetype row) override { names[row] = value.toString(); }
    void sortDescriptorsDidChange(TableView* table, const QList<SortDescriptor>& old) override
    {
        // The old descriptors come as an argument and the new ones are read from the table, which
        // already holds them when this is called.
        oldKeys = old;
        newKeys = table->sortDescriptors();
    }
    unsigned validateDrop(TableView* table, const DraggingInfo&, qsizetype row, TableDropOperation) override
    {
        // Drops between rows go onto the row above the gap (and onto the last row past the end).
        table->setDropRow(std::clamp<qsizetype>(row - 1, 0, names.size() - 1), TableDropOperation::On);
        return DragOperation::Copy;
    }
    bool acceptDrop(TableView*, const DraggingInfo&, qsizetype row, TableDropOperation operation) override
    {
        dropped = { row, operation };
        return true;
    }
    // Row 2 is refused so that a click on it can be told apart from a click that selects.
    bool shouldSelectRow(TableView*, qsizetype row) override { return row != 2; }
    bool shouldEditTableColumn(TableView*, TableColumn* column, qsizetype) override { return column->identifier() == "Name"; }
    QList<SortDescriptor> oldKeys;
    QList<SortDescriptor> newKeys;
    // -1 is no valid row, so it marks that no drop has arrived yet.
    std::pair<qsizetype, TableDropOperation> dropped { -1, TableDropOperation::On };
};

} // namespace

TEST(TableViewTest, ColumnsEditingSortingAndDrops)
{
    UserDefaults defaults(test::makeTemporaryFolder() + "/defaults.plist");
    RowsSource source;
    TableView table;
    table.setUserDefaults(&defaults);
    table.setDataSource(&source);
    table.setDelegate(&source);
    TableColumn* name = table.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    TableColumn* size = table.addTableColumn(std::make_unique<TableColumn>("Size", "Size"));
    // Name alone gets a sort prototype; a click on the Size header therefore has nothing to sort
    // by.
    name->setSortDescriptorPrototype(SortDescriptor("name"));
    table.resize(400, 300);
    table.show();
    table.reloadData();
    EXPECT_EQ(table.numberOfRows(), 4);
    EXPECT_EQ(table.tableColumnWithIdentifier("Size"), size);
    EXPECT_EQ(table.columnWithIdentifier("Size"), 1);

    // A row the delegate refuses is not selected by a click.
    QMouseEvent press(QEvent::MouseButtonPress, table.rectOfRow(2).center(), table.viewport()->mapToGlobal(table.rectOfRow(2).center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Row 1 is selected first, so the check also shows that a refused click keeps the old
    // selection instead of clearing it.
    table.selectRowIndexes({ 1 });
    QApplication::sendEvent(table.viewport(), &press);
    EXPECT_EQ(table.selectedRowIndexes(), QList<qsizetype>({ 1 }));
    // The clicked row is recorded even though the delegate refused to select it.
    EXPECT_EQ(table.clickedRow(), 2);

    // Editing: the text starts selected, Tab writes it and ends the edit with movement 17.
    QVariantMap endInfo;
    // endInfo is both the observer's identity and the place where each end of editing leaves its
    // details, so a later edit overwrites the earlier result.
    NotificationCenter::defaultCenter().addObserver(&endInfo, TableView::TextDidEndEditingNotification, &table,
                                                    [&](const Notification& n) { endInfo = n.userInfo; });
    // The arguments are column, row and whether to select the text.
    table.editColumn(0, 1, true);
    auto* editor = table.viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->selectedText(), "two");
    EXPECT_EQ(table.editedRow(), 1);
    editor->setText("deux");
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // The key is sent straight to the editor, so the test does not depend on which widget has the
    // focus.
    QApplication::sendEvent(editor, &tab);
    EXPECT_EQ(source.names[1], "deux");
    EXPECT_EQ(endInfo.value(TableView::TextMovementKey), 17);
    // -1 says that no cell is being edited.
    EXPECT_EQ(table.editedRow(), -1);

    // Escape restores the stored value.
    table.editColumn(0, 0, true);
    // A line edit from the previous edit may still be among the viewport's children, so the right
    // one is found by the cell it covers.
    editor = nullptr;
    for (QLineEdit* candidate : table.viewport()->findChildren<QLineEdit*>())
        if (candidate->geometry().contains(table.frameOfCell(0, 0).center().toPoint()))
            editor = candidate;
    ASSERT_TRUE(editor);
    editor->setText("changed");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &escape);
    EXPECT_EQ(source.names[0], "one");
    // Cancelling posts the same notification as Tab but with another movement, so an observer can
    // tell the two endings apart.
    EXPECT_EQ(endInfo.value(TableView::TextMovementKey), 23);
    table.editColumn(1, 0); // not editable: nothing happens
    EXPECT_EQ(table.editedRow(), -1);
    // The callback writes to a local variable, so it is removed once the last edit has been
    // checked.
    NotificationCenter::defaultCenter().removeObserver(&endInfo);

    // A click on a sortable header sorts by its key; a second click turns the direction.
    Q_EMIT table.header()->sectionClicked(0);
    ASSERT_EQ(source.newKeys.size(), 1);
    EXPECT_TRUE(source.newKeys[0].ascending());
    Q_EMIT table.header()->sectionClicked(0);
    EXPECT_FALSE(source.newKeys[0].ascending());
    // The delegate's old list holds the direction from before the second click, which shows that
    // the two lists are not the same state read twice.
    EXPECT_TRUE(source.oldKeys[0].ascending());
    Q_EMIT table.header()->sectionClicked(1); // no sort key: nothing changes
    EXPECT_EQ(table.sortDescriptors().size(), 1);

    // Drops: between rows 2 and 3 retargeted onto row 1... as the data source decides.
    table.registerForDraggedTypes({ "CVItemsPboardType" });
    QMimeData mime;
    mime.setData(PasteboardTypes::mimeTypeForType("CVItemsPboardType"), "items");
    // One pixel inside row 2 is the gap above it. The source turns row 2 into 2 - 1 = 1 with On,
    // and that is what the drop must report.
    const QPoint gap(20, int(table.rectOfRow(2).top()) + 1);
    sendDrag(table.viewport(), QEvent::DragEnter, gap, &mime);
    sendDrag(table.viewport(), QEvent::Drop, gap, &mime);
    EXPECT_EQ(source.dropped, std::make_pair(qsizetype(1), TableDropOperation::On));

    // Rows touch without a gap, since QRectF::bottom is the exact lower edge.
    EXPECT_EQ(table.rectOfRow(1).top(), table.rectOfRow(0).bottom());
    EXPECT_EQ(table.rowAtPoint(table.rectOfRow(3).center()), 3);
    EXPECT_EQ(table.frameOfCell(1, 0).left(), table.rectOfColumn(1).left());
}

TEST(TableViewTest, ColumnStateIsSavedAndRestored)
{
    UserDefaults defaults(test::makeTemporaryFolder() + "/defaults.plist");
    RowsSource source;
    {
        // The inner scope destroys the first table before the second is built, leaving the
        // defaults as the one link between them.
        TableView table;
        table.setUserDefaults(&defaults);
        table.setDataSource(&source);
        table.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
        table.addTableColumn(std::make_unique<TableColumn>("Size", "Size"));
        table.addTableColumn(std::make_unique<TableColumn>("DateCreated", "Created"));
        table.setAutosaveName("ItemList");
        // Autosaving is switched on before the width, the visibility and the order change, so that
        // those changes are recorded.
        table.setAutosaveTableColumns(true);
        table.tableColumnWithIdentifier("Name")->setWidth(200);
        table.tableColumnWithIdentifier("DateCreated")->setHidden(true);
        // Size moves in front of Name.
        table.moveColumn(1, 0);
        // Qt numbers sections by their logical index, so DateCreated is still section 2 after
        // other columns have moved.
        EXPECT_TRUE(table.header()->isSectionHidden(2));
    }
    EXPECT_TRUE(defaults.hasKey("NSTableView Columns ItemList"));
    TableView table;
    table.setUserDefaults(&defaults);
    table.setDataSource(&source);
    // The columns are added in the first table's original order, with default widths. Any
    // difference seen afterwards must come from the saved state.
    table.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    table.addTableColumn(std::make_unique<TableColumn>("Size", "Size"));
    table.addTableColumn(std::make_unique<TableColumn>("DateCreated", "Created"));
    table.setAutosaveName("ItemList");
    table.setAutosaveTableColumns(true);
    // The order has been restored, not just the widths: Size comes first although it was added
    // second.
    EXPECT_EQ(table.tableColumns()[0]->identifier(), "Size");
    EXPECT_EQ(table.tableColumnWithIdentifier("Name")->width(), 200);
    EXPECT_TRUE(table.tableColumnWithIdentifier("DateCreated")->isHidden());
    EXPECT_TRUE(table.header()->isSectionHidden(2));
}

TEST(TableViewTest, ColumnsBoundToAnArrayController)
{
    // Owns the objects in their order of creation: delta, alpha, charlie. The table shows them
    // sorted, so an index here is not a row number.
    std::vector<std::unique_ptr<test::Person>> people;
    QVariantList content;
    for (const char* name : { "delta", "alpha", "charlie" }) {
        people.push_back(std::make_unique<test::Person>(QString::fromLatin1(name)));
        content.append(fromObject(people.back().get()));
    }
    ArrayController controller;
    // Needed for the edit below, after which the controller has to sort again without being told.
    controller.setAutomaticallyRearrangesObjects(true);
    controller.setSortDescriptors({ SortDescriptor("name") });
    controller.setContent(content);

    TableView table;
    TableColumn* name = table.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    // Binding the column is enough to give the table its rows; no data source is set in this test.
    ASSERT_TRUE(bind(name, "value", &controller, "arrangedObjects.name"));
    ASSERT_TRUE(bind(&table, "selectionIndexes", &controller, "selectionIndexes"));
    table.resize(300, 200);
    table.show();
    EXPECT_EQ(table.numberOfRows(), 3);
    // Sorted by name the rows are alpha, charlie, delta.
    EXPECT_EQ(table.itemModel()->index(0, 0).data().toString(), "alpha");
    EXPECT_EQ(table.selectedRowIndexes(), QList<qsizetype>({ 0 })); // the controller avoids an empty selection

    // Selection both ways.
    table.selectRowIndexes({ 2 });
    // Row 2 is delta, the first object created.
    EXPECT_EQ(controller.selectedObjects(), QVariantList({ fromObject(people[0].get()) }));
    controller.setSelectionIndex(1);
    EXPECT_EQ(table.selectedRowIndexes(), QList<qsizetype>({ 1 }));

    // An edit goes to the arranged object; the controller re-sorts and the table follows, selection included.
    table.setObjectValueFor(QStringLiteral("zulu"), name, qint64(1));
    EXPECT_EQ(people[2]->name(), QVariant("zulu"));
    EXPECT_EQ(table.itemModel()->index(2, 0).data().toString(), "zulu");
    EXPECT_EQ(table.selectedRowIndexes(), QList<qsizetype>({ 2 }));

    // The table's sort order bound to the controller's: a header click re-sorts the controller.
    name->setSortDescriptorPrototype(SortDescriptor("name"));
    ASSERT_TRUE(bind(&table, "sortDescriptors", &controller, "sortDescriptors"));
    // Binding copies the controller's order into the table, which has not been given one of its
    // own.
    EXPECT_EQ(table.sortDescriptors(), QList<SortDescriptor>({ SortDescriptor("name") }));
    // The column is already sorted in ascending order, so this first click turns the direction.
    // The rows become zulu, delta, alpha, and the selected zulu moves to row 0.
    Q_EMIT table.header()->sectionClicked(0);
    EXPECT_EQ(controller.sortDescriptors(), QList<SortDescriptor>({ SortDescriptor("name", false) }));
    EXPECT_EQ(table.itemModel()->index(0, 0).data().toString(), "zulu");
    EXPECT_EQ(table.selectedRowIndexes(), QList<qsizetype>({ 0 }));
    // The bindings are undone while the table, the column and the controller all still exist.
    unbind(name, "value");
    unbind(&table, "selectionIndexes");
    unbind(&table, "sortDescriptors");
}

namespace {

// A cell that notes what it is asked to draw.
class RecordingCell : public Cell {
public:
    // One cell draws many rows in turn with a changing value, so value, frame and highlight are
    // copied at the moment of drawing. Nothing is painted.
    void drawWithFrame(const QRectF& frame, View*) override { drawn.append({ objectValue().toString(), frame, isHighlighted() }); }
    struct Drawn {
        QString value;
        QRectF frame;
        bool highlighted;
    };
    QList<Drawn> drawn;
};

// Changes what is drawn at two points: the value just before a cell is displayed, and the choice
// of the cell itself.
class CellDelegate : public TableViewDelegate {
public:
    void willDisplayDataCell(TableView*, Cell* cell, TableColumn*, qsizetype row) override
    {
        // Affects the drawing alone: the source still holds "one" for this row.
        if (row == 0)
            cell->setObjectValue(QStringLiteral("first"));
    }
    // Row 2 draws with a cell of its own, row 3 with one cell across the whole row.
    Cell* dataCellForTableColumn(TableView* table, TableColumn* column, qsizetype row) override
    {
        // A null column is the question whether one cell should span the whole row. Returning null
        // lets the columns draw it as usual.
        if (!column)
            return row == 3 ? &headingCell : nullptr;
        // The remaining rows go to the base class, which leads to the cell set on the column.
        return row == 2 ? &ownCell : TableViewDelegate::dataCellForTableColumn(table, column, row);
    }
    RecordingCell ownCell;
    RecordingCell headingCell;
};

} // namespace

TEST(TableViewTest, RowsDrawThroughTheColumnsDataCell)
{
    RowsSource source;
    CellDelegate delegate;
    TableView table;
    table.setDataSource(&source);
    table.setDelegate(&delegate);
    TableColumn* name = table.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    auto cell = std::make_unique<RecordingCell>();
    // Ownership moves to the column in the next step, so a plain pointer is kept for reading the
    // records.
    RecordingCell* recording = cell.get();
    name->setDataCell(std::move(cell));
    table.addTableColumn(std::make_unique<TableColumn>("Size", "Size"));
    table.resize(300, 200);
    table.reloadData();
    table.selectRowIndexes({ 1 });
    // Grabbing renders the widget at once, so the records are complete when the call returns,
    // without showing the table.
    table.grab();
    ASSERT_GE(recording->drawn.size(), 2);
    QStringList values;
    // Rows are drawn from the top, so the first two records are rows 0 and 1. "first" in place of
    // "one" shows that the delegate ran before the drawing.
    for (const auto& d : recording->drawn.mid(0, 2))
        values.append(d.value);
    EXPECT_EQ(values, QStringList({ "first", "two" }));
    EXPECT_TRUE(recording->drawn[1].highlighted);
    EXPECT_FALSE(recording->drawn[0].highlighted);
    // The cell gets the same frame that the table reports for column 0, row 1.
    EXPECT_EQ(recording->drawn[1].frame, table.frameOfCell(0, 1));
    ASSERT_FALSE(delegate.ownCell.drawn.isEmpty());
    // Row 2 reached the delegate's own cell with its value already set.
    EXPECT_EQ(delegate.ownCell.drawn[0].value, "three");
    ASSERT_FALSE(delegate.headingCell.drawn.isEmpty());
    EXPECT_EQ(delegate.headingCell.drawn[0].value, "four");
    // The spanning cell is as wide as both columns together.
    EXPECT_EQ(delegate.headingCell.drawn[0].frame.width(), table.rectOfColumn(0).width() + table.rectOfColumn(1).width());
}

namespace {

// A header cell that notes its titles and frames, drawing the standard header look as well.
class RecordingHeaderCell : public TableHeaderCell {
public:
    // Records first and then draws through the base class, so the header still looks standard.
    void drawWithFrame(const QRectF& frame, View* view) override
    {
        bool ascending = false;
        const bool sorted = isSortedColumn(&ascending);
        // The flag is true for a column sorted in ascending order; an unsorted column and a
        // descending one both give false.
        drawn.append({ stringValue(), frame, sorted && ascending });
        TableHeaderCell::drawWithFrame(frame, view);
    }
    struct Drawn {
        QString title;
        QRectF frame;
        bool sortedAscending;
    };
    QList<Drawn> drawn;
};

} // namespace

TEST(TableViewTest, HeaderCellsAndCornerView)
{
    RowsSource source;
    TableView table;
    table.setDataSource(&source);
    TableColumn* name = table.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    TableColumn* size = table.addTableColumn(std::make_unique<TableColumn>("Size", "Size"));
    name->setSortDescriptorPrototype(SortDescriptor("name"));
    auto header = std::make_unique<RecordingHeaderCell>();
    RecordingHeaderCell* recording = header.get();
    name->setHeaderCell(std::move(header));
    // Set from code, without a click, and still has to reach the header cell as its sort state.
    table.setSortDescriptors({ SortDescriptor("name") });
    auto* corner = new View(QRectF(0, 0, 15, 17));
    table.setCornerView(corner);
    table.resize(300, 40); // short enough for a vertical scroller
    table.reloadData();
    table.show();
    table.grab();
    ASSERT_FALSE(recording->drawn.isEmpty());
    // The header may be drawn more than once, so the last record is the one that reflects the
    // current state.
    EXPECT_EQ(recording->drawn.last().title, "Name");
    EXPECT_TRUE(recording->drawn.last().sortedAscending);
    EXPECT_EQ(recording->drawn.last().frame.width(), name->width());
    EXPECT_EQ(size->headerCell(), nullptr); // drawn the standard way
    EXPECT_FALSE(recording->isHighlightedColumn());
    table.setHighlightedTableColumn(name);
    EXPECT_TRUE(recording->isHighlightedColumn());
    // Removing the highlighted column must also clear the table's reference to it. Neither name
    // nor recording is used after this point.
    table.removeTableColumn(name);
    EXPECT_EQ(table.highlightedTableColumn(), nullptr);

    // The corner view sits beside the header, above the vertical scroller, and belongs to the table.
    EXPECT_EQ(table.cornerView(), corner);
    EXPECT_TRUE(table.isAncestorOf(corner));
    // The corner fills the header's height, not the 17 it was created with.
    EXPECT_EQ(corner->height(), table.header()->sizeHint().height());
    // Its left edge, in the table's coordinates, lies at or beyond the right edge of the viewport.
    EXPECT_GE(corner->mapTo(&table, QPoint(0, 0)).x(), table.viewport()->width());
    // A QPointer becomes null when its object is destroyed. It is checked right after the
    // replacement, so the table has to delete the old corner at once and not later.
    QPointer<View> watch(corner);
    table.setCornerView(nullptr);
    EXPECT_TRUE(watch.isNull());
}

namespace {

// Collects the final operation of each drag, so a test can check both the number and the order of
// the reports.
class EndedDelegate : public TableViewDelegate {
public:
    void dragOperationDidEnd(TableView*, unsigned operation) override { ended.append(operation); }
    QList<unsigned> ended;
};

// Notes where a widget stands when it is closed.
class ClosePositionRecorder : public QObject {
public:
    // Returning false lets the event continue to the widget, so watching does not change how it
    // closes.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            positions.append(static_cast<QWidget*>(watched)->pos());
        return false;
    }
    QList<QPoint> positions;
};

// The slide is a top-level window that the table does not hand out, so it is searched for among
// the application's windows.
QList<DragImageSlideBack*> slidingImages()
{
    QList<DragImageSlideBack*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* slide = qobject_cast<DragImageSlideBack*>(widget))
            found.append(slide);
    return found;
}

} // namespace

TEST(TableViewTest, RefusedDragSlidesBackAndTheEndReachesTheDelegate)
{
    EndedDelegate delegate;
    TableView table;
    table.setDelegate(&delegate);
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);

    // Accepted: no slide, the operation goes to the delegate.
    table.draggedImageEndedAt(image, QPoint(300, 200), QPoint(10, 20), DragOperation::Copy);
    EXPECT_TRUE(slidingImages().isEmpty());
    // Refused: the image returns from where it was let go to where it began, then goes away.
    table.draggedImageEndedAt(image, QPoint(300, 200), QPoint(10, 20), DragOperation::None);
    ASSERT_EQ(slidingImages().size(), 1);
    // The slide deletes itself at the end, and a QPointer makes it possible to ask about it after
    // that.
    QPointer<DragImageSlideBack> slide = slidingImages().first();
    EXPECT_EQ(slide->pos(), QPoint(300, 200));
    EXPECT_EQ(slide->size(), image.size());
    // Where it stands is read as it closes: polling the position can miss the last step when the slide
    // closes between two polls on a busy machine.
    ClosePositionRecorder closing;
    slide->installEventFilter(&closing);
    // The first wait ends when the slide is closed or already gone, the second when it is
    // destroyed. The time limit is generous because the wait stops as soon as the condition holds.
    EXPECT_TRUE(test::runUntil([&] { return slide.isNull() || !slide->isVisible(); }, 30000));
    // Exactly one close, at the starting point, shows that the movement ran to its end.
    EXPECT_EQ(closing.positions, QList<QPoint>({ QPoint(10, 20) }));
    EXPECT_TRUE(test::runUntil([&] { return slide.isNull(); }, 30000));
    // The delegate hears of both endings, the refused one included, whether or not an image
    // slides.
    EXPECT_EQ(delegate.ended, QList<unsigned>({ DragOperation::Copy, DragOperation::None }));

    table.setSlidesBackRefusedDrags(false);
    table.draggedImageEndedAt(image, QPoint(300, 200), QPoint(10, 20), DragOperation::None);
    EXPECT_TRUE(slidingImages().isEmpty());
}

namespace {

// A table that records the phases of drags over it and the row drags it starts (without running them).
class PhaseTable : public TableView {
public:
    unsigned draggingEntered(const DraggingInfo& info) override
    {
        ++entered;
        return TableView::draggingEntered(info);
    }
    void draggingExited() override
    {
        ++exited;
        TableView::draggingExited();
    }
    void concludeDragOperation(const DraggingInfo&) override { ++concluded; }
    // Records the rows the table wants to drag and then refuses, so that no real drag begins and
    // blocks the test.
    bool writeRowsToPasteboard(const QList<qsizetype>& rows, Pasteboard&) override
    {
        dragged.append(rows);
        return false;
    }
    int entered = 0;
    int exited = 0;
    int concluded = 0;
    QList<QList<qsizetype>> dragged;
};

// The buttons are passed in, since a press and a move have the left button held while a release
// has none.
void sendMouse(QWidget* viewport, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

} // namespace

TEST(TableViewTest, VisibleRectScrollingDragPhasesAndVerticalMotion)
{
    RowsSource source;
    // Adds 96 rows to the four there are, far more than a view 200 high can show, so scrolling has
    // an effect.
    for (int i = 4; i < 100; ++i)
        source.names.append(QString::number(i));
    PhaseTable table;
    table.setDataSource(&source);
    table.setDelegate(&source);
    table.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    table.resize(300, 200);
    table.show();
    table.reloadData();

    // Visible rectangles: rows are met in viewport coordinates, the place to return to in the table's own.
    EXPECT_EQ(table.documentVisibleRect().top(), 0);
    EXPECT_TRUE(table.rowsInRect(table.visibleRect()).contains(0));
    table.scrollRowToVisible(80);
    // Kept to return to this exact place later, together with the rows shown there.
    const QRectF saved = table.documentVisibleRect();
    const QList<qsizetype> shown = table.rowsInRect(table.visibleRect());
    EXPECT_GT(saved.top(), 0);
    EXPECT_TRUE(shown.contains(80));
    // Row rectangles are in viewport coordinates: after scrolling, row 80 meets the visible
    // rectangle and row 0 lies outside it.
    EXPECT_TRUE(table.rectOfRow(80).intersects(table.visibleRect()));
    EXPECT_FALSE(table.rectOfRow(0).intersects(table.visibleRect()));
    table.scrollRowToVisible(0);
    EXPECT_EQ(table.documentVisibleRect().top(), 0);
    table.scrollRectToVisible(saved);
    // The saved rectangle has the size of the view, so scrolling to it must restore the position
    // exactly, not just bring part of it into sight.
    EXPECT_EQ(table.documentVisibleRect(), saved);
    EXPECT_EQ(table.rowsInRect(table.visibleRect()), shown);
    // A rect below the view is scrolled to the bottom edge, one inside it does not move the view.
    table.scrollRectToVisible(QRectF(0, 0, 10, 10));
    // Measured from one row's top to the next, so the numbers below hold whatever row height the
    // style gives.
    const double rowHeight = table.rectOfRow(1).top() - table.rectOfRow(0).top();
    // In content coordinates, where row 30 starts at 30 row heights from the top.
    const QRectF row30(0, 30 * rowHeight, 10, rowHeight);
    table.scrollRectToVisible(row30);
    // The view moves by the least that shows the whole rectangle, so row 30 ends at the lower edge
    // and not at the top.
    EXPECT_EQ(table.documentVisibleRect().bottom(), row30.bottom());
    const QRectF before = table.documentVisibleRect();
    // One row below the visible top, and so already in sight.
    table.scrollRectToVisible(QRectF(0, before.top() + rowHeight, 10, rowHeight));
    EXPECT_EQ(table.documentVisibleRect(), before);

    // Drag phases: in and out, in and dropped.
    table.registerForDraggedTypes({ "CVItemsPboardType" });
    QMimeData mime;
    mime.setData(PasteboardTypes::mimeTypeForType("CVItemsPboardType"), "items");
    // The view is still scrolled, so the point is taken from the first row actually shown and is
    // certain to lie in the viewport.
    const QPoint inside = table.rectOfRow(table.rowsInRect(table.visibleRect()).first()).center().toPoint();
    sendDrag(table.viewport(), QEvent::DragEnter, inside, &mime);
    QDragLeaveEvent leave;
    QApplication::sendEvent(table.viewport(), &leave);
    // The tuple holds entered, exited and concluded, in that order.
    EXPECT_EQ(std::make_tuple(table.entered, table.exited, table.concluded), std::make_tuple(1, 1, 0));
    sendDrag(table.viewport(), QEvent::DragEnter, inside, &mime);
    sendDrag(table.viewport(), QEvent::Drop, inside, &mime);
    // A drop ends the drag through the conclusion and not through leaving, so the exit count stays
    // at 1.
    EXPECT_EQ(std::make_tuple(table.entered, table.exited, table.concluded), std::make_tuple(2, 1, 1));

    // A pressed selected row dragged downwards starts a drag unless vertical motion is kept for selecting.
    table.scrollRowToVisible(0);
    // Selects row 1 anew each time, since an earlier gesture may have changed the selection. The
    // way is cut into four moves: two row heights become steps of half a row, as a hand would
    // move.
    const auto pressAndMove = [&](const QPointF& by) {
        table.selectRowIndexes({ 1 });
        const QPointF start(20, table.rectOfRow(1).center().y());
        sendMouse(table.viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            sendMouse(table.viewport(), QEvent::MouseMove, start + by * step / 4, Qt::LeftButton);
        sendMouse(table.viewport(), QEvent::MouseButtonRelease, start + by, Qt::NoButton);
    };
    pressAndMove(QPointF(0, 2 * rowHeight));
    // The outer list has one entry per drag that was about to start, and the inner one holds its
    // rows.
    EXPECT_EQ(table.dragged, QList<QList<qsizetype>>({ { 1 } }));
    table.setVerticalMotionCanBeginDrag(false);
    pressAndMove(QPointF(0, 2 * rowHeight));
    // With vertical dragging off, the same gesture adds no entry.
    EXPECT_EQ(table.dragged.size(), 1);
    // 60 across and 3 down is mainly horizontal, so it still starts a drag.
    pressAndMove(QPointF(60, 3));
    EXPECT_EQ(table.dragged.size(), 2);
}

namespace {

// Hides the triangle of group rows, and can hold the selection while an edit elsewhere is pending.
class SectionDelegate : public OutlineViewDelegate {
public:
    // The same list decides whether a row is a group and whether its triangle is hidden.
    bool isGroupItem(OutlineView*, const QVariant& item) override { return groups.contains(item); }
    bool shouldShowOutlineCellForItem(OutlineView*, const QVariant& item) override { return !groups.contains(item); }
    // Counts every question, so a test can show that a click was put to the delegate and refused,
    // rather than lost on the way.
    bool selectionShouldChange(OutlineView*) override
    {
        ++asked;
        return allowChange;
    }
    QVariantList groups;
    bool allowChange = true;
    int asked = 0;
};

} // namespace

TEST(OutlineViewTest, HiddenTrianglesAndHeldSelection)
{
    TreeSource source;
    test::Person* section = source.make("section");
    test::Person* folder = source.make("folder");
    test::Person* leaf = source.make("leaf");
    test::Person* inner = source.make("inner");
    section->setChildren({ fromObject(folder) });
    folder->setChildren({ fromObject(inner) });
    source.roots = { fromObject(section), fromObject(leaf) };
    SectionDelegate delegate;
    delegate.groups = { fromObject(section) };

    OutlineView outline;
    outline.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    outline.setOutlineDataSource(&source);
    outline.setOutlineDelegate(&delegate);
    outline.resize(300, 300);
    outline.show();
    outline.reloadData();
    // Without the second argument just this item opens, so folder is visible but still closed.
    outline.expandItem(fromObject(section));
    EXPECT_EQ(shownRows(outline), QStringList({ "section", "-folder", "leaf" }));

    // The group row has no triangle, an expandable row has one at its level, a leaf has none.
    EXPECT_TRUE(outline.frameOfOutlineCellAtRow(0).isEmpty());
    const QRectF folderTriangle = outline.frameOfOutlineCellAtRow(1);
    ASSERT_FALSE(folderTriangle.isEmpty());
    // folder is at level 1, so its triangle starts one indentation from the left and is one
    // indentation wide.
    EXPECT_EQ(folderTriangle.left(), outline.indentation());
    EXPECT_EQ(folderTriangle.width(), outline.indentation());
    EXPECT_TRUE(outline.frameOfOutlineCellAtRow(2).isEmpty());
    // The outline has three rows, and a row past the end gives an empty frame.
    EXPECT_TRUE(outline.frameOfOutlineCellAtRow(7).isEmpty());

    // A click where the group's triangle would be selects the row and leaves it open; the folder's
    // triangle opens the folder.
    const auto click = [&](const QPointF& at) {
        sendMouse(outline.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendMouse(outline.viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
    };
    // Half an indentation from the left is where a root's triangle would have its middle.
    click(QPointF(outline.indentation() / 2, outline.rectOfRow(0).center().y()));
    EXPECT_TRUE(outline.isItemExpanded(fromObject(section)));
    EXPECT_EQ(outline.selectedRowIndexes(), QList<qsizetype>({ 0 }));
    click(folderTriangle.center());
    EXPECT_TRUE(outline.isItemExpanded(fromObject(folder)));
    EXPECT_EQ(shownRows(outline), QStringList({ "section", "-folder", "--inner", "leaf" }));

    // While the delegate holds the selection, clicks leave it; code may still select.
    delegate.allowChange = false;
    // The clicks above have already raised the counter, so it starts again from zero.
    delegate.asked = 0;
    // Row 3 is leaf, now that inner has pushed it down by one.
    click(QPointF(60, outline.rectOfRow(3).center().y()));
    EXPECT_GT(delegate.asked, 0);
    EXPECT_EQ(outline.selectedRowIndexes(), QList<qsizetype>({ 0 }));
    // The delegate still refuses here, and yet the selection changes: the question is put for user
    // actions and does not block a call from code.
    outline.selectRowIndexes({ 2 });
    EXPECT_EQ(outline.selectedRowIndexes(), QList<qsizetype>({ 2 }));
    delegate.allowChange = true;
    click(QPointF(60, outline.rectOfRow(3).center().y()));
    EXPECT_EQ(outline.selectedRowIndexes(), QList<qsizetype>({ 3 }));
}

namespace {

// A five-step rating: the right half of its frame is trackable and the mouse sets the value by where it
// goes up. It reaches its table through its control view.
class RatingCell : public Cell {
public:
    unsigned hitTestForEvent(const Event& event, const QRectF& frame, View* view) override
    {
        const QPointF point = locationInView(event, view);
        // Without a view there are no coordinates to compare, so this counts as a miss.
        if (!view || !view->mouseInRect(point, frame))
            return CellHitNone;
        // The left half counts as content but not as trackable, so a press there is handled as an
        // ordinary selection.
        return point.x() >= frame.center().x() ? CellHitContentArea | CellHitTrackableArea : CellHitContentArea;
    }
    bool startTrackingAt(const QPointF&, View* view) override
    {
        // Also tells the test that tracking began: the pointer stays null until then.
        table = TableView::tableViewForControlView(view);
        return true;
    }
    void stopTracking(const QPointF&, const QPointF& stop, View*, bool mouseIsUp) override
    {
        // The position is cut to whole pixels before the integer division, so 137.5 gives 13. If
        // tracking stops without the mouse going up, the old value stays.
        if (mouseIsUp)
            setObjectValue(qint64(stop.x()) / 10);
    }
    TableView* table = nullptr;
};

// Records each written value with its column and row instead of changing the names, so a test can
// also show that nothing was written.
class RatingSource : public RowsSource {
public:
    void setObjectValue(TableView*, const QVariant& value, TableColumn* column, qsizetype row) override
    {
        written.append({ column->identifier(), row, value.toLongLong() });
    }
    // The selection is looked at when the press arrives. The click that selects a row therefore
    // does not track, and the next one on it does.
    bool shouldTrackCell(TableView* table, Cell*, TableColumn*, qsizetype row) override { return table->isRowSelected(row); }
    QList<std::tuple<QString, qsizetype, qint64>> written;
};

} // namespace

TEST(TableViewTest, DataCellsTrackClicksTheDelegateAllows)
{
    RatingSource source;
    TableView table;
    table.setDataSource(&source);
    table.setDelegate(&source);
    table.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    TableColumn* rating = table.addTableColumn(std::make_unique<TableColumn>("Rating", "Rating"));
    rating->setWidth(100);
    auto owned = std::make_unique<RatingCell>();
    RatingCell* cell = owned.get();
    rating->setDataCell(std::move(owned));
    table.resize(400, 200);
    table.show();
    table.reloadData();
    table.selectRowIndexes({ 0 });

    // The release is posted before the press is sent, so that a cell tracking inside the press
    // finds it in the event queue. If nothing takes it there, processEvents delivers it
    // afterwards. A posted event belongs to Qt, hence the new; the press lives on the stack.
    const auto click = [&](qsizetype row, double x, double upX) {
        const double y = table.rectOfRow(row).center().y();
        const QPointF up(upX, y);
        QCoreApplication::postEvent(table.viewport(), new QMouseEvent(QEvent::MouseButtonRelease, up, table.viewport()->mapToGlobal(up),
                                                                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), table.viewport()->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &press);
        QCoreApplication::processEvents();
    };
    // Taken from row 0 but used for its horizontal edges, which are the same in every row.
    const QRectF frame = table.frameOfCell(1, 0);

    // A click on an unselected row only selects it: the delegate lets selected rows track.
    click(1, frame.right() - 10, frame.right() - 10);
    EXPECT_EQ(table.selectedRowIndexes(), QList<qsizetype>({ 1 }));
    EXPECT_TRUE(source.written.isEmpty());
    EXPECT_EQ(cell->table, nullptr);

    // On the selected row the cell tracks; a column that is not editable keeps the value to itself.
    rating->setEditable(false);
    click(1, frame.right() - 10, frame.right() - 12);
    // Tracking did run this time, so the missing write is due to the column and not to the
    // delegate.
    EXPECT_EQ(cell->table, &table);
    EXPECT_TRUE(source.written.isEmpty());
    rating->setEditable(true);
    click(1, frame.right() - 10, frame.right() - 30);
    ASSERT_EQ(source.written.size(), 1);
    // Uses the same arithmetic as the cell, so the expected value does not depend on where the
    // column happens to lie.
    EXPECT_EQ(source.written[0], std::make_tuple(QString("Rating"), qsizetype(1), qint64(frame.right() - 30) / 10));
    EXPECT_EQ(table.clickedRow(), 1);
    EXPECT_EQ(table.clickedColumn(), 1);
    // The part of the cell that does not track selects as usual.
    click(3, frame.left() + 5, frame.left() + 5);
    EXPECT_EQ(table.selectedRowIndexes(), QList<qsizetype>({ 3 }));
    // Still the one value from the tracked click.
    EXPECT_EQ(source.written.size(), 1);
    EXPECT_EQ(TableView::tableViewForControlView(nullptr), nullptr);
}

namespace {

// Selects a file name without its extension when editing starts, once it knows its table.
class FileNameCell : public Cell {
public:
    std::pair<int, int> selectionForEditingText(const QString& text, const QRectF&, View* view) const override
    {
        // If the view belongs to no table, the base class decides.
        if (!TableView::tableViewForControlView(view))
            return Cell::selectionForEditingText(text, {}, view);
        const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
        // "Report.pdf" has its last dot at 6, so the first six characters are selected. With no
        // dot, or with one at the very start, the whole name is taken. In "a.tar.gz" the last dot
        // counts and "a.tar" is selected.
        return { 0, int(dot > 0 ? dot : text.size()) };
    }
};

} // namespace

TEST(TableViewTest, TheColumnsCellChoosesTheTextSelectedForEditing)
{
    RowsSource source;
    source.names = { "Report.pdf", "README" };
    TableView table;
    table.setDataSource(&source);
    table.setDelegate(&source);
    TableColumn* name = table.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    table.resize(300, 200);
    table.show();
    table.reloadData();
    // Opens an edit, reads the selected text and cancels with Escape, so that the source keeps its
    // names and the next call starts from a closed editor. Asking for a visible editor over the
    // cell passes by those of earlier edits.
    const auto selectedWhenEditing = [&](qsizetype row, bool select = true) {
        table.editColumn(0, row, select);
        QString selected;
        for (QLineEdit* editor : table.viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible() && editor->geometry().contains(table.frameOfCell(0, row).center().toPoint())) {
                selected = editor->selectedText();
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(editor, &escape);
            }
        return selected;
    };
    // Without a data cell all of it; with the file-name cell the name before its extension.
    EXPECT_EQ(selectedWhenEditing(0), "Report.pdf");
    // Set after the first check, which needed the column without a data cell.
    name->setDataCell(std::make_unique<FileNameCell>());
    EXPECT_EQ(selectedWhenEditing(0), "Report");
    // A name without a dot is selected whole.
    EXPECT_EQ(selectedWhenEditing(1), "README");
    // Editing without selecting leaves nothing selected (the caret at the end).
    EXPECT_EQ(selectedWhenEditing(0, false), "");
}

namespace {

// Answers its own menu for clicks on the last row, the table's menu elsewhere.
class MenuTable : public TableView {
public:
    Menu* menuForEvent(const Event& event) override
    {
        // The event carries window coordinates. A null view stands for the window, and the result
        // is in the viewport coordinates that rowAtPoint expects.
        const QPointF point = cellControlView()->convertPointFromView(event.locationInWindow(), nullptr);
        clickedAt = rowAtPoint(point);
        // The row is stored before the menu is chosen, so a test can check it even when no menu
        // comes up.
        return clickedAt == numberOfRows() - 1 ? &lastRowMenu : TableView::menuForEvent(event);
    }
    Menu lastRowMenu { QStringLiteral("Last") };
    // -2 stands for no click so far.
    qsizetype clickedAt = -2;
};

} // namespace

TEST(TableViewTest, ContextMenusOfRowsAndHeader)
{
    RowsSource source;
    MenuTable table;
    table.setDataSource(&source);
    table.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    table.resize(300, 200);
    table.show();
    table.reloadData();
    // Returns whether the event was accepted, which is how the table says that a menu will be
    // shown.
    const auto contextClick = [](QWidget* widget, const QPoint& at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
        return event.isAccepted();
    };
    const QPoint row1 = table.rectOfRow(1).center().toPoint();
    const QPoint row3 = table.rectOfRow(3).center().toPoint();

    // No menu: the click is left to others.
    EXPECT_FALSE(contextClick(table.viewport(), row1));
    // The table asked for a menu, with the right row, and got none; the click was not simply
    // overlooked.
    EXPECT_EQ(table.clickedAt, 1);
    Menu rows(QStringLiteral("Rows"));
    table.setMenu(&rows);
    EXPECT_TRUE(contextClick(table.viewport(), row1));
    // The event returns before the menu has to be on screen, so its appearance is waited for.
    EXPECT_TRUE(test::runUntil([&] { return rows.qMenu()->isVisible(); }, 30000));
    // Closed again, so that the later check can tell that the table's menu did not open a second
    // time.
    rows.qMenu()->hide();
    EXPECT_TRUE(contextClick(table.viewport(), row3));
    EXPECT_EQ(table.clickedAt, 3);
    EXPECT_TRUE(test::runUntil([&] { return table.lastRowMenu.qMenu()->isVisible(); }, 30000));
    EXPECT_FALSE(rows.qMenu()->isVisible());
    table.lastRowMenu.qMenu()->hide();

    // The header has a menu of its own.
    EXPECT_FALSE(contextClick(table.header()->viewport(), QPoint(10, 5)));
    Menu columns(QStringLiteral("Columns"));
    table.setHeaderMenu(&columns);
    EXPECT_TRUE(contextClick(table.header()->viewport(), QPoint(10, 5)));
    EXPECT_TRUE(test::runUntil([&] { return columns.qMenu()->isVisible(); }, 30000));
    columns.qMenu()->hide();
}

namespace {

// Fills every run of selected rows in one colour of its own, as a gradient selection would.
class OwnSelectionTable : public TableView {
public:
    void highlightSelectionInClipRect(QPainter& painter, const QRectF& clipRect) override
    {
        ++passes;
        // Each rectangle is cut to the area being redrawn, so nothing outside it is painted.
        for (qsizetype row : selectedRowIndexes())
            painter.fillRect(rectOfRow(row).intersected(clipRect), QColor(200, 30, 30));
    }
    int passes = 0;
};

} // namespace

TEST(TableViewTest, ASubclassDrawsItsOwnSelection)
{
    RowsSource source;
    OwnSelectionTable table;
    table.setDataSource(&source);
    table.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    table.resize(300, 200);
    table.reloadData();
    table.selectRowIndexes({ 1 });
    // Renders the viewport afresh and reads one pixel, 3 inside the cell's right edge and halfway
    // down the row. The image is in device pixels, so the point is scaled by the pixel ratio
    // before it is looked up.
    const auto colourAt = [&](qsizetype row) {
        const QImage image = table.viewport()->grab().toImage();
        const QPoint at(int(table.frameOfCell(0, row).right()) - 3, int(table.rectOfRow(row).center().y()));
        return image.pixelColor(at * image.devicePixelRatio());
    };
    const QColor own(200, 30, 30);
    // Regular: the standard highlight covers the selected row.
    const QColor standard = colourAt(1);
    EXPECT_NE(standard, colourAt(0));
    EXPECT_NE(standard, own);
    table.setSelectionHighlightStyle(TableView::SelectionHighlightStyle::None);
    // With the standard highlight off, the subclass's colour is what remains visible on the
    // selected row, and row 0 stays free of it.
    EXPECT_EQ(colourAt(1), own);
    EXPECT_NE(colourAt(0), own);
    EXPECT_GT(table.passes, 0);
}
