/*
 * Runs download jobs against a small HTTP server on the loopback address and checks what lands in
 * a freshly loaded library: a web archive, a one-page PDF, a plain file, or nothing when the job
 * fails. A test registers answers by path and makes a job for one of them; run() hands it to the
 * shared download manager and waits until it ends or fails. The job reports to the recorder, and
 * the notification for an ended import adds to importGroups. The library and download managers are
 * shared between tests, so TearDown has to undo what was left in them.
 */
#include "exchange/CVDownloadService.h"
#include "exchange/CVImportInfo.h"
#include "exchange/CVImportRequestService.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVFolder.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFDocumentInfo.h"
#include "platform/web/WebArchive.h"
#include "platform/web/WebFrame.h"
#include "platform/web/WebView.h"
#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"
#include "util/ApplicationExtensions.h"
#include "web/CVDownloadJob.h"
#include "web/CVDownloadManager.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QWebEngineView>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// A loopback HTTP server with one answer per path; a path with no answer is held open and never
// answered (a server that is too slow).
class PageServer {
public:
    PageServer()
    {
        // Port 0 lets the system choose a free port, which url() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Each connection has its own buffer, kept alive by the copy of the pointer in the
                // lambda.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    // A request may come in pieces, so nothing is decided until the blank line
                    // that ends its headers has arrived.
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    // The second word of the first line is the path: "GET /page.html HTTP/1.1"
                    // gives "/page.html". A line with no second word gives an empty path through
                    // value().
                    const QByteArray path = buffer->left(buffer->indexOf("\r\n")).split(' ').value(1);
                    buffer->clear();
                    // Noted before the lookup, so that requests held open count as well.
                    m_requested.append(path);
                    if (!m_routes.contains(path))
                        return; // held open
                    socket->write(m_routes.value(path));
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Builds a full response with the length taken from the body. Each line in extraHeaders has to
    // bring its own line end, because the Connection header follows directly. Answering the same
    // path again replaces the earlier response.
    void answer(const QByteArray& path, const QByteArray& body, const QByteArray& type,
                const QByteArray& status = "200 OK", const QByteArray& extraHeaders = {})
    {
        m_routes.insert(path, "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body);
    }
    // Stores the response as given, which allows redirects, false lengths or no length at all.
    void answerRaw(const QByteArray& path, const QByteArray& response) { m_routes.insert(path, response); }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path)); }
    const QList<QByteArray>& requested() const { return m_requested; }

private:
    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_routes;
    QList<QByteArray> m_requested;
};

QByteArray pngPixel(Qt::GlobalColor color)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Keeps errors apart from the milestones, so a test can compare the order of calls exactly.
class Recorder : public CVDownloadJobDelegate {
public:
    void downloadJobWillStart(CVDownloadJob*) override { calls << QStringLiteral("start"); }
    void downloadJobDidEncounterError(CVDownloadJob*, const platform::Error& error) override
    {
        errors << error.localizedDescription();
    }
    void downloadJobWillStartWritingFile(CVDownloadJob*) override { calls << QStringLiteral("writing"); }
    void downloadJobDidFinishWritingFile(CVDownloadJob*) override { calls << QStringLiteral("written"); }
    void downloadJobDidFinish(CVDownloadJob*) override { calls << QStringLiteral("finish"); }
    QStringList calls;
    QStringList errors;
};

class DownloadJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        // The presenter and terminator are in place before the library is loaded, so that whatever
        // loading asks of them goes to the test's own objects.
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Archive/Archive.cvlibrary")));
        platform::NotificationCenter::defaultCenter().addObserver(
            this, CVDownloadJob::CVWebLinkImportDidEndNotification, nullptr,
            [this](const platform::Notification& notification) {
                if (auto* group = dynamic_cast<CVImportGroup*>(notification.object))
                    importGroups << group->dataType();
            });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        // Jobs are cancelled while the library they write to is still open, the presenter and
        // terminator stay until it has closed, and its folder is deleted only after that. Removing
        // the stored location keeps this test's path from outlasting it.
        CVDownloadManager::sharedManager().cancelAllJobs();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    // Adds the job and waits until it has finished or failed.
    void run(const std::shared_ptr<CVDownloadJob>& job)
    {
        job->setDelegate(&recorder);
        CVDownloadManager::sharedManager().addJob(job);
        // Waits up to two minutes. A time-out returns from run() only, not from the test that
        // called it, which goes on to its own checks.
        ASSERT_TRUE(test::runUntil([&] { return job->isFinished() || job->hasFailed(); }, 120000));
    }

    // The job is only built here; run() hands it to the manager, so a test can still set limits in
    // between.
    std::shared_ptr<CVDownloadJob> job(const QString& path, int action, CVGroup* group = nullptr)
    {
        return CVDownloadJob::downloadJobForURL(server.url(path), group, action);
    }

    // The library's welcome note is left out, so an empty list means that no download left an
    // item.
    QList<CVItem*> items() const
    {
        QList<CVItem*> found;
        for (CVItem* item : manager.library()->libraryGroup()->items())
            if (item->identifier() != CVWelcomeNoteItemIdentifier)
                found << item;
        return found;
    }

    // Every file under the library folder that is not the store's.
    QStringList libraryFiles(const QString& under) const
    {
        QStringList found;
        QDirIterator it(manager.libraryFolderPathForType(CVWebPageItemType) + under, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    // The parts are reached by different routes: style.css and red.png from the page itself,
    // blue.png only through the stylesheet, and green.png only through the frame. An archive is
    // complete only if the save follows all of them.
    void servePage()
    {
        server.answer("/page.html",
                      "<html><head><title>Tide Tables</title><link rel=stylesheet href=style.css></head>"
                      "<body><h1>Harbour tides</h1><p>High water at dawn.</p><img src=red.png>"
                      "<div class=boat></div><iframe name=side src=frame.html width=200 height=80></iframe></body></html>",
                      "text/html; charset=utf-8");
        server.answer("/style.css", "body{color:#123456} .boat{width:8px;height:8px;background:url(blue.png)}", "text/css");
        server.answer("/red.png", pngPixel(Qt::red), "image/png");
        server.answer("/blue.png", pngPixel(Qt::blue), "image/png");
        server.answer("/frame.html", "<html><body><p>Side frame text</p><img src=green.png></body></html>", "text/html");
        server.answer("/green.png", pngPixel(Qt::green), "image/png");
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    QString root;
    PageServer server;
    Recorder recorder;
    QList<int> importGroups;
};

// Whether archive (or one of its frames) holds a resource whose URL ends with suffix.
bool holds(const platform::WebArchive& archive, const QString& suffix)
{
    // An entry without data does not count. Suffixes are compared because the port in front of the
    // path changes from run to run.
    for (const platform::WebResource& resource : archive.subresources())
        if (resource.url.endsWith(suffix) && !resource.data.isEmpty())
            return true;
    // A frame's page is held as its main resource, so it is compared separately before the search
    // goes down into the frame.
    for (const platform::WebArchive& frame : archive.subframeArchives())
        if (frame.mainResource().url.endsWith(suffix) || holds(frame, suffix))
            return true;
    return false;
}

} // namespace

TEST_F(DownloadJobTest, PageKeptAsWebArchiveWithItsResourcesShowsOffline)
{
    servePage();
    auto download = job(QStringLiteral("/page.html"), CVDownloadJob::WebArchive);
    run(download);
    ASSERT_TRUE(recorder.errors.isEmpty()) << recorder.errors.join(u'\n').toStdString();
    ASSERT_EQ(items().size(), 1);
    CVItem* item = items().first();
    EXPECT_FALSE(item->isPlaceholder());
    EXPECT_EQ(item->itemType(), CVWebPageItemType);
    // The filename comes from the page title, not from the address page.html.
    EXPECT_EQ(item->filename(), QStringLiteral("Tide Tables.webarchive"));
    EXPECT_TRUE(item->extensionHidden());
    // The number is the import group's dataType: 5 for this archive, while the tests below expect
    // 11 for a page printed as PDF and 12 for plain files.
    EXPECT_EQ(importGroups, QList<int>{5});
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("start"), QStringLiteral("writing"), QStringLiteral("written"),
                                           QStringLiteral("finish")}));
    EXPECT_TRUE(CVDownloadManager::sharedManager().downloads().isEmpty());

    const platform::WebArchive archive = platform::WebArchive::fromFile(item->absoluteFilename());
    ASSERT_TRUE(archive.isValid());
    EXPECT_TRUE(archive.mainResource().data.contains("Harbour tides"));
    for (const QString& part : {QStringLiteral("/style.css"), QStringLiteral("/red.png"), QStringLiteral("/blue.png"),
                                QStringLiteral("/frame.html"), QStringLiteral("/green.png")})
        EXPECT_TRUE(holds(archive, part)) << part.toStdString();

    // Shown again with the server gone quiet: everything comes from the archive.
    const qsizetype requestsBefore = server.requested().size();
    platform::WebView view;
    view.resize(800, 600);
    view.show();
    view.mainFrame()->loadRequest(QUrl::fromLocalFile(item->absoluteFilename()));
    // Not loading could also mean not started, so the title is awaited too.
    ASSERT_TRUE(test::runUntil([&] { return !view.isLoading() && !view.mainFrameTitle().isEmpty(); }, 30000));
    EXPECT_EQ(view.mainFrameTitle(), QStringLiteral("Tide Tables"));
    EXPECT_FALSE(view.engineView()->url().isLocalFile());
    // The image width shows that red.png was decoded and the colour that style.css was applied,
    // neither of which the saved HTML alone could give.
    const QVariant loaded = view.evaluateScript(QStringLiteral(
        "[document.images[0].naturalWidth, getComputedStyle(document.body).color, typeof window.fetch]"));
    EXPECT_EQ(loaded.toList().value(0).toInt(), 4);
    // This is #123456 in decimal: 0x12 is 18, 0x34 is 52 and 0x56 is 86.
    EXPECT_EQ(loaded.toList().value(1).toString(), QStringLiteral("rgb(18, 52, 86)"));
    EXPECT_EQ(server.requested().size(), requestsBefore);
}

TEST_F(DownloadJobTest, PagePrintedAsOnePagePDFHoldsItsWords)
{
    servePage();
    // The tall block forces a long page. 1500 CSS pixels are 1125 points, at 96 pixels to 72
    // points, which is why a single page must be more than 1100 points high.
    server.answer("/plain.html", "<html><head><title>Ferry Notes</title></head><body><p>Boats leave hourly from pier seven.</p>"
                                 "<div style='height:1500px'></div><p>Last boat at midnight.</p></body></html>",
                  "text/html");
    auto download = job(QStringLiteral("/plain.html"), CVDownloadJob::PDF);
    run(download);
    ASSERT_TRUE(recorder.errors.isEmpty()) << recorder.errors.join(u'\n').toStdString();
    ASSERT_EQ(items().size(), 1);
    CVItem* item = items().first();
    EXPECT_EQ(item->filename(), QStringLiteral("Ferry Notes.pdf"));
    EXPECT_EQ(item->comments(), server.url(QStringLiteral("/plain.html")).toString());
    EXPECT_EQ(item->userDataDictionary().value(QStringLiteral("displayMode")).toInt(), 1);
    EXPECT_EQ(importGroups, QList<int>{11});
    platform::PDFDocument pdf;
    ASSERT_TRUE(pdf.loadFile(item->absoluteFilename())) << pdf.errorMessage().toStdString();
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_GT(pdf.pagePointSizes().value(0).height(), 1100);
    // The words can be searched, so the page was printed as text and not as a picture. The second
    // phrase sits below the tall block and proves that the bottom was kept.
    EXPECT_TRUE(pdf.findString(QStringLiteral("pier seven")).has_value());
    EXPECT_TRUE(pdf.findString(QStringLiteral("Last boat at midnight")).has_value());
    // Its document information names the program, the page and its address.
    const platform::PDFDocumentInfo info = platform::PDFDocumentInfo::read(item->absoluteFilename());
    EXPECT_EQ(info.creator, HSExtensions::applicationName());
    EXPECT_EQ(info.title, QStringLiteral("Ferry Notes"));
    EXPECT_EQ(info.subject, server.url(QStringLiteral("/plain.html")).toString());
}

TEST_F(DownloadJobTest, FramesetPageIsNotPrinted)
{
    // The server answers the page and its frames normally, yet a PDF job on a frameset has to end
    // in exactly one error, with neither an item nor a file kept.
    server.answer("/set.html", "<html><frameset cols='50%,50%'><frame name=a src=a.html><frame name=b src=a.html></frameset></html>",
                  "text/html");
    server.answer("/a.html", "<html><body>A</body></html>", "text/html");
    auto download = job(QStringLiteral("/set.html"), CVDownloadJob::PDF);
    run(download);
    EXPECT_EQ(recorder.errors, QStringList{QStringLiteral("Saving pages with frames is not supported.")});
    EXPECT_TRUE(items().isEmpty());
    EXPECT_TRUE(libraryFiles(QString()).isEmpty());
}

// Each of these fails with its reason in the row and leaves neither an item nor a file.
TEST_F(DownloadJobTest, FailuresLeaveNoItemAndTellTheReason)
{
    // The redirect leads from a web address to a file URL, which the job refuses as a target.
    server.answerRaw("/to-file", "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    server.answer("/missing", "<html><body>Not here</body></html>", "text/html", "404 Not Found");
    server.answer("/broken.pdf", "oops", "application/pdf", "500 Internal Server Error");
    // Only a few bytes follow the announced 900000000, so the refusal has to rest on the announced
    // length.
    server.answerRaw("/huge.html", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 900000000\r\nConnection: close\r\n\r\n<html>");
    // A page whose server announces no length is measured once it has loaded.
    server.answerRaw("/long.html", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n<html><body><p>"
                                       + QByteArray(20000, 'x') + "</p></body></html>");
    struct Case {
        QString path;
        int action;
        QString reason;
        // Rows that leave this out run with the default limit; /long.html lowers it to 10000, so
        // that its 20000 letters exceed it.
        qint64 maximumSize = CVDownloadJob::DefaultMaximumPageSize;
        // A page that loaded but could not be written ends its job; the row keeps the reason.
        bool ends = false;
        // Only the slow page is meant to run out of time; the others load in any time a busy machine takes.
        int timeLimitMs = 60000;
    };
    // /slow has no registered answer, so the server holds it open and its limit of 1500 ms is what
    // ends the wait.
    const QList<Case> cases{
        {QStringLiteral("/to-file"), CVDownloadJob::WebArchive, QStringLiteral("not a web link")},
        {QStringLiteral("/missing"), CVDownloadJob::WebArchive, QStringLiteral("status 404")},
        {QStringLiteral("/broken.pdf"), CVDownloadJob::PDF, QStringLiteral("status 500")},
        {QStringLiteral("/slow"), CVDownloadJob::WebArchive, QStringLiteral("did not finish loading"),
         CVDownloadJob::DefaultMaximumPageSize, false, 1500},
        {QStringLiteral("/huge.html"), CVDownloadJob::WebArchive, QStringLiteral("larger than")},
        {QStringLiteral("/long.html"), CVDownloadJob::WebArchive, QStringLiteral("larger than"), 10000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The recorder is shared by all rows, so it is emptied to make the count of one error mean
        // this row's.
        recorder = Recorder();
        auto download = job(c.path, c.action);
        download->setTimeLimitMs(c.timeLimitMs);
        download->setMaximumPageSize(c.maximumSize);
        run(download);
        ASSERT_EQ(recorder.errors.size(), 1);
        EXPECT_TRUE(recorder.errors.first().contains(c.reason)) << recorder.errors.first().toStdString();
        EXPECT_TRUE(download->hasFailed());
        // A failed job waits, listed, for the user to stop it.
        EXPECT_EQ(download->isFinished(), c.ends);
        // The two states are opposites: a job that ended by itself is off the list, and one that
        // waits is still on it.
        EXPECT_EQ(CVDownloadManager::sharedManager().downloads().contains(download), !c.ends);
        EXPECT_TRUE(items().isEmpty());
        EXPECT_EQ(download->item(), nullptr);
        // Cancelling finishes a waiting job and takes it off the list; the row that had already
        // ended simply stays finished.
        download->cancel();
        EXPECT_TRUE(download->isFinished());
        EXPECT_FALSE(CVDownloadManager::sharedManager().downloads().contains(download));
    }
    EXPECT_TRUE(importGroups.isEmpty());
    // The store, the Notes folder and lock files belong to the library itself; anything else on
    // disk would be left over from a failed job.
    QStringList stray;
    QDirIterator it(manager.libraryFolderPath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QStringLiteral(".cvlibrary")) && !path.contains(QStringLiteral("/Notes/"))
            && !path.endsWith(QStringLiteral(".lock")))
            stray << path;
    }
    EXPECT_TRUE(stray.isEmpty()) << stray.join(u'\n').toStdString();
}

TEST_F(DownloadJobTest, PlainFileNamedByTheServerStaysInItsFolder)
{
    // The suggested name carries parent steps and an encoded slash, but the saved name has to be a
    // plain filename inside the target folder.
    server.answer("/get", "%PDF-1.4 not really", "application/pdf", "200 OK",
                  "Content-Disposition: attachment; filename=\"../../escape/..%2f/evil.pdf\"\r\n");
    server.answer("/dots", "data", "application/octet-stream", "200 OK", "Content-Disposition: attachment; filename=\"..\"\r\n");
    auto* folder = dynamic_cast<CVFolder*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    ASSERT_TRUE(folder);
    manager.library()->rootFolder()->addFoldersObject(folder);
    folder->setName(QStringLiteral("Harbour"));
    QDir().mkpath(folder->absoluteFilename());
    auto first = job(QStringLiteral("/get"), CVDownloadJob::WebArchive, folder);
    run(first);
    auto second = job(QStringLiteral("/dots"), CVDownloadJob::WebArchive);
    run(second);
    ASSERT_TRUE(recorder.errors.isEmpty()) << recorder.errors.join(u'\n').toStdString();
    ASSERT_EQ(items().size(), 2);
    for (CVItem* item : items()) {
        SCOPED_TRACE(item->filename().toStdString());
        EXPECT_FALSE(item->isPlaceholder());
        EXPECT_FALSE(item->filename().contains(u'/'));
        EXPECT_NE(item->filename(), QStringLiteral(".."));
        EXPECT_TRUE(QFileInfo::exists(item->absoluteFilename()));
        EXPECT_TRUE(manager.isPathInsideLibraryFolder(item->absoluteFilename()));
    }
    // absolutePath() of the file is the directory that holds it, so the file sits directly in
    // Harbour and not in a subfolder.
    EXPECT_EQ(QFileInfo(first->downloadDestination()).absolutePath(), QFileInfo(folder->absoluteFilename()).absoluteFilePath());
    EXPECT_EQ(first->item()->folder(), folder);
    // With ".." unusable, the name falls back to the host of the URL and not to "dots".
    EXPECT_EQ(QFileInfo(second->downloadDestination()).fileName(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(importGroups, (QList<int>{12, 12}));
}

TEST_F(DownloadJobTest, ImportRequestReachesTheManagerAndItsOptionsTheItem)
{
    // Connects the manager to import requests, since performImport() is given no manager to call.
    CVDownloadManager::install();
    server.answer("/note.txt", "hello", "text/plain");
    auto request = CVImportInfo::importInfoWithType(CVImportInfo::WebLink);
    request->setWebContentURL(server.url(QStringLiteral("/note.txt")));
    request->setWebLinkImportAction(CVImportInfo::WebArchive);
    // The name is given without an extension, and the saved file still becomes Greeting.txt.
    request->setSingleItemName(QStringLiteral("Greeting"));
    request->setTagNames({QStringLiteral("harbour")});
    request->setRating(3);
    request->performImport();
    ASSERT_EQ(CVDownloadManager::sharedManager().downloads().size(), 1);
    // The shared pointer keeps the job alive after the manager drops it from its list on
    // finishing.
    std::shared_ptr<CVDownloadJob> download = CVDownloadManager::sharedManager().downloads().first();
    EXPECT_EQ(download->importInfo(), request);
    ASSERT_TRUE(test::runUntil([&] { return download->isFinished() || download->hasFailed(); }, 30000));
    ASSERT_FALSE(download->hasFailed()) << download->error().localizedDescription().toStdString();
    ASSERT_EQ(items().size(), 1);
    CVItem* item = items().first();
    EXPECT_EQ(item->filename(), QStringLiteral("Greeting.txt"));
    EXPECT_EQ(item->rating(), 3);
    EXPECT_EQ(item->tags().size(), 1);
}

// Drops on the lists and the items table, and pasted links, queue their download through the import service.
TEST_F(DownloadJobTest, DroppedLinksReachTheManager)
{
    CVImportRequestService::install();
    CVDownloadManager::install();
    servePage();
    auto* group = dynamic_cast<CVItemGroup*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    ASSERT_TRUE(group);
    group->setName(QStringLiteral("Tides"));
    manager.library()->addGroupsObject(group);
    // A file URL is turned down before anything is queued: the call returns false and the list
    // stays empty.
    EXPECT_FALSE(CVGroupPasteboard::addWebLinkDownload(group, QUrl(QStringLiteral("file:///etc/passwd")), CVDownloadJob::WebArchive));
    EXPECT_TRUE(CVDownloadManager::sharedManager().downloads().isEmpty());
    ASSERT_TRUE(CVGroupPasteboard::addWebLinkDownload(group, server.url(QStringLiteral("/page.html")), CVDownloadJob::WebArchive));
    ASSERT_EQ(CVDownloadManager::sharedManager().downloads().size(), 1);
    std::shared_ptr<CVDownloadJob> download = CVDownloadManager::sharedManager().downloads().first();
    EXPECT_EQ(download->targetGroup(), group);
    EXPECT_EQ(download->defaultAction(), CVDownloadJob::WebArchive);
    ASSERT_TRUE(test::runUntil([&] { return download->isFinished() || download->hasFailed(); }, 60000));
    ASSERT_FALSE(download->hasFailed()) << download->error().localizedDescription().toStdString();
    // The item belongs to the target group and to the library's own group at the same time.
    ASSERT_EQ(group->items().size(), 1);
    EXPECT_EQ(group->items().first()->filename(), QStringLiteral("Tide Tables.webarchive"));
    EXPECT_TRUE(items().contains(group->items().first()));
}

// Needs no library or server: the job is not added to the manager, and only its name is asked for.
TEST(DownloadJobNames, DisplayName)
{
    struct Case {
        QString url;
        QString name;
    };
    // A path of "/" has no last part, so the host is used; a path with a filename gives that name;
    // no path at all gives "Untitled".
    for (const Case& c : QList<Case>{{QStringLiteral("http://example.org/"), QStringLiteral("example.org")},
                                     {QStringLiteral("http://example.org/a/report.pdf"), QStringLiteral("report.pdf")},
                                     {QStringLiteral("http://example.org"), QStringLiteral("Untitled")}}) {
        auto download = CVDownloadJob::downloadJobForURL(QUrl(c.url), nullptr, CVDownloadJob::WebArchive);
        EXPECT_EQ(download->downloadDisplayName(), c.name) << c.url.toStdString();
    }
}
