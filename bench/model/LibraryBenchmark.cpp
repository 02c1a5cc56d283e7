// Opening a library of 100,000 items, 150 tags and 50 groups until its window could show (the library
// manager's load: store, root object, system groups, every item registered), against a plain read of every
// column of every item row of the same SQLite file into memory, in the same run; and saving one change
// against a plain one-row update. Each benchmark reports both times and their ratio; the open also reports
// the peak resident memory each side added (goal: time and memory at most twice the raw read's).
//
// Runs in a throwaway home, data and settings folder of its own.
//
//   build/bench/model/bench_model [--benchmark_filter=...]

#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/store/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int ItemCount = 100000;
constexpr int TagCount = 150;
constexpr int GroupCount = 50;

std::unique_ptr<QTemporaryDir> home;
QString storePath;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory in MB: now, and the peak since the last resetPeak().
double statusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    }
    return 0;
}

// Hands freed memory back and restarts the peak, so the next phase's peak is its own.
double resetPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusMegabytes("VmRSS:");
}

void report(benchmark::State& state, double library, double raw)
{
    state.SetIterationTime(library);
    state.counters["library_ms"] = library * 1000.0;
    state.counters["raw_ms"] = raw * 1000.0;
    state.counters["ratio"] = raw > 0 ? library / raw : 0;
}

// Made once: a new library, then 100,000 bare items put into its library group, saved and closed.
void makeLibrary()
{
    if (!storePath.isEmpty())
        return;
    storePath = home->filePath(QStringLiteral("Libraries/Bench/Bench.cvlibrary"));
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.loadLibraryAtPath(storePath))
        std::abort();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    QList<CVItem*> items;
    items.reserve(ItemCount);
    for (int i = 0; i < ItemCount; ++i) {
        auto* item = dynamic_cast<CVItem*>(context->insertNewObjectForEntityForName(QStringLiteral("Item")));
        item->setValueForKey(QStringLiteral("Item %1").arg(i), QStringLiteral("name"));
        item->setValueForKey(QStringLiteral("item-%1.pdf").arg(i), QStringLiteral("filename"));
        item->setValueForKey(2, QStringLiteral("itemType"));
        items << item;
    }
    manager.library()->libraryGroup()->addItems(items);
    // Every item has one of the tags; each group holds 2,000 items.
    for (int t = 0; t < TagCount; ++t) {
        auto* tag = dynamic_cast<CVGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("Tag")));
        tag->setName(QStringLiteral("Tag %1").arg(t));
        QList<CVItem*> tagged;
        for (int i = t; i < ItemCount; i += TagCount)
            tagged << items[i];
        tag->addItems(tagged);
    }
    for (int g = 0; g < GroupCount; ++g) {
        auto* group = dynamic_cast<CVGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
        group->setName(QStringLiteral("Group %1").arg(g));
        group->addItems(items.mid(g * 2000, 2000));
    }
    if (!manager.saveAndCloseLibrary())
        std::abort();
}

// Every column of every item row, each read as the type it holds and kept, as a program holding its items
// in memory would.
double readAllItemsRaw(double* peakMegabytes)
{
    const double before = resetPeak();
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Z_Item", -1, &rows, nullptr);
    const int columns = sqlite3_column_count(rows);
    std::vector<std::vector<QVariant>> items;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        std::vector<QVariant> values(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(rows, c)) {
            case SQLITE_INTEGER: values[size_t(c)] = QVariant::fromValue<qint64>(sqlite3_column_int64(rows, c)); break;
            case SQLITE_FLOAT: values[size_t(c)] = sqlite3_column_double(rows, c); break;
            case SQLITE_TEXT:
                values[size_t(c)] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, c)),
                                                      sqlite3_column_bytes(rows, c));
                break;
            case SQLITE_BLOB:
                values[size_t(c)] = QByteArray(static_cast<const char*>(sqlite3_column_blob(rows, c)), sqlite3_column_bytes(rows, c));
                break;
            default: break;
            }
        }
        items.push_back(std::move(values));
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    const double elapsed = seconds(start);
    *peakMegabytes = statusMegabytes("VmHWM:") - before;
    if (items.size() < size_t(ItemCount))
        std::abort();
    return elapsed;
}

void BM_OpenLibrary(benchmark::State& state)
{
    makeLibrary();
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    for (auto _ : state) {
        double rawPeak = 0;
        const double raw = readAllItemsRaw(&rawPeak);
        const double before = resetPeak();
        const auto start = std::chrono::steady_clock::now();
        if (!manager.loadLibraryAtPath(storePath))
            std::abort();
        const double library = seconds(start);
        const double libraryPeak = statusMegabytes("VmHWM:") - before;
        report(state, library, raw);
        state.counters["library_peak_MB"] = libraryPeak;
        state.counters["raw_peak_MB"] = rawPeak;
        state.counters["memory_ratio"] = rawPeak > 0 ? libraryPeak / rawPeak : 0;
        state.counters["items"] = double(manager.library()->libraryGroup()->countOfItems());
        manager.saveAndCloseLibrary();
    }
}

void BM_SaveOneChange(benchmark::State& state)
{
    makeLibrary();
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.loadLibraryAtPath(storePath))
        std::abort();
    CVItem* item = manager.library()->libraryGroup()->items().first();
    // The same change by hand, on a second connection kept open on the open store, to another row.
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr); // as the store writes
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Z_Item SET Zcomments = ? WHERE Z_PK = (SELECT MAX(Z_PK) FROM Z_Item)", -1, &update, nullptr);
    int round = 0;
    for (auto _ : state) {
        // An attribute with no file behind it: a new name would rename the item's file.
        item->setValueForKey(QStringLiteral("Changed %1").arg(++round), QStringLiteral("comments"));
        const auto start = std::chrono::steady_clock::now();
        if (!manager.saveLibrary())
            std::abort();
        const double library = seconds(start);

        const auto rawStart = std::chrono::steady_clock::now();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        const QByteArray name = QStringLiteral("Raw %1").arg(round).toUtf8();
        sqlite3_bind_text(update, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(update);
        sqlite3_reset(update);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        report(state, library, seconds(rawStart));
    }
    sqlite3_finalize(update);
    // The library's change reached the file.
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM Z_Item WHERE Zcomments = ?", -1, &check, nullptr);
    const QByteArray last = QStringLiteral("Changed %1").arg(round).toUtf8();
    sqlite3_bind_text(check, 1, last.constData(), int(last.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(check) != SQLITE_ROW || sqlite3_column_int(check, 0) != 1)
        std::abort();
    sqlite3_finalize(check);
    sqlite3_close(db);
    manager.saveAndCloseLibrary();
}

} // namespace

BENCHMARK(BM_OpenLibrary)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOneChange)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    return 0;
}
