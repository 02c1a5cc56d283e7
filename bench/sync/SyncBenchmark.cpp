// The sync engine against plain file copies in the same run. A library of item records (ten attributes,
// a tag relationship and a 2 KiB file each) is synced for the first time into an empty sync folder (a
// slow sync: every record and every file goes out), and the time is set against writing the same
// records and files as plain files into a folder (goal: at most 3x). Then 100 records change and a
// fast sync sends them (goal: under 2 s). Last, a second library with an empty state pulls everything
// from that folder. Resident memory after each step is reported.
//
//   build/bench/sync/bench_sync        (CORVALE_SYNC_BENCH_ITEMS sets the number of items, 100000 by default)

#include "platform/core/PropertyList.h"
#include "platform/sync/LocalSyncFolder.h"
#include "platform/sync/SyncEngine.h"
#include "platform/sync/SyncSession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace platform;

namespace {

const QString ItemEntity = QStringLiteral("com.halvern.Corvale.Item");

int itemCount()
{
    const int count = qEnvironmentVariableIntValue("CORVALE_SYNC_BENCH_ITEMS");
    return count > 0 ? count : 100000;
}

double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

SyncSchema schema()
{
    SyncSchema result;
    SyncEntity item{ItemEntity, {}};
    for (const char* name : {"identifier", "name", "filename", "kind", "comments", "author", "source"})
        item.addAttribute(QString::fromLatin1(name), SyncProperty::Type::String);
    item.addAttribute(QStringLiteral("rating"), SyncProperty::Type::Number);
    item.addAttribute(QStringLiteral("dateModified"), SyncProperty::Type::Date);
    item.addAttribute(QStringLiteral("fileSyncData"), SyncProperty::Type::Data);
    item.addToMany(QStringLiteral("tags"));
    result.addEntity(item);
    return result;
}

QVariantMap record(int i, int generation)
{
    QByteArray file(2048, char('a' + i % 26));
    file.replace(0, 16, QByteArray::number(i).rightJustified(16, '0'));
    file.append(QByteArray::number(generation));
    return {{SyncSchema::RecordEntityNameKey, ItemEntity},
            {QStringLiteral("identifier"), QStringLiteral("item-%1").arg(i, 6, 10, QLatin1Char('0'))},
            {QStringLiteral("name"), QStringLiteral("Item %1 (%2)").arg(i).arg(generation)},
            {QStringLiteral("filename"), QStringLiteral("Item %1.txt").arg(i)},
            {QStringLiteral("kind"), QStringLiteral("Plain text document")},
            {QStringLiteral("comments"), QStringLiteral("Comment on item %1").arg(i)},
            {QStringLiteral("author"), QStringLiteral("Author %1").arg(i % 97)},
            {QStringLiteral("source"), QStringLiteral("https://example.org/%1").arg(i)},
            {QStringLiteral("rating"), qint64(i % 6)},
            {QStringLiteral("dateModified"), QDateTime::fromMSecsSinceEpoch(1700000000000LL + i * 1000LL, Qt::UTC)},
            {QStringLiteral("fileSyncData"), file},
            {QStringLiteral("tags"), QVariantList{QStringLiteral("tag-%1").arg(i % 10)}}};
}

struct Timing {
    double total = 0;
    // Handing every record to the session, writing what changed, reading the others and committing.
    double push = 0;
    double write = 0;
    double pull = 0;
};

Timing sync(SyncEngine& engine, int count, int changedUpTo, int generation)
{
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    Timing timing;
    const auto start = Clock::now();
    std::unique_ptr<SyncSession> session = engine.beginSession({ItemEntity}, {});
    session->clientWantsToPushAllRecordsForEntityNames({ItemEntity});
    for (int i = 0; i < count; ++i) {
        const QVariantMap each = record(i, i < changedUpTo ? generation : 0);
        session->pushChangesFromRecord(each, each.value(QStringLiteral("identifier")).toString());
    }
    timing.push = seconds(start);
    auto step = Clock::now();
    session->clientFinishedPushingChangesWithNextAnchors({{ItemEntity, QString::number(generation)}});
    timing.write = seconds(step);
    step = Clock::now();
    session->prepareToPullChangesForEntityNames({ItemEntity});
    session->clientCommittedAcceptedChangesWithNextAnchors({{ItemEntity, QString::number(generation)}});
    timing.pull = seconds(step);
    timing.total = seconds(start);
    return timing;
}

// A second library's first sync from that folder: every record pulled, its file fetched and checked,
// each change accepted as the program's session does.
double pullEverything(SyncEngine& engine, qint64* pulled)
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<SyncSession> session = engine.beginSession({ItemEntity}, {});
    session->clientFinishedPushingChangesWithNextAnchors({{ItemEntity, QStringLiteral("1")}});
    session->prepareToPullChangesForEntityNames({ItemEntity});
    std::unique_ptr<SyncChangeEnumerator> changes = session->changeEnumeratorForEntityNames({ItemEntity});
    SyncChange change;
    while (changes->next(&change)) {
        session->clientAcceptedChangesForRecordWithIdentifier(change.recordIdentifier, change.record, {});
        ++*pulled;
    }
    session->clientCommittedAcceptedChangesWithNextAnchors({{ItemEntity, QStringLiteral("1")}});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SlowSyncThenFastSync(benchmark::State& state)
{
    const int count = itemCount();
    for (auto _ : state) {
        QTemporaryDir root;
        const double before = residentMegabytes();

        // The baseline: the same records and files written as plain files, each flushed to the disk as
        // the engine flushes what it writes.
        const QString plain = root.path() + QStringLiteral("/plain");
        QDir().mkpath(plain + QStringLiteral("/records"));
        QDir().mkpath(plain + QStringLiteral("/files"));
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            QVariantMap each = record(i, 0);
            const QByteArray file = each.take(QStringLiteral("fileSyncData")).toByteArray();
            for (const auto& [path, data] : {std::pair{plain + QStringLiteral("/files/%1").arg(i), file},
                                             std::pair{plain + QStringLiteral("/records/%1").arg(i),
                                                       PropertyList::toData(each, PropertyListFormat::Binary)}}) {
                QFile out(path);
                out.open(QIODevice::WriteOnly);
                out.write(data);
                out.flush();
                ::fsync(out.handle());
            }
        }
        const double copy = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        // What the records cost to make, part of every sync below: the client's share, not the engine's.
        start = std::chrono::steady_clock::now();
        qsizetype made = 0;
        for (int i = 0; i < count; ++i)
            made += record(i, 0).size();
        benchmark::DoNotOptimize(made);
        const double making = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        SyncEngine engine(std::make_unique<LocalSyncFolder>(root.path() + QStringLiteral("/folder")), root.path() + QStringLiteral("/state/EngineState"));
        QDir().mkpath(root.path() + QStringLiteral("/folder"));
        engine.registerSchema(schema());
        engine.open();
        const Timing slow = sync(engine, count, 0, 0);
        const double afterSlow = residentMegabytes();
        const Timing fast = sync(engine, count, 100, 1);
        const double afterFast = residentMegabytes();
        SyncEngine reader(std::make_unique<LocalSyncFolder>(root.path() + QStringLiteral("/folder")), root.path() + QStringLiteral("/state/ReaderState"));
        reader.registerSchema(schema());
        reader.open();
        qint64 pulled = 0;
        const double pull = pullEverything(reader, &pulled);
        const double afterPull = residentMegabytes();

        state.counters["items"] = count;
        state.counters["copy_s"] = copy;
        state.counters["making_records_s"] = making;
        state.counters["slow_sync_s"] = slow.total;
        state.counters["slow_ratio"] = slow.total / copy;
        state.counters["slow_push_s"] = slow.push;
        state.counters["slow_write_s"] = slow.write;
        state.counters["fast_sync_100_s"] = fast.total;
        state.counters["fast_push_s"] = fast.push;
        state.counters["fast_write_s"] = fast.write;
        state.counters["fast_pull_s"] = fast.pull;
        state.counters["rss_before_MB"] = before;
        state.counters["rss_after_slow_MB"] = afterSlow;
        state.counters["rss_after_fast_MB"] = afterFast;
        state.counters["first_pull_s"] = pull;
        state.counters["first_pull_records"] = double(pulled);
        state.counters["rss_after_pull_MB"] = afterPull;
    }
}

} // namespace

BENCHMARK(SlowSyncThenFastSync)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
