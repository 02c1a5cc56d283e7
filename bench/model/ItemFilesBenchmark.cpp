// Moving 1,000 items with their files from one folder to another (as the Move To Folder command does, and
// one call at a time), and renaming 1,000 items, against a
// plain loop of rename(2) over the same number of files of the same size in the same run. Each benchmark
// reports both times and their ratio.
//
// Runs in a throwaway home, data and settings folder of its own.
//
//   build/bench/model/bench_item_files [--benchmark_filter=...]

#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/NotificationQueue.h"
#include "platform/store/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int ItemCount = 1000;

std::unique_ptr<QTemporaryDir> home;
CVFolder* folderA = nullptr;
CVFolder* folderB = nullptr;
QList<CVItem*> items;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times of every iteration, added up: the counters give the mean of the run and the ratio of the
// sums, not the last iteration alone.
struct Totals {
    double library = 0;
    double raw = 0;
    int iterations = 0;
};

void report(benchmark::State& state, Totals& totals, double library, double raw)
{
    state.SetIterationTime(library);
    totals.library += library;
    totals.raw += raw;
    ++totals.iterations;
    state.counters["library_ms"] = totals.library * 1000.0 / totals.iterations;
    state.counters["raw_ms"] = totals.raw * 1000.0 / totals.iterations;
    state.counters["ratio"] = totals.raw > 0 ? totals.library / totals.raw : 0;
}

void writeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write(QByteArray(4096, 'x'));
}

CVFolder* makeFolder(CVLibrary* library, const QString& name)
{
    auto* folder = dynamic_cast<CVFolder*>(
        library->managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    library->rootFolder()->addFoldersObject(folder);
    folder->setName(name);
    return folder;
}

// Made once: a library with two folders, 1,000 items of 4 KiB files in the first.
void makeLibrary()
{
    if (!items.isEmpty())
        return;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.loadLibraryAtPath(home->filePath(QStringLiteral("Libraries/Bench/Bench.cvlibrary"))))
        std::abort();
    CVLibrary* library = manager.library();
    folderA = makeFolder(library, QStringLiteral("A"));
    folderB = makeFolder(library, QStringLiteral("B"));
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    const QString documents = manager.libraryFolderPathForType(2);
    for (int i = 0; i < ItemCount; ++i) {
        const QString name = QStringLiteral("item-%1.txt").arg(i);
        writeFile(documents + QLatin1Char('/') + name);
        items << CVItem::itemWithItemType(2, name, context);
    }
    library->libraryGroup()->addItems(items);
    for (CVItem* item : std::as_const(items))
        if (!item->moveToFolder(folderA))
            std::abort();
    if (!manager.saveLibrary())
        std::abort();
}

// The same number of files of the same size, renamed back and forth between two directories.
struct RawFiles {
    QString a;
    QString b;
    bool inA = true;
};
RawFiles& rawFiles()
{
    static RawFiles files;
    if (files.a.isEmpty()) {
        files.a = home->filePath(QStringLiteral("raw/A"));
        files.b = home->filePath(QStringLiteral("raw/B"));
        QDir().mkpath(files.a);
        QDir().mkpath(files.b);
        for (int i = 0; i < ItemCount; ++i)
            writeFile(files.a + QStringLiteral("/item-%1.txt").arg(i));
    }
    return files;
}

double rawMove(const QString& from, const QString& to, const QString& fromSuffix = QStringLiteral(".txt"),
               const QString& toSuffix = QStringLiteral(".txt"))
{
    QList<QByteArray> sources;
    QList<QByteArray> targets;
    for (int i = 0; i < ItemCount; ++i) {
        sources << QFile::encodeName(from + QStringLiteral("/item-%1").arg(i) + fromSuffix);
        targets << QFile::encodeName(to + QStringLiteral("/item-%1").arg(i) + toSuffix);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < ItemCount; ++i)
        if (std::rename(sources[i].constData(), targets[i].constData()) != 0)
            std::abort();
    return seconds(start);
}

// The move of a selection (the Move To Folder command): every file renamed, the context's changes taken
// in once. state.range(0) 1 moves the items one call at a time instead, each taking its change in.
void BM_MoveItemsBetweenFolders(benchmark::State& state)
{
    makeLibrary();
    RawFiles& raw = rawFiles();
    bool toB = true;
    Totals totals;
    const bool oneByOne = state.range(0) == 1;
    for (auto _ : state) {
        CVFolder* destination = toB ? folderB : folderA;
        const auto start = std::chrono::steady_clock::now();
        if (oneByOne) {
            for (CVItem* item : std::as_const(items))
                if (!item->moveToFolder(destination))
                    std::abort();
        } else if (CVItem::moveItemsToFolder(items, destination).size() != items.size()) {
            std::abort();
        }
        const double library = seconds(start);
        toB = !toB;
        const double plain = raw.inA ? rawMove(raw.a, raw.b) : rawMove(raw.b, raw.a);
        raw.inA = !raw.inA;
        report(state, totals, library, plain);
        // The coalesced folder notifications of the pass, as the event loop would deliver them.
        QCoreApplication::processEvents();
    }
}

void BM_RenameItems(benchmark::State& state)
{
    makeLibrary();
    RawFiles& raw = rawFiles();
    const QString rawFolder = raw.inA ? raw.a : raw.b;
    bool renamed = false;
    Totals totals;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < ItemCount; ++i)
            items[i]->setName(QStringLiteral("item-%1%2.txt").arg(i).arg(renamed ? QString() : QStringLiteral("-renamed")));
        const double library = seconds(start);
        const double plain = renamed ? rawMove(rawFolder, rawFolder, QStringLiteral("-renamed.txt"), QStringLiteral(".txt"))
                                     : rawMove(rawFolder, rawFolder, QStringLiteral(".txt"), QStringLiteral("-renamed.txt"));
        renamed = !renamed;
        report(state, totals, library, plain);
        QCoreApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_MoveItemsBetweenFolders)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameItems)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Folders of its own, before anything reads them.
    home = std::make_unique<QTemporaryDir>();
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = home->filePath(QString::fromLatin1(variable));
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    items.clear();
    CVLibraryManager::sharedManager().saveAndCloseLibrary();
    return 0;
}
