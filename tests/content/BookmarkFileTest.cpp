/*
 * Checks how bookmarks are read from and written to link files, resource forks and the pasteboard.
 * Small helpers put raw bytes, a property list or a fork on disk; the tests then open the same
 * path through CVWebBookmarkFile and compare name and address, often saving once more to see which
 * bytes change. The parsing of forks is tested in memory, on byte arrays, with HandMadeFork laying
 * out parts that several resources share. The tests have no state in common, as each makes its own
 * folder, pasteboard or objects, but steps within a test build on files written by earlier ones.
 */
#include "content/BookmarkPlugIn/CVResourceFork.h"
#include "content/BookmarkPlugIn/CVWebBookmarkFile.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UndoManager.h"
#include "platform/data/FileManager.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE needs a function that returns void, and when it fails it leaves just this helper:
// the failure is recorded, but the calling test runs on. The local QFile flushes and closes when
// it goes out of scope, so the caller can open the path right after.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Gives an empty array both for an empty file and for one that cannot be opened, so a comparison
// with non-empty bytes fails in either case.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writePlist(const QString& path, const QVariantMap& plist)
{
    ASSERT_TRUE(platform::PropertyList::writeToFile(plist, path, platform::PropertyListFormat::Binary, true));
}

// Stores the address as "url " 256 and the name, if there is one, as "urln" 256. The check is
// isNull and not isEmpty: QByteArray() leaves the name resource out, while an empty array that is
// not null would still add one.
void writeFork(const QString& path, const QByteArray& url, const QByteArray& name)
{
    CVResourceFork fork;
    fork.addResource(CVResourceFork::code("url "), 256, url, "x");
    if (!name.isNull())
        fork.addResource(CVResourceFork::code("urln"), 256, name, "x");
    ASSERT_TRUE(fork.writeToFile(path));
}

// A fork in the classic form, written by hand: each type entry names its count and where its references
// start (types may share them), each reference where its data starts (references may share it).
struct HandMadeFork {
    // count is the real number of references, which bytes() stores less one; firstReference is an
    // index into dataOffsets, which bytes() turns into a byte offset. The ranges of two types are
    // not kept apart, which is what lets a test overlap them.
    struct Type {
        quint32 type;
        int count;
        int firstReference;
    };
    QList<Type> types;
    // Each entry becomes one reference whose resource id is its index here. The offset counts from
    // the start of data, where a four-byte length, high byte first, comes before the bytes of the
    // resource.
    QList<quint32> dataOffsets; // per reference
    QByteArray data;

    // Lays out 256 bytes of header, the data, then the map with its own 28-byte header, the type
    // list and the references. With 1000 types and 1000 references over 8 bytes of data that makes
    // 264 + 28 + 8002 + 12000 = 20294 bytes.
    QByteArray bytes() const
    {
        // Both writers put the high byte first, as the form asks: 0x0102 goes out as 01 02.
        const auto u16 = [](QByteArray& out, quint16 v) { out.append(char(v >> 8)).append(char(v)); };
        const auto u32 = [&](QByteArray& out, quint32 v) { u16(out, quint16(v >> 16)); u16(out, quint16(v)); };
        QByteArray typeList;
        // The form stores counts less one, so a single type is written as 0; an empty list would
        // wrap round to 0xFFFF.
        u16(typeList, quint16(types.size() - 1));
        const int typeListSize = 2 + 8 * int(types.size());
        for (const Type& t : types) {
            u32(typeList, t.type);
            u16(typeList, quint16(t.count - 1));
            // Offsets of references count from the start of the type list, its count field
            // included. With one type the list takes 2 + 8 = 10 bytes, so reference 3 would start
            // at 10 + 12 * 3 = 46. The field has 16 bits, and the cast cuts off anything larger.
            u16(typeList, quint16(typeListSize + 12 * t.firstReference));
        }
        QByteArray references;
        for (qsizetype i = 0; i < dataOffsets.size(); ++i) {
            u16(references, quint16(i));
            // A name offset of 0xFFFF marks a resource without a name.
            u16(references, 0xFFFF);
            // The top byte of this word belongs to the resource's attributes and the lower three
            // to the offset, so offsets must stay below 16 MB for the attributes to remain zero.
            u32(references, dataOffsets[i]);
            u32(references, 0);
        }
        QByteArray out;
        const quint32 mapOffset = quint32(256 + data.size());
        u32(out, 256);
        u32(out, mapOffset);
        // The two words above take 8 bytes, so 248 zeros fill the space up to the data at 256. The
        // length words of the header stay zero too, and a reader has to manage without them.
        out += QByteArray(256 - out.size(), '\0') + data;
        // These 24 bytes and the two offsets after them make up the 28-byte map header. Both
        // offsets count from the start of the map; as no names are written, the one for the name
        // list points to the map's end.
        QByteArray map(24, '\0');
        u16(map, 28);
        u16(map, quint16(28 + typeList.size() + references.size()));
        return out + map + typeList + references;
    }
};

} // namespace

// Forks of many resources read and write in time linear in their size; forks whose type entries share
// their references, or whose resources overlap one another's data, would read as far more than they hold
// (a million resources out of 20 KB) and are malformed.
TEST(BookmarkFileTest, ResourceForksOfManyResourcesAndForksThatShareTheirParts)
{
    CVResourceFork many;
    // Dividing by 200 gives types 1 to 25 and the remainder gives ids 0 to 199, so no pair repeats
    // and 4999 lands at type 25, id 199. The references take 5000 * 12 = 60000 bytes and the type
    // list 202, not far under the 65535 that 16 bits can hold.
    for (int i = 0; i < 5000; ++i) // as many as the form's 16-bit offsets reach
        many.addResource(quint32(i / 200 + 1), qint16(i % 200), QByteArray::number(i), QByteArray());
    // Type 1, id 0 is there already, so this has to replace its data and name in place: the count
    // stays 5000 and the entry stays first.
    many.addResource(1, 0, "replaced", "named");
    const std::optional<CVResourceFork> back = CVResourceFork::fromData(many.data());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->resources().size(), 5000);
    EXPECT_EQ(back->dataForResource(1, 0), QByteArray("replaced"));
    EXPECT_EQ(back->resources().first().name, QByteArray("named"));
    EXPECT_EQ(back->dataForResource(25, 199), QByteArray("4999"));
    EXPECT_FALSE(back->dataForResource(26, 0));

    // One resource of data, and one list of references all types point to.
    HandMadeFork shared;
    // A length of 4 comes before the four bytes. The literal is split because the d and a of
    // "data" are hex digits that would join the escape, and the size is given because the text
    // starts with zeros.
    shared.data = QByteArray("\0\0\0\x04" "data", 8);
    for (int r = 0; r < 1000; ++r)
        shared.dataOffsets << 0;
    for (int t = 0; t < 1000; ++t)
        shared.types << HandMadeFork::Type{quint32(t + 1), 1000, 0};
    EXPECT_FALSE(CVResourceFork::fromData(shared.bytes())) << "a million resources out of 20 KB";
    // References of one type that share one resource's data are read once, and shared.
    shared.types = {HandMadeFork::Type{CVResourceFork::code("TEXT"), 1000, 0}};
    const std::optional<CVResourceFork> sharing = CVResourceFork::fromData(shared.bytes());
    ASSERT_TRUE(sharing);
    EXPECT_EQ(sharing->resources().size(), 1000);
    EXPECT_EQ(sharing->dataForResource(CVResourceFork::code("TEXT"), 999), QByteArray("data"));
    // Two resources' data, each shared by half the references.
    HandMadeFork two;
    two.data = QByteArray("\0\0\0\x04" "data" "\0\0\0\x04" "more", 16);
    // The second resource starts at 4 + 4 = 8, so even ids read "data" and odd ones "more".
    for (int r = 0; r < 1000; ++r)
        two.dataOffsets << quint32(r % 2 == 0 ? 0 : 8);
    two.types = {HandMadeFork::Type{CVResourceFork::code("TEXT"), 1000, 0}};
    const std::optional<CVResourceFork> halves = CVResourceFork::fromData(two.bytes());
    ASSERT_TRUE(halves);
    EXPECT_EQ(halves->dataForResource(CVResourceFork::code("TEXT"), 1), QByteArray("more"));
    // Each reference starts inside the one before it and runs to the end: every one would copy most of
    // the fork again.
    HandMadeFork nested;
    const int count = 1000;
    for (int i = 0; i < count; ++i) {
        // The length covers what lies between this word and the end of the 4000 bytes: 3996 for i
        // = 0, and 0 for i = 999. Each resource is within bounds when taken alone; together they
        // would come to 4 * (0 + 1 + ... + 999) = 1998000 bytes.
        const quint32 length = quint32(4 * count - 4 * i - 4);
        nested.data.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
        nested.dataOffsets << quint32(4 * i);
    }
    nested.types = {HandMadeFork::Type{CVResourceFork::code("TEXT"), count, 0}};
    EXPECT_FALSE(CVResourceFork::fromData(nested.bytes()));
}

// Every kind of bookmark file as found on disk: what it reads as.
TEST(BookmarkFileTest, ReadsEveryFileKind)
{
    QTemporaryDir folder;
    // make builds the file at the path it is given; name and url are what the bookmark must then
    // report, an empty url meaning that no address was found.
    struct Case {
        QString file;
        std::function<void(const QString&)> make;
        QString name;
        QString url;
    };
    // What the fork holds wins over the property list, and without a stored name the file name
    // less its extension serves. In .url files BASEURL does not stand in for a missing URL line,
    // while a URL line counts even without a section above it.
    const QList<Case> cases = {
        {QStringLiteral("Plist Only.webloc"),
         [](const QString& p) { writePlist(p, {{"URL", "https://example.test/a"}, {"public.url-name", "Stored Name"}}); },
         QStringLiteral("Stored Name"), QStringLiteral("https://example.test/a")},
        {QStringLiteral("Both.webloc"),
         [](const QString& p) {
             writePlist(p, {{"URL", "http://plist.test/"}, {"public.url-name", "Plist Name"}});
             // The size 22 = 17 + 1 + 4 keeps the zero and the letters after it in the resource;
             // the address has to end at the zero.
             writeFork(p, QByteArray("http://fork.test/\0junk", 22), "Fork Name");
         },
         QStringLiteral("Fork Name"), QStringLiteral("http://fork.test/")},
        {QStringLiteral("Fork Without Name.ftploc"),
         [](const QString& p) {
             writeFile(p, {});
             writeFork(p, "ftp://files.test/pub", QByteArray());
         },
         QStringLiteral("Fork Without Name"), QStringLiteral("ftp://files.test/pub")},
        {QStringLiteral("Nothing.inetloc"), [](const QString& p) { writeFile(p, "garbage"); }, QStringLiteral("Nothing"),
         QString()},
        {QStringLiteral("Shortcut.url"),
         [](const QString& p) {
             // The address ends at the first blank, so " more text" must not become part of it,
             // and the BASEURL line that comes first must not be taken for the URL line.
             writeFile(p, "[DEFAULT]\r\nBASEURL=http://base.test/\r\n[InternetShortcut]\r\nURL=http://real.test/x more text\r\n"
                          "IconIndex=0\r\n");
         },
         QStringLiteral("Shortcut"), QStringLiteral("http://real.test/x")},
        {QStringLiteral("Base Only.url"),
         [](const QString& p) { writeFile(p, "[DEFAULT]\nBASEURL=http://base.test/\n[InternetShortcut]\nIconIndex=0\n"); },
         QStringLiteral("Base Only"), QString()},
        {QStringLiteral("No Section.url"), [](const QString& p) { writeFile(p, "URL=mailto:me@example.test\n"); },
         QStringLiteral("No Section"), QStringLiteral("mailto:me@example.test")},
        // Bytes that are not UTF-8 are Latin-1, as older programs wrote them.
        {QStringLiteral("Latin-1.url"), [](const QString& p) { writeFile(p, "URL=http://\xff\xfe.test/"); },
         QStringLiteral("Latin-1"), QUrl(QStringLiteral("http://\u00ff\u00fe.test/")).toString()},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(c.file);
        c.make(path);
        // A file with no address in it, even plain garbage, still gives a bookmark, with an empty
        // URL and a name taken from the file.
        const auto bookmark = CVWebBookmarkFile::bookmarkWithFile(path);
        EXPECT_EQ(bookmark->name(), c.name) << c.file.toStdString();
        EXPECT_EQ(bookmark->URL().toString(), c.url) << c.file.toStdString();
    }
    const auto nothing = CVWebBookmarkFile::bookmarkWithFile(folder.filePath(QStringLiteral("Nothing.inetloc")));
    EXPECT_EQ(nothing->suggestedFilename(), QStringLiteral("Nothing.inetloc"));
}

// Writing every kind and reading it back; the property list and the four resources as stored.
TEST(BookmarkFileTest, WritesTheCurrentFormAndReadsItBack)
{
    QTemporaryDir folder;
    struct Case {
        QString name;
        QString url;
        QString extension;
    };
    // The scheme alone picks the extension; vnc has none of its own and falls back to inetloc.
    const QList<Case> cases = {
        {QStringLiteral("Web"), QStringLiteral("https://example.test/page?q=1"), QStringLiteral("webloc")},
        {QStringLiteral("Files"), QStringLiteral("ftp://files.test/"), QStringLiteral("ftploc")},
        {QStringLiteral("Mail"), QStringLiteral("mailto:me@example.test"), QStringLiteral("mailloc")},
        {QStringLiteral("Share"), QStringLiteral("afp://server.test/share"), QStringLiteral("afploc")},
        {QStringLiteral("Local"), QStringLiteral("file:///tmp/x"), QStringLiteral("fileloc")},
        {QStringLiteral("News"), QStringLiteral("news:comp.test"), QStringLiteral("newsloc")},
        {QStringLiteral("Screen"), QStringLiteral("vnc://host.test"), QStringLiteral("inetloc")},
    };
    for (const Case& c : cases) {
        const auto bookmark = CVWebBookmarkFile::bookmarkWithName(c.name, QUrl(c.url));
        EXPECT_EQ(CVWebBookmarkFile::fileExtensionForURL(bookmark->URL()), c.extension) << c.url.toStdString();
        const QString path = folder.filePath(c.name + QLatin1Char('.') + c.extension);
        ASSERT_TRUE(bookmark->writeToFile(path));
        // Address and name are stored both in the property list and in the fork. Each copy is
        // checked by itself, because reading back through bookmarkWithFile takes the fork first
        // and would not show a wrong property list.
        const QVariantMap plist = platform::PropertyList::fromFile(path).toMap();
        EXPECT_EQ(plist.value("URL").toString(), c.url);
        EXPECT_EQ(plist.value("public.url-name").toString(), c.name);
        const CVResourceFork fork = CVResourceFork::forkOfFile(path);
        EXPECT_EQ(fork.dataForResource(CVResourceFork::code("url "), 256), c.url.toUtf8());
        EXPECT_EQ(fork.dataForResource(CVResourceFork::code("TEXT"), 256), c.url.toUtf8());
        EXPECT_EQ(fork.dataForResource(CVResourceFork::code("urln"), 256), c.name.toUtf8());
        // The size depends on which other resources there are: 64 bytes here, and 48 below where
        // the name is missing. Both fit 16 bytes in front and 16 for each of the others, 16 + 3 *
        // 16 and 16 + 2 * 16.
        EXPECT_EQ(fork.dataForResource(CVResourceFork::code("drag"), 128)->size(), 64);
        const auto back = CVWebBookmarkFile::bookmarkWithFile(path);
        EXPECT_EQ(back->name(), c.name);
        EXPECT_EQ(back->URL(), QUrl(c.url));
    }

    // Without URL and with a name that trims to nothing.
    const auto empty = CVWebBookmarkFile::bookmarkWithName(QStringLiteral(" \t "), QUrl());
    const QString path = folder.filePath(QStringLiteral("Empty.inetloc"));
    ASSERT_TRUE(empty->writeToFile(path));
    const QVariantMap plist = platform::PropertyList::fromFile(path).toMap();
    EXPECT_EQ(plist.value("URL"), QVariant(QString()));
    EXPECT_FALSE(plist.contains("public.url-name"));
    const CVResourceFork fork = CVResourceFork::forkOfFile(path);
    // A missing address is still stored, as a resource without bytes, whereas a missing name is
    // left out altogether. An optional without a value would not equal QByteArray(), so this also
    // shows that the resource exists.
    EXPECT_EQ(fork.dataForResource(CVResourceFork::code("url "), 256), QByteArray());
    EXPECT_FALSE(fork.dataForResource(CVResourceFork::code("urln"), 256));
    const QByteArray drag = *fork.dataForResource(CVResourceFork::code("drag"), 128);
    EXPECT_EQ(drag.size(), 48);
    EXPECT_EQ(drag.mid(12, 4), QByteArray("\0\0\0\2", 4));
    EXPECT_TRUE(CVWebBookmarkFile::bookmarkWithFile(path)->URL().isEmpty());
}

TEST(BookmarkFileTest, URLFilesAreSavedBackInTheirOwnForm)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Site.url"));
    writeFile(path, "[DEFAULT]\r\nBASEURL=http://base.test/\r\n[InternetShortcut]\r\nURL=http://old.test/\r\nIconIndex=3\r\n");
    auto bookmark = CVWebBookmarkFile::bookmarkWithFile(path);
    bookmark->setURL(QUrl(QStringLiteral("https://new.test/path")));
    ASSERT_TRUE(bookmark->writeToFile(path));
    // Only the value of the URL line may differ; the other lines, their order and the CRLF ends
    // stay. Saving therefore has to work from the existing text and cannot build the file anew
    // from name and address.
    EXPECT_EQ(readFile(path), QByteArray("[DEFAULT]\r\nBASEURL=http://base.test/\r\n[InternetShortcut]\r\n"
                                         "URL=https://new.test/path\r\nIconIndex=3\r\n"));
    EXPECT_EQ(CVWebBookmarkFile::bookmarkWithFile(path)->URL(), QUrl(QStringLiteral("https://new.test/path")));

    const QString fresh = folder.filePath(QStringLiteral("Fresh.url"));
    ASSERT_TRUE(CVWebBookmarkFile::bookmarkWithName(QStringLiteral("Fresh"), QUrl(QStringLiteral("http://a.test/")))->writeToFile(fresh));
    // With no earlier text to keep, the section and its URL line are the whole file. The name is
    // not stored inside; the file name carries it.
    EXPECT_EQ(readFile(fresh), QByteArray("[InternetShortcut]\r\nURL=http://a.test/\r\n"));
}

// Link files as other programs write them: each reads its address, and saving it back changes only what
// was changed, in the file's own encoding.
TEST(BookmarkFileTest, URLFilesInOtherEncodingsAndOddAddressesSurviveARoundTrip)
{
    QTemporaryDir folder;
    // Puts the byte order mark first and then splits each 16-bit unit: U+00E9 becomes E9 00 in
    // little-endian order and 00 E9 in big-endian.
    const auto utf16 = [](const QString& text, bool littleEndian) {
        QByteArray bytes = littleEndian ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff");
        for (QChar c : text) {
            const char low = char(c.unicode() & 0xff), high = char(c.unicode() >> 8);
            bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
        }
        return bytes;
    };
    const QString body = QStringLiteral("[InternetShortcut]\r\nURL=http://old.test/\r\nIconFile=C:\\Caf\u00e9\\i.ico\r\n");
    struct Case {
        const char* name;
        QByteArray data;
        const char* url;
    };
    // The Latin-1 row is not valid UTF-8, because E9 opens a sequence of three bytes and a
    // backslash follows it. In the last two rows a bare "#" must stay bare and %23 must stay
    // escaped, since turning one into the other would change the file.
    const Case cases[] = {
        {"Latin-1", "[InternetShortcut]\r\nURL=http://old.test/\r\nIconFile=C:\\Caf\xe9\\i.ico\r\n", "http://old.test/"},
        {"UTF-16 little-endian", utf16(body, true), "http://old.test/"},
        {"UTF-16 big-endian", utf16(body, false), "http://old.test/"},
        {"UTF-8", body.toUtf8(), "http://old.test/"},
        {"a second \"#\"", "[InternetShortcut]\r\nURL=http://old.test/a#b#c\r\n", "http://old.test/a#b#c"},
        {"an escaped \"#\"", "[InternetShortcut]\r\nURL=http://old.test/a#b%23c\r\n", "http://old.test/a#b%23c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".url"));
        writeFile(path, c.data);
        auto bookmark = CVWebBookmarkFile::bookmarkWithFile(path);
        EXPECT_EQ(bookmark->URL(), QUrl(QString::fromLatin1(c.url)));
        // Two addresses that both failed to parse would be equal as well, so the comparison above
        // counts only once the URL is known not to be empty.
        EXPECT_FALSE(bookmark->URL().isEmpty());
        // Written unchanged, the file keeps its bytes.
        ASSERT_TRUE(bookmark->writeToFile(path));
        // Comparing hex text makes zeros and bytes above 7F visible when the check fails.
        EXPECT_EQ(readFile(path).toHex(), c.data.toHex());
        EXPECT_EQ(CVWebBookmarkFile::bookmarkWithFile(path)->URL(), QUrl(QString::fromLatin1(c.url)));
    }
    // An address holding a noncharacter reads as it is written, escaped, and so reads back the same.
    const QString odd = folder.filePath(QStringLiteral("Noncharacter.url"));
    // EF BF BF is U+FFFF in UTF-8. The literal is split before the b, a hex digit that would
    // otherwise be drawn into the escape.
    writeFile(odd, "[InternetShortcut]\r\nURL=http://old.test/a\xef\xbf\xbf" "b\r\n");
    const auto noncharacter = CVWebBookmarkFile::bookmarkWithFile(odd);
    EXPECT_EQ(noncharacter->URL().toString(QUrl::FullyEncoded), QStringLiteral("http://old.test/a%EF%BF%BFb"));
    ASSERT_TRUE(noncharacter->writeToFile(odd));
    EXPECT_EQ(CVWebBookmarkFile::bookmarkWithFile(odd)->URL(), noncharacter->URL());

    // A new address goes into the file's own encoding, the icon line untouched.
    const QString latin1 = folder.filePath(QStringLiteral("Latin-1.url"));
    // This uses the file that the loop above left under the name of its Latin-1 row, so renaming
    // that row would break the steps from here on.
    auto bookmark = CVWebBookmarkFile::bookmarkWithFile(latin1);
    bookmark->setURL(QUrl(QStringLiteral("https://new.test/x#one#two")));
    ASSERT_TRUE(bookmark->writeToFile(latin1));
    EXPECT_EQ(readFile(latin1), QByteArray("[InternetShortcut]\r\nURL=https://new.test/x#one#two\r\nIconFile=C:\\Caf\xe9\\i.ico\r\n"));
    EXPECT_EQ(CVWebBookmarkFile::bookmarkWithFile(latin1)->URL(), bookmark->URL());

    // A .webloc keeps a fragment with a "#" too, and a name with a zero in it reads back as it was kept.
    const QString webloc = folder.filePath(QStringLiteral("Zero.webloc"));
    // QStringLiteral takes its length from the literal, so the zero stays inside the string and
    // reaches bookmarkWithName, which makes a space of it.
    auto made = CVWebBookmarkFile::bookmarkWithName(QStringLiteral("before\0after"), QUrl(QStringLiteral("http://a.test/#x#y")));
    EXPECT_EQ(made->name(), QStringLiteral("before after"));
    ASSERT_TRUE(made->writeToFile(webloc));
    const auto back = CVWebBookmarkFile::bookmarkWithFile(webloc);
    EXPECT_EQ(back->name(), made->name());
    EXPECT_EQ(back->URL(), made->URL());
    // One written elsewhere with the zero in its name resource.
    writeFork(webloc, "http://a.test/", QByteArray("one\0two\0", 8));
    EXPECT_EQ(CVWebBookmarkFile::bookmarkWithFile(webloc)->name(), QStringLiteral("one two"));
}

TEST(BookmarkFileTest, WritingOverAFileKeepsItsCreationDate)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Old.webloc"));
    auto bookmark = CVWebBookmarkFile::bookmarkWithName(QStringLiteral("Old"), QUrl(QStringLiteral("http://a.test/")));
    ASSERT_TRUE(bookmark->writeToFile(path));
    platform::FileAttributes attributes;
    const QDateTime created = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    attributes.creationDate = created;
    ASSERT_TRUE(platform::FileManager::defaultManager().setAttributes(attributes, path));
    bookmark->setName(QStringLiteral("New"));
    // A write that puts a new file in place of the old one has to carry the date over. With a date
    // as far back as 2001, a newly created file cannot pass by chance.
    ASSERT_TRUE(bookmark->writeToFile(path));
    EXPECT_EQ(platform::FileManager::defaultManager().attributesOfItem(path)->creationDate, created);
}

TEST(BookmarkFileTest, NamesAreCleanedUndoableAndFileNamesFollowThem)
{
    auto undo = std::make_shared<platform::UndoManager>();
    auto bookmark = CVWebBookmarkFile::bookmarkWithName(QStringLiteral("First"), QUrl(QStringLiteral("http://host.test")));
    // The undo manager is attached after creation, so the first name is not a step of its own and
    // a single undo leads back to "First".
    bookmark->setUndoManager(undo);
    // Tab and line break each become a space, and the blank at the end is trimmed.
    bookmark->setName(QStringLiteral("a\tb\nc "));
    EXPECT_EQ(bookmark->name(), QStringLiteral("a b c"));
    undo->undo();
    EXPECT_EQ(bookmark->name(), QStringLiteral("First"));

    struct Case {
        QString name;
        QString url;
        QString file;
    };
    // A name that is itself an address gives way to the last part of the URL's path, its extension
    // replaced. With no name the address without its scheme serves, "/" turning into "-":
    // "host.test/" gives "host.test-". A ":" in a name is replaced in the same way.
    const QList<Case> cases = {
        {QStringLiteral("http://shown"), QStringLiteral("http://host.test/dir/report.html"), QStringLiteral("report.webloc")},
        {QString(), QStringLiteral("mailto:me@example.test"), QStringLiteral("me@example.test.mailloc")},
        {QString(), QStringLiteral("http://host.test/"), QStringLiteral("host.test-.webloc")},
        {QString(), QStringLiteral("http://host.test"), QStringLiteral("host.test.webloc")},
        {QStringLiteral("My: Page"), QStringLiteral("https://host.test/"), QStringLiteral("My- Page.webloc")},
    };
    for (const Case& c : cases) {
        const auto made = CVWebBookmarkFile::bookmarkWithName(c.name, QUrl(c.url));
        EXPECT_EQ(made->suggestedFilename(), c.file) << c.url.toStdString();
    }
    // Without a stored name the host serves as name.
    EXPECT_EQ(CVWebBookmarkFile::bookmarkWithName(QString(), QUrl(QStringLiteral("http://host.test/")))->name(),
              QStringLiteral("host.test"));

    QVariant value;
    platform::Error error;
    // An invalid QVariant is not accepted as a name, and the reason comes back through error.
    EXPECT_FALSE(bookmark->validateValueForKey(value, CVWebBookmarkFile::NameKey, &error));
    EXPECT_EQ(error.code(), 10001);
    // Validation may change the value it is handed: an address with only a host comes back with
    // "/" as its path, which is why value is looked at again afterwards.
    value = QUrl(QStringLiteral("http://host.test"));
    EXPECT_TRUE(bookmark->validateValueForKey(value, CVWebBookmarkFile::URLKey, &error));
    EXPECT_EQ(value.toUrl(), QUrl(QStringLiteral("http://host.test/")));
}

TEST(BookmarkFileTest, PasteboardForms)
{
    auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    using platform::PasteboardType::String;
    struct Case {
        QString text;
        bool accepted;
    };
    // A mail address is accepted without a scheme but a bare host name is not, and a blank inside
    // the text rules out an otherwise good address.
    for (const Case& c : {Case{QStringLiteral("me@example.test"), true}, Case{QStringLiteral("example.test"), false},
                          Case{QStringLiteral("http://a.test/ b"), false}, Case{QStringLiteral("https://a.test/"), true}}) {
        pasteboard->declareTypes({String}, nullptr);
        pasteboard->setString(c.text, String);
        EXPECT_EQ(CVWebBookmarkFile::canInitWithPasteboard(*pasteboard), c.accepted) << c.text.toStdString();
    }
    pasteboard->declareTypes({String}, nullptr);
    // The loop has left its last text, a web address, on the pasteboard, so the mail address has
    // to be put there again.
    pasteboard->setString(QStringLiteral("me@example.test"), String);
    const auto mail = CVWebBookmarkFile::bookmarksWithPasteboard(*pasteboard);
    ASSERT_EQ(mail.size(), 1);
    // The scheme is added to the URL alone; the name stays the text as it was found.
    EXPECT_EQ(mail[0]->URL(), QUrl(QStringLiteral("mailto:me@example.test")));
    EXPECT_EQ(mail[0]->name(), QStringLiteral("me@example.test"));

    const auto named = CVWebBookmarkFile::bookmarkWithName(QStringLiteral("Named"), QUrl(QStringLiteral("http://a.test/")));
    const auto bare = CVWebBookmarkFile::bookmarkWithName(QString(), QUrl());
    pasteboard->declareTypes(CVWebBookmarkFile::bookmarksPasteboardTypes(), nullptr);
    // The types are declared before anything is written for them. The call takes plain pointers,
    // so named and bare remain the owners and must outlive it.
    ASSERT_TRUE(CVWebBookmarkFile::writeBookmarkFiles({named.get(), bare.get()}, *pasteboard));
    const QVariantList lists = pasteboard->propertyListForType(CVWebURLsWithTitlesPboardType).toList();
    // The first inner list holds the addresses in the order of the bookmarks. The placeholder
    // fills the place of a missing one, so that positions still match.
    EXPECT_EQ(lists.value(0).toList(), (QVariantList{QStringLiteral("http://a.test/"), CVWebBookmarkFile::PlaceholderURLString}));
    EXPECT_EQ(pasteboard->propertyListForType(CVOWDictionaryBookmarkPasteboardType).toList().value(1).toMap().value("address"),
              QVariant(CVWebBookmarkFile::PlaceholderURLString));
    const auto back = CVWebBookmarkFile::bookmarksWithPasteboard(*pasteboard);
    // The bookmark that has just the placeholder for an address comes back too and is not dropped.
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0]->name(), QStringLiteral("Named"));
}
