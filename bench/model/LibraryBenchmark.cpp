// Opening a library of 100,000 items (all in the library group) and saving one change, against reading
// every row of every table of the same SQLite file with plain statements, and against a plain one-row
// update, in the same run. Each benchmark reports both times and their ratio.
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
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

constexpr int ItemCount = 100000;

std::unique_ptr<QTemporaryDir> home;
QString storePath;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    if (!manager.saveAndCloseLibrary())
        std::abort();
}

// Every row of every table, each column read as the type it holds.
double readAllRowsRaw()
{
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* tables = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &tables, nullptr);
    qint64 bytes = 0;
    while (sqlite3_step(tables) == SQLITE_ROW) {
        const QByteArray name = reinterpret_cast<const char*>(sqlite3_column_text(tables, 0));
        sqlite3_stmt* rows = nullptr;
        const QByteArray query = QByteArray("SELECT * FROM \"") + name + "\"";
        sqlite3_prepare_v2(db, query.constData(), -1, &rows, nullptr);
        const int columns = sqlite3_column_count(rows);
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(rows, c)) {
                case SQLITE_INTEGER: bytes += sqlite3_column_int64(rows, c) & 1; break;
                case SQLITE_FLOAT: bytes += sqlite3_column_double(rows, c) > 0; break;
                case SQLITE_TEXT: {
                    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, c)),
                                                           sqlite3_column_bytes(rows, c));
                    bytes += text.size();
                    break;
                }
                case SQLITE_BLOB: bytes += sqlite3_column_bytes(rows, c); break;
                default: break;
                }
            }
        }
        sqlite3_finalize(rows);
    }
    sqlite3_finalize(tables);
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
    return seconds(start);
}

void BM_OpenLibrary(benchmark::State& state)
{
    makeLibrary();
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    for (auto _ : state) {
        const double raw = readAllRowsRaw();
        const auto start = std::chrono::steady_clock::now();
        if (!manager.loadLibraryAtPath(storePath))
            std::abort();
        const double library = seconds(start);
        report(state, library, raw);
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
    sqlite3_prepare_v2(db, "UPDATE Z_Item SET Zname = ? WHERE Z_PK = (SELECT MAX(Z_PK) FROM Z_Item)", -1, &update, nullptr);
    int round = 0;
    for (auto _ : state) {
        item->setValueForKey(QStringLiteral("Renamed %1").arg(++round), QStringLiteral("name"));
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
    sqlite3_prepare_v2(db, "SELECT count(*) FROM Z_Item WHERE Zname = ?", -1, &check, nullptr);
    const QByteArray last = QStringLiteral("Renamed %1").arg(round).toUtf8();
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
