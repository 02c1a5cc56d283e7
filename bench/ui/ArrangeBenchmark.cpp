// An array controller and a tree controller with its outline over 100,000 objects: arranging (filter and
// sort together), sorting and filtering, each beside a plain std::sort / std::copy_if over the same
// objects through their C++ getters, so the ratio shows what key-value coding, the arranged copies and the
// views cost over the bare algorithm.

#include "platform/core/Accessors.h"
#include "platform/core/Object.h"
#include "platform/binding/ArrayController.h"
#include "platform/binding/TreeController.h"
#include "platform/ui/table/OutlineView.h"
#include "platform/ui/table/OutlineViewDataSource.h"
#include "platform/ui/table/TableColumn.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

using namespace platform;

namespace {

constexpr int ObjectCount = 100000;
// Must divide ObjectCount evenly for every object to have a parent: 100,000 / 100 gives 1,000
// parents.
constexpr int ChildrenPerParent = 100;

// The object being arranged. Controllers reach its values by key through the accessor table, while
// the plain baselines call the getters directly.
class Record : public Object {
public:
    Record(const QString& name, qint64 size)
        : m_name(name)
        , m_size(size)
    {
    }
    QString name() const { return m_name; }
    qint64 size() const { return m_size; }
    QVariantList children() const { return m_children; }
    void setChildren(const QVariantList& children) { m_children = children; }

protected:
    const KeyValueAccessors* accessors() const override
    {
        // Built once and shared by all records, starting from the base class's entries. The key
        // strings are what the sort descriptors and the children key path name, so they have to
        // change together. Only children is given a setter here.
        static const Accessors<Record> table = Accessors<Record>(Object::accessors())
            .property("name", &Record::name)
            .property("size", &Record::size)
            .property("children", &Record::children, &Record::setChildren);
        return &table;
    }

private:
    QString m_name;
    qint64 m_size;
    QVariantList m_children;
};

// The unique pointers in owned and parents hold the records; raw, list, roots and the children
// lists only refer to them. A controller filled from these lists must therefore be gone before
// this object is.
struct Objects {
    std::vector<std::unique_ptr<Record>> owned;
    std::vector<Record*> raw;
    QVariantList list;
    // ObjectCount / ChildrenPerParent parents, each holding its share of the objects as children.
    std::vector<std::unique_ptr<Record>> parents;
    QVariantList roots;

    Objects()
    {
        // A fixed seed gives the same objects each time the program runs, so results can be
        // compared between runs.
        std::mt19937 random(42);
        for (int i = 0; i < ObjectCount; ++i) {
            // With 100,000 names drawn from a million numbers some repeat, so sorting meets ties.
            // Sizes run from 0 to 9999, so about half are even and pass the filter.
            owned.push_back(std::make_unique<Record>(QStringLiteral("item %1").arg(random() % 1000000), qint64(random() % 10000)));
            raw.push_back(owned.back().get());
            list.append(fromObject(owned.back().get()));
        }
        for (int p = 0; p < ObjectCount / ChildrenPerParent; ++p) {
            parents.push_back(std::make_unique<Record>(QStringLiteral("group %1").arg(p), 0));
            // Parent 0 takes objects 0 to 99, parent 1 takes 100 to 199, and parent 999 takes
            // 99,900 to 99,999. These are the same records as in the flat list, not copies.
            parents.back()->setChildren(list.mid(p * ChildrenPerParent, ChildrenPerParent));
            roots.append(fromObject(parents.back().get()));
        }
    }
};

const Objects& objects()
{
    static const Objects instance;
    return instance;
}

const QList<SortDescriptor> ByName = { SortDescriptor("name") };
// The cast is unchecked, so this predicate fits only content made of Records. It calls the getter
// directly, without a key lookup: size 4096 stays, size 17 goes.
const ArrayController::FilterPredicate EvenSizes = [](const QVariant& object) {
    return static_cast<Record*>(toObject(object))->size() % 2 == 0;
};

void BM_ArrayControllerArrange(benchmark::State& state)
{
    for (auto _ : state) {
        // A new controller for each pass, so its construction and destruction are timed as well.
        // Sorting and filter are set first, so both are in place when the content arrives.
        ArrayController controller;
        controller.setSortDescriptors(ByName);
        controller.setFilterPredicate(EvenSizes);
        controller.setContent(objects().list);
        benchmark::DoNotOptimize(controller.arrangedObjects().size());
    }
}

void BM_PlainArrange(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<Record*> arranged;
        // Filtering first leaves about half of the objects to sort. The stable sort then keeps
        // equal names in their original order.
        std::copy_if(objects().raw.begin(), objects().raw.end(), std::back_inserter(arranged),
                     [](Record* r) { return r->size() % 2 == 0; });
        std::stable_sort(arranged.begin(), arranged.end(), [](Record* a, Record* b) { return a->name() < b->name(); });
        benchmark::DoNotOptimize(arranged.size());
    }
}

void BM_ArrayControllerSort(benchmark::State& state)
{
    ArrayController controller;
    controller.setContent(objects().list);
    // The direction flips on each pass, so no pass asks for the order already in place.
    bool ascending = true;
    for (auto _ : state) {
        controller.setSortDescriptors({ SortDescriptor("name", ascending) });
        ascending = !ascending;
        benchmark::DoNotOptimize(controller.arrangedObjects().size());
    }
}

void BM_PlainSort(benchmark::State& state)
{
    bool ascending = true;
    for (auto _ : state) {
        // Sorting works in place, so each pass starts from a new copy in creation order; the
        // copying is part of the time.
        std::vector<Record*> sorted = objects().raw;
        std::stable_sort(sorted.begin(), sorted.end(), [ascending](Record* a, Record* b) {
            // Descending order swaps the operands. Negating the comparison would report equal
            // names as less than each other, which the sort algorithm does not allow.
            return ascending ? a->name() < b->name() : b->name() < a->name();
        });
        ascending = !ascending;
        benchmark::DoNotOptimize(sorted.size());
    }
}

void BM_ArrayControllerFilter(benchmark::State& state)
{
    ArrayController controller;
    controller.setContent(objects().list);
    for (auto _ : state) {
        // One pass is two changes, filter on and filter off, so the reported time covers both and
        // the next pass starts with all objects again.
        controller.setFilterPredicate(EvenSizes);
        controller.setFilterPredicate(ArrayController::FilterPredicate());
        benchmark::DoNotOptimize(controller.arrangedObjects().size());
    }
}

void BM_PlainFilter(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<Record*> filtered;
        std::copy_if(objects().raw.begin(), objects().raw.end(), std::back_inserter(filtered),
                     [](Record* r) { return r->size() % 2 == 0; });
        // The plain counterpart of removing the filter: all objects are copied back into a result.
        std::vector<Record*> all = objects().raw;
        benchmark::DoNotOptimize(filtered.size() + all.size());
    }
}

// The outline's data source reads the tree controller's arranged nodes.
class NodeSource : public OutlineViewDataSource {
public:
    // Keeps the pointer without owning it, so the controller has to outlive this source and the
    // outline that reads from it.
    explicit NodeSource(TreeController* controller)
        : m_controller(controller)
    {
    }
    TreeNode* node(const QVariant& item) const
    {
        // An invalid item stands for the top of the outline and maps to the controller's root
        // node. Other items are tree nodes wrapped by child(), which is what makes the cast
        // correct.
        return item.isValid() ? static_cast<TreeNode*>(toObject(item)) : m_controller->arrangedObjects();
    }
    qsizetype numberOfChildrenOfItem(OutlineView*, const QVariant& item) override { return node(item)->childCount(); }
    QVariant child(OutlineView*, qsizetype index, const QVariant& item) override
    {
        return fromObject(node(item)->childAt(index));
    }
    bool isItemExpandable(OutlineView*, const QVariant& item) override { return node(item)->childCount() > 0; }
    QVariant objectValueForTableColumn(OutlineView*, TableColumn*, const QVariant& item) override
    {
        return node(item)->representedObject();
    }

private:
    TreeController* m_controller;
};

void BM_TreeControllerAndOutline(benchmark::State& state)
{
    for (auto _ : state) {
        // Each restart returns the whole milliseconds since the previous one and begins the next
        // phase, so the steps must stay in this order for the figures to match their labels.
        QElapsedTimer timer;
        timer.start();
        auto controller = std::make_unique<TreeController>();
        controller->setChildrenKeyPath("children");
        controller->setSortDescriptors(ByName);
        controller->setContent(objects().roots);
        const qint64 arrange = timer.restart();
        NodeSource source(controller.get());
        auto outline = std::make_unique<OutlineView>();
        outline->addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
        outline->setOutlineDataSource(&source);
        outline->reloadData();
        const qint64 reload = timer.restart();
        // With all groups open the outline has 1,000 parents and 100,000 children, 101,000 rows.
        outline->expandAll();
        const qint64 expand = timer.restart();
        benchmark::DoNotOptimize(outline->numberOfRows());
        const qint64 rows = timer.restart();
        // The outline goes before the controller because its data source reads the controller's
        // nodes. Resetting both by hand lets each destruction be timed separately.
        outline.reset();
        const qint64 outlineGone = timer.restart();
        controller.reset();
        const qint64 controllerGone = timer.restart();
        // The breakdown goes to stderr, apart from the benchmark's own table. It is printed inside
        // the timed loop, so it adds a little to the reported time.
        if (std::getenv("CORVALE_BENCH_DETAIL"))
            fprintf(stderr, "arrange %lld reload %lld expand %lld rows %lld outline gone %lld controller gone %lld\n",
                    arrange, reload, expand, rows, outlineGone, controllerGone);
    }
}

void BM_TreeController(benchmark::State& state)
{
    for (auto _ : state) {
        // The same tree set-up without an outline; the difference from the previous benchmark is
        // the view's share.
        TreeController controller;
        controller.setChildrenKeyPath("children");
        controller.setSortDescriptors(ByName);
        controller.setContent(objects().roots);
        benchmark::DoNotOptimize(controller.arrangedObjects()->childCount());
    }
}

// The first build over objects nobody has observed yet: a fresh set of objects for every run, so any
// one-time set-up per object shows here rather than being paid once by the first iteration above.
void BM_TreeControllerFirstBuild(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<Objects>();
        state.ResumeTiming();
        {
            // The inner block destroys the controller while the clock still runs and before its
            // records are freed, so tear-down of the controller counts but that of the records
            // does not.
            TreeController controller;
            controller.setChildrenKeyPath("children");
            controller.setSortDescriptors(ByName);
            controller.setContent(fresh->roots);
            benchmark::DoNotOptimize(controller.arrangedObjects()->childCount());
        }
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
}

void BM_PlainTreeSort(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::vector<Record*>> levels;
        std::vector<Record*> roots;
        for (const auto& parent : objects().parents)
            roots.push_back(parent.get());
        // Names compare as text, so "group 10" comes before "group 2".
        std::stable_sort(roots.begin(), roots.end(), [](Record* a, Record* b) { return a->name() < b->name(); });
        for (Record* parent : roots) {
            std::vector<Record*> children;
            // Children are unwrapped from their variants here, so this baseline includes that
            // conversion as well as the sorting.
            for (const QVariant& child : parent->children())
                children.push_back(static_cast<Record*>(toObject(child)));
            std::stable_sort(children.begin(), children.end(), [](Record* a, Record* b) { return a->name() < b->name(); });
            levels.push_back(std::move(children));
        }
        benchmark::DoNotOptimize(levels.size());
    }
}

} // namespace

BENCHMARK(BM_ArrayControllerArrange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainArrange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayControllerSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayControllerFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeControllerAndOutline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeController)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeControllerFirstBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTreeSort)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The outline needs a widget application; it never shows a window.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the shared objects now; otherwise the first benchmark to ask for them would include
    // it in its time.
    objects();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
