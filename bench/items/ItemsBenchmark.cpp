// The items list against a plain sort in the same run, on a group of 100,000 items (names of a few words
// with numbers, dates added spread over ten years). Selecting the group: from setting the list's content
// until the list is arranged by name and its first screen drawn (offscreen), against std::stable_sort of
// the same names by the same comparison. Re-sorting: from choosing "dateAdded" until arranged and drawn,
// against std::stable_sort of the same dates. Reported: the times, their ratios (goal: at most 3) and the
// longest the main thread went without a turn of its event loop meanwhile (a 1 ms poll; goal: none over
// 100 ms). Trashing: every tenth item (10,000 of 100,000) moved to the trash and out of its groups through
// the list, until its list and its library have taken it in, against deleting the same items' group rows
// from the saved store with plain SQL (one prepared DELETE per item in a transaction, rolled back). The
// items have no files here, so the time is the re-filing and the memberships, not file moves; the move
// goes a slice at a time, and its longest step counts the call and every slice.
//
//   build/bench/items/bench_items

#include "items/CVItemsTableView.h"
#include "items/CVListArrayController.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/window/Window.h"
#include "util/StringExtensions.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

const int ItemCount = qEnvironmentVariableIsSet("CORVALE_BENCH_ITEMS") ? qEnvironmentVariableIntValue("CORVALE_BENCH_ITEMS") : 100000;

std::unique_ptr<QTemporaryDir> home;
CVItemGroup* group = nullptr;
std::unique_ptr<platform::Window> window;
CVItemsTableView* table = nullptr;
std::unique_ptr<CVListArrayController> controller;

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void makeLibrary()
{
    if (group)
        return;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.loadLibraryAtPath(home->filePath(QStringLiteral("Libraries/Bench/Bench.cvlibrary"))))
        std::abort();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    static const QStringList words = { "Report", "notes", "Invoice", "photo", "Draft", "letter", "Plan", "summary",
                                       "Budget", "minutes", "Trip", "scan", "Recipe", "manual", "Offer", "receipt" };
    std::mt19937 random(5);
    const QDateTime start(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC);
    QList<CVItem*> items;
    items.reserve(ItemCount);
    for (int i = 0; i < ItemCount; ++i) {
        const QString name = QStringLiteral("%1 %2 %3.txt").arg(words.at(int(random() % words.size())),
                                                               words.at(int(random() % words.size())))
                                 .arg(random() % 5000);
        CVItem* item = CVItem::itemWithItemType(2, name, context);
        item->setValueForKey(start.addSecs(qint64(random() % (3650 * 86400))), QStringLiteral("dateAdded"));
        items.append(item);
    }
    group = dynamic_cast<CVItemGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    group->setName(QStringLiteral("Everything"));
    manager.library()->addGroupsObject(group);
    group->addItems(items);
    context->processPendingChanges();

    // As in a library loaded from its store, the items' names and dates are cached and saved, and the
    // library's own work after the additions (the computed groups) has ended before anything is measured.
    for (CVItem* item : std::as_const(items)) {
        (void)item->name();
        (void)item->dateAdded();
    }
    manager.saveLibrary();
    for (int quiet = 0; quiet < 5;) {
        auto last = Clock::now();
        double longest = 0;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            longest = std::max(longest, seconds(last));
            last = Clock::now();
        });
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        poll.start(1);
        loop.exec();
        quiet = longest < 0.01 ? quiet + 1 : 0;
    }

    window = std::make_unique<platform::Window>(QRectF(0, 0, 900, 600));
    table = new CVItemsTableView(window->contentView());
    table->setGeometry(0, 0, 900, 600);
    controller = std::make_unique<CVListArrayController>();
    controller->awakeFromNib(table);
    window->show();
    QCoreApplication::processEvents();
}

// Runs the event loop until the list is arranged, then draws its first screen; answers the time taken
// and the longest gap between two turns of the loop.
std::pair<double, double> untilArrangedAndDrawn(Clock::time_point begin)
{
    double longest = 0;
    auto last = Clock::now();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
        if (!controller->isArranging())
            loop.quit();
    });
    poll.start(1);
    if (controller->isArranging())
        loop.exec();
    poll.stop();
    const auto drawStart = Clock::now();
    table->viewport()->repaint();
    longest = std::max({ longest, std::chrono::duration<double>(Clock::now() - last).count(), seconds(drawStart) });
    return { seconds(begin), longest };
}

template <typename T, typename Less>
double baselineSort(std::vector<T> values, Less less)
{
    const auto begin = Clock::now();
    std::stable_sort(values.begin(), values.end(), less);
    benchmark::DoNotOptimize(values.data());
    return seconds(begin);
}

void report(benchmark::State& state, const char* what, double time, double baseline, double stall)
{
    state.counters["items_ms"] = time * 1000;
    state.counters["stable_sort_ms"] = baseline * 1000;
    state.counters["ratio"] = time / baseline;
    state.counters["longest_stall_ms"] = stall * 1000;
    std::printf("%s: %.0f ms, std::stable_sort %.0f ms, ratio %.2f (goal <= 3); longest main-thread stall %.1f ms "
                "(goal <= 100 ms)\n",
                what, time * 1000, baseline * 1000, time / baseline, stall * 1000);
}

void BM_SelectGroup(benchmark::State& state)
{
    makeLibrary();
    std::vector<QString> names;
    names.reserve(size_t(ItemCount));
    for (CVItem* item : group->items())
        names.push_back(item->name());
    for (auto _ : state) {
        controller->setContent(QVariant(QVariantList()));
        controller->setSortDescriptors(CVItemsArrayController::defaultSortDescriptors());
        const auto begin = Clock::now();
        controller->setContent(QVariant(CVItemsArrayController::itemsOfGroups({ group })));
        const auto [time, stall] = untilArrangedAndDrawn(begin);
        state.SetIterationTime(time);
        const double baseline = baselineSort(names, [](const QString& a, const QString& b) {
            return HSExtensions::filenameCompare(a, b) < 0;
        });
        if (controller->arrangedObjects().size() != ItemCount)
            state.SkipWithError("not every item arranged");
        report(state, "select a group", time, baseline, stall);
    }
}

void BM_ResortByAnotherColumn(benchmark::State& state)
{
    makeLibrary();
    std::vector<QDateTime> dates;
    dates.reserve(size_t(ItemCount));
    for (CVItem* item : group->items())
        dates.push_back(item->dateAdded());
    for (auto _ : state) {
        controller->setSortDescriptors(CVItemsArrayController::defaultSortDescriptors());
        controller->setContent(QVariant(CVItemsArrayController::itemsOfGroups({ group })));
        untilArrangedAndDrawn(Clock::now());
        const auto begin = Clock::now();
        table->setSortDescriptors({ platform::SortDescriptor(QStringLiteral("dateAdded"), false) });
        const auto [time, stall] = untilArrangedAndDrawn(begin);
        state.SetIterationTime(time);
        const double baseline = baselineSort(dates, [](const QDateTime& a, const QDateTime& b) { return a > b; });
        report(state, "re-sort by date added", time, baseline, stall);
    }
}

// Deletes the group rows of the items with these primary keys from the saved store in one transaction,
// rolled back; answers the time and the number of rows.
std::pair<double, qint64> baselineJoinDelete(const QList<qint64>& keys)
{
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(home->filePath(QStringLiteral("Libraries/Bench/Bench.cvlibrary")));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    const auto begin = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (sqlite3_prepare_v2(db, "DELETE FROM Z_J_Item_groups WHERE Z_SRC = ?", -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::abort();
    }
    qint64 rows = 0;
    for (qint64 key : keys) {
        sqlite3_bind_int64(statement, 1, key);
        sqlite3_step(statement);
        rows += sqlite3_changes(db);
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    const double time = seconds(begin);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return { time, rows };
}

void BM_MoveTenthToTrash(benchmark::State& state)
{
    makeLibrary();
    QList<CVItem*> doomed;
    QList<qint64> keys;
    const QList<CVItem*> members = group->items();
    for (qsizetype i = 0; i < members.size(); i += 10) {
        doomed.append(members.at(i));
        keys.append(members.at(i)->objectID().primaryKey());
    }
    for (auto _ : state) {
        controller->setSortDescriptors(CVItemsArrayController::defaultSortDescriptors());
        controller->setContent(QVariant(CVItemsArrayController::itemsOfGroups({ group })));
        untilArrangedAndDrawn(Clock::now());
        const auto [baseline, rows] = baselineJoinDelete(keys);
        const auto begin = Clock::now();
        std::optional<QList<CVItem*>> done;
        controller->removeItemsFromLibrary(doomed, [&](const QList<CVItem*>& moved) { done = moved; });
        const double call = seconds(begin);
        // The slices of the move, then the arrangement and the drawing.
        double sliced = 0;
        if (!done) {
            auto last = Clock::now();
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                const auto now = Clock::now();
                sliced = std::max(sliced, std::chrono::duration<double>(now - last).count());
                last = now;
                if (done)
                    loop.quit();
            });
            poll.start(1);
            loop.exec();
        }
        const auto [time, arranged] = untilArrangedAndDrawn(begin);
        const double stall = std::max(sliced, arranged);
        const QList<CVItem*> moved = done.value_or(QList<CVItem*>());
        // What the removal left for the loop (the group notices, the computed groups) runs before the end.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        const double total = seconds(begin);
        // Apart: the autosave that writes the move, and the longest step until it has.
        double saveStep = 0;
        const auto saveBegin = Clock::now();
        {
            platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().managedObjectContext();
            auto last = Clock::now();
            QEventLoop saved;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                const auto now = Clock::now();
                saveStep = std::max(saveStep, std::chrono::duration<double>(now - last).count());
                last = now;
                if (!context->hasChanges())
                    saved.quit();
            });
            poll.start(1);
            saved.exec();
        }
        const double untilSaved = seconds(saveBegin);
        state.SetIterationTime(total);
        if (moved.size() != doomed.size() || controller->arrangedObjects().size() != ItemCount - doomed.size())
            state.SkipWithError("not every item moved to the trash");
        state.counters["items_ms"] = total * 1000;
        state.counters["sql_delete_ms"] = baseline * 1000;
        state.counters["ratio"] = total / baseline;
        state.counters["longest_stall_ms"] = std::max(call, stall) * 1000;
        state.counters["autosave_step_ms"] = saveStep * 1000;
        std::printf("move %lld of %d items to the trash: %.0f ms (the call %.0f ms), plain SQL delete of their %lld group rows "
                    "%.1f ms, ratio %.2f (goal <= 3); longest main-thread step %.1f ms (goal <= 100 ms); then saved in %.0f ms, "
                    "its longest step %.0f ms\n",
                    qlonglong(doomed.size()), ItemCount, total * 1000, call * 1000, qlonglong(rows), baseline * 1000,
                    total / baseline, std::max(call, stall) * 1000, untilSaved * 1000, saveStep * 1000);
    }
}

} // namespace

BENCHMARK(BM_SelectGroup)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResortByAnotherColumn)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// Last: it changes the library.
BENCHMARK(BM_MoveTenthToTrash)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    home = std::make_unique<QTemporaryDir>();
    for (const char* variable : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        const QString folder = home->filePath(QString::fromLatin1(variable));
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    controller.reset();
    window.reset();
    CVLibraryManager::sharedManager().saveAndCloseLibrary();
    return 0;
}
