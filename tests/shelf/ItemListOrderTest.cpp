#include "platform/ui/window/Window.h"
#include "shelf/CVShelfItemsController.h"
#include "shelf/CVShelfLibraryController.h"
#include "shelf/CVShelfTableView.h"
#include "tests/shelf/ShelfFixture.h"
#include "util/StringExtensions.h"

#include <QScrollBar>

#include <algorithm>
#include <numeric>
#include <vector>

namespace shelf_test {
namespace {

// Names whose order takes every part of the file manager's comparison: digit runs by value, case, accents,
// punctuation and spaces, digits of other scripts, and names that differ only in their case.
const QStringList TrickyNames = {
    QStringLiteral("item 10"), QStringLiteral("item 9"),   QStringLiteral("Item 9"),   QStringLiteral("ITEM 010"),
    QStringLiteral("item 2b"), QStringLiteral("item2"),    QStringLiteral("café"),     QStringLiteral("Cafe"),
    QStringLiteral("cafe"),    QStringLiteral("Café 1"),   QStringLiteral("a-b"),      QStringLiteral("a b"),
    QStringLiteral("a.b"),     QStringLiteral("a_b"),      QStringLiteral("ab"),       QStringLiteral("naïve"),
    QStringLiteral("Naive"),   QStringLiteral("x ٣"),      QStringLiteral("x 2"),      QStringLiteral("x １０"),
    QStringLiteral("0 zero"),  QStringLiteral("00"),       QStringLiteral("Zebra"),    QStringLiteral("élan"),
};

class ItemListOrderTest : public ShelfFixture {
protected:
    void SetUp() override
    {
        ShelfFixture::SetUp();
        pane = std::make_unique<CVShelfLibraryController>();
        window = std::make_unique<Window>(QRectF(0, 0, 280, 500));
        pane->view()->setParent(window->contentView());
        pane->view()->setGeometry(0, 0, 280, 500);
        window->show();
        list = pane->itemsController();
        // A small list stands for a large one: the first screen at once, the rest from the worker.
        list->setBackgroundSortThreshold(100);
    }
    void TearDown() override
    {
        pane.reset();
        window.reset();
        ShelfFixture::TearDown();
    }
    // The tricky names, then numbered ones, as items of a group.
    QList<CVItem*> makeItems(const QString& prefix, int count)
    {
        QList<CVItem*> items;
        for (int i = 0; i < count; ++i) {
            const QString name = i < TrickyNames.size() ? prefix + TrickyNames.at(i)
                                                        : prefix + QStringLiteral("note %1 %2").arg((i * 37) % 211).arg(i % 3 ? "b" : "A");
            items.append(makeItem(name + QStringLiteral(".txt")));
        }
        return items;
    }
    // What a stable sort of the items by their names makes.
    static QList<CVItem*> sortedByName(QList<CVItem*> items)
    {
        std::stable_sort(items.begin(), items.end(),
                         [](CVItem* a, CVItem* b) { return HSExtensions::filenameCompare(a->name(), b->name()) < 0; });
        return items;
    }
    static QVariantList objects(const QList<CVItem*>& items)
    {
        QVariantList list;
        for (CVItem* item : items)
            list.append(fromObject(item));
        return list;
    }

    std::unique_ptr<Window> window;
    std::unique_ptr<CVShelfLibraryController> pane;
    CVShelfItemsController* list = nullptr;
};

TEST_F(ItemListOrderTest, ALargeListShowsItsFirstRowsInTheirFinalOrderAndTakesTheRestKeepingSelectionAndScroll)
{
    const QList<CVItem*> first = makeItems(QStringLiteral("first "), 150);
    const QList<CVItem*> items = makeItems(QString(), 180);
    CVItemGroup* group = makeGroup(QStringLiteral("Many"));
    group->addItems(items);
    const QList<CVItem*> expected = sortedByName(items);
    const qsizetype screen = CVShelfItemsController::FirstScreenRows;

    // The open group's first screen at once, the rest from the worker.
    pane->setSelectedGroup(group);
    ASSERT_TRUE(list->isArranging()) << "the worker's order comes through the event loop";
    EXPECT_EQ(list->itemsOfList().mid(0, screen), expected.mid(0, screen));
    EXPECT_EQ(list->itemsOfList().size(), expected.size());
    ASSERT_TRUE(test::runUntil([&] { return !list->isArranging(); }));
    EXPECT_EQ(list->itemsOfList(), expected);

    // A content replaced while its sort runs: only the last one's order is taken.
    list->setContent(objects(first));
    list->setContent(objects(items));
    ASSERT_TRUE(test::runUntil([&] { return !list->isArranging(); }));
    EXPECT_EQ(list->itemsOfList(), expected);

    // Sorted again while rows are selected and the list is scrolled: both stay.
    CVShelfTableView* table = pane->itemsTable();
    ASSERT_TRUE(test::runUntil([&] { return table->verticalScrollBar()->maximum() > 0; }))
        << table->geometry().height() << " " << table->isVisible() << " " << table->model()->rowCount();
    table->verticalScrollBar()->setValue(int(CVShelfItemsController::RowHeight * 5));
    const int scrolled = table->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    list->setSelectionIndexes({ 3, 7 });
    const QList<CVItem*> selected = list->selectedItems();
    list->rearrangeObjects();
    ASSERT_TRUE(list->isArranging());
    EXPECT_EQ(list->itemsOfList().mid(0, screen), expected.mid(0, screen));
    EXPECT_EQ(list->selectedItems(), selected);
    ASSERT_TRUE(test::runUntil([&] { return !list->isArranging(); }));
    EXPECT_EQ(list->itemsOfList(), expected);
    EXPECT_EQ(list->selectedItems(), selected);
    EXPECT_EQ(table->selectedRowIndexes(), (QList<qsizetype>{ 3, 7 }));
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);

    // A small content sorts at once.
    list->setContent(objects(first.mid(0, 40)));
    EXPECT_FALSE(list->isArranging());
    EXPECT_EQ(list->itemsOfList(), sortedByName(first.mid(0, 40)));
}

TEST_F(ItemListOrderTest, AddedItemsTakeTheirPlacesAmongTheShownOnes)
{
    const QList<CVItem*> items = makeItems(QString(), 90);
    // Shown first: every third item; then the others in batches, as a search's results arrive.
    QList<CVItem*> shown;
    QList<QList<CVItem*>> batches(2);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i % 3 == 0)
            shown.append(items.at(i));
        else
            batches[i % 2].append(items.at(i));
    }
    list->setContent(objects(shown));
    ASSERT_FALSE(list->isArranging());
    CVItem* chosen = sortedByName(shown).at(4);
    list->setSelectedObjects({ fromObject(chosen) });

    QList<CVItem*> all = shown;
    for (const QList<CVItem*>& batch : batches) {
        list->addObjects(objects(batch));
        all += batch;
        EXPECT_FALSE(list->isArranging());
        EXPECT_EQ(list->itemsOfList(), sortedByName(all));
        EXPECT_EQ(list->selectedItems(), QList<CVItem*>{ chosen });
    }

    // Many at once, or while a sort runs, sort the whole content again.
    const QList<CVItem*> more = makeItems(QStringLiteral("more "), 120);
    list->addObjects(objects(more));
    all += more;
    ASSERT_TRUE(test::runUntil([&] { return !list->isArranging(); }));
    EXPECT_EQ(list->itemsOfList(), sortedByName(all));
    EXPECT_EQ(list->selectedItems(), QList<CVItem*>{ chosen });
}

TEST(ItemListFirstScreenTest, TheFirstRowsPickedOutAgreeWithTheWholeSortForEveryName)
{
    // Many names, equal ones among them.
    std::vector<QString> names;
    for (int i = 0; i < 6000; ++i)
        names.push_back(TrickyNames.at(i % TrickyNames.size()) + (i % 5 ? QStringLiteral(" %1").arg((i * 7919) % 1000) : QString()));
    std::vector<qsizetype> whole(names.size());
    std::iota(whole.begin(), whole.end(), qsizetype(0));
    std::stable_sort(whole.begin(), whole.end(), [&](qsizetype a, qsizetype b) {
        return HSExtensions::filenameCompare(names[size_t(a)], names[size_t(b)]) < 0;
    });
    for (const qsizetype first : { qsizetype(1), qsizetype(64), qsizetype(90), qsizetype(5999), qsizetype(7000) }) {
        std::vector<qsizetype> order(names.size());
        std::iota(order.begin(), order.end(), qsizetype(0));
        CVShelfItemsController::sortFirstByName(order, first, names);
        const size_t shown = size_t(std::min<qsizetype>(first, qsizetype(names.size())));
        EXPECT_TRUE(std::equal(order.begin(), order.begin() + qsizetype(shown), whole.begin())) << first;
        std::vector<qsizetype> all = order;
        std::sort(all.begin(), all.end());
        EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end() && all.front() == 0 && all.back() == 5999)
            << "every place once, for " << first;
    }
}

} // namespace
} // namespace shelf_test
