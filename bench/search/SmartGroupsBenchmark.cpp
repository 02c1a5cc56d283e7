// Twenty smart groups brought up to date over 100,000 items after the save that changed their rules
// (each group's full evaluation on its own queue: the rules and the scope judged in the store, the result
// handed to the main thread and applied to the group's members), against the same twenty predicates as
// hand-written SQL run one after the other on the same store in the same run. Reports both times and
// their ratio (goal: at most 2x), apart the save before and the autosave of the new memberships after
// (with its longest step), the longest the main thread went without a turn of its
// event loop meanwhile (goal: at most 50 ms), and checks that every group holds what SQL selects.
//
// Runs in a throwaway home, data and settings folder of its own.
//
//   build/bench/search/bench_smartgroups

#include "model/CVItem.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVSmartGroup.h"
#include "model/CVTag.h"
#include "platform/core/Clock.h"
#include "platform/core/OperationQueue.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/SqliteStatement.h"
#include "search/CVRuleSet.h"
#include "search/CVSavedRuleSet.h"
#include "search/CVSmartGroupEvaluator.h"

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

// Read from the environment before main runs. A value that is set but isn't a number reads as 0,
// which makes an empty library.
const int ItemCount = qEnvironmentVariableIsSet("CORVALE_BENCH_ITEMS") ? qEnvironmentVariableIntValue("CORVALE_BENCH_ITEMS") : 100000;
constexpr int GroupCount = 20;
// makeLibrary() picks words with % 10, so the list must keep at least ten entries. groupRules()
// wraps at the list's own size.
const QStringList Words = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet"};

// Filled first thing in main and removed with its contents when the globals are destroyed at a
// normal exit. std::abort() skips that, so a run that aborts leaves the folder behind.
std::unique_ptr<QTemporaryDir> home;
// Stays empty until makeLibrary() has begun, which uses it as its "already made" mark.
QString storePath;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ten hours after local midnight, so that item dates lie well inside their day and a day boundary
// never falls exactly on one.
QDateTime daysAgo(int days)
{
    return platform::Clock::current().now().toLocalTime().date().addDays(-days).startOfDay().addSecs(3600 * 10);
}

// One group's rules, as the sheet would make them, and the same test written as SQL over Z_Item i.
struct GroupRules {
    CVRuleSet rules;
    // Appended after an AND in rawKeys(), so an OR at the top level needs its own parentheses.
    // Without them items outside the library group would be selected too.
    std::string sql;
    // One entry for each ? in sql, in the same order. The variant's type decides how rawKeys()
    // binds it.
    QVariantList arguments; // bound in order
};

// The numbers for value type and condition are passed through unchecked. What a pair is expected
// to select is stated by the SQL written beside it in groupRules().
std::shared_ptr<CVRuleValue> rule(const char* key, int valueType, unsigned condition, const QVariant& value)
{
    auto rule = std::make_shared<CVRuleValue>();
    rule->setKeyString(QString::fromLatin1(key));
    rule->setValueType(valueType);
    rule->setConditionType(condition);
    // Wrapped in QByteArray to compare the text, since == on two char pointers would compare
    // addresses. Only label rules get a saved value key.
    rule->setSavedValueKey(QByteArray(key) == "label" ? QStringLiteral("label") : QString());
    rule->setValue(value);
    return rule;
}

// Local midnight in the seconds the store keeps, ready to compare with a date column. A negative
// count looks ahead: -1 is the start of tomorrow, the upper bound of the "today" test.
double startOfDayDaysAgo(int days)
{
    return platform::SqliteStatement::secondsFromDate(platform::Clock::current().now().toLocalTime().date().addDays(-days).startOfDay());
}

// The twenty groups of round r: the values move with the round, so every save changes every group's rules.
QList<GroupRules> groupRules(int r, CVLabel* label)
{
    // Wraps around the list: k = 5 in round 3 gives index 8, "india".
    const auto word = [r](int k) { return Words.at((k + r) % Words.size()); };
    const auto one = [](std::shared_ptr<CVRuleValue> value, bool matchAll = true) {
        CVRuleSet set;
        set.setMatchAll(matchAll);
        set.addRuleValue(std::move(value));
        return set;
    };
    // With matchAll false either rule is enough, and the SQL beside it must then use OR instead of
    // AND.
    const auto two = [](std::shared_ptr<CVRuleValue> a, std::shared_ptr<CVRuleValue> b, bool matchAll) {
        CVRuleSet set;
        set.setMatchAll(matchAll);
        set.addRuleValue(std::move(a));
        set.addRuleValue(std::move(b));
        return set;
    };
    // Runs from 0 to 4 while items have ratings 0 to 5, so rating + 1, used for the "less than"
    // rule, also stays within the items' range.
    const int rating = r % 5;
    const QString tag = QStringLiteral("tag%1").arg(r % 10);
    // LIKE without wildcards compares the whole name, ignoring ASCII case. None of the names tag0
    // to tag9 contains another, so a whole-name test and a "contains" test pick the same items.
    const std::string hasTag = "EXISTS (SELECT 1 FROM Z_J_Item_tags t JOIN Z_Group g ON g.Z_PK = t.Z_DST WHERE t.Z_SRC = i.Z_PK AND g.Zname LIKE ?)";
    // Position matters, since entry g goes to group g. Some entries switch between a test and its
    // opposite on odd and even rounds. LIKE ignores ASCII case, so in round 0 "item 1" finds "Item
    // 1", "Item 10" to "Item 19" and so on, 11,111 of 100,000 items. A negated test on a column
    // that may be NULL must allow for it: NOT NULL is NULL and drops the row, hence the COALESCE
    // on comments and the IS NULL on the label.
    return {
        {one(rule("name", 1, 101, word(0))), "i.Zname LIKE '%' || ? || '%'", {word(0)}},
        {one(rule("name", 1, 100, QStringLiteral("item %1").arg(r % 9 + 1))), "i.Zname LIKE ? || '%'", {QStringLiteral("item %1").arg(r % 9 + 1)}},
        {one(rule("rating", 6, 5, rating)), "i.Zrating >= ?", {rating}},
        {one(rule("itemType", 4, 3, 2 + r % 6)), "i.ZitemType = ?", {2 + r % 6}},
        {two(rule("itemType", 4, 4, 2 + r % 6), rule("rating", 6, 1, rating + 1), true), "i.ZitemType != ? AND i.Zrating < ?", {2 + r % 6, rating + 1}},
        {one(rule("dateAdded", 2, 300, QStringLiteral("%1d").arg(7 + r))), "i.ZdateAdded >= ?", {startOfDayDaysAgo(7 + r)}},
        {one(rule("dateAdded", 2, 303, QString())), "i.ZdateAdded >= ? AND i.ZdateAdded < ?", {startOfDayDaysAgo(0), startOfDayDaysAgo(-1)}},
        {one(rule("comments", 7, 101, word(1))), "i.Zcomments LIKE '%' || ? || '%'", {word(1)}},
        {one(rule("comments", 7, r % 2 ? 200 : 201, QVariant())),
         r % 2 ? "(i.Zcomments IS NULL OR i.Zcomments = '')" : "NOT (i.Zcomments IS NULL OR i.Zcomments = '')", {}},
        {one(rule("tags.name", 8, 101, tag)), hasTag, {tag}},
        {one(rule("tags.name", 8, r % 2 ? 200 : 201, QVariant())),
         r % 2 ? "NOT EXISTS (SELECT 1 FROM Z_J_Item_tags t WHERE t.Z_SRC = i.Z_PK)" : "EXISTS (SELECT 1 FROM Z_J_Item_tags t WHERE t.Z_SRC = i.Z_PK)", {}},
        {one(rule("label", 4, r % 2 ? 3 : 4, platform::fromObject(label))), r % 2 ? "i.Zlabel = ?" : "(i.Zlabel IS NULL OR i.Zlabel != ?)",
         {label->objectID().primaryKey()}},
        {two(rule("name", 1, 101, word(2)), rule("rating", 6, 3, rating), false), "(i.Zname LIKE '%' || ? || '%' OR i.Zrating = ?)", {word(2), rating}},
        {two(rule("name", 1, 103, word(3)), rule("dateAdded", 2, 300, QStringLiteral("30d")), true), "i.Zname LIKE '%' || ? AND i.ZdateAdded >= ?",
         {word(3), startOfDayDaysAgo(30)}},
        {one(rule("rating", 6, 3, rating)), "i.Zrating = ?", {rating}},
        {one(rule("name", 1, 102, word(4))), "NOT (i.Zname LIKE '%' || ? || '%')", {word(4)}},
        {one(rule("comments", 7, 102, word(5))), "NOT COALESCE(i.Zcomments LIKE '%' || ? || '%', 0)", {word(5)}},
        {one(rule("dateAdded", 2, 1, daysAgo(40 + r))), "i.ZdateAdded < ?", {startOfDayDaysAgo(40 + r)}},
        {one(rule("label", 4, 3, QVariant())), "i.Zlabel IS NULL", {}},
        {two(rule("tags.name", 8, 101, tag), rule("rating", 6, 5, rating), true), hasTag + " AND i.Zrating >= ?", {tag, rating}},
    };
}

// A group that has no operation queue counts as settled.
bool settled(const QList<CVSmartGroup*>& groups)
{
    for (CVSmartGroup* group : groups)
        if (group->operationQueue() && group->operationQueue()->operationCount() > 0)
            return false;
    return true;
}

// Answers the longest the main thread went without a turn of its event loop meanwhile (a 1 ms poll).
double waitUntilSettled(const QList<CVSmartGroup*>& groups)
{
    // The nested loop keeps the main thread serving events while the groups' queues work, so
    // results handed to it can be applied. Blocking here would hold them up.
    QEventLoop loop;
    QTimer poll;
    // Taken before the timer starts, so a long first turn of the loop is measured as well.
    auto last = Clock::now();
    double longest = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
        if (settled(groups))
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    // Handles events still pending after the last queue ran empty. This falls within the
    // evaluation time the caller measures.
    QCoreApplication::processEvents();
    return longest;
}

// Made once: 100,000 items with names of two words, six types, six ratings, dates added over 90 days,
// comments on every fourth, one of ten tags on every third, a label on every fifth; and twenty smart
// groups without rules.
void makeLibrary()
{
    // The benchmark function may be called more than once in a run, for example with repetitions.
    // Later calls reuse the library on disk.
    if (!storePath.isEmpty())
        return;
    storePath = home->filePath(QStringLiteral("Libraries/Bench/Bench.cvlibrary"));
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.loadLibraryAtPath(storePath))
        std::abort();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    CVLibrary* library = manager.library();
    auto* label = dynamic_cast<CVLabel*>(context->insertNewObjectForEntityForName(QStringLiteral("Label")));
    label->setName(QStringLiteral("Bench"));
    library->addLabelsObject(label);
    QList<CVTag*> tags;
    // Items are gathered per tag first, so that each tag is given its members in one call after
    // the loop.
    QList<QList<CVItem*>> tagged(10);
    for (int t = 0; t < 10; ++t)
        tags << CVTag::tagWithName(QStringLiteral("tag%1").arg(t), context);
    QList<CVItem*> items;
    items.reserve(ItemCount);
    for (int i = 0; i < ItemCount; ++i) {
        auto* item = dynamic_cast<CVItem*>(context->insertNewObjectForEntityForName(QStringLiteral("Item")));
        // Item 123 becomes "Item 123 delta charlie": 123 % 10 picks index 3, and 12 % 10 picks
        // index 2.
        item->setManagedValueForKey(QStringLiteral("Item %1 %2 %3").arg(i).arg(Words.at(i % 10), Words.at((i / 10) % 10)), QStringLiteral("name"));
        item->setManagedValueForKey(QStringLiteral("item-%1.pdf").arg(i), QStringLiteral("filename"));
        item->setManagedValueForKey(2 + i % 6, QStringLiteral("itemType"));
        item->setManagedValueForKey(double(i % 6), QStringLiteral("rating"));
        // The dates repeat every 90 items: item 95 was added 5 days ago.
        item->setManagedValueForKey(daysAgo(i % 90), QStringLiteral("dateAdded"));
        // Item 8 gets "about charlie", as 8 / 4 = 2. The other three of every four items are given
        // no comment, which the empty-comment rules rely on.
        if (i % 4 == 0)
            item->setManagedValueForKey(QStringLiteral("about %1").arg(Words.at((i / 4) % 10)), QStringLiteral("comments"));
        if (i % 5 == 0)
            item->setManagedValueForKey(platform::fromObject(label), QStringLiteral("label"));
        // Item 33 goes to tag1: 33 / 3 = 11, and 11 % 10 = 1.
        if (i % 3 == 0)
            tagged[(i / 3) % 10] << item;
        items << item;
    }
    // rawKeys() counts only members of the library group, so an item left out here would be
    // missing from the SQL side.
    library->libraryGroup()->addItems(items);
    for (int t = 0; t < 10; ++t)
        tags[t]->addItems(tagged[t]);
    for (int g = 0; g < GroupCount; ++g) {
        auto* group = dynamic_cast<CVSmartGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
        group->setName(QStringLiteral("Smart %1").arg(g));
        library->addGroupsObject(group);
    }
    const auto saveStart = Clock::now();
    // Closed as well as saved, so that the benchmark starts from a library loaded from disk and
    // not from the objects made here.
    if (!manager.saveLibrary() || !manager.saveAndCloseLibrary())
        std::abort();
    std::fprintf(stderr, "library made, saved in %.1f s\n", seconds(saveStart));
}

// The keys SQL selects for one group: items of the library group meeting the predicate.
QList<qint64> rawKeys(sqlite3* db, int libraryKey, const GroupRules& rules)
{
    // EXISTS instead of a join gives each item at most once, whatever its number of groups. The
    // first ? is the library group's key, so the rules' own arguments start at 2.
    const std::string sql = "SELECT i.Z_PK FROM Z_Item i WHERE EXISTS (SELECT 1 FROM Z_J_Item_groups j WHERE j.Z_SRC = i.Z_PK AND j.Z_DST = ?) AND "
                            + rules.sql;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
        std::abort();
    }
    sqlite3_bind_int(statement, 1, libraryKey);
    int index = 2;
    for (const QVariant& argument : rules.arguments) {
        if (argument.typeId() == QMetaType::QString) {
            const QByteArray text = argument.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because text is gone by the time the
            // statement is stepped.
            sqlite3_bind_text(statement, index++, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else if (argument.typeId() == QMetaType::Double) {
            sqlite3_bind_double(statement, index++, argument.toDouble());
        } else {
            sqlite3_bind_int64(statement, index++, argument.toLongLong());
        }
    }
    QList<qint64> keys;
    while (sqlite3_step(statement) == SQLITE_ROW)
        keys << sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return keys;
}

// Each round writes new rules into the groups, saves, waits for the evaluations, waits for the
// autosave, then runs the SQL and compares. The steps follow one another so that none is timed
// while another is still at work.
void BM_SmartGroupsAfterASave(benchmark::State& state)
{
    makeLibrary();
    CVSmartGroupEvaluator::install();
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.loadLibraryAtPath(storePath))
        std::abort();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    QList<CVSmartGroup*> groups;
    for (platform::ManagedObject* object : context->executeFetchRequest(platform::FetchRequest(QStringLiteral("SmartGroup"))))
        groups << dynamic_cast<CVSmartGroup*>(object);
    // The fetch asks for no order. Sorting by key gives rule set g the same group on every call,
    // and groups, rules and raw are matched by this index below.
    std::sort(groups.begin(), groups.end(), [](CVSmartGroup* a, CVSmartGroup* b) { return a->objectID().primaryKey() < b->objectID().primaryKey(); });
    CVLabel* label = manager.library()->labels().first();
    const int libraryKey = int(manager.library()->libraryGroup()->objectID().primaryKey());
    // Lets evaluations that loading may have started finish before the first round is timed.
    waitUntilSettled(groups);
    std::fprintf(stderr, "library loaded\n");
    sqlite3* db = nullptr;
    // A second, read-only connection to the same file. rawKeys() finalizes each statement, so no
    // read transaction stays open between rounds and each query sees what was last committed.
    sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    int round = 0;
    double totalEvaluation = 0;
    double totalRaw = 0;
    double totalSave = 0;
    double longestOverall = 0;
    for (auto _ : state) {
        // The rules take the old value, 0 in the first round. Afterwards round is the number of
        // rounds begun, which the messages and the means use.
        const QList<GroupRules> rules = groupRules(round++, label);
        for (int g = 0; g < GroupCount; ++g)
            CVSavedRuleSet::takeValuesFromRuleSet(groups[g]->ruleSet(), rules[g].rules);
        const auto saveStart = Clock::now();
        if (!manager.saveLibrary())
            std::abort();
        const double save = seconds(saveStart);
        // Started once saveLibrary() has returned, so anything the groups do during the save
        // counts as save time.
        const auto start = Clock::now();
        const double longestStep = waitUntilSettled(groups);
        const double evaluation = seconds(start);
        // Apart: the autosave of the new memberships, and the longest step until it has written them.
        const auto savedStart = Clock::now();
        double saveStep = 0;
        {
            QEventLoop saved;
            QTimer poll;
            auto last = Clock::now();
            QObject::connect(&poll, &QTimer::timeout, [&] {
                const auto now = Clock::now();
                saveStep = std::max(saveStep, std::chrono::duration<double>(now - last).count());
                last = now;
                // Leaves only when the context has nothing unsaved, so the SQL below doesn't
                // compete with the autosave and the next round starts from a saved state.
                if (!context->hasChanges())
                    saved.quit();
            });
            poll.start(1);
            if (context->hasChanges())
                saved.exec();
        }
        const double untilSaved = seconds(savedStart);

        const auto rawStart = Clock::now();
        QList<QList<qint64>> raw;
        for (const GroupRules& each : rules)
            raw << rawKeys(db, libraryKey, each);
        const double rawTime = seconds(rawStart);

        // Compares the number of members with the number of keys. A difference ends the run, since
        // times for unequal results say nothing about each other.
        for (int g = 0; g < GroupCount; ++g)
            if (groups[g]->countOfItems() != raw[g].size()) {
                std::fprintf(stderr, "group %d (%s): %lld members, SQL %lld\n", g, rules[g].sql.c_str(),
                             qlonglong(groups[g]->countOfItems()), qlonglong(raw[g].size()));
                std::abort();
            }
        std::fprintf(stderr,
                     "round %d: save %.0f ms, evaluation %.0f ms, SQL %.0f ms, longest main-thread step %.0f ms; then saved in %.0f ms, "
                     "its longest step %.0f ms\n",
                     round, save * 1000.0, evaluation * 1000.0, rawTime * 1000.0, longestStep * 1000.0, untilSaved * 1000.0, saveStep * 1000.0);
        longestOverall = std::max(longestOverall, longestStep);
        totalEvaluation += evaluation;
        totalRaw += rawTime;
        totalSave += save;
        // Only the evaluation is reported as the iteration's time. The counters are overwritten
        // each round, so the benchmark's table shows the last round's values, while the line
        // printed at the end gives means.
        state.SetIterationTime(evaluation);
        state.counters["evaluation_ms"] = evaluation * 1000.0;
        state.counters["raw_ms"] = rawTime * 1000.0;
        state.counters["ratio"] = rawTime > 0 ? evaluation / rawTime : 0;
        state.counters["save_ms"] = save * 1000.0;
        state.counters["longest_step_ms"] = longestStep * 1000.0;
        state.counters["autosave_ms"] = untilSaved * 1000.0;
        state.counters["autosave_step_ms"] = saveStep * 1000.0;
    }
    // The ratio is taken from the totals, so longer rounds weigh more: 100 ms against 50 and 300
    // against 300 give 400 / 350 = 1.14, not the 1.5 that averaging the two ratios would give. The
    // max(1, round) keeps the divisions valid when no round ran.
    std::printf("20 smart groups over %d items after a save, mean of %d: %.0f ms against %.0f ms of hand-written SQL (%.2fx, goal <= 2x); "
                "the save %.0f ms apart; longest main-thread step meanwhile %.0f ms (the autosaves included)\n",
                ItemCount, round, totalEvaluation * 1000.0 / std::max(1, round), totalRaw * 1000.0 / std::max(1, round),
                totalRaw > 0 ? totalEvaluation / totalRaw : 0.0, totalSave * 1000.0 / std::max(1, round), longestOverall * 1000.0);
    sqlite3_close(db);
    manager.saveAndCloseLibrary();
    CVSmartGroupEvaluationService::setShared(nullptr);
}

} // namespace

// Four fixed iterations run rounds 0 to 3. With manual time the benchmark takes what
// SetIterationTime() was given; otherwise the save, the autosave and the SQL would count too.
BENCHMARK(BM_SmartGroupsAfterASave)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    home = std::make_unique<QTemporaryDir>();
    // Set before the application object and the library manager exist, so that paths looked up
    // from these variables lead into the throwaway home and not into the user's own folders.
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = home->filePath(QString::fromLatin1(variable));
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }
    // The timers and event loops in the benchmark need an application object, so it is made before
    // any benchmark runs.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
