// The full-text index engine against raw FTS5 statements in the same run, on the text of 100,000 items
// (names, tags, comments and bookmark text drawn from a 20,000-word vocabulary with a skewed spread).
// Indexing adds every text and flushes after each 1,001, the way the index update job does; the raw way
// inserts the same texts into a plain FTS5 table, committing as often. Then 1,000 queries of the kinds
// the search field takes (words, two words, phrases, prefixes, suffixes, infixes, "|", "!", parentheses)
// run through the engine (translation, evaluation, all matches collected) and as hand-written FTS5
// statements that return what the engine returns, each match's document URL. Reported: both times and their ratio (goals: at most 2 for indexing, 1.5 for queries) and
// the index file's size against the size of the text.
//
//   build/bench/search/bench_search

#include "platform/fulltext/FullTextSearch.h"
#include "platform/fulltext/QueryTranslator.h"
#include "platform/fulltext/SearchIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace platform;

namespace {

const int ItemCount = qEnvironmentVariableIsSet("CORVALE_BENCH_ITEMS") ? qEnvironmentVariableIntValue("CORVALE_BENCH_ITEMS") : 100000;
constexpr int QueryCount = 1000;
constexpr int VocabularySize = 20000;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Pronounceable words, a few with accents, so that prefixes and suffixes are shared between words.
QStringList vocabulary()
{
    static const QStringList syllables = {"ka", "lo", "mi", "ner", "sto", "ba", "ri", "tel", "on", "ver", "qua",
                                          "zen", "dor", "fi", "gra", "pé", "mü", "sol", "tra", "ux"};
    std::mt19937 random(7);
    QStringList words;
    QSet<QString> seen;
    while (words.size() < VocabularySize) {
        const int length = 2 + int(random() % 3);
        QString word;
        for (int i = 0; i < length; ++i)
            word += syllables.at(int(random() % syllables.size()));
        if (!seen.contains(word)) {
            seen.insert(word);
            words << word;
        }
    }
    return words;
}

struct Corpus {
    QStringList words;
    QStringList texts;
    qint64 textBytes = 0;
};

const Corpus& corpus()
{
    static const Corpus c = [] {
        Corpus corpus;
        corpus.words = vocabulary();
        std::mt19937 random(11);
        // Skewed: low ranks are common, as in real text.
        std::exponential_distribution<double> rank(1.0 / 1500.0);
        for (int i = 0; i < ItemCount; ++i) {
            const int length = 8 + int(random() % 40);
            QStringList text;
            for (int w = 0; w < length; ++w)
                text << corpus.words.at(std::min(VocabularySize - 1, int(rank(random))));
            corpus.texts << text.join(u' ');
            corpus.textBytes += corpus.texts.last().toUtf8().size();
        }
        return corpus;
    }();
    return c;
}

// The query of each kind in the engine's syntax and as a raw FTS5 expression; a suffix or infix query
// goes through the vocabulary first, as the engine does.
struct Query {
    QString engine;
    QString raw;
    QString likePattern; // non-empty: expand with this LIKE pattern into an OR of the terms
};

std::vector<Query> queries()
{
    const QStringList& words = corpus().words;
    std::mt19937 random(13);
    std::exponential_distribution<double> rank(1.0 / 3000.0);
    const auto word = [&] { return words.at(std::min(VocabularySize - 1, int(rank(random)))); };
    std::vector<Query> list;
    for (int i = 0; i < QueryCount; ++i) {
        const QString a = word();
        const QString b = word();
        const QString c = word();
        switch (i % 9) {
        case 0: list.push_back({a, u'"' + a + u'"', {}}); break;
        case 1: list.push_back({a + u' ' + b, u'"' + a + QLatin1String("\" AND \"") + b + u'"', {}}); break;
        case 2: list.push_back({u'"' + a + u' ' + b + u'"', u'"' + a + u' ' + b + u'"', {}}); break;
        case 3: list.push_back({a.left(4) + u'*', u'"' + a.left(4) + QLatin1String("\" *"), {}}); break;
        case 4: list.push_back({u'*' + a.right(5), {}, u'%' + QueryTranslator::foldedTerm(a.right(5))}); break;
        case 5: list.push_back({u'*' + a.mid(1, 4) + u'*', {}, u'%' + QueryTranslator::foldedTerm(a.mid(1, 4)) + u'%'}); break;
        case 6: list.push_back({a + QLatin1String(" | ") + b, u'"' + a + QLatin1String("\" OR \"") + b + u'"', {}}); break;
        case 7: list.push_back({a + QLatin1String(" !") + b, u'"' + a + QLatin1String("\" NOT \"") + b + u'"', {}}); break;
        case 8:
            list.push_back({u'(' + a + QLatin1String(" | ") + b + QLatin1String(") & ") + c,
                            QLatin1String("(\"") + a + QLatin1String("\" OR \"") + b + QLatin1String("\") AND \"") + c + u'"', {}});
            break;
        }
    }
    return list;
}

void exec(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

struct Indexes {
    QTemporaryDir dir;
    std::shared_ptr<SearchIndex> engine;
    sqlite3* raw = nullptr;
    double engineSeconds = 0;
    double rawSeconds = 0;
};

Indexes& indexes()
{
    static Indexes* built = [] {
        auto* x = new Indexes;
        const Corpus& c = corpus();
        auto start = std::chrono::steady_clock::now();
        x->engine = SearchIndex::create(x->dir.filePath(QStringLiteral("Content Index")), QStringLiteral("Content"));
        for (int i = 0; i < ItemCount; ++i) {
            x->engine->addDocument(QStringLiteral("x-corvale-store://bench/Item/p%1").arg(i + 1), c.texts.at(i));
            if (i % 1001 == 1000)
                x->engine->flush();
        }
        x->engine->flush();
        x->engineSeconds = seconds(start);

        start = std::chrono::steady_clock::now();
        sqlite3_open(QFile::encodeName(x->dir.filePath(QStringLiteral("raw"))).constData(), &x->raw);
        exec(x->raw, "PRAGMA journal_mode=WAL");
        exec(x->raw, "PRAGMA synchronous=NORMAL");
        exec(x->raw, "CREATE VIRTUAL TABLE raw USING fts5(body, tokenize='unicode61 remove_diacritics 2')");
        exec(x->raw, "CREATE VIRTUAL TABLE temp.raw_terms USING fts5vocab(main, raw, row)");
        // Each match's document, as the engine keeps it: its URL beside the text.
        exec(x->raw, "CREATE TABLE docs (id INTEGER PRIMARY KEY, url TEXT NOT NULL)");
        sqlite3_stmt* insert = nullptr;
        sqlite3_stmt* document = nullptr;
        sqlite3_prepare_v2(x->raw, "INSERT INTO raw (rowid, body) VALUES (?1, ?2)", -1, &insert, nullptr);
        sqlite3_prepare_v2(x->raw, "INSERT INTO docs (id, url) VALUES (?1, ?2)", -1, &document, nullptr);
        exec(x->raw, "BEGIN");
        for (int i = 0; i < ItemCount; ++i) {
            const QByteArray text = c.texts.at(i).toUtf8();
            const QByteArray url = QStringLiteral("x-corvale-store://bench/Item/p%1").arg(i + 1).toUtf8();
            sqlite3_bind_int64(document, 1, i + 1);
            sqlite3_bind_text(document, 2, url.constData(), int(url.size()), SQLITE_TRANSIENT);
            sqlite3_step(document);
            sqlite3_reset(document);
            sqlite3_bind_int64(insert, 1, i + 1);
            sqlite3_bind_text(insert, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            if (i % 1001 == 1000) {
                exec(x->raw, "COMMIT");
                exec(x->raw, "BEGIN");
            }
        }
        exec(x->raw, "COMMIT");
        sqlite3_finalize(insert);
        sqlite3_finalize(document);
        x->rawSeconds = seconds(start);
        return x;
    }();
    return *built;
}

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

void BM_Indexing(benchmark::State& state)
{
    for (auto _ : state) {
        Indexes& x = indexes();
        state.SetIterationTime(x.engineSeconds);
        state.counters["engine_ms"] = x.engineSeconds * 1000.0;
        state.counters["raw_ms"] = x.rawSeconds * 1000.0;
        state.counters["ratio"] = x.engineSeconds / x.rawSeconds;
        state.counters["items_per_s"] = ItemCount / x.engineSeconds;
        x.engine->compact();
        exec(x.raw, "INSERT INTO raw (raw) VALUES ('optimize')");
        exec(x.raw, "VACUUM");
        exec(x.raw, "PRAGMA wal_checkpoint(TRUNCATE)");
        const double text = double(corpus().textBytes);
        state.counters["text_MB"] = text / 1e6;
        state.counters["index_to_text"] = fileSize(x.engine->path()) / text;
        state.counters["raw_to_text"] = fileSize(x.dir.filePath(QStringLiteral("raw"))) / text;
    }
}

void BM_Queries(benchmark::State& state)
{
    Indexes& x = indexes();
    const std::vector<Query> list = queries();
    for (auto _ : state) {
        qint64 engineMatches = 0;
        auto start = std::chrono::steady_clock::now();
        for (const Query& q : list) {
            FullTextSearch search(x.engine, q.engine);
            QStringList urls;
            while (search.findMatches(500, 5.0, &urls)) {
            }
            engineMatches += urls.size();
        }
        const double engine = seconds(start);

        qint64 rawMatches = 0;
        start = std::chrono::steady_clock::now();
        sqlite3_stmt* match = nullptr;
        sqlite3_stmt* terms = nullptr;
        // What the engine hands back: each match's document URL, best-ranked first.
        sqlite3_prepare_v2(x.raw, "SELECT d.url FROM raw JOIN docs AS d ON d.id = raw.rowid WHERE raw MATCH ?1 ORDER BY raw.rank",
                           -1, &match, nullptr);
        sqlite3_prepare_v2(x.raw, "SELECT term FROM temp.raw_terms WHERE term LIKE ?1", -1, &terms, nullptr);
        for (const Query& q : list) {
            QByteArray expression = q.raw.toUtf8();
            if (!q.likePattern.isEmpty()) {
                const QByteArray pattern = q.likePattern.toUtf8();
                sqlite3_bind_text(terms, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
                QByteArrayList parts;
                while (sqlite3_step(terms) == SQLITE_ROW)
                    parts << '"' + QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(terms, 0))) + '"';
                sqlite3_reset(terms);
                if (parts.isEmpty())
                    continue;
                expression = parts.join(" OR ");
            }
            sqlite3_bind_text(match, 1, expression.constData(), int(expression.size()), SQLITE_TRANSIENT);
            QStringList urls;
            while (sqlite3_step(match) == SQLITE_ROW)
                urls << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(match, 0)));
            rawMatches += urls.size();
            sqlite3_reset(match);
        }
        sqlite3_finalize(match);
        sqlite3_finalize(terms);
        const double raw = seconds(start);
        state.SetIterationTime(engine);
        state.counters["engine_ms"] = engine * 1000.0;
        state.counters["raw_ms"] = raw * 1000.0;
        state.counters["ratio"] = engine / raw;
        state.counters["engine_per_query_ms"] = engine * 1000.0 / QueryCount;
        state.counters["matches_equal"] = engineMatches == rawMatches ? 1 : 0;
    }
}

// The files that bench/search/recoll_beside.py also gives to a desktop search tool: each file's text read
// and indexed (flushing after each 1,001, as the update job does), then the script's queries, each run to
// its last match. Runs only when CORVALE_BENCH_FILES names the folder and CORVALE_BENCH_FILE_QUERIES the
// file of queries, one a line.
void BM_FilesBesideRecoll(benchmark::State& state)
{
    const QString folder = qEnvironmentVariable("CORVALE_BENCH_FILES");
    QFile queryFile(qEnvironmentVariable("CORVALE_BENCH_FILE_QUERIES"));
    if (folder.isEmpty() || !queryFile.open(QIODevice::ReadOnly)) {
        state.SkipWithError("CORVALE_BENCH_FILES and CORVALE_BENCH_FILE_QUERIES are not set");
        return;
    }
    const QStringList queries = QString::fromUtf8(queryFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (auto _ : state) {
        QTemporaryDir dir;
        auto start = std::chrono::steady_clock::now();
        std::shared_ptr<SearchIndex> index = SearchIndex::create(dir.filePath(QStringLiteral("Files Index")), QStringLiteral("Files"));
        const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (qsizetype i = 0; i < names.size(); ++i) {
            QFile file(folder + u'/' + names.at(i));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            index->addDocument(QUrl::fromLocalFile(file.fileName()).toString(), QString::fromUtf8(file.readAll()));
            if (i % 1001 == 1000)
                index->flush();
        }
        index->flush();
        const double indexing = seconds(start);
        std::vector<double> times;
        qint64 matches = 0;
        for (const QString& query : queries) {
            start = std::chrono::steady_clock::now();
            FullTextSearch search(index, query);
            QStringList urls;
            while (search.findMatches(500, 5.0, &urls)) {
            }
            times.push_back(seconds(start) * 1000.0);
            matches += urls.size();
        }
        std::sort(times.begin(), times.end());
        state.SetIterationTime(indexing);
        state.counters["files"] = double(names.size());
        state.counters["indexing_ms"] = indexing * 1000.0;
        state.counters["query_median_ms"] = times.empty() ? 0 : times.at(times.size() / 2);
        state.counters["query_p95_ms"] = times.empty() ? 0 : times.at(std::min(times.size() - 1, size_t(0.95 * double(times.size()))));
        state.counters["matches"] = double(matches);
    }
}

} // namespace

BENCHMARK(BM_FilesBesideRecoll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Indexing)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Queries)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
