/*
 * Tests finding library items by the text inside their files, from text extraction through the
 * indexes to the search results. The searching tests write files into the library's document
 * folder, add an item for each, open the indexes, save the library, wait for the index queue and
 * then ask a search request for a word. Others cover files that are broken, hang the extractor,
 * change on disk or are deleted, and two use the extractor alone, without a library. The library
 * manager is shared by the whole process, so the fixture loads a fresh library for each of its
 * tests and closes it again. A request is detached from its index manager before that manager goes
 * away.
 */
#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/fulltext/SearchIndex.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVFileTextExtractor.h"
#include "search/CVFileTextFailures.h"
#include "search/CVIndexManager.h"
#include "search/CVSearchFilenameMatchOperation.h"
#include "search/CVSearchRequest.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

namespace {

// Replaces what the file held, and has closed it by the time it returns, so a reader sees the
// whole text. A failed assertion leaves only this helper; the calling test runs on with the
// failure recorded.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A three-page PDF whose last page alone carries word.
void writePdf(const QString& path, const QString& word)
{
    // The painter is declared after the writer and so ends first, which finishes the document
    // before the writer goes.
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
    painter.drawText(QPointF(300, 800), QStringLiteral("first page"));
    writer.newPage();
    painter.drawText(QPointF(300, 800), QStringLiteral("second page"));
    writer.newPage();
    // An extractor that stops after the first page would miss this word, so finding it shows that
    // the later pages are read as well.
    painter.drawText(QPointF(300, 800), word);
}

class FileContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both are set before the library is loaded, so that an alert or a request to quit during
        // loading reaches the test's own objects.
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        // A fatal failure in SetUp makes the test framework skip the test's body, so no test runs
        // without a library.
        ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Files/Files.cvlibrary")));
    }
    void TearDown() override
    {
        // The library is closed while presenter and terminator are still connected. Both are then
        // taken out of the manager, which outlives the fixture that owns them. The folder is
        // removed last, when the library no longer uses it.
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
    }

    // The item type is the one whose folder the tests ask for with libraryFolderPathForType(2);
    // the file has to be written there under the same name.
    CVItem* addDocument(const QString& name)
    {
        return CVItem::itemWithItemType(2, name, manager.managedObjectContext());
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
};

TEST(FileTextExtractorTest, ReadsEachKindAndSkipsWhatItCannotRead)
{
    const QString folder = test::makeTemporaryFolder();
    // The two escaped bytes are the UTF-8 form of one letter, so the comparison below fails if the
    // file is read in a one-byte encoding.
    writeFile(folder + QStringLiteral("/a.txt"), QByteArray("plain caf\xc3\xa9 text"));
    writeFile(folder + QStringLiteral("/b.rtf"), QByteArray("{\\rtf1\\ansi {\\b rich} words}"));
    // The entity has to become "&" and the bold tag has to vanish without splitting the text,
    // which gives "web & page".
    writeFile(folder + QStringLiteral("/c.html"), QByteArray("<html><body><p>web &amp; <b>page</b></p><script></script></body></html>"));
    // It begins like a PDF but has no body, so its kind is accepted and the failure comes while
    // reading.
    writeFile(folder + QStringLiteral("/broken.pdf"), QByteArray("%PDF-1.4 this is not a real PDF"));
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once.
    writeFile(folder + QStringLiteral("/d.bin"), QByteArray("\x00\x01", 2));
    writePdf(folder + QStringLiteral("/e.pdf"), QStringLiteral("thirdpageword"));

    EXPECT_EQ(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/a.txt")), QStringLiteral("plain caf\u00e9 text"));
    // value_or() turns a file that could not be read into an ordinary failed check; reading an
    // empty optional would be undefined.
    EXPECT_TRUE(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/b.rtf")).value_or(QString()).contains(QStringLiteral("rich words")));
    EXPECT_TRUE(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/c.html")).value_or(QString()).contains(QStringLiteral("web & page")));
    EXPECT_TRUE(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/e.pdf")).value_or(QString()).contains(QStringLiteral("thirdpageword")));
    // An unknown kind is refused by the question alone, whereas the broken PDF below is tried,
    // gives no text and leaves a log line.
    EXPECT_FALSE(CVFileTextExtractor::canExtractTextFromFile(folder + QStringLiteral("/d.bin")));
    test::StandardErrorCapture capture;
    EXPECT_FALSE(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/broken.pdf")));
    EXPECT_TRUE(capture.text().contains("Skipping text of file")) << capture.text().constData();
}

TEST(FileTextExtractorTest, APackageMemberLinkedOutsideThePackageIsNotRead)
{
    const QString folder = test::makeTemporaryFolder();
    writeFile(folder + QStringLiteral("/secret.rtf"), QByteArray("{\\rtf1\\ansi outsideword}"));
    for (const QString& name : {QStringLiteral("/linked.rtfd"), QStringLiteral("/inside.rtfd")})
        ASSERT_TRUE(QDir().mkpath(folder + name));
    // The link holds a full path to a file beside the package, so following it leads out of the
    // package.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/secret.rtf"), folder + QStringLiteral("/linked.rtfd/TXT.rtf")));
    // A link to another member of the same package stays inside it and is read.
    writeFile(folder + QStringLiteral("/inside.rtfd/text.rtf"), QByteArray("{\\rtf1\\ansi insideword}"));
    // The target is relative and is resolved from the link's own folder, which keeps it within
    // inside.rtfd.
    ASSERT_TRUE(QFile::link(QStringLiteral("text.rtf"), folder + QStringLiteral("/inside.rtfd/TXT.rtf")));

    test::StandardErrorCapture capture;
    EXPECT_FALSE(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/linked.rtfd")));
    // The log line shows that the file was left out because of where the link leads, not because
    // its text could not be read.
    EXPECT_TRUE(capture.text().contains("leads outside its package")) << capture.text().constData();
    EXPECT_TRUE(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/inside.rtfd")).value_or(QString()).contains(QStringLiteral("insideword")));
}

TEST_F(FileContentTest, AWordFindsANoteByItsTextAndAPdfByItsThirdPage)
{
    const QString documents = manager.libraryFolderPathForType(2);
    writeFile(documents + QStringLiteral("/letter.txt"), "dear committee, the grant proposal follows");
    writePdf(documents + QStringLiteral("/paper.pdf"), QStringLiteral("zeolite"));
    writeFile(documents + QStringLiteral("/broken.pdf"), "%PDF-1.4 garbage");
    ASSERT_TRUE(addDocument(QStringLiteral("letter.txt")));
    ASSERT_TRUE(addDocument(QStringLiteral("paper.pdf")));
    ASSERT_TRUE(addDocument(QStringLiteral("broken.pdf")));

    CVIndexManager indexes(manager);
    // The indexes are opened before the library is saved, because the save is what sends the new
    // items to the index queue.
    ASSERT_TRUE(indexes.openIndexes());
    {
        test::StandardErrorCapture capture;
        ASSERT_TRUE(manager.saveLibrary());
        ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
        EXPECT_TRUE(capture.text().contains("broken.pdf")) << "skipped with a log line";
    }
    CVSearchRequest* request = CVSearchRequest::requestWithIdentifier(QStringLiteral("files"));
    request->setIndexManager(&indexes);
    // Sets the term and runs events for up to ten seconds, as a search makes progress while the
    // event loop runs. After that it answers whatever has been found, so a search that hangs shows
    // up as a wrong list. Names are sorted because the order of the results is not part of the
    // test.
    const auto find = [&](const QString& term) {
        request->setSearchTerm(term);
        QElapsedTimer timer;
        timer.start();
        while (request->isSearching() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QStringList names;
        for (CVItem* item : request->foundItems())
            names << item->filename();
        names.sort();
        return names;
    };
    EXPECT_EQ(find(QStringLiteral("grant")), QStringList{QStringLiteral("letter.txt")});
    EXPECT_EQ(find(QStringLiteral("zeolite")), QStringList{QStringLiteral("paper.pdf")});
    EXPECT_EQ(find(QStringLiteral("\"grant proposal\"")), QStringList{QStringLiteral("letter.txt")}) << "a phrase";
    // "grant" occurs in the file's text but in no file name, so with the contents left out of the
    // search nothing may be found.
    request->setContentScope(1);
    request->setSearchComments(true);
    EXPECT_TRUE(find(QStringLiteral("grant*")).isEmpty()) << "the file leg runs only when contents are searched";
    // The request holds a pointer to the local index manager, so it is emptied and detached before
    // that goes out of scope.
    request->setSearchTerm(QString());
    request->setIndexManager(nullptr);
}

// A PDF text extractor in place of the real one: it records each file it is given, hangs on files named
// "hang", crashes on files named "crash", and hands the rest to the real extractor.
QString installFakeExtractor(const QString& folder)
{
    // The script takes the file's path from its fifth argument and writes it to "calls" beside
    // itself, before it hangs or crashes, so failed tries are counted too. The patterns match
    // anywhere in the path, including folder names. "exec sleep" replaces the shell, so stopping
    // the process stops the sleep as well, and the signal sent to itself looks like a real crash
    // to the caller. Other files need pdftotext on the search path.
    const QString path = folder + QStringLiteral("/fake-pdftotext");
    test::writeFile(path, "#!/bin/sh\n"
                          "echo \"$5\" >> \"$(dirname \"$0\")/calls\"\n"
                          "case \"$5\" in\n"
                          "  *hang*) exec sleep 600 ;;\n"
                          "  *crash*) kill -SEGV $$ ;;\n"
                          "esac\n"
                          "exec pdftotext \"$@\"\n");
    // Without the execute permission the script could not be started at all.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Long enough that the good and crashing files end well inside it on a busy machine; only the
    // hanging one reaches it.
    CVFileTextExtractor::setPdfExtractor(path, 8000);
    return path;
}

// Counts whole lines of the script's record, so the name must be the full path exactly as the
// extractor received it.
int callsFor(const QString& folder, const QString& name)
{
    return int(test::readFile(folder + QStringLiteral("/calls")).split('\n').count(QByteArray(qPrintable(name))));
}

} // namespace

namespace {

// Runs events until the search has ended and reports a failure if that takes longer than the
// limit. The names are sorted so that they can be compared with a fixed list.
QStringList namesFound(CVSearchRequest* request, const QString& term)
{
    request->setSearchTerm(term);
    EXPECT_TRUE(test::runUntil([&] { return !request->isSearching(); }, 20000));
    QStringList names;
    for (CVItem* item : request->foundItems())
        names << item->filename();
    names.sort();
    return names;
}

} // namespace

TEST_F(FileContentTest, APdfThatHangsOrCrashesTheExtractorIsSkippedUntilItChangesAndTheRestIsIndexed)
{
    const QString tools = test::makeTemporaryFolder(QStringLiteral("extractor"));
    installFakeExtractor(tools);
    const QString documents = manager.libraryFolderPathForType(2);
    writePdf(documents + QStringLiteral("/good.pdf"), QStringLiteral("zeolite"));
    // This file and the next are sound PDFs; it is their names that make the script hang or crash.
    writePdf(documents + QStringLiteral("/hang.pdf"), QStringLiteral("hangword"));
    writePdf(documents + QStringLiteral("/crash.pdf"), QStringLiteral("crashword"));
    writeFile(documents + QStringLiteral("/note.txt"), "an ordinary letter");
    for (const QString& name : {QStringLiteral("good.pdf"), QStringLiteral("hang.pdf"), QStringLiteral("crash.pdf"), QStringLiteral("note.txt")})
        ASSERT_TRUE(addDocument(name));

    auto indexes = std::make_unique<CVIndexManager>(manager);
    ASSERT_TRUE(indexes->openIndexes());
    {
        test::StandardErrorCapture capture;
        ASSERT_TRUE(manager.saveLibrary());
        ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());
        const QString log = QString::fromUtf8(capture.text());
        // Two lines for four files: each failing file is reported once, and the other two are not
        // reported.
        EXPECT_EQ(log.count(QStringLiteral("Skipping text of file")), 2) << qPrintable(log);
        EXPECT_TRUE(log.contains(QStringLiteral("hang.pdf: the PDF text extractor took too long"))) << qPrintable(log);
        EXPECT_TRUE(log.contains(QStringLiteral("crash.pdf: the PDF text extractor crashed"))) << qPrintable(log);
    }
    CVSearchRequest* request = CVSearchRequest::requestWithIdentifier(QStringLiteral("failures"));
    request->setIndexManager(indexes.get());
    EXPECT_EQ(namesFound(request, QStringLiteral("zeolite")), QStringList{QStringLiteral("good.pdf")});
    EXPECT_EQ(namesFound(request, QStringLiteral("letter")), QStringList{QStringLiteral("note.txt")});
    // A file that timed out leaves none of its words in the index, while the files around it can
    // still be found.
    EXPECT_TRUE(namesFound(request, QStringLiteral("hangword")).isEmpty());

    // Closed and opened again, a rebuild tries neither failed file again, silently.
    request->setSearchTerm(QString());
    request->setIndexManager(nullptr);
    indexes->closeIndexes();
    // A new manager knows nothing of what the old one held in memory, so the record of failed
    // files has to survive outside it.
    indexes = std::make_unique<CVIndexManager>(manager);
    ASSERT_TRUE(indexes->openIndexes());
    {
        test::StandardErrorCapture capture;
        indexes->updateIndexes();
        ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());
        EXPECT_FALSE(capture.text().contains("Skipping text of file")) << capture.text().constData();
    }
    // The single call is the one from the first indexing; the rebuild went by the record and did
    // not start the extractor for this file.
    EXPECT_EQ(callsFor(tools, documents + QStringLiteral("/hang.pdf")), 1);
    EXPECT_EQ(callsFor(tools, documents + QStringLiteral("/crash.pdf")), 1);
    // One call from the first indexing and at least one from the rebuild. The exact number is left
    // open.
    EXPECT_GE(callsFor(tools, documents + QStringLiteral("/good.pdf")), 2) << "the good file is read at every rebuild";

    // Once it changes, the file is read again: mended, it is found by its words.
    writePdf(documents + QStringLiteral("/crash.pdf"), QStringLiteral("mendedword"));
    // The mended file is still called crash.pdf, so the script would crash on it again whatever it
    // contains; the real extractor has to be back before the update.
    CVFileTextExtractor::setPdfExtractor(QString());
    indexes->updateIndexes();
    ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());
    request->setIndexManager(indexes.get());
    EXPECT_EQ(namesFound(request, QStringLiteral("mendedword")), QStringList{QStringLiteral("crash.pdf")});
    // hang.pdf has not changed, so it is not tried again, although the extractor now in use could
    // read it.
    EXPECT_EQ(indexes->fileTextFailures()->count(), 1) << "the hanging file alone is still recorded";
    request->setSearchTerm(QString());
    request->setIndexManager(nullptr);
    indexes->closeIndexes();
}

TEST_F(FileContentTest, AFileChangedOutsideTheProgramIsFoundByItsNewWordsAndADeletedItemLeavesTheIndex)
{
    const QString documents = manager.libraryFolderPathForType(2);
    const QString letter = documents + QStringLiteral("/letter.txt");
    writeFile(letter, "dear committee, the grant proposal follows");
    writeFile(documents + QStringLiteral("/memo.txt"), "the ferry timetable");
    CVItem* item = addDocument(QStringLiteral("letter.txt"));
    CVItem* memo = addDocument(QStringLiteral("memo.txt"));
    ASSERT_TRUE(item && memo);
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    ASSERT_TRUE(manager.saveLibrary());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    CVSearchRequest* request = CVSearchRequest::requestWithIdentifier(QStringLiteral("changes"));
    request->setIndexManager(&indexes);
    // This search stays open with its term through the changes below, which is what lets the test
    // see it refresh by itself.
    ASSERT_EQ(namesFound(request, QStringLiteral("grant")), QStringList{QStringLiteral("letter.txt")});

    // Rewritten by an editor elsewhere: the watcher reads its attributes again, the library saves.
    writeFile(letter, "dear committee, the harbour survey follows");
    // Plays the part of the watcher, so that the item counts as changed and the save sends it to
    // the indexes. Both texts are 42 bytes long, so the new words have to be found even though the
    // size is the same.
    item->setFileAttributes({{QStringLiteral("NSFileSize"), QFileInfo(letter).size()}});
    ASSERT_TRUE(manager.saveLibrary());
    // The open search looks again once the update is written: the item leaves the results.
    ASSERT_TRUE(test::runUntil([&] { return indexes.indexOperationQueue().operationCount() == 0 && !request->isSearching(); }, 20000));
    // No term was set since "grant" was found, so the empty result comes from the request's own
    // second look.
    EXPECT_TRUE(request->foundItems().isEmpty()) << "no longer found by its old words";
    EXPECT_EQ(namesFound(request, QStringLiteral("harbour")), QStringList{QStringLiteral("letter.txt")});

    // Deleted, its text leaves the file-content index with it.
    const QString memoURL = QUrl::fromLocalFile(memo->absoluteFilename()).toString();
    // The files index knows a document by its file URL and answers 0 for one it does not hold.
    // Checking for a number first makes the 0 after the deletion mean something.
    ASSERT_NE(indexes.filesIndex()->documentID(memoURL), 0);
    // The deletion reaches the indexes with the save that follows, so the queue is awaited again
    // before looking.
    manager.managedObjectContext()->deleteObject(memo);
    ASSERT_TRUE(manager.saveLibrary());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    EXPECT_EQ(indexes.filesIndex()->documentID(memoURL), 0);
    EXPECT_TRUE(namesFound(request, QStringLiteral("ferry")).isEmpty());
    request->setSearchTerm(QString());
    request->setIndexManager(nullptr);
}

TEST_F(FileContentTest, ASearchLookingAgainAfterAFileChangedKeepsShowingWhatItFindsAgain)
{
    const QString documents = manager.libraryFolderPathForType(2);
    writeFile(documents + QStringLiteral("/minutes.txt"), "the committee met on tuesday");
    writeFile(documents + QStringLiteral("/agenda.txt"), "the committee agenda, item one");
    writeFile(documents + QStringLiteral("/budget.txt"), "the budget for the year");
    CVItem* minutes = addDocument(QStringLiteral("minutes.txt"));
    CVItem* agenda = addDocument(QStringLiteral("agenda.txt"));
    CVItem* budget = addDocument(QStringLiteral("budget.txt"));
    ASSERT_TRUE(minutes && agenda && budget);
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    ASSERT_TRUE(manager.saveLibrary());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    CVSearchRequest* request = CVSearchRequest::requestWithIdentifier(QStringLiteral("refresh"));
    request->setIndexManager(&indexes);
    // The starting point: two of the three files match, and the third gains the word later.
    ASSERT_EQ(namesFound(request, QStringLiteral("committee")), (QStringList{QStringLiteral("agenda.txt"), QStringLiteral("minutes.txt")}));

    // While the search looks again, the minutes (still a match) never leave what the window is shown.
    bool minutesLeft = false;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Just the address of this variable is used, as the observer's identity, so that one
    // removeObserver call takes off all three registrations.
    const int watch = 0;
    // Looks at the results when the search starts, when it finds something and when it ends. The
    // flag is never set back, so a gap at one of these moments is still known at the end.
    for (const QString& name : {CVSearchRequest::CVSearchRequestDidStartNotification, CVSearchRequest::CVSearchRequestDidFindResultsNotification,
                                CVSearchRequest::CVSearchRequestDidEndNotification})
        center.addObserver(&watch, name, request, [&](const platform::Notification&) {
            if (!request->foundItems().contains(minutes))
                minutesLeft = true;
        });
    // The agenda loses the word, the budget gains it, the minutes are rewritten and keep it.
    writeFile(documents + QStringLiteral("/minutes.txt"), "the committee met again on friday");
    writeFile(documents + QStringLiteral("/agenda.txt"), "item one, item two");
    writeFile(documents + QStringLiteral("/budget.txt"), "the budget the committee approved");
    // All three files change in a single save, so one refresh has to drop an item, add one and
    // keep one.
    for (CVItem* item : {minutes, agenda, budget})
        item->setFileAttributes({{QStringLiteral("NSFileSize"), QFileInfo(item->absoluteFilename()).size()}});
    ASSERT_TRUE(manager.saveLibrary());
    // Waits for the queue to be empty and the search to be idle together, because the search looks
    // again only after the update has been written.
    ASSERT_TRUE(test::runUntil([&] { return indexes.indexOperationQueue().operationCount() == 0 && !request->isSearching(); }, 20000));
    QStringList names;
    for (CVItem* item : request->foundItems())
        names << item->filename();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("budget.txt"), QStringLiteral("minutes.txt")}));
    EXPECT_FALSE(minutesLeft) << "an item found again stays in the results while the search runs";
    // The observer refers to local variables, and the notification center outlives this test, so
    // it must be taken off before they go.
    center.removeObserver(&watch);
    request->setSearchTerm(QString());
    request->setIndexManager(nullptr);
}

TEST_F(FileContentTest, TheFilenameMatchFindsItemsByTheirRecordedPathsAndKeepsToTheGroupScope)
{
    const QString documents = manager.libraryFolderPathForType(2);
    QStringList paths;
    QHash<QString, CVItem*> items;
    for (const QString& name : {QStringLiteral("one.txt"), QStringLiteral("two.txt"), QStringLiteral("three.txt")}) {
        writeFile(documents + u'/' + name, "text");
        items.insert(name, addDocument(name));
        // The match is made on full paths, so they are taken from the items themselves and not put
        // together here.
        paths << items.value(name)->absoluteFilename();
    }
    ASSERT_TRUE(manager.saveLibrary());
    QSet<QString> filenames(paths.begin(), paths.end());
    // A path that belongs to no item has to be passed over without disturbing the others.
    filenames << documents + QStringLiteral("/not-an-item.txt");
    CVItem* excluded = items.value(QStringLiteral("two.txt"));
    QSet<CVItem*> delivered;
    QString context;
    // The operation receives the paths, a filter that stands for the group scope, a function that
    // takes the items found, and a text that it carries along unchanged. The filter turns two.txt
    // away, so one.txt and three.txt are left.
    auto match = CVSearchFilenameMatchOperation::matchOperationWithFilenames(
        filenames, [excluded](CVItem* item) { return item != excluded; },
        [&](CVSearchFilenameMatchOperation& operation, const QSet<CVItem*>& found) {
            delivered = found;
            context = operation.contextInfo();
        },
        QStringLiteral("last batch"));
    // Declared after the variables that the callbacks write to, so the queue is destroyed before
    // them.
    platform::OperationQueue queue(QStringLiteral("match"));
    queue.addOperation(match);
    // The result is read straight after this, so the items have to be delivered by the time the
    // operation says it is finished.
    ASSERT_TRUE(test::runUntil([&] { return match->isFinished(); }));
    EXPECT_EQ(delivered, (QSet<CVItem*>{items.value(QStringLiteral("one.txt")), items.value(QStringLiteral("three.txt"))}));
    EXPECT_EQ(context, QStringLiteral("last batch"));
}

TEST_F(FileContentTest, ASearchEndsWhenTheFileContentIndexClosedUnderIt)
{
    writeFile(manager.libraryFolderPathForType(2) + QStringLiteral("/letter.txt"), "grant proposal");
    ASSERT_TRUE(addDocument(QStringLiteral("letter.txt")));
    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    ASSERT_TRUE(manager.saveLibrary());
    ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
    // Closes just the index of file contents, and only once the item has been indexed; the others
    // stay open and can still answer.
    indexes.filesIndex()->close();
    CVSearchRequest* request = CVSearchRequest::requestWithIdentifier(QStringLiteral("closed files"));
    request->setIndexManager(&indexes);
    // The file's text does not contain "letter", so this match can come only from the item's name.
    // It also shows that the search ends: had it gone on waiting for the closed index, namesFound
    // would have reported a failure.
    EXPECT_EQ(namesFound(request, QStringLiteral("letter")), QStringList{QStringLiteral("letter.txt")}) << "by its name";
    EXPECT_FALSE(request->isSearching());
    request->setSearchTerm(QString());
    request->setIndexManager(nullptr);
}
