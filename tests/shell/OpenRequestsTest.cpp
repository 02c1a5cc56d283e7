#include "exchange/CVFileCopyManager.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVKnownLibraries.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "platform/core/MainThread.h"
#include "platform/core/PropertyList.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/store/PersistentStore.h"
#include "shell/CVGroupsController.h"
#include "shell/CVLibraryController.h"
#include "shell/CVOpenRequests.h"
#include "tests/shell/AppControllerFixture.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// Writes a request as an XML property list holding one array of paths under the key that
// CVOpenRequests defines. A failed ASSERT in this void helper ends only the helper, so the calling
// test records the failure but runs on.
void writePrintImport(const QString& path, const QStringList& filenames)
{
    // The property list stores variants, so the strings are wrapped one by one; an empty list
    // still gives a request with an empty array.
    QVariantList names;
    for (const QString& name : filenames)
        names.append(name);
    ASSERT_TRUE(platform::PropertyList::writeToFile(QVariantMap{{CVOpenRequests::CVPrintImportFilenamesKey, names}}, path,
                                                    platform::PropertyListFormat::Xml, true));
}

} // namespace

// Shared ground for the tests: one open library, a temporary folder outside it for source files,
// and a snapshot of the items that were there before the test acted.
class OpenRequestsTest : public AppControllerFixture {
protected:
    // The order matters: the base fixture comes first, then the launch, and the logs are cleared
    // only afterwards so that alerts and calls made while launching don't count in a test.
    void SetUp() override
    {
        AppControllerFixture::SetUp();
        libraryPath = newLibraryPath(QStringLiteral("Open"));
        launchOn(libraryPath);
        // A fatal failure here keeps the test body from running, so the tests may use library()
        // without a null check.
        ASSERT_NE(library(), nullptr);
        CVStandInLog::clear();
        presenter->clear();
        outside = test::makeTemporaryFolder(QStringLiteral("opened"));
        // Taken after the launch and before any import; newItems() subtracts this list, so a later
        // snapshot would hide items the test made.
        initialItems = library()->libraryGroup()->items();
    }

    // Running copy jobs are waited for first, because removing folders and tearing down the
    // controller under them would pull away files and objects they still use. The spool folder is
    // removed so that its files and mode don't carry over into the next test.
    void TearDown() override
    {
        waitForImports();
        QDir(CVOpenRequests::printSpoolFolderPath()).removeRecursively();
        AppControllerFixture::TearDown();
    }

    // Asks the manager on each call instead of keeping a pointer, since a test may switch the
    // program to another library.
    static CVLibrary* library() { return CVLibraryManager::sharedManager().library(); }

    // Returns as soon as no copy job is left and records a failure after 20 seconds. It uses
    // EXPECT rather than ASSERT, so TearDown still goes on with its cleaning when the wait fails.
    static void waitForImports()
    {
        EXPECT_TRUE(platform::MainThread::waitUntil([] { return CVFileCopyManager::sharedManager().copyJobs().isEmpty(); }, 20000));
    }

    // Makes a source file in the outside folder and returns its full path, which the tests use
    // both as input and as the expected value in result lists.
    QString file(const QString& name, const QByteArray& contents = QByteArrayLiteral("text"))
    {
        const QString path = QDir(outside).filePath(name);
        test::writeFile(path, contents);
        return path;
    }

    // Compares item pointers with the snapshot, so the answer has meaning only while the library
    // opened in SetUp is still the open one. The order is that of the library group; use
    // libraryItemNames() where a fixed order is needed.
    QList<CVItem*> newItems() const
    {
        QList<CVItem*> items;
        for (CVItem* item : library()->libraryGroup()->items())
            if (!initialItems.contains(item))
                items.append(item);
        return items;
    }

    // The file names of the items the test added to the library group, sorted.
    QStringList libraryItemNames() const
    {
        QStringList names;
        for (CVItem* item : newItems())
            names.append(item->filename());
        names.sort();
        return names;
    }

    // A private spool folder as the print helper makes it.
    static QString makeSpool(mode_t mode = 0700)
    {
        const QString spool = CVOpenRequests::printSpoolFolderPath();
        QDir().mkpath(spool);
        // The mode is set separately because mkpath leaves an existing folder's mode alone and a
        // new folder's mode depends on the umask. With chmod the folder has exactly the requested
        // bits in both cases.
        chmod(QFile::encodeName(spool).constData(), mode);
        return spool;
    }

    QString libraryPath;
    QString outside;
    QList<CVItem*> initialItems;
};

// Two files opened on the running program become items of the open library: their files in the type
// folders, their items in the library group, saved in the store.
TEST_F(OpenRequestsTest, OpenedFilesAreImportedIntoTheOpenLibrary)
{
    const QString text = file(QStringLiteral("Plan.txt"));
    const QString pdf = file(QStringLiteral("Paper.pdf"), QByteArrayLiteral("%PDF-1.4\n%%EOF\n"));
    CVOpenRequests::importFilesDraggedOntoIcon({text, pdf});
    // The import call only starts the copying; without this wait the item list and the files below
    // could be read half done.
    waitForImports();
    EXPECT_EQ(libraryItemNames(), (QStringList{QStringLiteral("Paper.pdf"), QStringLiteral("Plan.txt")}));
    const QString folder = CVLibraryManager::sharedManager().libraryFolderPath();
    for (CVItem* item : newItems()) {
        EXPECT_TRUE(QFileInfo::exists(item->libraryAbsoluteFilename()));
        EXPECT_TRUE(HSExtensions::isPathInsideFolder(item->libraryAbsoluteFilename(), folder));
        // The parent folder must differ from the library folder, which proves the file went into a
        // subfolder and not to the top level. cleanPath drops a trailing slash that would make
        // equal folders look different.
        EXPECT_NE(QFileInfo(item->libraryAbsoluteFilename()).path(), QDir::cleanPath(folder));
    }
    // Copies: the originals stay.
    EXPECT_TRUE(QFileInfo::exists(text));
    EXPECT_TRUE(QFileInfo::exists(pdf));

    // Opening an item's own file opens the item instead of importing it again.
    CVItem* plan = library()->itemWithFilename(newItems().first()->libraryAbsoluteFilename());
    ASSERT_NE(plan, nullptr);
    // Sorting only classifies paths and imports nothing, so the same path can be checked here
    // without changing the library.
    const CVOpenRequests::OpenedFiles sorted = CVOpenRequests::sortOpenedFiles({plan->libraryAbsoluteFilename()});
    EXPECT_EQ(sorted.itemsToOpen, QList<CVItem*>{plan});
    EXPECT_TRUE(sorted.filesToImport.isEmpty());
}

TEST_F(OpenRequestsTest, OpenedFileSetsAreSorted)
{
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"));
    const QString folder = QDir(outside).filePath(QStringLiteral("Folder"));
    test::makeTree(folder, {QStringLiteral("inside.txt")});
    // This path is never created, which is what makes it the missing file of the table.
    const QString missing = QDir(outside).filePath(QStringLiteral("gone.txt"));
    const QString printImport = file(QStringLiteral("job.cvprintimport"));
    const QString otherLibrary = QDir(outside).filePath(QStringLiteral("Other.cvlibrary"));
    test::writeFile(otherLibrary, "store");
    // Lies inside the library folder but has no item, so it can neither be opened as an item nor
    // be imported from where it is.
    const QString stray = QDir(CVLibraryManager::sharedManager().libraryFolderPath()).filePath(QStringLiteral("Notes/stray.txt"));
    test::writeFile(stray, "stray");
    // A readable archive whose store identifier is not that of the open library. It tests the
    // mismatch itself, whereas UnopenableFilesAreReportedOnce uses bytes that are no archive.
    const QString encrypted = file(QStringLiteral("secret.cvencryptdocument"),
                                   platform::KeyedArchiver::archivedDataWithRootObject(QVariantMap{
                                       {QStringLiteral("PersistentStoreID"), QStringLiteral("another store")},
                                       {QStringLiteral("URIRepresentationString"), QStringLiteral("x-corvale-store://x/Item/p1")}}));
    // Carries the same two facts as the encrypted file, but in a property list, and is expected in
    // otherLibraryFiles instead of unopenableEncryptedFiles.
    const QString record = QDir(outside).filePath(QStringLiteral("item.cvitemdata"));
    ASSERT_TRUE(platform::PropertyList::writeToFile(QVariantMap{{CVOpenRequests::CVItemRecordStoreUUIDKey, QStringLiteral("another store")},
                                                                {CVOpenRequests::CVItemRecordObjectURIKey, QStringLiteral("x-corvale-store://x/Item/p1")}},
                                                    record, platform::PropertyListFormat::Xml, true));

    // One row of input and the expected lists. Rows are filled by position, so a field inserted in
    // the middle shifts the values of the rows below.
    struct Case {
        const char* what;
        qint64 action;
        QStringList paths;
        QStringList imported;
        // Compared only when something is to be imported; in rows with an empty import list the 0
        // is a filler.
        int operation;
        QString libraryToOpen;
        QStringList refused;
        QStringList encrypted;
        QStringList otherLibrary;
    };
    // Action and operation share their codes: 0 copies, 1 links, 2 moves. For example, action 1
    // with {a, folder, b} must give operation 0 for the whole set, because a folder among the
    // files turns linking into copying. {missing, a} keeps {a} for import and puts {missing} in
    // the refused list, while a library's store file anywhere in the set empties the import list.
    const QList<Case> cases = {
        {"two files with the copy action", 0, {a, b}, {a, b}, 0, {}, {}, {}, {}},
        {"the move action", 2, {a}, {a}, 2, {}, {}, {}, {}},
        {"a folder among files while the action is link copies all", 1, {a, folder, b}, {a, folder, b}, 0, {}, {}, {}, {}},
        {"the open library's store file does nothing", 0, {a, libraryPath, b}, {}, 0, {}, {}, {}, {}},
        {"another library switches and drops the rest", 0, {a, otherLibrary, b}, {}, 0, otherLibrary, {}, {}, {}},
        {"a print import file with another file is an ordinary file", 0, {printImport, a}, {printImport, a}, 0, {}, {}, {}, {}},
        {"a print import file outside the spool folder is refused", 0, {printImport}, {}, 0, {}, {printImport}, {}, {}},
        {"a missing file is left out", 0, {missing, a}, {a}, 0, {}, {missing}, {}, {}},
        {"a library file that is no item's is not imported again", 0, {stray, a}, {a}, 0, {}, {stray}, {}, {}},
        {"an encrypted file of another library", 0, {encrypted, a}, {a}, 0, {}, {}, {encrypted}, {}},
        {"an item record of another library", 0, {record, a}, {a}, 0, {}, {}, {}, {record}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // sortOpenedFiles gets only the paths and takes the action from the user defaults, so it
        // must be stored before the call in each pass.
        platform::UserDefaults::standardUserDefaults().setInteger(c.action, QStringLiteral("DefaultFileImportAction"));
        const CVOpenRequests::OpenedFiles sorted = CVOpenRequests::sortOpenedFiles(c.paths);
        EXPECT_EQ(sorted.filesToImport, c.imported);
        if (!c.imported.isEmpty()) {
            EXPECT_EQ(sorted.operationType, c.operation);
        }
        EXPECT_EQ(sorted.libraryToOpen, c.libraryToOpen);
        EXPECT_EQ(sorted.refusedFiles, c.refused);
        EXPECT_EQ(sorted.unopenableEncryptedFiles, c.encrypted);
        EXPECT_EQ(sorted.otherLibraryFiles, c.otherLibrary);
        // Holds for each row, since none of the paths is the file of an item in the open library.
        EXPECT_TRUE(sorted.itemsToOpen.isEmpty());
    }
}

// Files opened together with unopenable ones: the importable ones are imported and one alert lists the
// encrypted files by name.
TEST_F(OpenRequestsTest, UnopenableFilesAreReportedOnce)
{
    const QString encrypted = file(QStringLiteral("secret.cvencryptdocument"), "not an archive");
    // Queued in advance because the alert is shown and answered inside the import call.
    presenter->answerAlert(1000);
    CVOpenRequests::importFilesDraggedOntoIcon({encrypted});
    // Fatal on purpose: the next check indexes the first presentation, which would be out of range
    // if no alert had come.
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText,
              QStringLiteral("The following encrypted files could not be opened because they either do not belong to this "
                             "library or the original items cannot be found:"));
}

// Handing the program a folder that holds the open library (or the library folder itself) would copy
// the library into itself: it is refused with one alert for each, and the rest is imported.
TEST_F(OpenRequestsTest, AFolderHoldingTheOpenLibraryIsRefusedWithAMessage)
{
    const QString libraryFolder = CVLibraryManager::sharedManager().libraryFolderPath();
    // The parent of the library folder, so it contains the library without being it; both forms
    // are tried below.
    const QString holder = QFileInfo(libraryFolder).path();
    const QString a = file(QStringLiteral("a.txt"));
    // Uses the move action, the one with most to lose: moving the holder would take the open
    // library's own files along. The check of the library file near the end shows that nothing was
    // moved.
    platform::UserDefaults::standardUserDefaults().setInteger(2, QStringLiteral("DefaultFileImportAction"));
    const CVOpenRequests::OpenedFiles sorted = CVOpenRequests::sortOpenedFiles({holder, libraryFolder, a});
    EXPECT_EQ(sorted.filesToImport, QStringList{a});
    EXPECT_EQ(sorted.refusedFiles, (QStringList{holder, libraryFolder}));
    // These folders stand in the refused list as well; this second list singles out the ones that
    // get the message about the library folder.
    EXPECT_EQ(sorted.foldersHoldingLibrary, (QStringList{holder, libraryFolder}));

    presenter->answerAlert(1000);
    presenter->answerAlert(1000);
    // Only the holder is passed this time, so exactly one alert is expected and no item may
    // appear.
    CVOpenRequests::importFilesDraggedOntoIcon({holder});
    waitForImports();
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText,
              QStringLiteral("You cannot import a folder that contains the current library folder."));
    EXPECT_TRUE(presenter->presentations()[0].informativeText.contains(QFileInfo(holder).fileName()));
    EXPECT_TRUE(newItems().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(CVLibraryManager::sharedManager().libraryFilename()));
    // Removed so that the move action doesn't stay in the shared defaults for tests that run
    // later.
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DefaultFileImportAction"));
}

TEST_F(OpenRequestsTest, PrintImportsComeOnlyFromThePrivateSpoolFolder)
{
    const QString spool = makeSpool();
    const QString pdf = QDir(spool).filePath(QStringLiteral("Printed.pdf"));
    test::writeFile(pdf, "%PDF-1.4\n%%EOF\n");
    // The name ends in .pdf but the contents start like a shell script, so it can be turned down
    // only by looking into the file.
    const QString notPDF = QDir(spool).filePath(QStringLiteral("Fake.pdf"));
    test::writeFile(notPDF, "#!/bin/sh\n");
    const QString outsidePDF = file(QStringLiteral("Elsewhere.pdf"), "%PDF-1.4\n");
    const QString linkInSpool = QDir(spool).filePath(QStringLiteral("Link.pdf"));
    // The link's own path is inside the spool folder while its target is outside, so comparing the
    // path text alone would accept it.
    QFile::link(outsidePDF, linkInSpool);
    const QString request = QDir(spool).filePath(QStringLiteral("job.cvprintimport"));

    // The first row is a valid request and each later row changes one thing about it: the folder's
    // mode, the place of the request or the listed path. A failing row therefore points to a
    // single rule.
    struct Case {
        const char* what;
        QString requestPath;
        QStringList names;
        mode_t mode;
        bool accepted;
    };
    const QList<Case> cases = {
        {"a PDF of the spool folder", request, {pdf}, 0700, true},
        {"a spool folder others can read", request, {pdf}, 0755, false},
        {"a request outside the spool folder", QDir(outside).filePath(QStringLiteral("job.cvprintimport")), {pdf}, 0700, false},
        {"a PDF outside the spool folder", request, {outsidePDF}, 0700, false},
        {"a path that climbs out of the spool folder", request, {spool + QStringLiteral("/../x/Elsewhere.pdf")}, 0700, false},
        {"a link inside the spool folder", request, {linkInSpool}, 0700, false},
        {"a file that is no PDF", request, {notPDF}, 0700, false},
        {"a relative path", request, {QStringLiteral("Printed.pdf")}, 0700, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again in each pass because the 0755 row would otherwise leave the folder open for
        // the rows after it, which would then be refused for the wrong reason.
        chmod(QFile::encodeName(spool).constData(), c.mode);
        writePrintImport(c.requestPath, c.names);
        // No value means the request as a whole is refused; an accepted one returns the listed
        // paths unchanged.
        const std::optional<QStringList> names = CVOpenRequests::printImportFilenames(c.requestPath);
        EXPECT_EQ(names.has_value(), c.accepted);
        if (names) {
            EXPECT_EQ(*names, c.names);
        }
        QFile::remove(c.requestPath);
    }

    // An accepted request imports its PDF files as copies, then removes both the request and the PDFs.
    chmod(QFile::encodeName(spool).constData(), 0700);
    writePrintImport(request, {pdf});
    // The stored action is 1, link, yet the printed file must arrive as a copy. An alias would
    // point at a spool file that is deleted after the import, so isAlias() has to be false below.
    platform::UserDefaults::standardUserDefaults().setInteger(1, QStringLiteral("DefaultFileImportAction"));
    CVOpenRequests::importFilesDraggedOntoIcon({request});
    waitForImports();
    EXPECT_EQ(libraryItemNames(), QStringList{QStringLiteral("Printed.pdf")});
    EXPECT_FALSE(newItems().first()->isAlias());
    EXPECT_FALSE(QFileInfo::exists(request));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // A refused request deletes nothing.
    writePrintImport(request, {outsidePDF});
    // The listed PDF lies outside the spool folder, as in the fourth row, so both files have to be
    // still there after the call.
    CVOpenRequests::importFilesDraggedOntoIcon({request});
    EXPECT_TRUE(QFileInfo::exists(request));
    EXPECT_TRUE(QFileInfo::exists(outsidePDF));
}

TEST_F(OpenRequestsTest, ItemAndGroupLinks)
{
    const QString storeUUID = CVLibraryManager::sharedManager().persistentStore()->identifier();
    CVGroupsController* groups = controller->libraryController()->groupsController();
    CVGroup* group = groups->newGroup();
    ASSERT_NE(group, nullptr);
    const QString text = file(QStringLiteral("Linked.txt"));
    CVOpenRequests::importFilesDraggedOntoIcon({text});
    waitForImports();
    ASSERT_EQ(newItems().size(), 1);
    CVItem* item = newItems().first();
    // Moves the selection to the library group, so the check at the end of the test can pass only
    // if the group link selected the new group.
    groups->selectGroup(library()->libraryGroup());

    // An empty alert means none may be shown, and an empty call means the log is not looked at for
    // that row.
    struct Case {
        const char* what;
        QString link;
        QString alert; // the alert shown, or none
        QString call;  // the stand-in call made, or none
    };
    // The store identifier takes the host's place in the link and the item's identifier is the
    // query.
    const QString itemLink = QStringLiteral("x-corvale-item://%1?%2").arg(storeUUID, item->linkIdentifier());
    // Links lacking one of the two parts, or with a foreign scheme, are passed over silently,
    // while complete links that lead nowhere get an alert. The identifier x' OR '1'='1 must be
    // taken as plain text and end in the same "could not be found" alert as a deleted item, not
    // match some other item.
    const QList<Case> cases = {
        {"an item of the open library opens in a tab", itemLink, {}, QStringLiteral("CVLibraryItemsController showTabForItem Linked.txt activate")},
        {"an item link without a query", QStringLiteral("x-corvale-item://%1").arg(storeUUID), {}, {}},
        {"an item link without a store", QStringLiteral("x-corvale-item://?abc"), {}, {}},
        {"an item that was deleted", QStringLiteral("x-corvale-item://%1?no-such-item").arg(storeUUID),
         QStringLiteral("That linked item could not be found"), {}},
        {"an identifier that looks like a query", QStringLiteral("x-corvale-item://%1?x' OR '1'='1").arg(storeUUID),
         QStringLiteral("That linked item could not be found"), {}},
        {"an item of an unknown library", QStringLiteral("x-corvale-item://0000-1111?abc"),
         QStringLiteral("The item link cannot be opened because its library cannot be found."), {}},
        {"a group that was deleted", QStringLiteral("x-corvale-group://%1?no-such-group").arg(storeUUID),
         QStringLiteral("That linked group could not be found"), {}},
        {"a group of the open library is selected", QStringLiteral("x-corvale-group://%1?%2").arg(storeUUID, group->linkIdentifier()),
         {}, QStringLiteral("CVLibraryItemsController showGroupTab")},
        {"another scheme is ignored", QStringLiteral("https://example.org/?x"), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presenter->clear();
        // Without clearing, the tab call logged by the first row would still be there when later
        // rows are checked.
        CVStandInLog::clear();
        // An answer is queued only where an alert is expected, so that no unused answer is left
        // over for a later row.
        if (!c.alert.isEmpty())
            presenter->answerAlert(1000);
        CVOpenRequests::openLink(QUrl(c.link));
        if (c.alert.isEmpty()) {
            EXPECT_TRUE(presenter->presentations().isEmpty());
        } else {
            ASSERT_EQ(presenter->presentations().size(), 1);
            EXPECT_EQ(presenter->presentations()[0].messageText, c.alert);
        }
        if (!c.call.isEmpty()) {
            EXPECT_TRUE(CVStandInLog::calls().contains(c.call)) << CVStandInLog::calls().join(QLatin1Char('\n')).toStdString();
        }
    }
    // The last row, with the foreign scheme, runs after the group link and so also has to leave
    // the selection alone.
    EXPECT_EQ(groups->selectedGroup(), group);
}

TEST_F(OpenRequestsTest, BookmarkletParametersAreUnescapedBeforeSplitting)
{
    // The key ke%3Dy=v shows the order: unescaped first it reads ke=y=v, and the split at the
    // first equals sign gives the key ke with the value y=v. Splitting first would give the key
    // ke=y. Likewise name=A%3Db keeps its second equals sign and gives A=b.
    const QMap<QString, QString> parameters = CVOpenRequests::actionLinkParameters(
        QUrl(QStringLiteral("x-corvale://new?kind=Bookmark&name=A%3Db&ke%3Dy=v&empty=&noequals&name2=x&name2=y")));
    EXPECT_EQ(parameters.value(QStringLiteral("name")), QStringLiteral("A=b"));
    EXPECT_EQ(parameters.value(QStringLiteral("ke")), QStringLiteral("y=v"));
    // A parameter with an empty value and one without an equals sign are both left out of the map,
    // so callers see them as absent; for a repeated name the last value wins.
    EXPECT_FALSE(parameters.contains(QStringLiteral("empty")));
    EXPECT_FALSE(parameters.contains(QStringLiteral("noequals")));
    EXPECT_EQ(parameters.value(QStringLiteral("name2")), QStringLiteral("y"));
}

TEST_F(OpenRequestsTest, BookmarkletLinks)
{
    struct Case {
        const char* what;
        QString query;
        bool alert;
        int bookmarks; // bookmark items made
    };
    // The address is trimmed before it is judged: %20 alone counts as empty and is ignored without
    // an alert, while the spaces around the last row's web address do no harm. Bad kinds, a
    // lacking name and file or script addresses give an alert and no item.
    const QList<Case> cases = {
        {"about:blank does nothing", QStringLiteral("kind=Bookmark&name=N&url=about%3Ablank"), false, 0},
        {"an empty url does nothing", QStringLiteral("kind=Bookmark&name=N&url=%20"), false, 0},
        {"a bookmark without a name", QStringLiteral("kind=Bookmark&url=https%3A%2F%2Fexample.org%2F"), true, 0},
        {"an unknown kind", QStringLiteral("kind=Other&name=N&url=https%3A%2F%2Fexample.org%2F"), true, 0},
        {"a file address is refused", QStringLiteral("kind=Bookmark&name=N&url=file%3A%2F%2F%2Fetc%2Fpasswd"), true, 0},
        {"a script address is refused", QStringLiteral("kind=WebArchive&name=N&url=javascript%3Aalert(1)"), true, 0},
        {"a bookmark of a web page", QStringLiteral("kind=Bookmark&name=Example&url=%20https%3A%2F%2Fexample.org%2Fpage%20"), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presenter->clear();
        // Counted anew in each pass, so the expected number is what this one link added, whatever
        // earlier rows did.
        const qsizetype before = library()->libraryGroup()->items().size();
        if (c.alert)
            presenter->answerAlert(1000);
        CVOpenRequests::openLink(QUrl(QStringLiteral("x-corvale://new?") + c.query));
        ASSERT_EQ(presenter->presentations().size(), c.alert ? 1 : 0);
        if (c.alert) {
            EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("Invalid Bookmarklet"));
        }
        // Read without waitForImports(): the bookmark item has to be in the library group by the
        // time openLink returns.
        EXPECT_EQ(library()->libraryGroup()->items().size() - before, c.bookmarks);
    }
    // The bookmark item is saved with its page's address.
    ASSERT_EQ(newItems().size(), 1);
    EXPECT_EQ(newItems().first()->name(), QStringLiteral("Example"));
}

// A link to an item of another known library asks to switch; after "Switch" the item opens in the other
// library's window, after "Cancel" nothing changes.
TEST_F(OpenRequestsTest, ItemLinksIntoAnotherLibraryAskToSwitch)
{
    const QString text = file(QStringLiteral("Elsewhere.txt"));
    CVOpenRequests::importFilesDraggedOntoIcon({text});
    waitForImports();
    ASSERT_EQ(newItems().size(), 1);
    // Built while the first library is still open, since both the store identifier and the item
    // come from it; after the switch the manager would give the other store's identifier.
    const QString link = QStringLiteral("x-corvale-item://%1?%2")
                             .arg(CVLibraryManager::sharedManager().persistentStore()->identifier(), newItems().first()->linkIdentifier());
    const QString other = newLibraryPath(QStringLiteral("Other"));
    ASSERT_TRUE(controller->switchToLibrary(other));
    // Confirms the starting point, as the link leads into another library only if the switch
    // really took place.
    ASSERT_EQ(CVLibraryManager::sharedManager().libraryFilename(), other);

    presenter->clear();
    presenter->answerAlert(1001); // "Cancel"
    CVOpenRequests::openLink(QUrl(link));
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText,
              QStringLiteral("That item link refers to an item in another library. Switch to that library?"));
    // After "Cancel" the other library must still be open, which also leaves the right state for
    // the second try with the same link.
    EXPECT_EQ(CVLibraryManager::sharedManager().libraryFilename(), other);

    presenter->clear();
    // Clears the earlier calls so that the tab call found below can come only from the second
    // opening of the link.
    CVStandInLog::clear();
    presenter->answerAlert(1000); // "Switch"
    CVOpenRequests::openLink(QUrl(link));
    // The switch and the opening of the item are both complete when openLink returns, so they are
    // checked without waiting.
    EXPECT_EQ(CVLibraryManager::sharedManager().libraryFilename(), libraryPath);
    EXPECT_TRUE(CVStandInLog::calls().contains(QStringLiteral("CVLibraryItemsController showTabForItem Elsewhere.txt activate")))
        << CVStandInLog::calls().join(QLatin1Char('\n')).toStdString();
}
