// The search field end to end: 1,000 terms of the field's kinds set on the library window's search
// request over a library of 100,000 items, each timed from the term being set until the request has
// ended with every found item merged into its results, as the window waits for them before it shows
// them; against the same queries as raw FTS5 statements over the same texts that return each matching
// item's record from the store. Reports the median and 95th-percentile latency of both and their ratios
// (goal: at most 1.5x), the longest main-thread step while the searches ran (goal: at most 50 ms), and
// checks that both found the same number of items.
//
// The items have names and comments drawn from a 5,000-word vocabulary; their indexes are built by the
// program's own full rebuild. Runs in a throwaway home of its own.
//
//   build/bench/search/bench_search_request     (CORVALE_BENCH_ITEMS=<n> for a smaller library)

#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVIndexManager.h"
#include "search/CVSearchRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

const int ItemCount = qEnvironmentVariableIsSet("CORVALE_BENCH_ITEMS") ? qEnvironmentVariableIntValue("CORVALE_BENCH_ITEMS") : 100000;
constexpr int QueryCount = 1000;
constexpr int VocabularySize = 5000;

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QStringList vocabulary()
{
    static const QStringList syllables = {"ka", "lo", "mi", "ner", "sto", "ba", "ri", "tel", "on", "ver",
                                          "qua", "zen", "dor", "fi", "gra", "sol", "tra", "ux"};
    std::mt19937 random(7);
    QStringList words;
    QSet<QString> seen;
    while (words.size() < VocabularySize) {
        QString word;
        for (int i = 2 + int(random() % 3); i > 0; --i)
            word += syllables.at(int(random() % syllables.size()));
        if (!seen.contains(word)) {
            seen.insert(word);
            words << word;
        }
    }
    return words;
}

struct Query {
    QString term; // as typed into the field
    QString raw;  // the same as an FTS5 expression
};

// Words, two words, phrases, prefixes, "|" and "!", drawn with the library's own skew.
std::vector<Query> queries(const QStringList& words)
{
    std::mt19937 random(13);
    std::exponential_distribution<double> rank(1.0 / 600.0);
    const auto word = [&] { return words.at(std::min(VocabularySize - 1, int(rank(random)))); };
    const auto quoted = [](const QString& w) -> QString { return QStringLiteral("\"") + w + QStringLiteral("\""); };
    std::vector<Query> list;
    for (int i = 0; i < QueryCount; ++i) {
        const QString a = word();
        const QString b = word();
        switch (i % 6) {
        // a single word also finds the words it begins
        case 0: list.push_back({a, QString(quoted(a) + u'*')}); break;
        case 1: list.push_back({QString(a + u' ' + b), QString(quoted(a) + QStringLiteral(" AND ") + quoted(b))}); break;
        case 2: list.push_back({quoted(QString(a + u' ' + b)), quoted(QString(a + u' ' + b))}); break;
        case 3: list.push_back({QString(a.left(4) + u'*'), QString(quoted(a.left(4)) + u'*')}); break;
        case 4: list.push_back({QString(a + QStringLiteral(" | ") + b), QString(quoted(a) + QStringLiteral(" OR ") + quoted(b))}); break;
        default: list.push_back({QString(a + QStringLiteral(" !") + b), QString(quoted(a) + QStringLiteral(" NOT ") + quoted(b))}); break;
        }
    }
    return list;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5)));
}

// Serves the main thread until done answers true, noting the longest gap between two turns of the loop.
void serveUntil(const std::function<bool()>& done, double* longestStep)
{
    QEventLoop loop;
    QTimer tick;
    auto last = Clock::now();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        *longestStep = std::max(*longestStep, milliseconds(last));
        last = Clock::now();
        if (done())
            loop.quit();
    });
    tick.start(0);
    if (!done())
        loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    auto home = std::make_unique<QTemporaryDir>();
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = home->filePath(QString::fromLatin1(variable));
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }
    QCoreApplication application(argc, argv);
    const QStringList words = vocabulary();

    // The library: names of three words, comments of eight to forty on every item.
    const QString storePath = home->filePath(QStringLiteral("Libraries/Bench/Bench.cvlibrary"));
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.loadLibraryAtPath(storePath))
        std::abort();
    {
        platform::ManagedObjectContext* context = manager.managedObjectContext();
        std::mt19937 random(11);
        std::exponential_distribution<double> rank(1.0 / 600.0);
        const auto word = [&] { return words.at(std::min(VocabularySize - 1, int(rank(random)))); };
        QList<CVItem*> items;
        items.reserve(ItemCount);
        for (int i = 0; i < ItemCount; ++i) {
            auto* item = dynamic_cast<CVItem*>(context->insertNewObjectForEntityForName(QStringLiteral("Item")));
            item->setManagedValueForKey(QString(word() + u' ' + word() + u' ' + word()), QStringLiteral("name"));
            item->setManagedValueForKey(QStringLiteral("item-%1.dat").arg(i), QStringLiteral("filename"));
            item->setManagedValueForKey(2, QStringLiteral("itemType"));
            QStringList comment;
            for (int w = 8 + int(random() % 33); w > 0; --w)
                comment << word();
            item->setManagedValueForKey(comment.join(u' '), QStringLiteral("comments"));
            items << item;
        }
        manager.library()->libraryGroup()->addItems(items);
        if (!manager.saveLibrary() || !manager.saveAndCloseLibrary())
            std::abort();
    }
    if (!manager.loadLibraryAtPath(storePath))
        std::abort();
    const auto rebuildStart = Clock::now();
    CVIndexManager* indexes = CVIndexManager::sharedManager();
    if (!indexes)
        std::abort();
    QElapsedTimer wait;
    wait.start();
    while (indexes->indexOperationQueue().operationCount() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::fprintf(stderr, "%d items indexed by the program's rebuild in %.0f ms\n", ItemCount, milliseconds(rebuildStart));

    // The raw side: the same texts in FTS5 tables of their own, each match's item record read from the store.
    QTemporaryDir rawDir;
    sqlite3* raw = nullptr;
    sqlite3_open(QFile::encodeName(rawDir.filePath(QStringLiteral("raw"))).constData(), &raw);
    const auto exec = [&](const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(raw, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, message);
            std::abort();
        }
    };
    // The library's store is the SQLite file named after the library.
    const QByteArray attach = "ATTACH DATABASE '" + QFile::encodeName(storePath) + "' AS store";
    exec(attach.constData());
    exec("CREATE VIRTUAL TABLE raw_name USING fts5(body, tokenize='unicode61 remove_diacritics 2')");
    exec("CREATE VIRTUAL TABLE raw_comments USING fts5(body, tokenize='unicode61 remove_diacritics 2')");
    exec("INSERT INTO raw_name (rowid, body) SELECT Z_PK, Zname FROM store.Z_Item");
    exec("INSERT INTO raw_comments (rowid, body) SELECT Z_PK, Zcomments FROM store.Z_Item");
    sqlite3_stmt* match = nullptr;
    if (sqlite3_prepare_v2(raw,
                           "SELECT i.* FROM store.Z_Item AS i WHERE i.Z_PK IN (SELECT rowid FROM raw_name WHERE raw_name MATCH ?1 "
                           "UNION SELECT rowid FROM raw_comments WHERE raw_comments MATCH ?1)",
                           -1, &match, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(raw));
        std::abort();
    }

    CVSearchRequest* request = CVSearchRequest::requestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier);
    const std::vector<Query> list = queries(words);
    std::vector<double> ours;
    std::vector<double> theirs;
    double longestStep = 0;
    qint64 ourItems = 0;
    qint64 rawItems = 0;
    int differing = 0;
    for (const Query& q : list) {
        auto start = Clock::now();
        const auto setStart = Clock::now();
        request->setSearchTerm(q.term);
        double step = milliseconds(setStart);
        serveUntil([&] { return !request->isSearching(); }, &step);
        ours.push_back(milliseconds(start));
        const qint64 found = request->foundItems().size();
        if (step > 50)
            std::fprintf(stderr, "main-thread step of %.0f ms for \"%s\" (%lld items)\n", step, qPrintable(q.term), found);
        longestStep = std::max(longestStep, step);
        ourItems += found;

        start = Clock::now();
        const QByteArray expression = q.raw.toUtf8();
        sqlite3_bind_text(match, 1, expression.constData(), int(expression.size()), SQLITE_TRANSIENT);
        qint64 rows = 0;
        while (sqlite3_step(match) == SQLITE_ROW) {
            sqlite3_column_int64(match, 0);
            ++rows;
        }
        sqlite3_reset(match);
        theirs.push_back(milliseconds(start));
        rawItems += rows;
        if (rows != found)
            ++differing;
    }
    sqlite3_finalize(match);
    sqlite3_close(raw);
    request->setSearchTerm(QString());

    const double oursMedian = percentile(ours, 0.5);
    const double oursP95 = percentile(ours, 0.95);
    const double rawMedian = percentile(theirs, 0.5);
    const double rawP95 = percentile(theirs, 0.95);
    std::printf("%d queries over %d items through the search request: median %.2f ms, 95th percentile %.2f ms; raw FTS5 with "
                "each item's record: median %.2f ms, 95th percentile %.2f ms; ratios %.2f / %.2f (goal <= 1.5); longest "
                "main-thread step %.1f ms (goal <= 50); items found %lld against %lld (%d queries differ)\n",
                QueryCount, ItemCount, oursMedian, oursP95, rawMedian, rawP95, oursMedian / std::max(rawMedian, 1e-6),
                oursP95 / std::max(rawP95, 1e-6), longestStep, ourItems, rawItems, differing);
    indexes->closeIndexes();
    manager.saveAndCloseLibrary();
    return 0;
}
