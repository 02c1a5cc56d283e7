// Search-field text against a real index. The first byte chooses how the rest is read:
//  - as a query, which must be answered (refused, or searched) without a crash or a hang;
//  - as a list of words (bytes mapped onto a small alphabet, with blanks and zeros between them)
//    that one document holds: searching for the words must find that document whenever the query is
//    not refused for its length, however many words there are.
//   build-fuzz/fuzz/fulltext/fuzz_query -max_len=2048 -dict=fuzz/fulltext/query.dict CORPUS
#include "platform/fulltext/FullTextSearch.h"
#include "platform/fulltext/QueryTranslator.h"
#include "platform/fulltext/SearchIndex.h"

#include <cstdint>
#include <cstdlib>

using platform::FullTextSearch;
using platform::QueryTranslator;
using platform::SearchIndex;

namespace {

std::shared_ptr<SearchIndex> index()
{
    static const std::shared_ptr<SearchIndex> shared = [] {
        std::shared_ptr<SearchIndex> made = SearchIndex::createInMemory(QStringLiteral("Fuzz"));
        made->addDocument(QStringLiteral("x://1"), QStringLiteral("The quick brown fox and the lazy dog"));
        made->addDocument(QStringLiteral("x://2"), QStringLiteral("Caf\u00e9 cr\u00e8me, unbreakable breakfast"));
        made->addDocument(QStringLiteral("x://3"), QStringLiteral("and or not near: words read as operators"));
        return made;
    }();
    return shared;
}

QStringList matches(const QString& query)
{
    FullTextSearch search(index(), query);
    QStringList urls;
    while (search.findMatches(500, 5.0, &urls)) {
    }
    return urls;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        const QString query = QString::fromUtf8(rest);
        QueryTranslator::problemWithQuery(query);
        matches(query);
        return 0;
    }
    static const char alphabet[] = "abcdefghij";
    QString text;
    for (char byte : rest) {
        const quint8 b = quint8(byte);
        if (b % 16 == 0)
            text += u' ';
        else if (b % 16 == 1)
            text += QChar(0);
        else // two letters, so no word is shorter than the index's shortest term
            text += QLatin1Char(alphabet[b % 10]) + QLatin1Char(alphabet[(b / 10) % 10]);
    }
    QString blanks = text;
    blanks.replace(QChar(0), u' ');
    const QStringList words = blanks.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return 0;
    const QString url = QStringLiteral("x://words");
    if (!index()->addDocument(url, words.join(u' ')))
        std::abort();
    const QString query = text;
    if (QueryTranslator::problemWithQuery(query) == QueryTranslator::Problem::None && !matches(query).contains(url))
        std::abort();
    index()->removeDocument(url);
    return 0;
}
