// The object store against hand-written SQLite in the same run, on 100,000 objects of an item-like entity
// with 20 attributes and a to-many relationship. Each benchmark runs the store's way and the raw way once
// and reports both times and their ratio (goal: at most 3 for insert, save and fetch), and the resident
// memory the loaded objects take (goal: at most 150 MB).
//
//   build/bench/store/bench_store [--benchmark_filter=...]

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <string>
#include <malloc.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

// Several benchmarks pick 1,000 objects with index i * 97, which reaches 999 * 97 = 96,903, so
// this count can't go below 96,904 without changing that stride.
constexpr int ObjectCount = 100000;
// Item i gets the one tag i % TagCount on both sides, so each tag ends up with 10,000 of the
// 100,000 items.
constexpr int TagCount = 10;

// The attribute names here must match StringKeys and the keys set in BM_InsertAndSave. The two
// indexed attributes, identifier and itemType, have their counterparts in the indexes the raw
// schema creates, so an index added here needs one there to keep the comparison even.
const char* const ModelJson = R"({ "name": "Bench", "entities": [
  { "name": "Tag", "attributes": [ { "name": "name", "type": "string" } ],
    "relationships": [ { "name": "items", "destination": "Item", "inverse": "tags", "toMany": true } ] },
  { "name": "Item",
    "attributes": [
      { "name": "identifier", "type": "string", "indexed": true }, { "name": "name", "type": "string" },
      { "name": "filename", "type": "string" }, { "name": "absoluteFilename", "type": "string" },
      { "name": "kind", "type": "string" }, { "name": "comments", "type": "string" },
      { "name": "linkIdentifier", "type": "string" }, { "name": "fileExtension", "type": "string" },
      { "name": "author", "type": "string" }, { "name": "source", "type": "string" },
      { "name": "itemType", "type": "integer 16", "indexed": true }, { "name": "rating", "type": "double" },
      { "name": "size", "type": "integer 64" }, { "name": "position", "type": "integer 32" },
      { "name": "isEncrypted", "type": "boolean" }, { "name": "isAlias", "type": "boolean" },
      { "name": "dateCreated", "type": "date" }, { "name": "dateModified", "type": "date" },
      { "name": "dateAdded", "type": "date" }, { "name": "lastChangedDate", "type": "date" } ],
    "relationships": [ { "name": "tags", "destination": "Tag", "inverse": "items", "toMany": true } ] } ] })";

// The position in this list is the key number that stringValue takes, the index into
// RawItem::strings and the order of the first ten names in RawColumns. Reordering one of them
// alone would put values under the wrong attribute.
const QStringList StringKeys = {QStringLiteral("identifier"), QStringLiteral("name"), QStringLiteral("filename"),
                                QStringLiteral("absoluteFilename"), QStringLiteral("kind"), QStringLiteral("comments"),
                                QStringLiteral("linkIdentifier"), QStringLiteral("fileExtension"), QStringLiteral("author"),
                                QStringLiteral("source")};

// Derives the text from the key number and the object's index alone, so both sides write the same
// data and a later lookup can rebuild an identifier instead of remembering it: key 0 with i = 97
// gives "ID-00000097".
QString stringValue(int key, int i)
{
    switch (key) {
    case 0: return QStringLiteral("ID-%1").arg(i, 8, 10, QLatin1Char('0'));
    case 1: return QStringLiteral("Item number %1").arg(i);
    case 2: return QStringLiteral("file-%1.pdf").arg(i);
    case 3: return QStringLiteral("/home/user/Library/Documents/file-%1.pdf").arg(i);
    case 4: return QStringLiteral("PDF document");
    // Two objects in three have no comment: i = 0 and 3 get text, i = 1 and 2 a null string. It
    // has to be null and not just empty, since that is what bindText tests to write an SQL NULL.
    case 5: return i % 3 ? QString() : QStringLiteral("a comment on %1").arg(i);
    case 6: return QStringLiteral("L-%1").arg(i);
    case 7: return QStringLiteral("pdf");
    case 8: return QStringLiteral("Author %1").arg(i % 100);
    default: return QStringLiteral("import");
    }
}

// UTC, as the store keeps dates, so neither side pays for time-zone look-ups.
const QDateTime baseDate = QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC);

// Elapsed time on the steady clock, which a change of the system's wall clock can't move while a
// benchmark runs.
double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory in MB: now (VmRSS) or the peak since the last resetPeak (VmHWM).
double statusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field must start the line and include its colon, so that the rest of the line begins
        // with the number. The kernel gives kB: "VmRSS:  204800 kB" yields 200. A field that isn't
        // found yields 0.
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    }
    return 0;
}

// Hands freed memory back to the system and restarts the peak, so what a phase adds is measured as its
// own peak over this (memory the allocator kept from an earlier repetition would hide it otherwise).
double resetPeak()
{
    // Trimming comes first, so that the peak restarts from the reduced resident size and not from
    // memory that is already free.
    malloc_trim(0);
    // The temporary stream is closed at the end of this statement, so the kernel has the request
    // before VmRSS is read as the baseline to subtract from a later VmHWM.
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusMegabytes("VmRSS:");
}

// Bytes in use on the heap (freed memory that the allocator keeps does not count).
double heapMegabytes()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// What a hand-written store would hand the program for one row.
struct RawItem {
    // The primary key, which is the object's index plus one: object 0 has key 1.
    qint64 key = 0;
    QString strings[10];
    int itemType = 0;
    double rating = 0;
    qint64 size = 0;
    int position = 0;
    bool encrypted = false;
    bool alias = false;
    // In the order of RawColumns: dateCreated, dateModified, dateAdded, lastChangedDate.
    QDateTime dates[4];
};

// The files shared by the benchmarks. BM_InsertAndSave writes both the store and the raw database,
// and the fetch, predicate and change benchmarks after it expect to find its 100,000 objects
// there; a filter that leaves it out leaves them without that data.
struct Fixture {
    QTemporaryDir folder;
    std::shared_ptr<const ManagedObjectModel> model = ManagedObjectModel::modelFromJson(ModelJson);
    QString storePath() const { return folder.filePath(QStringLiteral("Library.cvlibrary")); }
    QString rawPath() const { return folder.filePath(QStringLiteral("raw.sqlite")); }
};

// Built on the first call and kept until the process exits, when its QTemporaryDir removes the
// folder. The files therefore survive from one benchmark to the next.
Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// Each call makes a new coordinator on the same model and file, and the caller decides how long it
// lives. A store that can't be opened ends the whole process, as no figure would mean anything
// without it.
std::shared_ptr<PersistentStoreCoordinator> openStore()
{
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(fixture().model);
    Error error;
    if (!coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, fixture().storePath(), {}, &error))
        qFatal("%s", qPrintable(error.description()));
    return coordinator;
}

// Creates the file when it is missing, which BM_InsertAndSave relies on after removing it. The
// synchronous setting belongs to the connection and not to the file, so it has to be set at every
// opening. The caller closes the handle.
sqlite3* openRaw()
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(fixture().rawPath()).constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return db;
}

// This order fixes the numbers used for reading and binding. With pk put in front, string k is
// result column k + 1 and insert parameter k + 2; itemType is column 11 and parameter 12; the
// dates are columns 17 to 20 and parameters 18 to 21. A column added here shifts all that follow
// it.
const char* const RawColumns = "identifier, name, filename, absoluteFilename, kind, comments, linkIdentifier, fileExtension, "
                               "author, source, itemType, rating, size, position, isEncrypted, isAlias, dateCreated, "
                               "dateModified, dateAdded, lastChangedDate";

void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    if (text.isNull()) {
        // Null and empty stay apart: a null string is stored as NULL, an empty one as text of
        // length zero.
        sqlite3_bind_null(statement, index);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy. The UTF-8 buffer is gone when this function
    // returns, before the caller steps the statement.
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The reverse of bindText: NULL comes back as a null string. The text is copied into the QString,
// because SQLite's pointer is valid only until the statement moves on.
QString columnText(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)), sqlite3_column_bytes(statement, column));
}

// Appends to items without clearing it, so one vector can collect the rows of many queries. It
// stops at the first result that isn't a row and leaves the statement to the caller, who must
// reset it before binding again or finalize it.
void readRaw(sqlite3_stmt* statement, std::vector<RawItem>* items)
{
    while (sqlite3_step(statement) == SQLITE_ROW) {
        RawItem item;
        item.key = sqlite3_column_int64(statement, 0);
        for (int k = 0; k < 10; ++k)
            item.strings[k] = columnText(statement, k + 1);
        item.itemType = sqlite3_column_int(statement, 11);
        item.rating = sqlite3_column_double(statement, 12);
        item.size = sqlite3_column_int64(statement, 13);
        item.position = sqlite3_column_int(statement, 14);
        item.encrypted = sqlite3_column_int(statement, 15) != 0;
        item.alias = sqlite3_column_int(statement, 16) != 0;
        // Dates are stored as seconds in a REAL column: 1600000003.0 becomes 1600000003000 ms.
        // Building the QDateTime here makes the raw side pay for the conversion too.
        for (int d = 0; d < 4; ++d)
            item.dates[d] = QDateTime::fromMSecsSinceEpoch(qint64(sqlite3_column_double(statement, 17 + d) * 1000.0), Qt::UTC);
        items->push_back(std::move(item));
    }
}

// Takes both times in seconds. The benchmarks use manual time, so the time set here, the store's,
// is the one the library reports and averages. The counters are overwritten at each iteration and
// end up describing the last one. For 0.9 s against 0.3 s they read 900, 300 and a ratio of 3; a
// raw time of zero gives a ratio of 0 instead of a division by zero.
void report(benchmark::State& state, double store, double raw)
{
    state.SetIterationTime(store);
    state.counters["store_ms"] = store * 1000.0;
    state.counters["raw_ms"] = raw * 1000.0;
    state.counters["ratio"] = raw > 0 ? store / raw : 0;
}

void BM_InsertAndSave(benchmark::State& state)
{
    for (auto _ : state) {
        // Both sides start from no file at all. Otherwise a repetition would add to the store's
        // earlier objects, and CREATE TABLE would fail on the raw side.
        QFile::remove(fixture().storePath());
        QFile::remove(fixture().rawPath());
        state.counters["rss_start"] = statusMegabytes("VmRSS:");
        // The store's way.
        auto start = std::chrono::steady_clock::now();
        {
            // The context is declared after the coordinator and so destroyed before it, at the end
            // of this block. That teardown is part of the store's time, which is taken after the
            // block.
            auto coordinator = openStore();
            ManagedObjectContext context(coordinator);
            QList<ManagedObject*> tags;
            for (int t = 0; t < TagCount; ++t) {
                ManagedObject* tag = context.insertNewObjectForEntityForName(QStringLiteral("Tag"));
                tag->setValueForKey(QStringLiteral("tag %1").arg(t), QStringLiteral("name"));
                tags << tag;
            }
            // The values cycle with different periods so that later queries have known answers:
            // itemType runs from 1 to 7, rating from 0 to 5. Whatever is changed here must be
            // changed in the raw loop below as well.
            for (int i = 0; i < ObjectCount; ++i) {
                ManagedObject* item = context.insertNewObjectForEntityForName(QStringLiteral("Item"));
                for (int k = 0; k < 10; ++k)
                    item->setValueForKey(stringValue(k, i), StringKeys[k]);
                item->setValueForKey(1 + i % 7, QStringLiteral("itemType"));
                item->setValueForKey(double(i % 6), QStringLiteral("rating"));
                item->setValueForKey(QVariant::fromValue<qint64>(qint64(i) * 1000), QStringLiteral("size"));
                item->setValueForKey(i, QStringLiteral("position"));
                item->setValueForKey(i % 11 == 0, QStringLiteral("isEncrypted"));
                item->setValueForKey(i % 13 == 0, QStringLiteral("isAlias"));
                item->setValueForKey(baseDate.addSecs(i), QStringLiteral("dateCreated"));
                item->setValueForKey(baseDate.addSecs(2 * i), QStringLiteral("dateModified"));
                item->setValueForKey(baseDate.addSecs(3 * i), QStringLiteral("dateAdded"));
                item->setValueForKey(baseDate, QStringLiteral("lastChangedDate"));
                item->addObject(tags[i % TagCount], QStringLiteral("tags"));
            }
            // Counted from before the store was opened, so it includes the opening and the ten
            // tags.
            state.counters["store_insert_ms"] = seconds(start) * 1000.0;
            state.counters["rss_insert"] = statusMegabytes("VmRSS:");
            Error error;
            // SkipWithError marks the run as failed but doesn't leave the loop body, so the raw
            // half below still runs.
            if (!context.save(&error))
                state.SkipWithError(qPrintable(error.description()));
            state.counters["rss_saved"] = statusMegabytes("VmRSS:");
            // The peak isn't restarted in this benchmark, so this is the highest value the process
            // has reached up to now or since the last resetPeak, not what this insert alone added.
            state.counters["rss_hwm"] = statusMegabytes("VmHWM:");
            state.counters["store_saved_ms"] = seconds(start) * 1000.0;
        }
        const double store = seconds(start);

        // By hand: prepared statements in one transaction.
        start = std::chrono::steady_clock::now();
        {
            sqlite3* db = openRaw();
            // Matches the model: the same two indexed columns, and a join table that can be
            // searched from either end, by its primary key from the item and by its own index from
            // the tag.
            sqlite3_exec(db, "CREATE TABLE Item (pk INTEGER PRIMARY KEY, identifier TEXT, name TEXT, filename TEXT, absoluteFilename TEXT, "
                             "kind TEXT, comments TEXT, linkIdentifier TEXT, fileExtension TEXT, author TEXT, source TEXT, itemType INTEGER, "
                             "rating REAL, size INTEGER, position INTEGER, isEncrypted INTEGER, isAlias INTEGER, dateCreated REAL, "
                             "dateModified REAL, dateAdded REAL, lastChangedDate REAL);"
                             "CREATE INDEX ItemIdentifier ON Item (identifier); CREATE INDEX ItemType ON Item (itemType);"
                             "CREATE TABLE Tag (pk INTEGER PRIMARY KEY, name TEXT);"
                             "CREATE TABLE ItemTags (item INTEGER, tag INTEGER, PRIMARY KEY (item, tag)) WITHOUT ROWID;"
                             "CREATE INDEX ItemTagsTag ON ItemTags (tag);",
                         nullptr, nullptr, nullptr);
            // Without an explicit transaction SQLite would commit after every INSERT, and the
            // 100,000 rows would mostly measure commits.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* tag = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO Tag (pk, name) VALUES (?, ?)", -1, &tag, nullptr);
            for (int t = 0; t < TagCount; ++t) {
                sqlite3_bind_int64(tag, 1, t + 1);
                bindText(tag, 2, QStringLiteral("tag %1").arg(t));
                sqlite3_step(tag);
                // A statement that has been stepped must be reset before new values can be bound
                // to it.
                sqlite3_reset(tag);
            }
            sqlite3_finalize(tag);
            sqlite3_stmt* insert = nullptr;
            // One placeholder for pk and 20 for the names in RawColumns, 21 in all.
            sqlite3_prepare_v2(db, QByteArray(QByteArray("INSERT INTO Item (pk, ") + RawColumns + ") VALUES (?" + QByteArray(", ?").repeated(20) + ")").constData(),
                               -1, &insert, nullptr);
            sqlite3_stmt* join = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO ItemTags (item, tag) VALUES (?, ?)", -1, &join, nullptr);
            for (int i = 0; i < ObjectCount; ++i) {
                // Keys start at 1, so object i is row i + 1; the later benchmarks compute their
                // raw keys from this.
                sqlite3_bind_int64(insert, 1, i + 1);
                for (int k = 0; k < 10; ++k)
                    bindText(insert, k + 2, stringValue(k, i));
                sqlite3_bind_int(insert, 12, 1 + i % 7);
                sqlite3_bind_double(insert, 13, double(i % 6));
                sqlite3_bind_int64(insert, 14, qint64(i) * 1000);
                sqlite3_bind_int(insert, 15, i);
                sqlite3_bind_int(insert, 16, i % 11 == 0);
                sqlite3_bind_int(insert, 17, i % 13 == 0);
                // Milliseconds to seconds, the unit readRaw expects when it turns the column back
                // into a date.
                sqlite3_bind_double(insert, 18, double(baseDate.addSecs(i).toMSecsSinceEpoch()) / 1000.0);
                sqlite3_bind_double(insert, 19, double(baseDate.addSecs(2 * i).toMSecsSinceEpoch()) / 1000.0);
                sqlite3_bind_double(insert, 20, double(baseDate.addSecs(3 * i).toMSecsSinceEpoch()) / 1000.0);
                sqlite3_bind_double(insert, 21, double(baseDate.toMSecsSinceEpoch()) / 1000.0);
                sqlite3_step(insert);
                sqlite3_reset(insert);
                sqlite3_bind_int64(join, 1, i + 1);
                // Tag t was inserted with key t + 1. For i = 23 the row is item 24 with tag 4,
                // named "tag 3", the same tag that the store side takes from tags[3].
                sqlite3_bind_int64(join, 2, i % TagCount + 1);
                sqlite3_step(join);
                sqlite3_reset(join);
            }
            // Statements have to be finalized before the close, since sqlite3_close refuses a
            // connection that still has some.
            sqlite3_finalize(insert);
            sqlite3_finalize(join);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        // The clock is read after the block, so committing and closing the database count for the
        // raw side as the teardown does for the store.
        report(state, store, seconds(start));
    }
}

void BM_FetchAll(benchmark::State& state)
{
    for (auto _ : state) {
        // Both clocks start before their file is opened.
        double before = resetPeak();
        // Heap use is taken next to the resident baseline because the two differ: resident memory
        // also holds pages the allocator keeps after a free.
        const double heapBefore = heapMegabytes();
        auto start = std::chrono::steady_clock::now();
        auto coordinator = openStore();
        // Held by pointer so that it can be destroyed at a chosen moment, before the raw half is
        // measured.
        auto context = std::make_unique<ManagedObjectContext>(coordinator);
        const QList<ManagedObject*> objects = context->executeFetchRequest(FetchRequest(QStringLiteral("Item")));
        const double store = seconds(start);
        // The peak over the baseline: from 60 MB at the start to a peak of 190 MB counts as 130
        // MB.
        const double resident = statusMegabytes("VmHWM:") - before;
        const double heap = heapMegabytes() - heapBefore;
        if (objects.size() != ObjectCount)
            state.SkipWithError("wrong count");
        // The context goes before its coordinator, and both before the next resetPeak, so the
        // store's objects don't raise the raw side's baseline. The pointers in objects must not be
        // followed from here on.
        context.reset();
        coordinator.reset();

        before = resetPeak();
        start = std::chrono::steady_clock::now();
        std::vector<RawItem> items;
        {
            sqlite3* db = openRaw();
            sqlite3_stmt* select = nullptr;
            sqlite3_prepare_v2(db, QByteArray(QByteArray("SELECT pk, ") + RawColumns + " FROM Item").constData(), -1, &select, nullptr);
            readRaw(select, &items);
            sqlite3_finalize(select);
            sqlite3_close(db);
        }
        // Taken while items is still alive, so freeing the rows isn't timed, just as destroying
        // the context isn't on the store side.
        const double raw = seconds(start);
        const double rawResident = statusMegabytes("VmHWM:") - before;
        report(state, store, raw);
        state.counters["resident_MB"] = resident;
        state.counters["raw_resident_MB"] = rawResident;
        state.counters["heap_MB"] = heap;
    }
}

void BM_FetchIndexedPredicate(benchmark::State& state)
{
    for (auto _ : state) {
        // Opened before the clock starts: the store's time covers the context and its fetches, not
        // the opening of the file.
        auto coordinator = openStore();
        auto start = std::chrono::steady_clock::now();
        ManagedObjectContext context(coordinator);
        const QList<ManagedObject*> objects = context.executeFetchRequest(
            FetchRequest(QStringLiteral("Item"), Predicate::predicateWithFormat(QStringLiteral("itemType == %@"), {3})));
        int found = 0;
        // 1,000 separate look-ups of one object each, spread over the whole table from ID-00000000
        // to ID-00096903.
        for (int i = 0; i < 1000; ++i) {
            found += context.executeFetchRequest(FetchRequest(QStringLiteral("Item"),
                                                              Predicate::predicateWithFormat(QStringLiteral("identifier == %@"),
                                                                                             {stringValue(0, i * 97)})))
                         .size();
        }
        const double store = seconds(start);
        // Each identifier is unique, so the look-ups must find exactly 1,000. itemType is 3 where
        // i % 7 is 2, which gives 14,286 objects, above the bound of 12,500.
        if (found != 1000 || objects.size() < ObjectCount / 8)
            state.SkipWithError("wrong result");

        start = std::chrono::steady_clock::now();
        {
            sqlite3* db = openRaw();
            std::vector<RawItem> items;
            sqlite3_stmt* select = nullptr;
            sqlite3_prepare_v2(db, QByteArray(QByteArray("SELECT pk, ") + RawColumns + " FROM Item WHERE itemType = ?").constData(), -1, &select, nullptr);
            sqlite3_bind_int(select, 1, 3);
            readRaw(select, &items);
            sqlite3_finalize(select);
            // The same variable is used for a second statement, so the first one had to be
            // finalized before its handle was overwritten.
            sqlite3_prepare_v2(db, QByteArray(QByteArray("SELECT pk, ") + RawColumns + " FROM Item WHERE identifier = ?").constData(), -1, &select, nullptr);
            for (int i = 0; i < 1000; ++i) {
                bindText(select, 1, stringValue(0, i * 97));
                readRaw(select, &items);
                // Needed before the next bindText, which SQLite would reject on a statement that
                // has been run and not reset.
                sqlite3_reset(select);
            }
            sqlite3_finalize(select);
            sqlite3_close(db);
        }
        report(state, store, seconds(start));
    }
}

void BM_InMemoryPredicateOverAll(benchmark::State& state)
{
    // Both sides load all their objects before the loop, so the times compare nothing but
    // evaluating the condition on data already in memory.
    auto coordinator = openStore();
    ManagedObjectContext context(coordinator);
    const QList<ManagedObject*> objects = context.executeFetchRequest(FetchRequest(QStringLiteral("Item")));
    std::vector<RawItem> items;
    {
        sqlite3* db = openRaw();
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, QByteArray(QByteArray("SELECT pk, ") + RawColumns + " FROM Item").constData(), -1, &select, nullptr);
        readRaw(select, &items);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    // Parsed once, outside the loop, so parsing isn't part of the time.
    PredicatePtr predicate = Predicate::predicateWithFormat(QStringLiteral("name CONTAINS[c] '99' AND rating > 2"));
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int matched = 0;
        for (ManagedObject* object : objects)
            matched += predicate->evaluateWithObject(fromObject(object)) ? 1 : 0;
        const double store = seconds(start);
        start = std::chrono::steady_clock::now();
        int rawMatched = 0;
        // strings[1] is the name. With the data as inserted, object 99 matches, being "Item number
        // 99" with rating 99 % 6 = 3, while object 199 has the digits but a rating of 1.
        for (const RawItem& item : items)
            rawMatched += item.strings[1].contains(QLatin1String("99"), Qt::CaseInsensitive) && item.rating > 2 ? 1 : 0;
        const double raw = seconds(start);
        // Equal counts show that the hand-written condition means the same as the predicate. A
        // change to one has to be made in the other.
        if (matched != rawMatched)
            state.SkipWithError("results differ");
        report(state, store, raw);
    }
}

void BM_Change1000AndSave(benchmark::State& state)
{
    auto coordinator = openStore();
    ManagedObjectContext context(coordinator);
    const QList<ManagedObject*> objects = context.executeFetchRequest(FetchRequest(QStringLiteral("Item")));
    // Goes into the new names and ratings, so each round writes values that differ from the round
    // before: "renamed 1 5", then "renamed 2 5". Repeating the same values would leave a save with
    // nothing new to write.
    int round = 0;
    for (auto _ : state) {
        ++round;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i) {
            ManagedObject* object = objects[i * 97];
            object->setValueForKey(QStringLiteral("renamed %1 %2").arg(round).arg(i), QStringLiteral("name"));
            object->setValueForKey(double(round % 5), QStringLiteral("rating"));
        }
        Error error;
        if (!context.save(&error))
            state.SkipWithError(qPrintable(error.description()));
        // Covers setting the 2,000 values as well as saving them. The fetch that loaded the
        // objects came before the loop and isn't included.
        const double store = seconds(start);

        start = std::chrono::steady_clock::now();
        {
            sqlite3* db = openRaw();
            // One transaction for the 1,000 updates, the counterpart of the single save above.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* update = nullptr;
            sqlite3_prepare_v2(db, "UPDATE Item SET name = ?, rating = ? WHERE pk = ?", -1, &update, nullptr);
            for (int i = 0; i < 1000; ++i) {
                bindText(update, 1, QStringLiteral("renamed %1 %2").arg(round).arg(i));
                sqlite3_bind_double(update, 2, double(round % 5));
                // Object index to key: i = 0 is row 1 and i = 999 is row 96,904.
                sqlite3_bind_int64(update, 3, i * 97 + 1);
                sqlite3_step(update);
                sqlite3_reset(update);
            }
            sqlite3_finalize(update);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        report(state, store, seconds(start));
    }
}

void BM_BackgroundFetchBy1000IDs(benchmark::State& state)
{
    auto coordinator = openStore();
    // Object IDs are collected instead of objects because the context that fetched them is
    // destroyed at the end of the block below, while the IDs are used by other contexts on other
    // threads.
    QVariantList ids;
    {
        ManagedObjectContext context(coordinator);
        FetchRequest request(QStringLiteral("Item"));
        const QList<ManagedObjectID> all = context.executeFetchRequestForObjectIDs(request);
        for (int i = 0; i < 1000; ++i)
            ids << QVariant::fromValue(all[i * 97]);
    }
    for (auto _ : state) {
        double store = 0;
        qsizetype found = 0;
        // The worker makes a context of its own and shares only the coordinator. Its clock starts
        // inside the thread, so creating the thread isn't timed, and stops while the context still
        // exists.
        std::thread worker([&] {
            const auto start = std::chrono::steady_clock::now();
            ManagedObjectContext context(coordinator);
            // QVariant(ids) wraps the whole list as one argument, to fill the single %@ after IN.
            found = context.executeFetchRequest(FetchRequest(QStringLiteral("Item"),
                                                             Predicate::predicateWithFormat(QStringLiteral("self IN %@"), {QVariant(ids)})))
                        .size();
            store = seconds(start);
        });
        // The worker writes store and found through references, so they may be read only after the
        // join.
        worker.join();
        if (found != 1000)
            state.SkipWithError("wrong count");
        double raw = 0;
        std::thread rawWorker([&] {
            const auto start = std::chrono::steady_clock::now();
            sqlite3* db = openRaw();
            // Builds a JSON array, "[1,98,195,...,96904]", which json_each expands into rows. The
            // 1,000 keys then need a single bound parameter and one fixed statement text.
            QByteArray keys = "[";
            for (int i = 0; i < 1000; ++i)
                keys += (i ? "," : "") + QByteArray::number(i * 97 + 1);
            keys += "]";
            std::vector<RawItem> items;
            sqlite3_stmt* select = nullptr;
            sqlite3_prepare_v2(db, QByteArray(QByteArray("SELECT pk, ") + RawColumns + " FROM Item WHERE pk IN (SELECT value FROM json_each(?))").constData(),
                               -1, &select, nullptr);
            sqlite3_bind_text(select, 1, keys.constData(), int(keys.size()), SQLITE_TRANSIENT);
            readRaw(select, &items);
            sqlite3_finalize(select);
            sqlite3_close(db);
            raw = seconds(start);
        });
        rawWorker.join();
        report(state, store, raw);
    }
}

// 1,000 single adds to and then 1,000 single removals from a to-many of 100,000 members that an observer
// watches, against the same on a plain list with a hash index and a callback per change.
void BM_ObservedToManyChanges(benchmark::State& state)
{
    // A store of its own, apart from the fixture, so this benchmark needs no other to run first
    // and doesn't alter the shared files. The folder is declared first and so removed last, after
    // the context and coordinator are gone.
    QTemporaryDir folder;
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(fixture().model);
    if (!coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, folder.filePath(QStringLiteral("t.store")), {}))
        qFatal("no store");
    ManagedObjectContext context(coordinator);
    // With an argument of 1, as the main context: an undo manager records every change (all of them in
    // the one event group the loop runs in).
    auto undo = std::make_shared<UndoManager>();
    if (state.range(0))
        context.setUndoManager(undo);
    ManagedObject* tag = context.insertNewObjectForEntityForName(QStringLiteral("Tag"));
    QList<ManagedObject*> members;
    for (int i = 0; i < ObjectCount; ++i)
        members << context.insertNewObjectForEntityForName(QStringLiteral("Item"));
    // The 100,000 members are added in one call and before the observer exists, so filling the
    // relationship is neither timed nor counted as notices.
    tag->addObjects(members, QStringLiteral("items"));
    // Objects that are not yet members, so each of the 1,000 adds in a round is a real change.
    QList<ManagedObject*> extra;
    for (int i = 0; i < 1000; ++i)
        extra << context.insertNewObjectForEntityForName(QStringLiteral("Item"));
    int notices = 0;
    FunctionObserver observer(tag, QStringLiteral("items"), ObservingOption::New | ObservingOption::Old,
                              [&](const QString&, Object*, const KeyValueChange&) { ++notices; });
    // Shares its data with members until the first change makes it a separate list. Members itself
    // must stay as it is, because the loops below index it.
    QList<ManagedObject*> rawList = members;
    // Answers whether an object is a member without a search, while the list keeps the order.
    QSet<ManagedObject*> rawIndex(members.begin(), members.end());
    int rawNotices = 0;
    // Called through std::function so that each raw change pays for an indirect call, as a change
    // with an observer would.
    const std::function<void(ManagedObject*)> rawNotice = [&](ManagedObject*) { ++rawNotices; };
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (ManagedObject* object : extra)
            tag->addObject(object, QStringLiteral("items"));
        for (int i = 0; i < 1000; ++i)
            tag->removeObject(members[i * 97], QStringLiteral("items"));
        const double store = seconds(start);
        start = std::chrono::steady_clock::now();
        for (ManagedObject* object : extra) {
            if (!rawIndex.contains(object)) {
                rawIndex.insert(object);
                rawList.append(object);
                rawNotice(object);
            }
        }
        for (int i = 0; i < 1000; ++i) {
            if (rawIndex.remove(members[i * 97])) {
                // The hash index doesn't know positions, so this searches the list from the front
                // and closes the gap. In the first round, members[485] is found at position 480,
                // as five members before it have already been removed.
                rawList.removeOne(members[i * 97]);
                rawNotice(members[i * 97]);
            }
        }
        const double raw = seconds(start);
        // Both times are fixed before the restoring below, which therefore isn't measured.
        report(state, store, raw);
        // Back as it was for the next round, on both sides.
        for (ManagedObject* object : extra)
            tag->removeObject(object, QStringLiteral("items"));
        // The membership is restored but not the order on the raw side: the removed members are
        // appended at the end, where the next round has to search for them.
        for (int i = 0; i < 1000; ++i)
            tag->addObject(members[i * 97], QStringLiteral("items"));
        for (ManagedObject* object : extra) {
            rawIndex.remove(object);
            rawList.removeOne(object);
        }
        for (int i = 0; i < 1000; ++i) {
            rawIndex.insert(members[i * 97]);
            rawList.append(members[i * 97]);
        }
    }
    // Only tests that notices arrived at all. The two counts aren't meant to be equal: the
    // observer is still attached while the store side is restored, whereas the raw side is
    // restored without calling rawNotice.
    if (notices == 0 || rawNotices == 0)
        state.SkipWithError("no notices");
}

} // namespace

// Iterations(1): the insert is measured cold, the first thing the process does with a store (run it
// first, or alone with --benchmark_filter, to see that figure); repetitions add warm ones.
BENCHMARK(BM_InsertAndSave)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Benchmarks run in the order they are registered, so this one and those after it find the files
// that BM_InsertAndSave has written. Manual time is needed because each loop body runs both sides,
// and the loop's own duration would add them together.
BENCHMARK(BM_FetchAll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchIndexedPredicate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InMemoryPredicateOverAll)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Change1000AndSave)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackgroundFetchBy1000IDs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// Two runs, without and with the undo manager; the argument arrives as state.range(0).
BENCHMARK(BM_ObservedToManyChanges)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Takes the library's own options, such as --benchmark_filter, out of the arguments, so it has
    // to come before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
