// A save that changes 1,000 of 100,000 items (item type, rating, tags), then every computed group current
// again (the seven item-type groups, the six rating groups, the untagged group and the system tag
// bundles, each checked in the background after the save), against SQL COUNT queries computing the same
// memberships on the same store in the same run. Reports both times, their ratio (goal: at most 3x) and
// the longest time the main thread was blocked while the groups were brought up to date (goal: at most
// 50 ms). The store's saves are reported apart: the save itself (save_ms), as it blocks before any group
// is asked, and the autosave of the applied memberships that may fall inside the wait (autosave_ms).
// A block is the time between two turns of the main thread's event loop (a 1 ms poll), less any save
// inside it.
//
// Runs in a throwaway home, data and settings folder of its own.
//
//   build/bench/model/bench_computed_groups

#include "model/CVComputedItemGroup.h"
#include "model/CVItem.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRatingGroup.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVTag.h"
#include "model/CVUntaggedGroup.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/store/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int ItemCount = 100000;
constexpr int ChangedCount = 1000;

std::unique_ptr<QTemporaryDir> home;
QString storePath;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QList<CVItemTypeGroup*> typeGroups(CVLibrary* library)
{
    return {library->notesGroup(), library->documentsGroup(), library->imagesGroup(), library->soundsGroup(),
            library->moviesGroup(), library->bookmarksGroup(), library->webPagesGroup()};
}

bool busy(const platform::OperationQueue* queue)
{
    return queue && queue->operationCount() > 0;
}

// The computed groups of a library, looked up once: the check between two turns of the loop reads only
// their queues.
struct ComputedGroups {
    QList<CVComputedItemGroup*> groups;
    QList<CVSystemTagBundle*> bundles;

    explicit ComputedGroups(CVLibrary* library)
    {
        for (CVItemTypeGroup* group : typeGroups(library))
            groups << group;
        for (CVRatingGroup* group : library->ratingGroups())
            groups << group;
        groups << library->untaggedGroup();
        for (CVTagBundle* bundle : library->tagBundles())
            if (auto* system = dynamic_cast<CVSystemTagBundle*>(bundle))
                bundles << system;
    }

    bool settled() const
    {
        for (CVComputedItemGroup* group : groups)
            if (busy(group->operationQueue()))
                return false;
        for (CVSystemTagBundle* bundle : bundles)
            if (busy(bundle->operationQueue()))
                return false;
        return true;
    }
};

// What the main thread went through until every computed group was current again.
struct Settling {
    double longestBlock = 0; // seconds between two turns of the loop, less the saves inside them
    double longestSave = 0;  // the longest save (an autosave of applied memberships) in the wait
};

Settling settle(const ComputedGroups& computedGroups, platform::ManagedObjectContext* context)
{
    Settling settling;
    double saving = 0; // time spent in saves since the last turn of the loop
    Clock::time_point saveStart;
    auto last = Clock::now();
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    int observer = 0;
    center.addObserver(&observer, platform::ManagedObjectContext::WillSaveNotification, context,
                       [&](const platform::Notification&) { saveStart = Clock::now(); });
    center.addObserver(&observer, platform::ManagedObjectContext::DidSaveNotification, context, [&](const platform::Notification&) {
        const double took = seconds(saveStart);
        saving += took;
        settling.longestSave = std::max(settling.longestSave, took);
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        settling.longestBlock = std::max(settling.longestBlock, std::chrono::duration<double>(now - last).count() - saving);
        last = now;
        saving = 0;
        if (computedGroups.settled())
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    center.removeObserver(&observer);
    QCoreApplication::processEvents();
    return settling;
}

// Made once: 100,000 items of the six file types and six ratings, every third one tagged, saved, and the
// computed groups current.
void makeLibrary()
{
    if (!storePath.isEmpty())
        return;
    storePath = home->filePath(QStringLiteral("Libraries/Bench/Bench.cvlibrary"));
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.loadLibraryAtPath(storePath))
        std::abort();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    CVTag* tag = CVTag::tagWithName(QStringLiteral("Bench"), context);
    QList<CVItem*> items;
    QList<CVItem*> tagged;
    items.reserve(ItemCount);
    for (int i = 0; i < ItemCount; ++i) {
        auto* item = dynamic_cast<CVItem*>(context->insertNewObjectForEntityForName(QStringLiteral("Item")));
        item->setValueForKey(QStringLiteral("Item %1").arg(i), QStringLiteral("name"));
        item->setValueForKey(QStringLiteral("item-%1.pdf").arg(i), QStringLiteral("filename"));
        item->setValueForKey(2 + i % 6, QStringLiteral("itemType"));
        item->setValueForKey(double(i % 6), QStringLiteral("rating"));
        items << item;
        if (i % 3 == 0)
            tagged << item;
    }
    manager.library()->libraryGroup()->addItems(items);
    tag->addItems(tagged);
    if (!manager.saveLibrary())
        std::abort();
    const ComputedGroups computedGroups(manager.library());
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (computedGroups.settled())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    if (!manager.saveAndCloseLibrary())
        std::abort();
}

struct RawCounts {
    int types[8] = {};
    int ratings[6] = {};
    int untagged = 0;
};

// The memberships as SQL computes them: items of the library group by type, by rating, and those without
// a tag.
RawCounts countRaw(sqlite3* db)
{
    RawCounts counts;
    const auto scalar = [db](const char* sql, int argument) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
            std::abort();
        }
        if (argument >= 0)
            sqlite3_bind_int(statement, 1, argument);
        int value = -1;
        if (sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return value;
    };
    const int library = scalar("SELECT Z_PK FROM Z_Group WHERE ZgroupType = 10", -1);
    const std::string inLibrary = "EXISTS (SELECT 1 FROM Z_J_Item_groups j WHERE j.Z_SRC = i.Z_PK AND j.Z_DST = " + std::to_string(library) + ")";
    for (int type = 1; type <= 7; ++type)
        counts.types[type] = scalar(("SELECT COUNT(*) FROM Z_Item i WHERE i.ZitemType = ? AND " + inLibrary).c_str(), type);
    for (int rating = 0; rating <= 5; ++rating)
        counts.ratings[rating] = scalar(("SELECT COUNT(*) FROM Z_Item i WHERE i.Zrating = ? AND " + inLibrary).c_str(), rating);
    counts.untagged = scalar(("SELECT COUNT(*) FROM Z_Item i WHERE NOT EXISTS (SELECT 1 FROM Z_J_Item_tags t WHERE t.Z_SRC = i.Z_PK) AND "
                              + inLibrary).c_str(), -1);
    return counts;
}

void BM_ComputedGroupsAfterASave(benchmark::State& state)
{
    makeLibrary();
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const auto loadStart = Clock::now();
    if (!manager.loadLibraryAtPath(storePath))
        std::abort();
    const double load = seconds(loadStart);
    CVLibrary* library = manager.library();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    CVTag* tag = CVTag::existingTagWithName(QStringLiteral("Bench"), context);
    const QList<CVItem*> items = library->libraryGroup()->items();
    const ComputedGroups computedGroups(library);
    // The checks the load asks for (every item, by every group) end before the first save; the main
    // thread's longest block while they are applied is reported too.
    const auto checksStart = Clock::now();
    const Settling loading = settle(computedGroups, context);
    const double loadChecks = seconds(checksStart);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    int round = 0;
    double longestBlock = 0;
    double longestSave = 0;
    double longestAutosave = 0;
    double totalComputed = 0;
    double totalRaw = 0;
    for (auto _ : state) {
        // 1,000 items change type and rating; half of them gain or lose the tag.
        QList<CVItem*> tagging, untagging;
        for (int k = 0; k < ChangedCount; ++k) {
            CVItem* item = items[(round * ChangedCount + k * 97) % items.size()];
            item->setItemType(2 + (item->itemType() - 1) % 6);
            item->setRating(double((int(item->rating()) + 1) % 6));
            if (k % 2 == 0)
                (item->tags().isEmpty() ? tagging : untagging) << item;
        }
        tag->addItems(tagging);
        tag->removeItems(untagging);
        ++round;

        const auto start = Clock::now();
        if (!manager.saveLibrary())
            std::abort();
        const double save = seconds(start);
        const Settling settling = settle(computedGroups, context);
        const double computed = seconds(start);
        longestBlock = std::max(longestBlock, settling.longestBlock);
        longestSave = std::max(longestSave, save);
        longestAutosave = std::max(longestAutosave, settling.longestSave);

        const auto rawStart = Clock::now();
        const RawCounts raw = countRaw(db);
        const double rawTime = seconds(rawStart);

        // The groups hold what SQL counts.
        for (int type = 2; type <= 7; ++type)
            if (typeGroups(library)[type - 1]->countOfItems() != raw.types[type]) {
                std::fprintf(stderr, "type %d: group %lld, SQL %d\n", type, qlonglong(typeGroups(library)[type - 1]->countOfItems()), raw.types[type]);
                std::abort();
            }
        for (CVRatingGroup* group : library->ratingGroups())
            if (group->countOfItems() != raw.ratings[int(group->rating())]) {
                std::fprintf(stderr, "rating %d: group %lld, SQL %d\n", int(group->rating()), qlonglong(group->countOfItems()), raw.ratings[int(group->rating())]);
                std::abort();
            }
        if (library->untaggedGroup()->countOfItems() != raw.untagged) {
            std::fprintf(stderr, "untagged: group %lld, SQL %d\n", qlonglong(library->untaggedGroup()->countOfItems()), raw.untagged);
            std::abort();
        }
        totalComputed += computed;
        totalRaw += rawTime;
        state.SetIterationTime(computed);
        state.counters["library_ms"] = computed * 1000.0;
        state.counters["raw_ms"] = rawTime * 1000.0;
        state.counters["ratio"] = rawTime > 0 ? computed / rawTime : 0;
        state.counters["longest_main_block_ms"] = settling.longestBlock * 1000.0;
        state.counters["save_ms"] = save * 1000.0;
        state.counters["autosave_ms"] = settling.longestSave * 1000.0;
    }
    state.counters["longest_main_block_all_ms"] = longestBlock * 1000.0;
    state.counters["longest_save_ms"] = longestSave * 1000.0;
    state.counters["longest_autosave_ms"] = longestAutosave * 1000.0;
    state.counters["load_ms"] = load * 1000.0;
    state.counters["load_checks_ms"] = loadChecks * 1000.0;
    state.counters["load_longest_main_block_ms"] = loading.longestBlock * 1000.0;
    std::printf("computed groups after a save, mean of %d: %.0f ms against %.0f ms of SQL COUNT (%.2fx, goal <= 3x); "
                "longest main-thread block %.1f ms (goal <= 50 ms); longest save %.0f ms, autosave %.0f ms, apart; "
                "checks at load %.0f ms, longest main-thread block meanwhile %.1f ms\n",
                round, totalComputed * 1000.0 / std::max(1, round), totalRaw * 1000.0 / std::max(1, round),
                totalRaw > 0 ? totalComputed / totalRaw : 0.0, longestBlock * 1000.0, longestSave * 1000.0, longestAutosave * 1000.0,
                loadChecks * 1000.0, loading.longestBlock * 1000.0);
    sqlite3_close(db);
    manager.saveAndCloseLibrary();
}

} // namespace

BENCHMARK(BM_ComputedGroupsAfterASave)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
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
