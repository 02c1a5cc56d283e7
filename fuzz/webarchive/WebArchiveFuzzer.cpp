// Arbitrary bytes as a web archive: the first byte picks the property-list form or MHTML. Whatever
// reads must write back as a property list that reads the same archive, and its MHTML must read back
// with the same main resource address; no conversion may grow without bound. The harness writes its
// seeds (the archive tests' pages in both forms) when CORVALE_WEBARCHIVE_SEEDS names a folder.
//   build-fuzz/fuzz/webarchive/fuzz_web_archive -max_len=65536 -rss_limit_mb=2048 CORPUS
#include "platform/web/WebArchive.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using platform::WebArchive;
using platform::WebResource;

namespace {

// Far beyond what an input of the harness's sizes holds without sharing one part many times over.
constexpr qsizetype MaximumOutput = qsizetype(64) << 20;

// Adds up a whole archive, going down into its frames. A part that appears several times is
// counted each time, even if its copies share memory: a 1000-byte image held by the page and two
// frames counts as 3000 bytes. The strings count double, as QString::size() gives UTF-16 units of
// two bytes.
qsizetype archiveSize(const WebArchive& archive)
{
    auto resourceSize = [](const WebResource& resource) {
        return resource.data.size() + resource.response.size()
            + 2 * (resource.url.size() + resource.mimeType.size() + resource.textEncodingName.size() + resource.frameName.size());
    };
    qsizetype size = resourceSize(archive.mainResource());
    for (const WebResource& resource : archive.subresources())
        size += resourceSize(resource);
    for (const WebArchive& frame : archive.subframeArchives())
        size += archiveSize(frame);
    return size;
}

// An address MHTML carries as it is: no control characters or spaces, which a header cannot hold.
bool plainAddress(const QString& url)
{
    if (url.isEmpty())
        return false;
    // Characters above 0x7f pass, so an address with an accented letter is held to the round trip
    // too.
    for (QChar c : url)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Puts one archive through both forms. The size is measured before anything is written, so an
// archive that grew through repeated parts aborts here before data() has to write it out in full.
void check(const WebArchive& archive)
{
    if (!archive.isValid())
        return;
    if (archiveSize(archive) > MaximumOutput)
        std::abort();
    const QByteArray data = archive.data();
    if (data.size() > MaximumOutput)
        std::abort();
    const WebArchive read = WebArchive::fromData(data);
    // The counts are printed as original/read, so "1/0 frames" means that the frame was lost on
    // the way. The frames listed after them are those of the original.
    if (read != archive) {
        std::fprintf(stderr, "property list round trip: %lld/%lld subresources, %lld/%lld frames, main %s\n",
                     qlonglong(archive.subresources().size()), qlonglong(read.subresources().size()),
                     qlonglong(archive.subframeArchives().size()), qlonglong(read.subframeArchives().size()),
                     read.mainResource() == archive.mainResource() ? "same" : "differs");
        for (const WebArchive& frame : archive.subframeArchives())
            std::fprintf(stderr, "  frame %s (%lld bytes)\n", qPrintable(frame.mainResource().url),
                         qlonglong(frame.mainResource().data.size()));
        std::abort();
    }
    // MHTML is held to less than the property list: the archives are not compared, only the main
    // address is.
    const QByteArray mhtml = archive.toMhtml();
    if (mhtml.size() > MaximumOutput)
        std::abort();
    const WebArchive back = WebArchive::fromMhtml(mhtml);
    // An empty address, or one with a space, skips this check and the next, though its conversion
    // and the size limit have already been tested.
    if (!back.isValid() && plainAddress(archive.mainResource().url))
        std::abort();
    if (plainAddress(archive.mainResource().url) && back.mainResource().url != archive.mainResource().url)
        std::abort();
}

// Writes each seed with the leading form byte that the test function strips off again: 0 for a
// property list, 1 for MHTML. A file that cannot be opened is skipped.
void writeSeeds(const QString& folder)
{
    QDir().mkpath(folder);
    auto write = [&folder](const QString& name, char form, const QByteArray& bytes) {
        QFile file(folder + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(1, form) + bytes);
    };
    // The image and the frame are named by relative addresses, which resolve to the full addresses
    // given to the two resources below.
    WebResource main{QByteArray("<html><body><img src=\"a.png\"><iframe name=\"side\" src=\"f.html\"></iframe></body></html>"),
                     QStringLiteral("text/html"), QStringLiteral("http://example.test/dir/page.html"),
                     QStringLiteral("utf-8"), {}, {}};
    // The length is given because the data holds a zero byte; without it the array would end after
    // 6 bytes instead of 13.
    WebResource image{QByteArray("\x89PNG\r\n\0binary", 13), QStringLiteral("image/png"),
                      QStringLiteral("http://example.test/dir/a.png"), {}, {}, {}};
    WebResource frameMain{QByteArray("<p>frame</p>"), QStringLiteral("text/html"),
                          QStringLiteral("http://example.test/dir/f.html"), {}, QStringLiteral("side"), {}};
    // The frame goes in as an archive of its own, not as a subresource, so the seed also reaches
    // the recursion over frames.
    const WebArchive archive(main, {image}, {WebArchive(frameMain)});
    write(QStringLiteral("frames.bplist"), 0, archive.data());
    write(QStringLiteral("frames.mhtml"), 1, archive.toMhtml());
    const WebArchive single(WebResource{QByteArray("<p>page</p>"), QStringLiteral("text/html"),
                                        QStringLiteral("http://example.test/page"), QStringLiteral("utf-8"), {}, {}});
    write(QStringLiteral("single.bplist"), 0, single.data());
    // Written by hand, so the reader meets forms that need not occur in toMhtml's output: a frame
    // named by its Content-ID, and quoted-printable text where "=C3=A9" is "é" and "long =" joins
    // the next line. Each delimiter line is the header's boundary with two hyphens before it, and
    // the last has two more after it; a changed boundary must be changed in all of them.
    write(QStringLiteral("engine.mhtml"), 1,
          "From: <Saved by the engine>\r\n"
          "Snapshot-Content-Location: http://host.test/\r\n"
          "MIME-Version: 1.0\r\n"
          "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n\tboundary=\"----B----\"\r\n\r\n"
          "------B----\r\n"
          "Content-Type: text/html\r\nContent-ID: <frame-1@x>\r\nContent-Transfer-Encoding: quoted-printable\r\n"
          "Content-Location: http://host.test/\r\n\r\n"
          "<html><body class=3D\"a\">caf=C3=A9 <iframe src=3D\"cid:frame-2@x\"></iframe>long =\r\nline</body></html>\r\n"
          "------B----\r\n"
          "Content-Type: text/html\r\nContent-ID: <frame-2@x>\r\nContent-Transfer-Encoding: quoted-printable\r\n"
          "Content-Location: http://host.test/inner.html\r\n\r\n"
          "<p>inner</p>\r\n"
          "------B----\r\n"
          "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\nContent-Location: http://host.test/i.png\r\n\r\n"
          "aGVsbG8=\r\n"
          "------B------\r\n");
}

} // namespace

// libFuzzer calls this once before it reads the corpus, so a folder that is both named here and
// passed as the corpus already holds the seeds.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* seeds = std::getenv("CORVALE_WEBARCHIVE_SEEDS"))
        writeSeeds(QString::fromLocal8Bit(seeds));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    // An odd first byte selects MHTML, an even one the property list. An input of one byte tests
    // the empty archive data.
    check(data[0] % 2 ? WebArchive::fromMhtml(bytes) : WebArchive::fromData(bytes));
    return 0;
}
