/*
 * Tests a full-text index on disk and in memory, the search that reads it in batches, and the
 * translator that turns a user's query into an FTS5 expression. Documents are stored under a URL
 * with their text; a search translates its query, evaluates it against the index and appends
 * matching URLs until a call returns false. Most index tests go through one helper that drains a
 * search and sorts the result, while the ranking and locking tests call the search directly. The
 * translator tests need no index, since they supply the expansion of wildcard terms through a
 * callback. Long and deeply nested queries are checked at both levels, because a form FTS5 does
 * not accept would otherwise look like an empty result.
 */
#include "platform/fulltext/FullTextSearch.h"
#include "platform/fulltext/QueryTranslator.h"
#include "platform/fulltext/SearchIndex.h"
#include "tests/search/HeldIndex.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using platform::FullTextSearch;
using platform::QueryTranslator;
using platform::SearchIndex;

namespace {

// Drains a search in batches of 500. The loop body is empty because findMatches appends to the
// list, and the call that returns false may still have added the last matches. Sorting drops the
// rank order, so callers compare sets of documents and must give their expected URLs in string
// order.
QStringList allMatches(const std::shared_ptr<SearchIndex>& index, const QString& query)
{
    FullTextSearch search(index, query);
    QStringList urls;
    while (search.findMatches(500, 5.0, &urls)) {
    }
    urls.sort();
    return urls;
}

class SearchIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_index = SearchIndex::create(m_dir.filePath(QStringLiteral("Name Index")), QStringLiteral("Name"));
        ASSERT_TRUE(m_index);
    }

    // Declared before the index on purpose of lifetime: members are destroyed in reverse order, so
    // the index is released before the directory holding its file is deleted.
    QTemporaryDir m_dir;
    std::shared_ptr<SearchIndex> m_index;
};

TEST_F(SearchIndexTest, AddReplaceRemoveAndCountAcrossReopening)
{
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://1"), QStringLiteral("alpha beta")));
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://2"), QStringLiteral("gamma")));
    EXPECT_EQ(m_index->documentCount(), 2);
    // Searches see unflushed writes.
    EXPECT_EQ(allMatches(m_index, QStringLiteral("alpha")), QStringList{QStringLiteral("x://1")});

    // Adding under a known URL replaces the text, so the count stays at 2 and the old term must no
    // longer match.
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://1"), QStringLiteral("delta")));
    EXPECT_EQ(m_index->documentCount(), 2);
    EXPECT_TRUE(allMatches(m_index, QStringLiteral("alpha")).isEmpty()) << "old terms of a replaced document";
    EXPECT_EQ(allMatches(m_index, QStringLiteral("delta")), QStringList{QStringLiteral("x://1")});
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://1"), QString()));
    EXPECT_TRUE(allMatches(m_index, QStringLiteral("delta")).isEmpty()) << "empty text replaces the terms";

    ASSERT_TRUE(m_index->removeDocument(QStringLiteral("x://2")));
    // Removing a URL that is not in the index counts as success, so callers need not look first.
    EXPECT_TRUE(m_index->removeDocument(QStringLiteral("x://absent")));
    EXPECT_EQ(m_index->documentCount(), 1);
    EXPECT_TRUE(allMatches(m_index, QStringLiteral("gamma")).isEmpty());
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://3"), QStringLiteral("epsilon")));
    // The order matters: flushing and compacting need an open index, and once close has run,
    // further writes are refused.
    ASSERT_TRUE(m_index->flush());
    ASSERT_TRUE(m_index->compact());
    m_index->close();
    EXPECT_FALSE(m_index->addDocument(QStringLiteral("x://4"), QStringLiteral("late"))) << "closed index refuses";

    auto reopened = SearchIndex::open(m_dir.filePath(QStringLiteral("Name Index")));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->name(), QStringLiteral("Name"));
    // Compared without sorting, so the order of the URLs is part of what is checked.
    EXPECT_EQ(reopened->documentURLs(), (QStringList{QStringLiteral("x://1"), QStringLiteral("x://3")}));
    EXPECT_EQ(allMatches(reopened, QStringLiteral("epsilon")), QStringList{QStringLiteral("x://3")});
}

TEST_F(SearchIndexTest, UnflushedWritesAreLostWhenTheProcessDies)
{
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://1"), QStringLiteral("kept")));
    ASSERT_TRUE(m_index->flush());
    // The child stands in for a process that dies: it adds a document and leaves through _exit,
    // which runs no destructors, so nothing gets a chance to write the pending change.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        m_index->addDocument(QStringLiteral("x://2"), QStringLiteral("lost"));
        _exit(0); // no flush, no close
    }
    int status = 0;
    // Waits for the child to end, so that the file is not opened again while the child still has
    // it.
    waitpid(child, &status, 0);
    // Drops the parent's own handle first, so the count comes from what the file holds and not
    // from an index that was already open.
    m_index.reset();
    auto reopened = SearchIndex::open(m_dir.filePath(QStringLiteral("Name Index")));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->documentCount(), 1);
}

TEST_F(SearchIndexTest, OpeningRefusesMissingAndForeignFiles)
{
    EXPECT_FALSE(SearchIndex::open(m_dir.filePath(QStringLiteral("missing"))));
    QFile foreign(m_dir.filePath(QStringLiteral("foreign")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not an index at all, just some bytes that are long enough to look like a file");
    // Closing writes out QFile's buffer; before that, the index could find an empty file instead
    // of the foreign bytes.
    foreign.close();
    EXPECT_FALSE(SearchIndex::open(foreign.fileName()));
}

TEST_F(SearchIndexTest, MatchesArriveInRankedBatches)
{
    for (int i = 0; i < 1203; ++i) {
        // Document 7 is four words, all "needle"; the others hold it once among ten words. It is
        // added eighth, so finding it first shows ranking rather than insertion order.
        const QString text = i == 7 ? QStringLiteral("needle needle needle needle") : QStringLiteral("needle hay hay hay hay hay hay hay hay hay");
        ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://%1").arg(i), text));
    }
    FullTextSearch search(m_index, QStringLiteral("needle"));
    QStringList first;
    EXPECT_TRUE(search.findMatches(500, 5.0, &first));
    ASSERT_EQ(first.size(), 500);
    EXPECT_EQ(first.first(), QStringLiteral("x://7")) << "the densest document ranks first";
    QStringList rest;
    // 1203 documents come as 500, 500 and 203. The second call returns true because more remain,
    // and the third returns false yet still appends its 203, so false means finished and not
    // empty.
    EXPECT_TRUE(search.findMatches(500, 5.0, &rest));
    EXPECT_FALSE(search.findMatches(500, 5.0, &rest));
    EXPECT_EQ(first.size() + rest.size(), 1203);

    FullTextSearch cancelled(m_index, QStringLiteral("needle"));
    // Cancelled before its first batch, so the search must notice that on entry and leave the list
    // untouched.
    cancelled.cancel();
    QStringList none;
    EXPECT_FALSE(cancelled.findMatches(500, 5.0, &none));
    EXPECT_TRUE(none.isEmpty());

    // Created while the index is open and run after it is closed: the search shares the index, so
    // it has to cope with a close in between.
    FullTextSearch afterClose(m_index, QStringLiteral("needle"));
    m_index->close();
    EXPECT_FALSE(afterClose.findMatches(500, 5.0, &none));
}

TEST_F(SearchIndexTest, TermFrequenciesOfAnInMemoryIndex)
{
    // The arguments set a minimum term length of 2 and one stop word. Of "The cat saw a Cat and
    // the dog", both forms of "the" and the single letter "a" drop out, and "cat" counts 2 because
    // case is folded.
    auto memory = SearchIndex::createInMemory(QStringLiteral("Tags"), 2, {QStringLiteral("the")});
    ASSERT_TRUE(memory);
    ASSERT_TRUE(memory->addDocument(QStringLiteral("file:///a"), QStringLiteral("The cat saw a Cat and the dog")));
    const QHash<QString, int> terms = memory->termFrequencies(QStringLiteral("file:///a"));
    EXPECT_EQ(terms.value(QStringLiteral("cat")), 2);
    EXPECT_EQ(terms.value(QStringLiteral("dog")), 1);
    EXPECT_FALSE(terms.contains(QStringLiteral("the"))) << "stop word";
    EXPECT_FALSE(terms.contains(QStringLiteral("a"))) << "shorter than the minimum";
    EXPECT_GT(memory->documentID(QStringLiteral("file:///a")), 0);
    // Goes from URL to ID and back, so the two lookups must agree.
    EXPECT_EQ(memory->documentURL(memory->documentID(QStringLiteral("file:///a"))), QStringLiteral("file:///a"));
}

// The query table: each query with the documents it must find in a small index.
TEST_F(SearchIndexTest, QueryTable)
{
    // An "e" followed by the combining accent U+0301. It displays like the single character U+00E9
    // used in document 4 but is a different string, so both spellings are needed to show that they
    // match each other.
    const QString decomposedCafe = QStringLiteral("cafe\u0301");
    const std::vector<std::pair<QString, QString>> documents = {
        {QStringLiteral("1"), QStringLiteral("The quick brown fox jumps over the lazy dog")},
        {QStringLiteral("2"), QStringLiteral("A quick survey of brown bread recipes")},
        {QStringLiteral("3"), QStringLiteral("Meeting notes: budget, hiring and the roadmap")},
        {QStringLiteral("4"), QStringLiteral("Caf\u00e9 cr\u00e8me in M\u00fcnchen, Stra\u00dfe 5")},
        {QStringLiteral("5"), QStringLiteral("Another ") + decomposedCafe + QStringLiteral(" visit; \u6771\u4eac trip")},
        {QStringLiteral("6"), QStringLiteral("unbreakable breakfast and rebreak")},
        {QStringLiteral("7"), QStringLiteral("and or not near: words FTS5 would read as operators")},
    };
    for (const auto& [id, text] : documents)
        ASSERT_TRUE(m_index->addDocument(id, text));

    // The rows compare the whole result, so a document too many fails as well as one too few. For
    // "fox | !quick", fox gives 1 and !quick gives 3 to 7, and their union is expected. "bre*"
    // finds "bread" in 2 and "breakfast" in 6, whereas "*fast" can match only the end of a word.
    const std::vector<std::pair<QString, QStringList>> table = {
        {QStringLiteral("quick"), {"1", "2"}},
        {QStringLiteral("Quick BROWN"), {"1", "2"}},                  // blank means AND, case folded
        {QStringLiteral("quick fox"), {"1"}},
        {QStringLiteral("\"quick brown\""), {"1"}},                   // phrase, not just both words
        {QStringLiteral("\"brown quick\""), {}},
        {QStringLiteral("bre*"), {"2", "6"}},                          // prefix
        {QStringLiteral("*fast"), {"6"}},                             // suffix through the vocabulary
        {QStringLiteral("*break*"), {"6"}},                           // infix
        {QStringLiteral("*eak"), {"6"}},
        {QStringLiteral("*zzz"), {}},
        {QStringLiteral("fox | bread"), {"1", "2"}},
        {QStringLiteral("fox || bread"), {"1", "2"}},
        {QStringLiteral("quick & dog"), {"1"}},
        {QStringLiteral("quick && dog"), {"1"}},
        {QStringLiteral("quick !fox"), {"2"}},
        {QStringLiteral("quick & !fox"), {"2"}},
        {QStringLiteral("!quick"), {"3", "4", "5", "6", "7"}},        // negation alone: all but
        {QStringLiteral("fox | !quick"), {"1", "3", "4", "5", "6", "7"}},
        {QStringLiteral("!(fox | bread)"), {"3", "4", "5", "6", "7"}},
        {QStringLiteral("(fox | budget) & (dog | roadmap)"), {"1", "3"}},
        {QStringLiteral("(fox | budget) && !dog"), {"3"}},
        {QStringLiteral("((fox)"), {"1"}},                            // forgiving about parentheses
        {QStringLiteral("fox )"), {"1"}},
        {QStringLiteral("| fox &"), {"1"}},
        {QStringLiteral("and"), {"3", "6", "7"}},                     // words FTS5 reads as syntax
        {QStringLiteral("NOT"), {"7"}},
        {QStringLiteral("near:"), {"7"}},
        {QStringLiteral("body:quick"), {}},                           // no column filter: a phrase "body quick"
        {QStringLiteral("\"x\" OR \"\"\"\""), {}},
        {QStringLiteral("caf\u00e9"), {"4", "5"}},                    // composed finds both forms
        {decomposedCafe, {"4", "5"}},                                 // decomposed finds both forms
        {QStringLiteral("cafe"), {"4", "5"}},                         // diacritics folded
        {QStringLiteral("CR\u00c8ME"), {"4"}},
        {QStringLiteral("m\u00fcnchen"), {"4"}},
        {QStringLiteral("stra\u00dfe"), {"4"}},
        {QStringLiteral("*\u00fcnchen"), {"4"}},
        {QStringLiteral("\u6771\u4eac"), {"5"}},
        {QStringLiteral("\"lazy dog\"*"), {"1"}},
        {QStringLiteral("\"lazy do*\""), {"1"}},
        {QStringLiteral("50%_"), {}},
        {QStringLiteral("*%"), {}},
        {QString(), {}},
        {QStringLiteral("   "), {}},
        {QStringLiteral("*"), {}},
    };
    for (const auto& [query, expected] : table) {
        // allMatches returns its URLs sorted, so the expected ones are sorted too, in a copy
        // because the table is const.
        QStringList sorted = expected;
        sorted.sort();
        EXPECT_EQ(allMatches(m_index, query), sorted) << "query: " << query.toStdString();
    }
}

TEST(QueryTranslatorTest, UserTermsAreQuotedNeverSpliced)
{
    // A vocabulary in which no wildcard term finds anything. It makes "*none" translate to Nothing
    // and its negation to All, and lets "a | *none" shrink to "a".
    const auto none = [](const QString&, bool) { return QStringList(); };
    using Kind = QueryTranslator::Kind;
    // An Expression is matched as it stands, while a Complement names the documents to leave out:
    // "!a !b" becomes a OR b, and the result is whatever matches neither. Words such as OR arrive
    // in quotes, so FTS5 takes them as text and not as operators.
    const std::vector<std::tuple<QString, Kind, QString>> table = {
        {QStringLiteral("a\"b"), Kind::Expression, QStringLiteral("(\"a\") AND (\"b\")")},
        {QStringLiteral("x OR y"), Kind::Expression, QStringLiteral("(\"x\") AND (\"OR\") AND (\"y\")")},
        {QStringLiteral("a !b !c"), Kind::Expression, QStringLiteral("(\"a\") NOT ((\"b\") OR (\"c\"))")},
        {QStringLiteral("!a !b"), Kind::Complement, QStringLiteral("(\"a\") OR (\"b\")")},
        {QStringLiteral("(a | b) c"), Kind::Expression, QStringLiteral("((\"a\") OR (\"b\")) AND (\"c\")")},
        {QStringLiteral("pre*"), Kind::Expression, QStringLiteral("\"pre\" *")},
        {QStringLiteral("!a"), Kind::Complement, QStringLiteral("\"a\"")},
        {QStringLiteral("a !b"), Kind::Expression, QStringLiteral("(\"a\") NOT (\"b\")")},
        {QStringLiteral("*none"), Kind::Nothing, QString()},
        {QStringLiteral("!*none"), Kind::All, QString()},
        {QStringLiteral("a | *none"), Kind::Expression, QStringLiteral("\"a\"")},
    };
    for (const auto& [query, kind, expression] : table) {
        const QueryTranslator::Result result = QueryTranslator::translate(query, none);
        EXPECT_EQ(result.kind, kind) << query.toStdString();
        EXPECT_EQ(result.expression, expression) << query.toStdString();
    }
}

// Texts pasted into the search field: each is answered at once, refused with its reason or searched, and
// nothing recurses once per character (these crashed the program) or grows quadratically (these froze it).
TEST(QueryTranslatorTest, HostileTextsAreRefusedOrSearchedInBoundedTime)
{
    using Problem = QueryTranslator::Problem;
    // The phrase is 27 characters long, so the division gives just under 3 MB of text.
    const QString words = QStringLiteral("lorem ipsum dolor sit amet ").repeated(3 * 1024 * 1024 / 27);
    // The parentheses are left open, which the translator tolerates, so depth is the one limit
    // this text touches.
    const QString nested = QString(QueryTranslator::MaxNestingDepth, u'(') + QStringLiteral("a");
    // Length is judged before depth: 20,000 parentheses are TooLong, while a run of exactly the
    // allowed length is TooDeep. The rows come in pairs around both limits, at the limit and one
    // past it, so a boundary that shifts by one shows up.
    const struct {
        const char* name;
        QString query;
        Problem problem;
    } table[] = {
        {"20,000 opening parentheses", QString(20000, u'('), Problem::TooLong},
        {"100 KB of \"!\"", QString(100 * 1024, u'!'), Problem::TooLong},
        {"3 MB of words", words, Problem::TooLong},
        {"one character too many", QString(QueryTranslator::MaxQueryLength + 1, u'a'), Problem::TooLong},
        {"as long as allowed", QString(QueryTranslator::MaxQueryLength, u'a'), Problem::None},
        {"parentheses nested as deep as allowed", nested, Problem::None},
        {"one level deeper", u'(' + nested, Problem::TooDeep},
        {"only parentheses, as many as allowed", QString(QueryTranslator::MaxQueryLength, u'('), Problem::TooDeep},
        {"a run of \"!\" is counted, not nested", QString(QueryTranslator::MaxQueryLength - 1, u'!') + u'a', Problem::None},
    };
    // Returns the term itself as its expansion, so a query without a problem cannot become Nothing
    // through an empty vocabulary.
    const auto expand = [](const QString& core, bool) { return QStringList{core}; };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const QueryTranslator::Result result = QueryTranslator::translate(row.query, expand);
        EXPECT_EQ(result.problem, row.problem);
        // The check that only reports a problem must agree with the full translation, or a caller
        // asking first would be told something else than the search then does.
        EXPECT_EQ(QueryTranslator::problemWithQuery(row.query), row.problem);
        if (row.problem != Problem::None) {
            // A refused query leaves no partial expression behind that could be run by mistake.
            EXPECT_EQ(result.kind, QueryTranslator::Kind::Nothing);
            EXPECT_TRUE(result.expression.isEmpty());
        } else {
            EXPECT_NE(result.kind, QueryTranslator::Kind::Nothing);
        }
    }
    // An odd run of "!" leaves one negation.
    EXPECT_EQ(QueryTranslator::translate(QString(999, u'!') + u'a', expand).kind, QueryTranslator::Kind::Complement);
}

// A text of one very long word (a megabyte without a blank, pasted or sent over the bus) is indexed as one
// term, found by its beginning, and replaced and removed like any other.
TEST_F(SearchIndexTest, ATextOfOneVeryLongWordIsIndexedFoundAndReplaced)
{
    // The word is 6 + 1,048,576 characters long and starts with "needle", so a prefix query finds
    // it while the plain word does not.
    const QString word = QStringLiteral("needle") + QString(1024 * 1024, u'x');
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://long"), word));
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://short"), QStringLiteral("needles and pins")));
    ASSERT_TRUE(m_index->flush());
    // Both match by their beginning: the long word, and "needles" in the short text.
    EXPECT_EQ(allMatches(m_index, QStringLiteral("needle*")), (QStringList{QStringLiteral("x://long"), QStringLiteral("x://short")}));
    EXPECT_EQ(allMatches(m_index, QStringLiteral("*xxxx")), QStringList{QStringLiteral("x://long")}) << "by its end";
    EXPECT_TRUE(allMatches(m_index, QStringLiteral("needle")).isEmpty()) << "a term of its own, not the word needle";
    // The second version adds a blank and a new word, so the document can now be found by
    // "haystack" too.
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://long"), word + QStringLiteral(" haystack")));
    EXPECT_EQ(allMatches(m_index, QStringLiteral("haystack")), QStringList{QStringLiteral("x://long")});
    ASSERT_TRUE(m_index->removeDocument(QStringLiteral("x://long")));
    // The short document still matches, so removing the long one took away its own terms and no
    // others.
    EXPECT_EQ(allMatches(m_index, QStringLiteral("needle*")), QStringList{QStringLiteral("x://short")});
}

// Many words make one flat AND, which FTS5 evaluates (a nested one deeper than its limit found nothing).
TEST_F(SearchIndexTest, AQueryOfManyWordsFindsTheDocumentHoldingThemAll)
{
    QStringList words; // "a0" to "z9": more words than FTS5 nests expressions deep
    for (char letter = 'a'; letter <= 'z'; ++letter)
        for (char digit = '0'; digit <= '9'; ++digit)
            words << QString(QChar(letter)) + QChar(digit);
    // 26 letters times 10 digits give 260 words. The assertion keeps the test meaningful: with 256
    // words or fewer it would no longer go past the nesting depth it is about.
    ASSERT_GT(words.size(), 256);
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://all"), words.join(u' ')));
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://some"), words.mid(0, 10).join(u' ')));
    EXPECT_EQ(allMatches(m_index, words.join(u' ')), QStringList{QStringLiteral("x://all")});
    EXPECT_EQ(allMatches(m_index, words.join(u'|')),
              (QStringList{QStringLiteral("x://all"), QStringLiteral("x://some")}));
    EXPECT_EQ(allMatches(m_index, QStringLiteral("a0 !") + words.mid(20).join(QStringLiteral(" !"))),
              QStringList{QStringLiteral("x://some")});
}

// Texts that once found nothing without a word of why: a zero character in a term, and long queries of
// every shape, whose FTS5 form must stay within what its parser takes.
TEST_F(SearchIndexTest, AZeroInATermAndLongQueriesOfEveryShapeAreSearched)
{
    QStringList words;
    for (int i = 0; i < 150; ++i)
        words << QStringLiteral("w%1").arg(i);
    // "alpha" and "beta" stand next to each other here, so this document satisfies both the two
    // words and the phrase. The other document shares "alpha" but lacks "beta", which shows
    // whether the part after the zero character was dropped.
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://all"), words.join(u' ') + QStringLiteral(" alpha beta")));
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://other"), QStringLiteral("alpha gamma")));
    const QStringList all{QStringLiteral("x://all")};
    const QStringList other{QStringLiteral("x://other")};
    const QString zero(QChar(0));
    // The zero character separates words as a blank does. Had the text ended there, the query
    // would be just "alpha" and would find both documents.
    EXPECT_EQ(allMatches(m_index, QStringLiteral("alpha") + zero + QStringLiteral("beta")), all);
    EXPECT_EQ(allMatches(m_index, QStringLiteral("\"alpha") + zero + QStringLiteral("beta\"")), all);
    EXPECT_EQ(allMatches(m_index, QStringLiteral("beta") + zero), all);
    // The counts step closely from 96 to 98 and then go further, so the shapes are tried with
    // slightly different and with clearly larger numbers of terms.
    for (int count : {96, 97, 98, 120, 150}) {
        SCOPED_TRACE(count);
        const QStringList some = words.mid(0, count);
        QStringList alternating; // "w0 !q w1 !q ..."
        QStringList grouped;     // "(w0) (w1) ..."
        QStringList prefixes;    // "w0* w1* ..."
        QStringList mixed;       // "w0 | gamma w1 | gamma ..."
        for (const QString& word : some) {
            alternating << word << QStringLiteral("!q");
            grouped << u'(' + word + u')';
            prefixes << word + u'*';
            mixed << word + QStringLiteral(" | gamma");
        }
        const QString chained = some.join(QStringLiteral(" & "));
        for (const QString& query : {some.join(u' '), alternating.join(u' '), grouped.join(u' '), prefixes.join(u' '), chained}) {
            // A longer query would be refused by the translator and find nothing, which is not
            // what this loop checks.
            if (query.size() > QueryTranslator::MaxQueryLength)
                continue;
            EXPECT_EQ(allMatches(m_index, query), all) << query.left(60).toStdString();
        }
        if (mixed.join(u' ').size() <= QueryTranslator::MaxQueryLength) {
            QStringList both = all + other;
            both.sort();
            EXPECT_EQ(allMatches(m_index, mixed.join(u' ')), both);
        }
        EXPECT_EQ(allMatches(m_index, QStringLiteral("alpha !") + some.join(QStringLiteral(" !"))), other);
    }
}

// The query is built before the index's lock is taken: a refused one finds nothing without waiting for
// whatever holds the index, and a search waits only for its evaluation.
TEST_F(SearchIndexTest, ARefusedQueryDoesNotWaitForTheIndex)
{
    ASSERT_TRUE(m_index->addDocument(QStringLiteral("x://1"), QStringLiteral("alpha")));
    // Set up after the document is added and kept until release, so the searches in the loop run
    // while the index is held.
    searchtest::HeldIndex held(*m_index);
    // One query for each reason of refusal: the first is too long, the second has the allowed
    // length but nests too deep.
    for (const QString& query : {QString(3 * 1024 * 1024, u'w'), QString(QueryTranslator::MaxQueryLength, u'(')}) {
        FullTextSearch search(m_index, query);
        QStringList urls;
        EXPECT_FALSE(search.findMatches(500, 5.0, &urls));
        EXPECT_TRUE(urls.isEmpty());
    }
    // Released before the final search, which is a valid query and therefore does need the index.
    EXPECT_TRUE(held.release()) << "the refused searches waited for the index";
    // The same index answers normally afterwards, so neither the refusals nor the hold left it
    // unusable.
    EXPECT_EQ(allMatches(m_index, QStringLiteral("alpha")), QStringList{QStringLiteral("x://1")});
}

} // namespace
