// Arbitrary bytes as a link file (the first byte picks .url, .webloc with its bytes as the data, or
// .webloc with them as its resource fork) and as a resource fork. Whatever reads must write back and
// read the same address and name; a fork that reads must write and read back the same resources.
//   build-fuzz/fuzz/links/fuzz_link_files -max_len=16384 CORPUS
#include "content/BookmarkPlugIn/CVResourceFork.h"
#include "content/BookmarkPlugIn/CVWebBookmarkFile.h"
#include "platform/data/ExtendedAttributes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

const QString& folder()
{
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

void checkFork(const QByteArray& bytes)
{
    const std::optional<CVResourceFork> fork = CVResourceFork::fromData(bytes);
    if (!fork)
        return;
    // Two resources of one type and ID keep the first; the written form holds each once.
    CVResourceFork unique;
    for (const CVResourceFork::Resource& resource : fork->resources())
        if (!unique.dataForResource(resource.type, resource.identifier))
            unique.addResource(resource.type, resource.identifier, resource.data, resource.name);
    if (unique.resources().size() > 5000)
        return; // beyond what the form's 16-bit offsets can write
    const std::optional<CVResourceFork> again = CVResourceFork::fromData(unique.data());
    if (!again || again->resources().size() != unique.resources().size())
        std::abort();
    for (const CVResourceFork::Resource& resource : unique.resources())
        if (again->dataForResource(resource.type, resource.identifier) != resource.data)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    checkFork(bytes);
    const int form = data[0] % 3;
    const QString path = folder() + (form == 0 ? QStringLiteral("/link.url") : QStringLiteral("/link.webloc"));
    if (form == 2) {
        writeFile(path, QByteArray());
        platform::ExtendedAttributes::setValue(path, CVResourceFork::AttributeName, bytes);
    } else {
        writeFile(path, bytes);
    }
    const std::shared_ptr<CVWebBookmarkFile> read = CVWebBookmarkFile::bookmarkWithFile(path);
    if (!read)
        return 0;
    const QUrl url = read->URL();
    const QString name = read->name();
    if (!read->writeToFile(path))
        return 0;
    const std::shared_ptr<CVWebBookmarkFile> back = CVWebBookmarkFile::bookmarkWithFile(path);
    if (!back || back->URL() != url)
        std::abort();
    // A .url file's name is its file's.
    if (form != 0 && back->name() != name)
        std::abort();
    return 0;
}
