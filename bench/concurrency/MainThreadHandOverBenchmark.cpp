// The waiting main-thread hand-over that every library job makes (a background thread hands a call to
// the main thread and blocks until it has run), measured as round trips per second: once with the main
// thread idle in its event loop, once with it in a served wait for the job (the cancel-and-wait case),
// beside a plain mutex/condition-variable round trip between the same two threads. The ratio printed at
// the end is what the hand-over costs over the bare thread switch.

#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using namespace platform;

namespace {

constexpr int RoundTrips = 2000;

void BM_HandOverToIdleMainLoop(benchmark::State& state)
{
    for (auto _ : state) {
        long long calls = 0;
        QEventLoop loop;
        std::thread worker([&] {
            for (int i = 0; i < RoundTrips; ++i)
                MainThread::performAndWait([&] { ++calls; });
            MainThread::performLater([&] { loop.quit(); });
        });
        loop.exec();
        worker.join();
        benchmark::DoNotOptimize(calls);
    }
    state.SetItemsProcessed(state.iterations() * RoundTrips);
}
BENCHMARK(BM_HandOverToIdleMainLoop)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HandOverDuringServedWait(benchmark::State& state)
{
    for (auto _ : state) {
        long long calls = 0;
        std::atomic<bool> done { false };
        std::thread worker([&] {
            for (int i = 0; i < RoundTrips; ++i)
                MainThread::performAndWait([&] { ++calls; });
            done = true;
            MainThread::wakeWaiters();
        });
        MainThread::waitUntil([&] { return done.load(); });
        worker.join();
        benchmark::DoNotOptimize(calls);
    }
    state.SetItemsProcessed(state.iterations() * RoundTrips);
}
BENCHMARK(BM_HandOverDuringServedWait)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BaselineMutexConditionRoundTrip(benchmark::State& state)
{
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable condition;
        int requested = 0, answered = 0;
        long long calls = 0;
        bool finished = false;
        std::thread worker([&] {
            for (int i = 0; i < RoundTrips; ++i) {
                std::unique_lock lock(mutex);
                ++requested;
                condition.notify_all();
                condition.wait(lock, [&] { return answered == requested; });
            }
            std::lock_guard lock(mutex);
            finished = true;
            condition.notify_all();
        });
        std::unique_lock lock(mutex);
        for (;;) {
            condition.wait(lock, [&] { return requested > answered || finished; });
            if (requested > answered) {
                ++calls;
                ++answered;
                condition.notify_all();
            } else if (finished) {
                break;
            }
        }
        lock.unlock();
        worker.join();
        benchmark::DoNotOptimize(calls);
    }
    state.SetItemsProcessed(state.iterations() * RoundTrips);
}
BENCHMARK(BM_BaselineMutexConditionRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

// Prints each hand-over's rate against the baseline's after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the output usually goes to a log or an issue.
    RatioReporter()
        : ConsoleReporter(OO_None)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark; single runs stand for themselves.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                m_rates[run.run_name.str()] = it->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto baseline = m_rates.find("BM_BaselineMutexConditionRoundTrip/real_time");
        if (baseline == m_rates.end() || baseline->second <= 0)
            return;
        for (const auto& [name, rate] : m_rates)
            if (name != baseline->first)
                std::printf("%s: %.0f round trips/s, %.2fx the time of the mutex/condition round trip\n",
                            name.c_str(), rate, baseline->second / rate);
        std::printf("baseline: %.0f round trips/s\n", baseline->second);
    }

private:
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
