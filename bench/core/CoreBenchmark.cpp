// Posting one notification to 1,000 observers, and key-value observing on 100,000 objects, each beside
// a plain std::function call loop doing the same number of calls, so the ratio shows what the
// notification and observing machinery costs over calling a function.

#include "platform/core/Accessors.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Object.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

using namespace platform;

namespace {

class Counter : public Object {
public:
    int value() const { return m_value; }
    // The key here has to match the one in the accessor table and the one the benchmark observes.
    void setValue(int value) { changeValue(m_value, value, QStringLiteral("value")); }

protected:
    const KeyValueAccessors* accessors() const override
    {
        // Built on the first call and shared by all instances, so 100,000 objects do not each pay
        // for a table. The base call is qualified on purpose: a virtual call would land back in
        // this function while the static is still being built.
        static const Accessors<Counter> table
            = Accessors<Counter>(Object::accessors()).property(QStringLiteral("value"), &Counter::value, &Counter::setValue);
        return &table;
    }

private:
    int m_value = 0;
};

struct CountingObserver : KeyValueObserver {
    long long calls = 0;
    void observeValueForKeyPath(const QString&, Object*, const KeyValueChange& change, void*) override
    {
        // Looks at the delivered value so that the change's contents are used. The rounds start at
        // 1, so each delivery adds one.
        calls += change.newValue.toInt() >= 0;
    }
};

void BM_PostToThousandObservers(benchmark::State& state)
{
    NotificationCenter center;
    // Only the addresses of these ints matter, as 1,000 distinct observer identities. The vector
    // is not resized after registration, so they stay valid.
    std::vector<int> observers(1000);
    long long calls = 0;
    for (int& observer : observers)
        center.addObserver(&observer, QStringLiteral("CVItemNameDidChangeNotification"), nullptr,
                           [&](const Notification&) { ++calls; });
    // Built outside the loop, so only the posting is timed; the baseline does the same.
    const Notification notification { QStringLiteral("CVItemNameDidChangeNotification"), nullptr, {} };
    for (auto _ : state)
        center.postNotification(notification);
    benchmark::DoNotOptimize(calls);
    // Counts handler calls, not posts: 10 iterations are 10,000 items. The baseline counts the
    // same way, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PostToThousandObservers);

void BM_BaselineThousandFunctionCalls(benchmark::State& state)
{
    long long calls = 0;
    // 1,000 copies of one function, all adding to the same counter through the captured reference.
    std::vector<std::function<void(const Notification&)>> handlers(1000, [&](const Notification&) { ++calls; });
    const Notification notification { QStringLiteral("CVItemNameDidChangeNotification"), nullptr, {} };
    for (auto _ : state)
        for (auto& handler : handlers)
            handler(notification);
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BaselineThousandFunctionCalls);

void BM_ObserveHundredThousandObjects(benchmark::State& state)
{
    // Held by pointer, so each observed object keeps its address.
    std::vector<std::unique_ptr<Counter>> objects;
    objects.reserve(100000);
    CountingObserver observer;
    for (int i = 0; i < 100000; ++i) {
        objects.push_back(std::make_unique<Counter>());
        objects.back()->addObserver(&observer, QStringLiteral("value"), ObservingOption::New | ObservingOption::Old);
    }
    int round = 0;
    for (auto _ : state) {
        // A new number each round makes every set a real change, beginning with 0 to 1.
        ++round;
        for (auto& object : objects)
            object->setValue(round);
    }
    benchmark::DoNotOptimize(observer.calls);
    state.SetItemsProcessed(state.iterations() * 100000);
    // The observer is declared after the objects and so is destroyed first. Without this loop the
    // objects would outlive it while still registered to it.
    for (auto& object : objects)
        object->removeObserver(&observer);
}
BENCHMARK(BM_ObserveHundredThousandObjects)->Unit(benchmark::kMillisecond);

void BM_BaselineHundredThousandCallbacks(benchmark::State& state)
{
    struct Plain {
        int value = 0;
        std::function<void(int, int)> changed;
    };
    std::vector<Plain> objects(100000);
    long long calls = 0;
    // Takes both the old and the new value, as the observers above ask for both. Rounds only grow,
    // so each call adds one.
    for (Plain& object : objects)
        object.changed = [&](int oldValue, int newValue) { calls += newValue >= oldValue; };
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (Plain& object : objects) {
            // Must be read before the assignment below, or the callback would get the new value
            // twice.
            const int old = object.value;
            object.value = round;
            object.changed(old, round);
        }
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_BaselineHundredThousandCallbacks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
