/*
 * Drives the bookmark import from a browser's HTML export to folders and items in a real library
 * on disk. The fixture loads a fresh library in a temporary folder, swaps alerts, terminator and
 * presenter for scripted ones, and runs the shared panel's sheet until its completion handler
 * answers. One test asks the file reader alone; the others go through the sheet and then look at
 * the imported folder, the presented messages or a recording folder watch. Manager, panel and copy
 * manager outlive each test, so the tear-down drains and resets them in a fixed order.
 */
#include "model/CVFileChangeService.h"
#include "exchange/CVBookmarkFileReader.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVImportBookmarkPanel.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/panel/ScriptedPresenter.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// A browser's export: nested folders, a description, tags, a link without text, and links that are no
// web addresses.
const QByteArray BookmarksFile = R"html(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks</H1>
<DL><p>
    <DT><A HREF="https://example.org/" TAGS="news, daily">Example</A>
    <DD>Read every morning
    <DT><H3>Work</H3>
    <DL><p>
        <DT><A HREF="http://example.com/wiki">Wiki</A>
        <DT><H3>Deep</H3>
        <DL><p>
            <DT><A HREF="https://example.net/x"></A>
            <DT><A HREF="javascript:alert(1)">Script</A>
        </DL><p>
    </DL><p>
    <DT><A HREF="file:///etc/passwd">Local</A>
    <DT><A HREF="">Nothing</A>
</DL><p>
)html";

class ImportBookmarkPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        files = test::makeTemporaryFolder(QStringLiteral("bookmarks"));
        manager.setAlertPresenter(&alerts);
        manager.setApplicationTerminator(&terminator);
        // The scripted alerts and terminator are in place before the load, so whatever the load
        // asks or reports goes to them.
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Archive/Archive.cvlibrary")));
        auto scripted = std::make_unique<platform::ScriptedPresenter>();
        // install() takes over the ownership, so the plain pointer is kept to read the
        // presentations later; it is good until the tear-down puts the previous presenter back.
        presenter = scripted.get();
        previousPresenter = platform::Presenter::install(std::move(scripted));
    }
    void TearDown() override
    {
        // Drained before the library closes further down, or an operation still running would work
        // on a library that is going away.
        CVImportBookmarkPanel::sharedPanel().operationQueue().waitUntilAllOperationsAreFinished();
        CVFileCopyManager::sharedManager().cancelAllJobs();
        manager.saveAndCloseLibrary();
        // The manager outlives the fixture while both objects are its members, so the pointers are
        // cleared, but only after the close, which may still need them.
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        platform::Presenter::install(std::move(previousPresenter));
        QDir(manager.librariesPath()).removeRecursively();
        // The library was deleted on the line above, so its stored location must not remain for
        // the next test.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    QString write(const QString& name, const QByteArray& contents)
    {
        const QString path = files + QLatin1Char('/') + name;
        test::writeFile(path, contents);
        return path;
    }

    qint64 runSheet(const QString& path)
    {
        qint64 code = -1;
        CVImportBookmarkPanel::sharedPanel().showSheetToImportBookmarksFromFile(path, nullptr, nullptr,
                                                                                [&code](qint64 returnCode) { code = returnCode; });
        // The value -1 means that the handler has not answered yet; a finished import answers 1
        // and a refused file 0.
        EXPECT_TRUE(test::runUntil([&] { return code != -1; }, 20000));
        // The handler's answer does not prove that the operation has left the queue, so this waits
        // for that too before the caller inspects the library.
        CVImportBookmarkPanel::sharedPanel().operationQueue().waitUntilAllOperationsAreFinished();
        return code;
    }

    // Sorted, so that comparisons do not depend on the order in which a folder answers its items.
    static QStringList names(const QList<CVItem*>& items)
    {
        QStringList found;
        for (CVItem* item : items)
            found << item->name();
        found.sort();
        return found;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter alerts;
    RecordingTerminator terminator;
    platform::ScriptedPresenter* presenter = nullptr;
    std::unique_ptr<platform::Presenter> previousPresenter;
    QString root;
    QString files;
};

TEST_F(ImportBookmarkPanelTest, TheReaderKeepsTheTreeAndOnlyWebLinks)
{
    CVBookmarkFileReader reader;
    ASSERT_TRUE(reader.readFile(write(QStringLiteral("b.html"), BookmarksFile)));
    EXPECT_EQ(reader.title(), QStringLiteral("Bookmarks"));
    // Counted across all levels: Example at the top, Wiki in Work, and the link without text in
    // Deep.
    EXPECT_EQ(reader.bookmarksCount(), 3u);
    EXPECT_EQ(reader.skippedLinksCount(), 3u); // javascript:, file: and the empty address
    const QList<CVBookmarkFileReader::Entry>& top = reader.items();
    // Example and Work. The file: link and the empty one stood at this level too, but leave no
    // entry behind.
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0].name, QStringLiteral("Example"));
    EXPECT_EQ(top[0].tags, QStringLiteral("news, daily"));
    EXPECT_EQ(top[0].description, QStringLiteral("Read every morning"));
    ASSERT_TRUE(top[1].isFolder);
    EXPECT_EQ(top[1].name, QStringLiteral("Work"));
    ASSERT_EQ(top[1].items.size(), 2);
    EXPECT_EQ(top[1].items[0].url, QStringLiteral("http://example.com/wiki"));
    ASSERT_TRUE(top[1].items[1].isFolder);
    // Deep held two links; the javascript: one was dropped, so only the address without text is
    // left.
    ASSERT_EQ(top[1].items[1].items.size(), 1);
    EXPECT_EQ(top[1].items[1].items[0].name, QStringLiteral("https://example.net/x")) << "no text: the address";
}

TEST_F(ImportBookmarkPanelTest, NestedFoldersBecomeFoldersWithTheirBookmarks)
{
    EXPECT_EQ(runSheet(write(QStringLiteral("b.html"), BookmarksFile)), 1);
    CVImportBookmarkPanel& panel = CVImportBookmarkPanel::sharedPanel();
    CVFolder* imported = panel.importedFolder();
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->name(), QStringLiteral("Imported Bookmarks"));
    EXPECT_TRUE(manager.library()->rootFolder()->folders().contains(imported));
    EXPECT_EQ(panel.skippedLinksCount(), 3u);
    // A folder answers just its own items: Wiki lies one level down and must not show up here.
    EXPECT_EQ(names(imported->items()), QStringList{QStringLiteral("Example")});
    CVItem* example = imported->items().value(0);
    ASSERT_TRUE(example);
    EXPECT_EQ(example->itemType(), int(CVBookmarkItemType));
    EXPECT_EQ(example->comments(), QStringLiteral("Read every morning"));
    // Only the number of tags is compared, so neither their order nor the blanks around the comma
    // matter: "news, daily" gives 2.
    EXPECT_EQ(example->tagsString().split(QLatin1Char(','), Qt::SkipEmptyParts).size(), 2);
    EXPECT_TRUE(QFileInfo::exists(example->absoluteFilename()));
    // The one item belongs to its folder, to the bookmarks group and to the whole library at once.
    EXPECT_TRUE(manager.library()->bookmarksGroup()->items().contains(example));
    EXPECT_TRUE(manager.library()->libraryGroup()->items().contains(example));

    CVFolder* work = imported->folderWithName(QStringLiteral("Work"));
    ASSERT_TRUE(work);
    EXPECT_EQ(names(work->items()), QStringList{QStringLiteral("Wiki")});
    CVFolder* deep = work->folderWithName(QStringLiteral("Deep"));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->items().size(), 1); // named after its address, made safe for a file name

    // A second import gets a folder of its own.
    EXPECT_EQ(runSheet(write(QStringLiteral("b.html"), BookmarksFile)), 1);
    // The panel is shared and now answers the folder of the latest run; the first folder still
    // stands, hence the number after the name.
    ASSERT_TRUE(panel.importedFolder());
    EXPECT_EQ(panel.importedFolder()->name(), QStringLiteral("Imported Bookmarks 1"));
}

// 200 folders nested in one another, each with a long name and a bookmark: folders go as deep as paths
// allow, the deeper ones' bookmarks go into the deepest, and every bookmark is imported.
TEST_F(ImportBookmarkPanelTest, DeeplyNestedFoldersOfLongNamesImportEveryBookmark)
{
    QByteArray file = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<DL><p>\n";
    const int depth = 200;
    for (int level = 0; level < depth; ++level) {
        // Each name takes about 110 bytes, so 200 levels would need some 22,000, while a Linux
        // path ends at 4096: room for fewer than 40 levels.
        file += "<DT><H3>Folder " + QByteArray::number(level) + ' ' + QByteArray(100, 'f') + "</H3>\n<DL><p>\n";
        file += "<DT><A HREF=\"https://example.org/" + QByteArray::number(level) + "\">Mark " + QByteArray::number(level) + "</A>\n";
    }
    for (int level = 0; level < depth; ++level)
        file += "</DL><p>\n";
    // Closes the outermost list, opened in the header before the first folder.
    file += "</DL><p>\n";
    EXPECT_EQ(runSheet(write(QStringLiteral("deep.html"), file)), 1);
    CVFolder* folder = CVImportBookmarkPanel::sharedPanel().importedFolder();
    ASSERT_TRUE(folder);
    int bookmarks = 0;
    int folders = 0;
    // Follows one chain downwards. Taking the first subfolder is enough, since the file nests a
    // single folder in each level.
    while (folder) {
        for (CVItem* item : folder->items()) {
            ++bookmarks;
            EXPECT_TRUE(QFileInfo::exists(item->absoluteFilename())) << item->name().toStdString();
        }
        const QList<CVFolder*> inside = folder->folders();
        folder = inside.isEmpty() ? nullptr : inside.first();
        folders += folder ? 1 : 0;
    }
    EXPECT_EQ(bookmarks, depth);
    // Loose bounds, because the depth reached depends on how long the temporary path already is:
    // clearly nested, yet short of all 200.
    EXPECT_GT(folders, 10);
    EXPECT_LT(folders, depth);
}

TEST_F(ImportBookmarkPanelTest, AFileThatIsNoBookmarksFileIsRefusedWithAClearMessage)
{
    // The binary case states its length, 8 bytes and 3 zeros making 11; without it the text would
    // end at the first zero byte.
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"plain text", "just some words, no list"},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the previous case's message, so that the count of 1 below belongs to this case
        // alone.
        presenter->clear();
        EXPECT_EQ(runSheet(write(QString::fromLatin1(c.name) + QStringLiteral(".html"), c.contents)), 0);
        ASSERT_EQ(presenter->presentations().size(), 1);
        EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("An error occurred importing the bookmarks."));
        EXPECT_TRUE(presenter->presentations()[0].informativeText.contains(QStringLiteral("is not a bookmarks file")))
            << presenter->presentations()[0].informativeText.toStdString();
        // The folder made for it stays, empty.
        CVFolder* folder = CVImportBookmarkPanel::sharedPanel().importedFolder();
        ASSERT_TRUE(folder);
        EXPECT_TRUE(folder->items().isEmpty());
    }
    CVBookmarkFileReader reader;
    EXPECT_FALSE(reader.readFile(files + QStringLiteral("/missing.html")));
}

} // namespace

namespace {

// Counts the holds on the folder watch, and whether one was held when the import began its work.
struct RecordingWatch : CVFileChangeService {
    QSet<QString> aliasFileDirectories() const override { return {}; }
    // Two counters, because held returns to 0 after a balanced pair and could not show that a hold
    // was ever taken; suspensions only grows.
    void suspendFileChangeChecks() override { ++held; ++suspensions; }
    void unsuspendFileChangeChecks() override { --held; }
    int held = 0;
    int suspensions = 0;
};

} // namespace

TEST_F(ImportBookmarkPanelTest, TheFolderWatchIsHeldForTheImportAndResumedHoweverItEnds)
{
    RecordingWatch watch;
    // The service keeps a pointer to a local object, so it is reset at the end of the test, before
    // the watch goes out of scope.
    CVFileChangeService::setShared(&watch);
    const QString good = write(QStringLiteral("good.html"),
                               "<html><body><dl><dt><a href=\"https://example.org/\">Example</a></dt></dl></body></html>");
    const QString bad = write(QStringLiteral("bad.html"), "just some words, no list");
    for (const QString& path : {good, bad}) {
        SCOPED_TRACE(path.toStdString());
        const int before = watch.suspensions;
        runSheet(path);
        // Compared with the count before the run, as the counter goes on over both files: 0 to 1
        // for the good one, 1 to 2 for the bad.
        EXPECT_EQ(watch.suspensions, before + 1);
        EXPECT_EQ(watch.held, 0);
    }
    CVFileChangeService::setShared(nullptr);
}
