/*
 * Exercises ArrayController through its public calls: content goes in, sort descriptors and a
 * filter shape arrangedObjects, and the selection is checked after the steps that move it. People
 * owns the Person objects, while the lists handed to the controller refer to them through
 * fromObject, so an object lives as long as its People unless a test resets it. Holder plays a
 * model with a list property, which lets one test follow additions and removals back over a
 * binding. Within a test the order matters, as later expectations build on the arrangement and
 * selection left by earlier steps.
 */
#include "platform/core/KeyValueCoding.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/ArrayController.h"
#include "tests/platform/binding/TestObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace platform;

namespace {

// Reads "name" from the elements through key-value coding and keeps their order, so an arrangement
// can be compared with a plain list of strings.
QStringList names(const QVariantList& objects)
{
    QStringList result;
    for (const QVariant& object : objects)
        result.append(valueForKey(object, "name").toString());
    return result;
}

// A model object holding a to-many list the controller's content is bound to.
class Holder : public Object {
public:
    QVariantList items() const { return m_items; }
    void setItems(const QVariantList& items)
    {
        // The will/did pair has to bracket the assignment: it is what tells observers of "items",
        // such as a contentArray binding, that the list was replaced.
        willChangeValueForKey("items");
        m_items = items;
        didChangeValueForKey("items");
    }

protected:
    const KeyValueAccessors* accessors() const override
    {
        // Built once, on the first call, and shared by all Holders. It starts from Object's own
        // table and adds the key "items", so that a binding can read and write the list by name.
        static const Accessors<Holder> table = Accessors<Holder>(Object::accessors()).property("items", &Holder::items, &Holder::setItems);
        return &table;
    }

private:
    QVariantList m_items;
};

// Keeps people alive beside the variant list that refers to them. The two containers run in
// parallel: index i is the same person in both. Once an entry of owned is reset, the matching
// element of list must no longer be used.
struct People {
    std::vector<std::unique_ptr<test::Person>> owned;
    QVariantList list;
    People(std::initializer_list<std::pair<const char*, qint64>> entries)
    {
        for (const auto& [name, size] : entries) {
            owned.push_back(std::make_unique<test::Person>(QString::fromLatin1(name), size));
            // The variant is made from the raw pointer and ownership stays with the unique_ptr.
            // The person itself does not move when the vector grows, so the pointer stays good.
            list.append(fromObject(owned.back().get()));
        }
    }
    test::Person* operator[](size_t i) const { return owned[i].get(); }
};

} // namespace

TEST(ArrayControllerTest, SortsFiltersAndKeepsTheSelection)
{
    People people { { "delta", 4 }, { "Alpha", 1 }, { "charlie", 3 }, { "bravo", 2 } };
    ArrayController controller;
    controller.setContent(people.list);
    EXPECT_EQ(controller.selectionIndexes(), QList<qsizetype>({ 0 })); // avoids an empty selection

    // The selection is expected to follow the object and not the row: delta was at row 0 in
    // content order and must be found at row 3 once the names are sorted.
    controller.setSortDescriptors({ SortDescriptor("name", true, "caseInsensitiveCompare:") });
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({ "Alpha", "bravo", "charlie", "delta" }));
    EXPECT_EQ(controller.selectedObjects(), QVariantList({ fromObject(people[0]) })); // delta stays selected
    EXPECT_EQ(controller.selectionIndex(), 3);

    // The second argument is the ascending flag; false puts size 4 first and size 1 last.
    controller.setSortDescriptors({ SortDescriptor("size", false) });
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({ "delta", "charlie", "bravo", "Alpha" }));

    // Keeps the odd sizes, 3 and 1, in the descending order already set. The list after the
    // function names the key it reads, which cannot be found out from a lambda.
    controller.setFilterPredicate([](const QVariant& o) { return valueForKey(o, "size").toLongLong() % 2 == 1; },
                                  { "size" });
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({ "charlie", "Alpha" }));
    EXPECT_EQ(controller.selectionIndex(), 0); // delta is filtered out; the first row is selected
    // An empty function takes the filter away, so all four rows come back.
    controller.setFilterPredicate(ArrayController::FilterPredicate());
    EXPECT_EQ(controller.arrangedObjects().size(), 4);
}

TEST(ArrayControllerTest, RearrangesWhenAnObjectsSortKeyChanges)
{
    People people { { "b", 2 }, { "a", 1 }, { "c", 3 } };
    ArrayController controller;
    controller.setAutomaticallyRearrangesObjects(true);
    controller.setSortDescriptors({ SortDescriptor("name") });
    controller.setContent(people.list);
    int arrangedChanges = 0;
    // Attached after the content and the sort order are set, so the counter leaves out the changes
    // made by the setup.
    FunctionObserver observer(&controller, "arrangedObjects", ObservingOption::New,
                              [&](const QString&, Object*, const KeyValueChange&) { ++arrangedChanges; });

    // people[1] is "a", row 0 of the sorted list. Renamed "z" it must move to row 2 and take the
    // selection along, and the whole move is expected to send a single arrangedObjects change.
    controller.setSelectedObjects({ fromObject(people[1]) });
    people[1]->setName(QStringLiteral("z"));
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({ "b", "c", "z" }));
    EXPECT_EQ(controller.selectionIndex(), 2);
    EXPECT_EQ(arrangedChanges, 1);

    // An object no longer in the content is no longer watched.
    controller.removeObject(fromObject(people[0]));
    people[0]->setName(QStringLiteral("zz"));
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({ "c", "z" }));

    // Without automatic rearrangement the order stays until rearrangeObjects.
    controller.setAutomaticallyRearrangesObjects(false);
    // people[2] is "c" in row 0. As "zzz" it belongs after "z", yet it keeps its row until
    // rearrangeObjects is called.
    people[2]->setName(QStringLiteral("zzz"));
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({ "zzz", "z" }));
    controller.rearrangeObjects();
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({ "z", "zzz" }));

    // A watched object that goes away before the content changes ends its own watch, as does a
    // function observer of it.
    controller.setAutomaticallyRearrangesObjects(true);
    // Held in an optional, built in place, so that the test can choose when the observer ends.
    std::optional<FunctionObserver> nameObserver(std::in_place, people[2], "name", ObservingOption::New,
                                                 [](const QString&, Object*, const KeyValueChange&) {});
    // The order is the point here: the person goes first, then the content that still lists it,
    // then the observer attached to it.
    people.owned[2].reset();
    controller.setContent(QVariantList { fromObject(people[1]) });
    nameObserver.reset();
    people[1]->setName(QStringLiteral("y"));
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({ "y" }));
}

TEST(ArrayControllerTest, SelectionMovesAndTheirTests)
{
    People people { { "a", 1 }, { "b", 2 }, { "c", 3 } };
    ArrayController controller;
    controller.setContent(people.list);
    struct Step {
        QList<qsizetype> selection;
        bool canNext;
        bool canPrevious;
        qsizetype afterNext;
        qsizetype afterPrevious;
    };
    // With three rows, row 0 has no previous and row 2 no next, and a move that cannot be made
    // leaves the index as it was. Two selected rows allow neither move and selectionIndex gives
    // the first of them, 0; an empty selection gives -1.
    const QList<Step> steps = {
        { { 0 }, true, false, 1, 0 },
        { { 1 }, true, true, 2, 0 },
        { { 2 }, false, true, 2, 1 },
        { { 0, 2 }, false, false, 0, 0 },
        { {}, false, false, -1, -1 },
    };
    for (const Step& step : steps) {
        controller.setSelectionIndexes(step.selection);
        EXPECT_EQ(controller.canSelectNext(), step.canNext);
        EXPECT_EQ(controller.canSelectPrevious(), step.canPrevious);
        // The answer must also be readable by key, since that is how a binding gets at it.
        EXPECT_EQ(controller.valueForKey("canSelectNext").toBool(), step.canNext);
        controller.selectNext();
        EXPECT_EQ(controller.selectionIndex(), step.afterNext);
        // selectNext may have moved the selection, so the start is set again before the other
        // direction is tried.
        controller.setSelectionIndexes(step.selection);
        controller.selectPrevious();
        EXPECT_EQ(controller.selectionIndex(), step.afterPrevious);
    }
    // Out-of-range and repeated indexes are dropped.
    controller.setSelectionIndexes({ 2, 7, 2, -1 });
    // Three rows allow 0 to 2, so 7 and -1 go, and the second 2 is a repeat.
    EXPECT_EQ(controller.selectionIndexes(), QList<qsizetype>({ 2 }));
}

TEST(ArrayControllerTest, AddAndRemoveWriteBackToTheBoundContent)
{
    People people { { "a", 1 }, { "b", 2 }, { "c", 3 } };
    People extra { { "n", 9 } };
    Holder holder;
    holder.setItems(people.list);
    ArrayController controller;
    // From here a change made through the controller is expected to arrive in holder by way of its
    // "items" key.
    ASSERT_TRUE(bind(&controller, "contentArray", &holder, "items"));
    EXPECT_EQ(controller.arrangedObjects().size(), 3);

    // add() gets its new object from this factory. The capture is by reference, which holds
    // because extra is declared before controller and so destroyed after it.
    controller.setObjectFactory([&extra] { return extra.list.first(); });
    controller.add();
    EXPECT_EQ(holder.items().size(), 4);
    EXPECT_EQ(controller.selectedObjects(), QVariantList({ extra.list.first() }));

    controller.setSelectionIndexes({ 1 });
    controller.remove();
    EXPECT_EQ(names(holder.items()), QStringList({ "a", "c", "n" }));
    EXPECT_EQ(controller.selectionIndex(), 1); // the row that moved up into the removed one's place

    // A change of the model reaches the controller.
    holder.setItems({ people.list.at(2) });
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({ "c" }));
    // The selected person was c, now the sole row, so the index falls from 1 to 0.
    EXPECT_EQ(controller.selectionIndex(), 0);

    // A row is still selected, but a controller that is not editable must answer false to
    // canRemove, and remove() must leave the bound list alone.
    controller.setEditable(false);
    EXPECT_FALSE(controller.canRemove());
    controller.remove();
    EXPECT_EQ(holder.items().size(), 1);
    unbind(&controller, "contentArray");
}

TEST(ArrayControllerTest, ArrangeObjectsCanBeOverridden)
{
    class EvenSizes : public ArrayController {
    public:
        QVariantList arrangeObjects(const QVariantList& objects) const override
        {
            QVariantList result;
            // The base class sorts first and the odd sizes are dropped from its result, so its
            // order is kept: 4 before 2, or c before b. valueForKey is qualified because inside
            // the class the plain name would find the controller's own member.
            for (const QVariant& o : ArrayController::arrangeObjects(objects))
                if (platform::valueForKey(o, "size").toLongLong() % 2 == 0)
                    result.append(o);
            return result;
        }
    };
    People people { { "a", 1 }, { "b", 2 }, { "c", 4 } };
    EvenSizes controller;
    controller.setSortDescriptors({ SortDescriptor("size", false) });
    controller.setContent(people.list);
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({ "c", "b" }));
}

TEST(ArrayControllerTest, StoreSortDescriptorsAndPredicates)
{
    People people { { "delta", 4 }, { "Alpha", 1 }, { "charlie", 3 }, { "bravo", 2 } };
    ArrayController controller;
    controller.setAutomaticallyRearrangesObjects(true);
    controller.setContent(people.list);
    controller.setSortDescriptors({ SortDescriptor("name", false, "caseInsensitiveCompare:") });
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({ "delta", "charlie", "bravo", "Alpha" }));
    // size >= 2 drops Alpha with its 1 and the second condition drops charlie. Both keys are
    // listed, so that a change of either can lead to a new arrangement.
    controller.setFilterPredicate(Predicate::predicateWithFormat("size >= 2 AND name != 'charlie'"), { "size", "name" });
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({ "delta", "bravo" }));
    people[1]->setSize(9); // Alpha now passes the filter
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({ "delta", "bravo", "Alpha" }));
    // An empty PredicatePtr takes the filter away. Naming the type also picks the overload, as
    // ArrayController::FilterPredicate() does for the function form.
    controller.setFilterPredicate(PredicatePtr());
    EXPECT_EQ(controller.arrangedObjects().size(), 4);
}
