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

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writePlist(const QString& path, const QVariantMap& plist)
{
    ASSERT_TRUE(platform::PropertyList::writeToFile(plist, path, platform::PropertyListFormat::Binary, true));
}

void writeFork(const QString& path, const QByteArray& url, const QByteArray& name)
{
    CVResourceFork fork;
    fork.addResource(CVResourceFork::code("url "), 256, url, "x");
    if (!name.isNull())
        fork.addResource(CVResourceFork::code("urln"), 256, name, "x");
    ASSERT_TRUE(fork.writeToFile(path));
}

} // namespace

// Every kind of bookmark file as found on disk: what it reads as.
TEST(BookmarkFileTest, ReadsEveryFileKind)
{
    QTemporaryDir folder;
    struct Case {
        QString file;
        std::function<void(const QString&)> make;
        QString name;
        QString url;
    };
    const QList<Case> cases = {
        {QStringLiteral("Plist Only.webloc"),
         [](const QString& p) { writePlist(p, {{"URL", "https://example.test/a"}, {"public.url-name", "Stored Name"}}); },
         QStringLiteral("Stored Name"), QStringLiteral("https://example.test/a")},
        {QStringLiteral("Both.webloc"),
         [](const QString& p) {
             writePlist(p, {{"URL", "http://plist.test/"}, {"public.url-name", "Plist Name"}});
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
             writeFile(p, "[DEFAULT]\r\nBASEURL=http://base.test/\r\n[InternetShortcut]\r\nURL=http://real.test/x more text\r\n"
                          "IconIndex=0\r\n");
         },
         QStringLiteral("Shortcut"), QStringLiteral("http://real.test/x")},
        {QStringLiteral("Base Only.url"),
         [](const QString& p) { writeFile(p, "[DEFAULT]\nBASEURL=http://base.test/\n[InternetShortcut]\nIconIndex=0\n"); },
         QStringLiteral("Base Only"), QString()},
        {QStringLiteral("No Section.url"), [](const QString& p) { writeFile(p, "URL=mailto:me@example.test\n"); },
         QStringLiteral("No Section"), QStringLiteral("mailto:me@example.test")},
        {QStringLiteral("Not Text.url"), [](const QString& p) { writeFile(p, "URL=http://\xff\xfe.test/"); },
         QStringLiteral("Not Text"), QString()},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(c.file);
        c.make(path);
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
        const QVariantMap plist = platform::PropertyList::fromFile(path).toMap();
        EXPECT_EQ(plist.value("URL").toString(), c.url);
        EXPECT_EQ(plist.value("public.url-name").toString(), c.name);
        const CVResourceFork fork = CVResourceFork::forkOfFile(path);
        EXPECT_EQ(fork.dataForResource(CVResourceFork::code("url "), 256), c.url.toUtf8());
        EXPECT_EQ(fork.dataForResource(CVResourceFork::code("TEXT"), 256), c.url.toUtf8());
        EXPECT_EQ(fork.dataForResource(CVResourceFork::code("urln"), 256), c.name.toUtf8());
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
    EXPECT_EQ(readFile(path), QByteArray("[DEFAULT]\r\nBASEURL=http://base.test/\r\n[InternetShortcut]\r\n"
                                         "URL=https://new.test/path\r\nIconIndex=3\r\n"));
    EXPECT_EQ(CVWebBookmarkFile::bookmarkWithFile(path)->URL(), QUrl(QStringLiteral("https://new.test/path")));

    const QString fresh = folder.filePath(QStringLiteral("Fresh.url"));
    ASSERT_TRUE(CVWebBookmarkFile::bookmarkWithName(QStringLiteral("Fresh"), QUrl(QStringLiteral("http://a.test/")))->writeToFile(fresh));
    EXPECT_EQ(readFile(fresh), QByteArray("[InternetShortcut]\r\nURL=http://a.test/\r\n"));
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
    ASSERT_TRUE(bookmark->writeToFile(path));
    EXPECT_EQ(platform::FileManager::defaultManager().attributesOfItem(path)->creationDate, created);
}

TEST(BookmarkFileTest, NamesAreCleanedUndoableAndFileNamesFollowThem)
{
    auto undo = std::make_shared<platform::UndoManager>();
    auto bookmark = CVWebBookmarkFile::bookmarkWithName(QStringLiteral("First"), QUrl(QStringLiteral("http://host.test")));
    bookmark->setUndoManager(undo);
    bookmark->setName(QStringLiteral("a\tb\nc "));
    EXPECT_EQ(bookmark->name(), QStringLiteral("a b c"));
    undo->undo();
    EXPECT_EQ(bookmark->name(), QStringLiteral("First"));

    struct Case {
        QString name;
        QString url;
        QString file;
    };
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
    EXPECT_FALSE(bookmark->validateValueForKey(value, CVWebBookmarkFile::NameKey, &error));
    EXPECT_EQ(error.code(), 10001);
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
    for (const Case& c : {Case{QStringLiteral("me@example.test"), true}, Case{QStringLiteral("example.test"), false},
                          Case{QStringLiteral("http://a.test/ b"), false}, Case{QStringLiteral("https://a.test/"), true}}) {
        pasteboard->declareTypes({String}, nullptr);
        pasteboard->setString(c.text, String);
        EXPECT_EQ(CVWebBookmarkFile::canInitWithPasteboard(*pasteboard), c.accepted) << c.text.toStdString();
    }
    pasteboard->declareTypes({String}, nullptr);
    pasteboard->setString(QStringLiteral("me@example.test"), String);
    const auto mail = CVWebBookmarkFile::bookmarksWithPasteboard(*pasteboard);
    ASSERT_EQ(mail.size(), 1);
    EXPECT_EQ(mail[0]->URL(), QUrl(QStringLiteral("mailto:me@example.test")));
    EXPECT_EQ(mail[0]->name(), QStringLiteral("me@example.test"));

    const auto named = CVWebBookmarkFile::bookmarkWithName(QStringLiteral("Named"), QUrl(QStringLiteral("http://a.test/")));
    const auto bare = CVWebBookmarkFile::bookmarkWithName(QString(), QUrl());
    pasteboard->declareTypes(CVWebBookmarkFile::bookmarksPasteboardTypes(), nullptr);
    ASSERT_TRUE(CVWebBookmarkFile::writeBookmarkFiles({named.get(), bare.get()}, *pasteboard));
    const QVariantList lists = pasteboard->propertyListForType(CVWebURLsWithTitlesPboardType).toList();
    EXPECT_EQ(lists.value(0).toList(), (QVariantList{QStringLiteral("http://a.test/"), CVWebBookmarkFile::PlaceholderURLString}));
    EXPECT_EQ(pasteboard->propertyListForType(CVOWDictionaryBookmarkPasteboardType).toList().value(1).toMap().value("address"),
              QVariant(CVWebBookmarkFile::PlaceholderURLString));
    const auto back = CVWebBookmarkFile::bookmarksWithPasteboard(*pasteboard);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0]->name(), QStringLiteral("Named"));
}
