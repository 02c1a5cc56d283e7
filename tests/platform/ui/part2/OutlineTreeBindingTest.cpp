#include "platform/core/Accessors.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/SortDescriptorValues.h"
#include "platform/binding/TreeController.h"
#include "platform/ui/table/OutlineView.h"
#include "platform/ui/table/TableColumn.h"
#include "tests/platform/binding/TestObjects.h"
#include "tests/support/TestHelpers.h"

#include <QEvent>
#include <QHeaderView>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace platform;
using test::Forest;
using test::outline;

namespace {

// Whatever a sort order is bound to: one observable value.
class SortHolder : public Object {
public:
    QVariant sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QVariant& value) { changeValue(m_sortDescriptors, value, QStringLiteral("sortDescriptors")); }

protected:
    const KeyValueAccessors* accessors() const override
    {
        static const Accessors<SortHolder> table = Accessors<SortHolder>(Object::accessors())
            .property("sortDescriptors", &SortHolder::sortDescriptors, &SortHolder::setSortDescriptors);
        return &table;
    }

private:
    QVariant m_sortDescriptors;
};

struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Shows the controller's tree in the outline through the three bindings a window makes: the name column,
// the content and the selection.
void bindOutline(OutlineView& view, TableColumn* name, TreeController& controller)
{
    ASSERT_TRUE(bind(name, BindingName::Value, &controller, "arrangedObjects.name"));
    ASSERT_TRUE(bind(&view, BindingName::Content, &controller, "arrangedObjects"));
    ASSERT_TRUE(bind(&view, BindingName::SelectionIndexPaths, &controller, "selectionIndexPaths"));
}

QStringList rowNames(OutlineView& view, TableColumn* column)
{
    QStringList names;
    for (qsizetype row = 0; row < view.numberOfRows(); ++row)
        names.append(view.objectValueFor(column, view.itemAtRow(row)).toString());
    return names;
}

} // namespace

TEST(OutlineTreeBindingTest, OutlineBoundToTheControllerFollowsItBothWays)
{
    Forest forest;
    SortHolder holder;
    holder.setSortDescriptors(sortDescriptorsToVariant({ SortDescriptor("name") }));
    TreeController controller;
    controller.setChildrenKeyPath("children");
    ASSERT_TRUE(bind(&controller, BindingName::SortDescriptors, &holder, "sortDescriptors"));
    controller.setContent(forest.roots());

    OutlineView view;
    TableColumn* name = view.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    name->setSortDescriptorPrototype(SortDescriptor("name"));
    ASSERT_NO_FATAL_FAILURE(bindOutline(view, name, controller));
    ASSERT_TRUE(bind(&view, BindingName::SortDescriptors, &controller, "sortDescriptors"));
    EXPECT_EQ(rowNames(view, name), QStringList({ "a", "b" }));
    EXPECT_EQ(view.sortDescriptors(), QList<SortDescriptor>({ SortDescriptor("name") }));

    // The controller's selection opens the way to its node; the outline's goes back as index paths.
    controller.setSelectionIndexPaths({ IndexPath { 0, 0, 0 } });
    EXPECT_EQ(rowNames(view, name), QStringList({ "a", "z", "w", "b" }));
    EXPECT_EQ(view.selectedRow(), 2);
    view.expandItem(view.itemAtRow(3));
    view.selectRowIndexes({ 1 });
    EXPECT_EQ(controller.selectionIndexPaths(), QList<IndexPath>({ IndexPath { 0, 0 } }));

    // A header click turns the order in the controller and what it is bound to; expansion and selection stay.
    Q_EMIT view.header()->sectionClicked(0);
    EXPECT_FALSE(controller.sortDescriptors().value(0).ascending());
    EXPECT_FALSE(sortDescriptorsFromVariant(holder.sortDescriptors()).value(0).ascending());
    EXPECT_EQ(rowNames(view, name), QStringList({ "b", "y", "x", "a", "z", "w" }));
    EXPECT_EQ(view.selectedRow(), 4);
    EXPECT_EQ(controller.selectionIndexPaths(), QList<IndexPath>({ IndexPath { 1, 0 } }));
    holder.setSortDescriptors(sortDescriptorsToVariant({ SortDescriptor("name") }));
    EXPECT_EQ(rowNames(view, name), QStringList({ "a", "z", "w", "b", "x", "y" }));

    // An edit in place writes the represented object's key, and a shown key's change redraws the outline.
    view.resize(200, 200);
    view.show();
    view.grab();
    PaintCounter paints;
    view.viewport()->installEventFilter(&paints);
    test::runFor(50);
    paints.count = 0;
    view.setObjectValueFor(QStringLiteral("c"), name, view.itemAtRow(0));
    EXPECT_EQ(forest.a->name(), QVariant("c"));
    EXPECT_TRUE(test::runUntil([&] { return paints.count > 0; }, 30000));
    unbind(&view, BindingName::Content);
    unbind(&view, BindingName::SelectionIndexPaths);
    unbind(&view, BindingName::SortDescriptors);
    unbind(name, BindingName::Value);
    unbind(&controller, BindingName::SortDescriptors);
}

// Model objects may go away before the tree is rearranged (a library closing under its window): the
// controller's children watches, the selection's key watches and the outline's shown-value watches end
// with them, and the next arrangement neither touches them nor keeps them selected.
TEST(OutlineTreeBindingTest, ObservedObjectsThatGoAwayDropOut)
{
    Forest forest;
    TreeController controller;
    controller.setChildrenKeyPath("children");
    controller.setSortDescriptors({ SortDescriptor("name") });
    controller.setContent(forest.roots());
    OutlineView view;
    TableColumn* name = view.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    ASSERT_NO_FATAL_FAILURE(bindOutline(view, name, controller));
    ASSERT_TRUE(controller.setSelectedObjects({ fromObject(forest.z), fromObject(forest.x) }));
    // The outline shows (and watches) a and z; the selection watches "name" of z and x for the field; the
    // controller watches the children of a, z and w.
    EXPECT_EQ(rowNames(view, name), QStringList({ "a", "z", "b", "x", "y" }));
    test::Plain field;
    ASSERT_TRUE(bind(&field, BindingName::Value, &controller, "selection.name"));
    EXPECT_TRUE(isMultipleValuesMarker(field.values.value(BindingName::Value)));

    // "a" goes away with everything below it; a binding of "a" itself is left observing nothing.
    test::Person* b = forest.b;
    test::Person* x = forest.x;
    test::Plain watcher;
    ASSERT_TRUE(bind(&watcher, BindingName::Value, forest.a, "name"));
    const auto goAway = [&](test::Person* person) {
        for (auto& owned : forest.owned)
            if (owned.get() == person)
                owned.reset();
    };
    goAway(forest.w);
    goAway(forest.z);
    goAway(forest.a);
    EXPECT_TRUE(infoForBinding(&watcher, BindingName::Value).value(BindingInfo::ObservedObject).isNull());

    controller.setContent(QVariantList { fromObject(b) });
    EXPECT_EQ(outline(controller.arrangedObjects()), "b(x y)");
    EXPECT_EQ(controller.selectedObjects(), QVariantList({ fromObject(x) }));
    EXPECT_EQ(field.values.value(BindingName::Value), QVariant("x"));
    EXPECT_EQ(rowNames(view, name), QStringList({ "b", "x", "y" }));
    x->setName("v");
    EXPECT_EQ(field.values.value(BindingName::Value), QVariant("v"));
    unbind(&watcher, BindingName::Value);
    unbind(&field, BindingName::Value);
    unbind(&view, BindingName::Content);
    unbind(&view, BindingName::SelectionIndexPaths);
    unbind(name, BindingName::Value);
}

// A window may close its controllers before its outline goes: the outline lets go of the controller's tree
// with it and shows nothing, keeps working, and shows the next controller it is bound to.
TEST(OutlineTreeBindingTest, OutlineOutlivesItsController)
{
    Forest forest;
    OutlineView view;
    view.resize(200, 120);
    TableColumn* name = view.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    const auto bindTo = [&](TreeController& controller) {
        controller.setChildrenKeyPath("children");
        controller.setSortDescriptors({ SortDescriptor("name") });
        controller.setContent(forest.roots());
        ASSERT_NO_FATAL_FAILURE(bindOutline(view, name, controller));
    };
    {
        auto controller = std::make_unique<TreeController>();
        bindTo(*controller);
        controller->setSelectionIndexPaths({ IndexPath { 0, 0, 0 } });
        EXPECT_EQ(rowNames(view, name), QStringList({ "a", "z", "w", "b" }));
        ASSERT_EQ(view.selectedItems().size(), 1);
        controller.reset();
    }
    EXPECT_EQ(view.contentRoot(), nullptr);
    EXPECT_EQ(view.numberOfRows(), 0);
    EXPECT_TRUE(view.selectedItems().isEmpty());
    view.reloadData();
    view.expandItem(QVariant(), true);
    view.selectAll();
    EXPECT_FALSE(view.grab().isNull());
    EXPECT_EQ(view.numberOfRows(), 0);

    TreeController next;
    bindTo(next);
    EXPECT_EQ(rowNames(view, name), QStringList({ "a", "b" }));
    next.setSelectionIndexPaths({ IndexPath { 1, 0 } });
    EXPECT_EQ(rowNames(view, name), QStringList({ "a", "b", "x", "y" }));
    unbind(&view, BindingName::Content);
    unbind(&view, BindingName::SelectionIndexPaths);
    unbind(name, BindingName::Value);
}

// An object that goes away takes its nodes with it at once, leaves and nodes below it included, so an
// outline never shows or hands out a node whose object is gone; the selection keeps what stays.
TEST(OutlineTreeBindingTest, NodesGoWithTheirObjects)
{
    Forest forest;
    forest.y->setFlag(true);
    TreeController controller;
    controller.setChildrenKeyPath("children");
    controller.setLeafKeyPath("flag");
    controller.setSortDescriptors({ SortDescriptor("name") });
    controller.setContent(forest.roots());
    OutlineView view;
    TableColumn* name = view.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    ASSERT_NO_FATAL_FAILURE(bindOutline(view, name, controller));
    ASSERT_TRUE(controller.setSelectedObjects({ fromObject(forest.z), fromObject(forest.y) }));
    EXPECT_EQ(outline(controller.arrangedObjects()), "a(z(w)) b(x y)");
    EXPECT_EQ(rowNames(view, name), QStringList({ "a", "z", "b", "x", "y" }));
    const auto goAway = [&](test::Person* person) {
        for (auto& owned : forest.owned)
            if (owned.get() == person)
                owned.reset();
    };
    const auto selectedNames = [&] {
        QStringList names;
        for (const QVariant& item : view.selectedItems())
            names.append(view.objectValueFor(name, item).toString());
        return names;
    };

    // A leaf; the model takes it out of its parent's list afterwards.
    test::Person* a = forest.a;
    test::Person* b = forest.b;
    test::Person* x = forest.x;
    test::Person* z = forest.z;
    goAway(forest.y);
    EXPECT_EQ(outline(controller.arrangedObjects()), "a(z(w)) b(x)");
    EXPECT_EQ(controller.selectedObjects(), QVariantList({ fromObject(z) }));
    EXPECT_EQ(rowNames(view, name), QStringList({ "a", "z", "b", "x" }));
    EXPECT_EQ(selectedNames(), QStringList({ "z" }));
    b->setChildren({ fromObject(x) });
    EXPECT_EQ(outline(controller.arrangedObjects()), "a(z(w)) b(x)");

    // A top-level object goes with everything below it and leaves the content; what stays below it is
    // no longer read.
    goAway(a);
    EXPECT_EQ(controller.contentList(), QVariantList({ fromObject(b) }));
    EXPECT_EQ(outline(controller.arrangedObjects()), "b(x)");
    EXPECT_TRUE(controller.selectedObjects().isEmpty());
    EXPECT_EQ(rowNames(view, name), QStringList({ "b", "x" }));
    EXPECT_TRUE(view.selectedItems().isEmpty());
    z->setChildren({});
    controller.rearrangeObjects();
    EXPECT_EQ(outline(controller.arrangedObjects()), "b(x)");

    // An object met again below itself (a cycle) is shown twice and goes from both places.
    x->setChildren({ fromObject(b) });
    EXPECT_EQ(outline(controller.arrangedObjects()), "b(x(b))");
    controller.setSelectedObjects({ fromObject(x) });
    goAway(b);
    EXPECT_EQ(controller.arrangedObjects()->childCount(), 0);
    EXPECT_TRUE(controller.contentList().isEmpty());
    EXPECT_EQ(view.numberOfRows(), 0);
    unbind(&view, BindingName::Content);
    unbind(&view, BindingName::SelectionIndexPaths);
    unbind(name, BindingName::Value);
}
