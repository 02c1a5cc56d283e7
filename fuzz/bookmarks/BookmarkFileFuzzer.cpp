// Arbitrary bytes as a browser's bookmarks file: the reader must not crash or hang, every bookmark it
// counts is in its tree with a web address, and every entry of the tree is a folder or such a bookmark.
//   build-fuzz/fuzz/bookmarks/fuzz_bookmark_file -max_len=65536 -dict=fuzz/bookmarks/bookmarks.dict CORPUS
#include "exchange/CVBookmarkFileReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace {

quint64 bookmarksIn(const QList<CVBookmarkFileReader::Entry>& entries)
{
    quint64 count = 0;
    for (const CVBookmarkFileReader::Entry& entry : entries) {
        if (entry.isFolder) {
            count += bookmarksIn(entry.items);
            continue;
        }
        const QString scheme = QUrl(entry.url).scheme().toLower();
        if (!entry.items.isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            std::abort();
        ++count;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("bookmarks.html"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    CVBookmarkFileReader reader;
    platform::Error error;
    if (!reader.readFile(path, &error))
        return 0;
    if (bookmarksIn(reader.items()) != reader.bookmarksCount())
        std::abort();
    return 0;
}
