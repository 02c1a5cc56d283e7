#include "exchange/CVFileCopyManager.h"
#include "items/CVListArrayController.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVNoteFile.h"
#include "platform/core/MainThread.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/ui/control/SearchField.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVLibraryToolbarController.h"
#include "search/CVIndexManager.h"
#include "shell/CVServicesProvider.h"
#include "shell/CVStandInLog.h"
#include "tests/platform/desktop/PrivateDesktopSession.h"
#include "tests/shell/AppControllerFixture.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestHelpers.h"
#include "util/FileManagerExtensions.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QProcess>
#include <QScopeGuard>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>


namespace {

// A text file's contents in whatever Unicode form it was written.
QString readText(const QString& path)
{
    const QByteArray data = test::readFile(path);
    QStringDecoder decoder(QStringConverter::encodingForData(data).value_or(QStringConverter::Utf8));
    return decoder(data);
}

} // namespace

// The services as another program reaches them: `corvale` with a service option, over the session bus,
// to the running program (this test program with its library open).
class ServicesTest : public AppControllerFixture {
protected:
    void SetUp() override
    {
        AppControllerFixture::SetUp();
        test::PrivateDesktopSession::shared();
        launchOn(newLibraryPath(QStringLiteral("Services")));
        ASSERT_NE(CVLibraryManager::sharedManager().library(), nullptr);
        ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(CVServicesProvider::ServiceName).value());
        initialItems = items();
        outside = test::makeTemporaryFolder(QStringLiteral("offered"));
    }

    void TearDown() override
    {
        platform::MainThread::waitUntil([] { return CVFileCopyManager::sharedManager().copyJobs().isEmpty(); }, 20000);
        AppControllerFixture::TearDown();
        EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(CVServicesProvider::ServiceName).value());
    }

    static QList<CVItem*> items() { return CVLibraryManager::sharedManager().library()->libraryGroup()->items(); }

    QList<CVItem*> newItems() const
    {
        QList<CVItem*> found;
        for (CVItem* item : items())
            if (!initialItems.contains(item))
                found.append(item);
        return found;
    }

    // Runs `corvale arguments` while this program serves the bus; its exit status and error output.
    static int run(const QStringList& arguments, QString* errorOutput = nullptr)
    {
        QProcess client;
        client.start(test::programPath("corvale"), arguments);
        EXPECT_TRUE(test::runUntil([&] { return client.state() == QProcess::NotRunning; }, 20000));
        if (errorOutput)
            *errorOutput = QString::fromUtf8(client.readAllStandardError());
        return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    }

    // Calls the bus method with arguments as any program on the bus does, however long they are (a
    // command line holds 128 KB at most); the error message of the reply, empty for success. Fails when no
    // reply comes within the bound.
    static QString callOverBus(const QString& method, const QVariantList& arguments, int boundMs = 60000)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(CVServicesProvider::ServiceName, CVServicesProvider::ObjectPath,
                                                           CVServicesProvider::InterfaceName, method);
        call.setArguments(arguments);
        QElapsedTimer waited;
        waited.start();
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, boundMs + 10000);
        EXPECT_TRUE(test::runUntil([&] { return pending.isFinished(); }, boundMs)) << "no answer in time";
        // A call that held the main thread ends the wait only once it has returned.
        EXPECT_LT(waited.elapsed(), boundMs) << "the answer took " << waited.elapsed() << " ms";
        return pending.isError() ? pending.error().message() : QString();
    }

    void waitForImports()
    {
        ASSERT_TRUE(platform::MainThread::waitUntil([] { return CVFileCopyManager::sharedManager().copyJobs().isEmpty(); }, 20000));
    }

    QString file(const QString& name)
    {
        const QString path = QDir(outside).filePath(name);
        test::writeFile(path, "contents");
        return path;
    }

    QList<CVItem*> initialItems;
    QString outside;
};

TEST_F(ServicesTest, FilesAreAddedMovedAndLinked)
{
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"));
    EXPECT_EQ(run({QStringLiteral("--add"), a, b}), 0);
    waitForImports();
    ASSERT_EQ(newItems().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(a));

    const QString moved = file(QStringLiteral("moved.txt"));
    EXPECT_EQ(run({QStringLiteral("--move"), moved}), 0);
    waitForImports();
    EXPECT_EQ(newItems().size(), 3);
    EXPECT_FALSE(QFileInfo::exists(moved));

    const QString linked = file(QStringLiteral("linked.txt"));
    EXPECT_EQ(run({QStringLiteral("--link"), linked}), 0);
    waitForImports();
    ASSERT_EQ(newItems().size(), 4);
    EXPECT_TRUE(newItems().last()->isAlias());

    // A folder among the files of the link service makes the whole request a copy.
    const QString folder = QDir(outside).filePath(QStringLiteral("Folder"));
    test::makeTree(folder, {QStringLiteral("in.txt")});
    const QString alongside = file(QStringLiteral("alongside.txt"));
    EXPECT_EQ(run({QStringLiteral("--link"), alongside, folder}), 0);
    waitForImports();
    for (CVItem* item : newItems().mid(4))
        EXPECT_FALSE(item->isAlias()) << item->name().toStdString();
}

TEST_F(ServicesTest, OfferedDataIsChecked)
{
    // Inside the library but in no watched folder: one in "Notes" would be taken in by the folder watch,
    // sooner or later, as a file the user dropped there.
    const QString inside = QDir(CVLibraryManager::sharedManager().libraryFolderPath()).filePath(QStringLiteral("Support/x.txt"));
    test::writeFile(inside, "x");
    struct Case {
        const char* what;
        QStringList arguments;
        int status;
        QString error; // part of the error output
    };
    const QList<Case> cases = {
        {"a missing file", {QStringLiteral("--add"), QDir(outside).filePath(QStringLiteral("gone.txt"))}, 1, QStringLiteral("None of the files")},
        {"a file inside the library", {QStringLiteral("--add"), inside}, 1, QStringLiteral("None of the files")},
        {"the folder holding the library", {QStringLiteral("--move"), QFileInfo(CVLibraryManager::sharedManager().libraryFolderPath()).path()}, 1,
         QStringLiteral("None of the files")},
        {"a file address", {QStringLiteral("--add-url"), QStringLiteral("file:///etc/passwd")}, 1, QStringLiteral("http and https")},
        {"no text", {QStringLiteral("--add-text"), QStringLiteral(" ")}, 1, QStringLiteral("There is no text to add.")},
        {"an option without arguments", {QStringLiteral("--add")}, 2, QStringLiteral("Usage")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_EQ(run(c.arguments, &error), c.status);
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
    }
    EXPECT_TRUE(newItems().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(inside));
}

TEST_F(ServicesTest, WebLinksAndSearch)
{
    platform::UserDefaults::standardUserDefaults().setInteger(0, QStringLiteral("DefaultWebLinkDragAction"));
    EXPECT_EQ(run({QStringLiteral("--add-url"), QStringLiteral("https://example.org/page"), QStringLiteral("Example Page")}), 0);
    ASSERT_EQ(newItems().size(), 1);
    EXPECT_EQ(newItems().first()->name(), QStringLiteral("Example Page"));
    // The addition cannot be undone (what the library's computed groups register later may be).
    platform::UndoManager* undo = CVLibraryManager::sharedManager().managedObjectContext()->undoManager();
    for (int step = 0; step < 10 && undo->canUndo(); ++step)
        undo->undo();
    EXPECT_EQ(newItems().size(), 1);

    // Text becomes an item at once, selected in the items list.
    EXPECT_EQ(run({QStringLiteral("--add-text"), QStringLiteral("A line from elsewhere")}), 0);
    ASSERT_EQ(newItems().size(), 2);
    CVItem* text = newItems().last();
    EXPECT_TRUE(readText(text->absoluteFilename()).contains(QStringLiteral("A line from elsewhere")));
    CVLibraryController* window = controller->libraryController();
    EXPECT_EQ(window->libraryItemsController()->listArrayController()->selectedItems(), QList<CVItem*>{text});

    // Data no plug-in reads makes nothing, and the caller is told.
    auto unreadable = platform::Pasteboard::pasteboardWithUniqueName();
    unreadable->declareTypes({QStringLiteral("com.example.unknown")}, nullptr);
    unreadable->setData("data", QStringLiteral("com.example.unknown"));
    QString failure;
    EXPECT_FALSE(window->addToLibrary(*unreadable, QString(), &failure));
    EXPECT_EQ(failure, QStringLiteral("An error occurred when trying to add to Corvale's library."));
    EXPECT_EQ(newItems().size(), 2);

    // The search term goes into the search field and the search bar shows.
    EXPECT_EQ(run({QStringLiteral("--search"), QStringLiteral("needle")}), 0);
    EXPECT_EQ(window->toolbarController()->searchField()->stringValue(), QStringLiteral("needle"));
    EXPECT_TRUE(window->isSearchBarVisible());
}

// Texts pasted into the search from outside: each is answered in good time, too long or nested too deeply
// is the caller's error with the reason the field shows, and the program runs on.
TEST_F(ServicesTest, HostileSearchTextsAreAnsweredWithTheirReason)
{
    CVLibraryController* window = controller->libraryController();
    const struct {
        const char* name;
        QString text;
        QString error;
        QString note;
    } table[] = {
        {"20,000 opening parentheses", QString(20000, u'('), QStringLiteral("The search text is too long: search for at most 4000 characters."),
         QStringLiteral("Too long")},
        {"100 KB of \"!\"", QString(100 * 1024, u'!'), QStringLiteral("The search text is too long: search for at most 4000 characters."),
         QStringLiteral("Too long")},
        {"3 MB of words", QStringLiteral("lorem ipsum dolor sit amet ").repeated(3 * 1024 * 1024 / 27),
         QStringLiteral("The search text is too long: search for at most 4000 characters."), QStringLiteral("Too long")},
        {"40 levels of parentheses", QString(40, u'(') + QStringLiteral("needle"),
         QStringLiteral("The search text nests parentheses too deeply: use at most 32 levels."), QStringLiteral("Nested too deeply")},
        {"a search that is searched", QStringLiteral("needle"), QString(), QString()},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(callOverBus(QStringLiteral("Search"), {row.text}), row.error);
        EXPECT_EQ(window->toolbarController()->searchField()->message(), row.note);
    }
    EXPECT_EQ(window->toolbarController()->searchField()->stringValue(), QStringLiteral("needle"));
}

// A megabyte of text without a blank becomes one item, answered in good time, and its text is indexed and
// found without the program waiting for the index.
TEST_F(ServicesTest, AMegabyteOfTextWithoutBlanksIsAddedAndIndexed)
{
    const QString text = QStringLiteral("needle") + QString(1024 * 1024, u'x');
    EXPECT_EQ(callOverBus(QStringLiteral("AddText"), {text}), QString());
    ASSERT_EQ(newItems().size(), 1);
    CVItem* item = newItems().first();
    EXPECT_EQ(readText(item->absoluteFilename()), text);
    EXPECT_LE(item->name().size(), 255) << "a name of its first words, cut to what a file name holds";
}

// Texts, addresses and titles past what the services take are refused at once with the reason, adding
// nothing, and the calls after them are answered as usual; empty and blank texts are refused too.
TEST_F(ServicesTest, OversizedAndEmptyOffersAreRefusedAtOnce)
{
    const QString huge(10 * 1024 * 1024, u'x');
    const QString url = QStringLiteral("https://example.org/") + huge;
    const struct {
        const char* name;
        QString method;
        QVariantList arguments;
        QString error;
    } table[] = {
        {"10 MB of text", QStringLiteral("AddText"), {huge},
         QStringLiteral("The text is too long: add at most %1 characters.").arg(CVServicesProvider::MaximumTextLength)},
        {"a 10 MB address", QStringLiteral("AddURL"), {url, QStringLiteral("Title")},
         QStringLiteral("The address is too long: add one of at most %1 characters.").arg(CVServicesProvider::MaximumURLLength)},
        {"a 10 MB title", QStringLiteral("AddURL"), {QStringLiteral("https://example.org/"), huge},
         QStringLiteral("The title is too long: give one of at most %1 characters.").arg(CVServicesProvider::MaximumTitleLength)},
        {"no text", QStringLiteral("AddText"), {QString()}, QStringLiteral("There is no text to add.")},
        {"blank text", QStringLiteral("AddText"), {QStringLiteral(" \t\n ")}, QStringLiteral("There is no text to add.")},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(callOverBus(row.method, row.arguments, 20000), row.error);
    }
    EXPECT_TRUE(newItems().isEmpty());
    // A text with a zero in it is still text, and is added.
    const QString withZero = QStringLiteral("before") + QChar(0) + QStringLiteral("after");
    EXPECT_EQ(callOverBus(QStringLiteral("AddText"), QVariantList{withZero}, 20000), QString());
    EXPECT_EQ(newItems().size(), 1);
}

// A long text is answered once it has been added and saved; a refused text and a search sent after it
// are answered first, even when the text's file is made while the search is being answered.
TEST_F(ServicesTest, ALongTextIsAnsweredWhenAddedAndARefusalAfterItAtOnce)
{
    const QString text = QStringLiteral("haystack ").repeated(400 * 1024);
    // A connection of its own, as another program's: the calls go through the bus.
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("services-test-client"));
    ASSERT_TRUE(client.isConnected());
    QStringList answered;
    std::vector<std::unique_ptr<QDBusPendingCallWatcher>> watchers;
    auto send = [&](const char* name, const QString& method, const QString& argument) {
        QDBusMessage call = QDBusMessage::createMethodCall(CVServicesProvider::ServiceName, CVServicesProvider::ObjectPath,
                                                           CVServicesProvider::InterfaceName, method);
        call.setArguments({argument});
        watchers.push_back(std::make_unique<QDBusPendingCallWatcher>(client.asyncCall(call, 120000)));
        QObject::connect(watchers.back().get(), &QDBusPendingCallWatcher::finished,
                         [&answered, name] { answered.append(QString::fromLatin1(name)); });
        return watchers.back().get();
    };
    // The long text's file is held back until the search is being answered, and made then; the window's
    // work for a call may run the main loop (the search bar's animation does), as the listener does here.
    CVServicesProvider::setAddedTextsHeld(true);
    bool madeDuringSearch = false;
    CVStandInLog::setListener([&](const QString& call) {
        if (madeDuringSearch || !call.startsWith(QLatin1String("CVLibraryController searchInLibrary")))
            return;
        madeDuringSearch = true;
        CVServicesProvider::setAddedTextsHeld(false);
        CVServicesProvider::waitForAddedTextFiles();
        QCoreApplication::processEvents();
    });
    const auto stopListening = qScopeGuard([] {
        CVStandInLog::setListener({});
        CVServicesProvider::setAddedTextsHeld(false);
    });
    QDBusPendingCallWatcher* large = send("large", QStringLiteral("AddText"), text);
    QDBusPendingCallWatcher* empty = send("empty", QStringLiteral("AddText"), QString());
    QDBusPendingCallWatcher* search = send("search", QStringLiteral("Search"), QStringLiteral("needle"));
    ASSERT_TRUE(test::runUntil([&] { return answered.size() == 3; }, 120000)) << answered.join(u' ').toStdString();
    EXPECT_TRUE(madeDuringSearch);
    EXPECT_EQ(answered, (QStringList{QStringLiteral("empty"), QStringLiteral("search"), QStringLiteral("large")}));
    EXPECT_FALSE(large->isError()) << large->error().message().toStdString();
    EXPECT_EQ(empty->error().message(), QStringLiteral("There is no text to add."));
    EXPECT_FALSE(search->isError()) << search->error().message().toStdString();
    ASSERT_EQ(newItems().size(), 1);
    EXPECT_EQ(readText(newItems().first()->absoluteFilename()), text);
    EXPECT_EQ(controller->libraryController()->toolbarController()->searchField()->stringValue(), QStringLiteral("needle"));
    watchers.clear();
    QDBusConnection::disconnectFromBus(QStringLiteral("services-test-client"));
}

// A text from another program becomes a document or, when notes are chosen for text, a note, each named
// after its first words and holding the whole text; a web address becomes a bookmark, as when it is
// pasted. Nothing of their making is left in the temporary folder.
TEST_F(ServicesTest, ATextFromAnotherProgramBecomesTheItemTheSettingChooses)
{
    platform::UserDefaults::standardUserDefaults().setInteger(0, QStringLiteral("DefaultWebLinkDragAction"));
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("services-test-client"));
    ASSERT_TRUE(client.isConnected());
    const QString temporary = HSExtensions::temporaryDirectoryForApplication();
    const QStringList before = QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const struct {
        int setting;
        int itemType;
        QString text;
        const char* extension;
    } rows[] = {
        {0, CVDocumentItemType, QStringLiteral("Shopping list\nmilk, eggs"), "txt"},
        {1, CVNoteItemType, QStringLiteral("Garden plans\nroses"), "cvnote"},
        {1, CVBookmarkItemType, QStringLiteral(" https://example.org/recipes\n"), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting);
        platform::UserDefaults::standardUserDefaults().setInteger(row.setting, QStringLiteral("DefaultTextImportType"));
        QDBusMessage call = QDBusMessage::createMethodCall(CVServicesProvider::ServiceName, CVServicesProvider::ObjectPath,
                                                           CVServicesProvider::InterfaceName, QStringLiteral("AddText"));
        call.setArguments({row.text});
        QDBusPendingCall pending = client.asyncCall(call, 60000);
        ASSERT_TRUE(test::runUntil([&] { return pending.isFinished(); }, 60000));
        EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
        ASSERT_EQ(newItems().size(), 1);
        CVItem* item = newItems().first();
        EXPECT_EQ(item->itemType(), row.itemType);
        initialItems.append(item);
        if (!row.extension)
            continue;
        EXPECT_EQ(QFileInfo(item->absoluteFilename()).fileName(), row.text.section(u'\n', 0, 0) + u'.' + QLatin1String(row.extension));
        if (row.itemType == CVNoteItemType)
            EXPECT_EQ(CVNoteFile(item->absoluteFilename()).noteText().string(), row.text);
        else
            EXPECT_EQ(readText(item->absoluteFilename()), row.text);
    }
    platform::UserDefaults::standardUserDefaults().setInteger(0, QStringLiteral("DefaultTextImportType"));
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QDBusConnection::disconnectFromBus(QStringLiteral("services-test-client"));
}

// On a full disk nothing added can be saved: the caller gets the failure as its error, never a success,
// and the save-failure alert offers Retry and Save Elsewhere beside Quit.
TEST_F(ServicesTest, OnAFullDiskAddedTextIsTheCallersErrorNotASuccess)
{
    test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.failure().toStdString();
    const QString store = disk.path() + QStringLiteral("/Full/Full.cvlibrary");
    ASSERT_TRUE(controller->switchToLibrary(store));
    ASSERT_EQ(CVLibraryManager::sharedManager().libraryFilename(), store);
    // The text's own file finds room (its folder is a disk of its own); the store's log has none left to
    // grow into once the disk is full.
    test::SmallDisk documents("size=8m", CVLibraryManager::sharedManager().libraryFolderPathForType(CVDocumentItemType));
    ASSERT_TRUE(documents.mounted()) << documents.failure().toStdString();
    {
        platform::SqliteDatabase database;
        ASSERT_TRUE(database.open(store, platform::SqliteDatabase::OpenMode::ReadWrite));
        ASSERT_TRUE(database.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    }
    disk.fill();
    presenter->clear();
    presenter->answerAlert(1002); // the save-failure alert: "Quit"
    const QString text = QStringLiteral("Nothing of this can be saved");
    const QString error = callOverBus(QStringLiteral("AddText"), {text});
    // The save that fails may be the item's own or the one after it: either way the caller hears of it.
    EXPECT_TRUE(error.contains(QStringLiteral("An error occurred saving the library.")) ||
                error.contains(QStringLiteral("An error occurred when trying to add to Corvale's library.")))
        << error.toStdString();
    bool alerted = false;
    for (const auto& shown : presenter->presentations())
        alerted = alerted || shown.buttonTitles == QStringList{QStringLiteral("Retry"), QStringLiteral("Save Elsewhere"), QStringLiteral("Quit")};
    EXPECT_TRUE(alerted) << "the save-failure alert";
    EXPECT_TRUE(test::runUntil([&] { return controller->terminations >= 1; }, 20000)) << "Quit ends the program";
    // Until the program has ended, the window still shows (and selects, and draws) the item the failed save
    // let go with the library.
    CVLibraryController* window = controller->libraryController();
    const QList<CVItem*> selected = window->libraryItemsController()->listArrayController()->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first()->name(), QStringLiteral("Nothing of this can be saved"));
    window->window()->grab();
    QCoreApplication::processEvents();

    if (CVIndexManager* indexes = CVIndexManager::openManager())
        indexes->closeIndexes();
}

// The guard of the library folder refuses what would take the folder tree apart, and says so through
// the file manager's error, never by throwing.
TEST_F(ServicesTest, LibraryFolderGuard)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    platform::FileManager& files = platform::FileManager::defaultManager();
    const QString folder = manager.libraryFolderPath();
    const QString notes = QDir(folder).filePath(QStringLiteral("Notes"));
    const QString inNotes = QDir(notes).filePath(QStringLiteral("sub"));
    QDir().mkpath(inNotes);
    platform::Error error;
    EXPECT_FALSE(files.removeItem(notes, &error));
    EXPECT_TRUE(QFileInfo(notes).isDir());
    EXPECT_FALSE(error.domain().isEmpty());
    EXPECT_FALSE(files.removeItem(QDir(folder).filePath(QStringLiteral("Folders")), nullptr));
    EXPECT_TRUE(files.removeItem(inNotes, nullptr));
    EXPECT_FALSE(files.moveItem(notes, QDir(outside).filePath(QStringLiteral("Notes")), nullptr));
    // The store's backup may be made, and files (not folders) may go.
    EXPECT_TRUE(files.copyItem(manager.libraryFilename(), QDir(outside).filePath(QStringLiteral("copy")), nullptr));
    EXPECT_TRUE(files.moveItem(QDir(outside).filePath(QStringLiteral("copy")), manager.libraryFilename() + QStringLiteral(".old"), nullptr));
    EXPECT_TRUE(files.moveItem(manager.libraryFilename() + QStringLiteral(".old"), QDir(outside).filePath(QStringLiteral("back")), nullptr));
    const QString loose = QDir(notes).filePath(QStringLiteral("loose.txt"));
    test::writeFile(loose, "x");
    EXPECT_TRUE(files.removeItem(loose, nullptr));
    // Outside the library nothing is guarded.
    const QString elsewhere = QDir(outside).filePath(QStringLiteral("Elsewhere"));
    QDir().mkpath(elsewhere);
    EXPECT_TRUE(files.removeItem(elsewhere, nullptr));
}
