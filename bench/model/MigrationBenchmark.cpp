// Migrating a library of 100,000 items (each in a folder, a third of them tagged) one model version step
// as the program does on open, against a plain SQLite copy of the same rows into a new store of the
// current model (one INSERT ... SELECT per table over the columns both have), in the same run. Reports
// both times and their ratio. The source is written with plain objects, as the migration reads it.
//
//   build/bench/model/bench_migration [--benchmark_filter=...]

#include "model/CVLibraryModel.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

using platform::ManagedObject;
using platform::PersistentStoreCoordinator;

namespace {

// With i % 3 == 0 choosing the tagged items, 33,334 of the 100,000 get one tag each. As 3 and 100
// share no factor, i % TagCount still reaches every tag: item 3 takes tag 3, item 102 takes tag 2.
constexpr int ItemCount = 100000;
constexpr int TagCount = 100;

std::unique_ptr<QTemporaryDir> home;
// Empty until makeSource() has run, so it also serves as the flag that the source store exists.
QString sourcePath;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Made once: the store as the previous model wrote it.
void makeSource()
{
    // The source is only read or copied after this, so a repeated run of the benchmark can use it
    // again.
    if (!sourcePath.isEmpty())
        return;
    CVLibraryModel::currentModel();
    auto model = platform::ManagedObjectModel::modelFromFile(QStringLiteral(":/models/CorvaleLibrary 6.json"));
    if (!model)
        std::abort();
    sourcePath = home->filePath(QStringLiteral("Source.cvlibrary"));
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    if (!coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, sourcePath, {}))
        std::abort();
    platform::ManagedObjectContext context(coordinator);
    context.setUsesEntityClasses(false);
    ManagedObject* root = context.insertNewObjectForEntityForName(QStringLiteral("RootFolder"));
    std::vector<ManagedObject*> tags;
    for (int t = 0; t < TagCount; ++t) {
        tags.push_back(context.insertNewObjectForEntityForName(QStringLiteral("Tag")));
        tags.back()->setValueForKey(QStringLiteral("Tag %1").arg(t), QStringLiteral("name"));
    }
    // All objects stay pending in the one context until the single save below, which writes the
    // whole source store.
    for (int i = 0; i < ItemCount; ++i) {
        ManagedObject* item = context.insertNewObjectForEntityForName(QStringLiteral("Item"));
        item->setValueForKey(QStringLiteral("ITEM-%1").arg(i), QStringLiteral("identifier"));
        item->setValueForKey(QStringLiteral("item-%1.pdf").arg(i), QStringLiteral("filename"));
        item->setValueForKey(2, QStringLiteral("itemType"));
        item->setValueForKey(platform::fromObject(root), QStringLiteral("folder"));
        if (i % 3 == 0)
            item->addObject(tags[size_t(i % TagCount)], QStringLiteral("tags"));
    }
    if (!context.save())
        std::abort();
}

// Migration rewrites the file it opens, so each iteration needs its own copy still in the older
// model. QFile::copy refuses to overwrite, hence the remove first.
QString copyOfSource(const QString& name)
{
    const QString path = home->filePath(name);
    QFile::remove(path);
    if (!QFile::copy(sourcePath, path))
        std::abort();
    return path;
}

// Column names in table order, taken from field 1 of each table_info row. The schema picks the
// attached database, main or src; a table that doesn't exist gives an empty list.
std::vector<std::string> columnsOf(sqlite3* db, const std::string& schema, const std::string& table)
{
    std::vector<std::string> columns;
    sqlite3_stmt* info = nullptr;
    const std::string sql = "PRAGMA " + schema + ".table_info(\"" + table + "\")";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &info, nullptr);
    while (sqlite3_step(info) == SQLITE_ROW)
        columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
    sqlite3_finalize(info);
    return columns;
}

// Every row of every table the two stores share, copied over the columns both have.
double copyRaw(const QString& destinationPath)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(destinationPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Starts once the destination is open, so attaching, reading the schemas, copying and
    // committing count, but opening and closing the connection don't.
    const auto start = std::chrono::steady_clock::now();
    const std::string attach = "ATTACH DATABASE '" + std::string(QFile::encodeName(sourcePath).constData()) + "' AS src";
    sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
    // One transaction around all tables, so the copy pays for one commit and not for one per
    // table.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::vector<std::string> tables;
    sqlite3_stmt* list = nullptr;
    // The Z_METADATA tables are left out, so the destination keeps the ones written for its own
    // model.
    sqlite3_prepare_v2(db, "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name IN (SELECT name FROM src.sqlite_master WHERE type = 'table') AND name NOT LIKE 'Z_METADATA%'", -1, &list, nullptr);
    while (sqlite3_step(list) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const std::string& table : tables) {
        const std::vector<std::string> source = columnsOf(db, "src", table);
        const std::set<std::string> sourceSet(source.begin(), source.end());
        std::string columns;
        // The same list serves INSERT and SELECT, so values are matched by name and not by
        // position: main with a, b, c and src with c, a gives "a", "c". A column only in main
        // takes its default, and one only in src is dropped.
        for (const std::string& column : columnsOf(db, "main", table)) {
            if (sourceSet.count(column))
                columns += (columns.empty() ? "\"" : ", \"") + column + "\"";
        }
        // OR REPLACE lets a source row take the place of a row with the same key that the new
        // store already holds, where a plain INSERT would fail.
        const std::string sql = "INSERT OR REPLACE INTO main.\"" + table + "\" (" + columns + ") SELECT " + columns + " FROM src.\"" + table + "\"";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Comes after COMMIT, because src takes part in the transaction and can't be detached while it
    // is open.
    sqlite3_exec(db, "DETACH DATABASE src", nullptr, nullptr, nullptr);
    const double elapsed = seconds(start);
    sqlite3_close(db);
    return elapsed;
}

void BM_MigrateOneStep(benchmark::State& state)
{
    makeSource();
    auto model = CVLibraryModel::currentModel();
    for (auto _ : state) {
        // The baseline's destination: a new, empty store of the current model.
        const QString rawPath = home->filePath(QStringLiteral("Raw.cvlibrary"));
        // Without this the second iteration would open the store already filled by the first.
        QFile::remove(rawPath);
        {
            // Scoped so that this coordinator is released before copyRaw() opens the same file on
            // its own connection.
            auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
            if (!coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, rawPath, {}))
                std::abort();
        }
        const double raw = copyRaw(rawPath);

        const QString path = copyOfSource(QStringLiteral("Migrated.cvlibrary"));
        // Taken after the file copy, which therefore doesn't count; the end of the block below
        // does, and with it the release of the coordinator.
        const auto start = std::chrono::steady_clock::now();
        {
            auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
            platform::Error error;
            if (!coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path,
                                                 {{PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption, true}}, &error))
                std::abort();
        }
        const double migration = seconds(start);
        // Only the migration is the benchmark's reported time; the plain copy shows up in the
        // counters alone. These are assigned, not summed, so they hold the values of the last
        // iteration. A migration of 3 s against a copy of 1.5 s gives a ratio of 2.
        state.SetIterationTime(migration);
        state.counters["migration_ms"] = migration * 1000.0;
        state.counters["raw_ms"] = raw * 1000.0;
        state.counters["ratio"] = raw > 0 ? migration / raw : 0;
    }
}

} // namespace

// UseManualTime makes the benchmark report what SetIterationTime was given, which keeps the store
// setup and the plain copy out of the result.
BENCHMARK(BM_MigrateOneStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    home = std::make_unique<QTemporaryDir>();
    // Set before the application object exists and before any library code runs, so paths derived
    // from these variables fall inside the temporary folder.
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = home->filePath(QString::fromLatin1(variable));
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Deletes the temporary folder with all stores while the application object still exists; left
    // to static destruction, it would go only after main returns.
    home.reset();
    return 0;
}
