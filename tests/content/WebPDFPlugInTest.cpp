/*
 * Drives the web page editor against a small HTTP server on the local machine and checks what
 * becomes of the library item. A placeholder file holding an address is written into the web pages
 * folder, an item is made for it, and showing its editor loads the page and prints it to a PDF
 * that takes the placeholder's place. A failed load ends in an error page instead, so the tests
 * poll for either outcome before checking names, files and document information. Alerts go to a
 * scripted presenter, whose answer has to be queued before the editor is shown. Two plain tests
 * cover the placeholder format and the writing of PDF information without a library.
 */
#include "content/WebPDFPlugIn/CVWebPDFEditor.h"
#include "content/WebPDFPlugIn/CVWebPDFPlugIn.h"
#include "content/WebPDFPlugIn/CVWebPDFURLFile.h"
#include "content/core/CVPlugInManager.h"
#include "content/CVBuiltInPlugIns.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/pdf/PDFDocumentInfo.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/web/WebFrame.h"
#include "platform/web/WebView.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/framework/LoopbackHttpServer.h"
#include "tests/model/LibraryStoreFixture.h"
#include "tests/support/TestHelpers.h"
#include "util/ApplicationExtensions.h"
#include "util/StringExtensions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A web page's load and print can take long on a busy machine; the limit only ends a hung run.
bool waitUntil(const std::function<bool()>& ready) { return test::runUntil(ready, 60000); }

// Joins the text of all pages without a separator. Both out parameters may be null. A file that
// does not load has no pages, so the text is empty and the caller's text check fails.
QString pdfText(const QString& path, int* pages = nullptr, QSizeF* firstPageSize = nullptr)
{
    QPdfDocument document;
    document.load(path);
    if (pages)
        *pages = document.pageCount();
    if (firstPageSize)
        *firstPageSize = document.pagePointSize(0);
    QString text;
    for (int page = 0; page < document.pageCount(); ++page)
        text += document.getAllText(page).text();
    return text;
}

// Fixture with a fresh library, fixed layout settings and a scripted presenter. A test normally
// calls placeholderItem(), then shown(), then waits on ended(); the editor is a local of the test,
// so it is destroyed before the plug-in and the library.
class WebPDFPlugInTest : public LibraryStoreFixture {
protected:
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        newLibrary();
        // The raw pointer stays behind for queuing answers and reading presentations, while
        // install() takes the ownership and hands back the presenter it replaces.
        script = new platform::ScriptedPresenter;
        previousPresenter = platform::Presenter::install(std::unique_ptr<platform::Presenter>(script));
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        // Fixed fallback sizes, so the layout does not depend on settings stored on the machine.
        // The layout size test expects exactly these 640 by 100 pixels where a placeholder gives
        // too small a size.
        defaults.setFloat(640.0f, QStringLiteral("WebPDFMinWidth"));
        defaults.setFloat(100.0f, QStringLiteral("WebPDFMinHeight"));
    }
    void TearDown() override
    {
        // Putting the earlier presenter back also gives up the scripted one, so script must not be
        // used after this line.
        platform::Presenter::install(std::move(previousPresenter));
        LibraryStoreFixture::TearDown();
    }

    QString webPagesFolder() const { return CVLibraryManager::sharedManager().libraryFolderPathForType(CVWebPageItemType); }

    // Writes the placeholder under the very name the item gets, and does so before the item is
    // made, so that the item's path leads to an existing file once updateAbsoluteFilename() has
    // worked it out.
    CVItem* placeholderItem(const QString& name, const CVWebPDFURLFile& placeholder)
    {
        EXPECT_TRUE(placeholder.writeToFile(webPagesFolder() + QLatin1Char('/') + name));
        CVItem* item = CVItem::itemWithItemType(CVWebPageItemType, name, context.get());
        item->updateAbsoluteFilename();
        return item;
    }
    // Hands the editor to the caller, who has to keep it alive while the page loads and prints.
    // Loading goes on after the return, so nothing about the result can be checked before a wait.
    std::unique_ptr<CVWebPDFEditor> shown(CVItem* item)
    {
        std::unique_ptr<CVWebPDFEditor> editor(static_cast<CVWebPDFEditor*>(plugIn.editorForItem(item)));
        QWidget* view = editor->view();
        // Must be set before show(): the widget then counts as visible and is laid out, but no
        // window appears on the screen.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(700, 500);
        view->show();
        editor->beginDisplay();
        return editor;
    }
    // The editor printed the page (the item is a PDF now) or shows why it could not.
    static bool ended(CVItem* item, CVWebPDFEditor* editor)
    {
        return item->filename().endsWith(QLatin1String(".pdf")) || editor->isShowingError();
    }
    // The error page is itself loaded in a web view, so its text is not there as soon as
    // isShowingError() is true. If the wait runs out, the body is returned as it stands and shows
    // up in the failure message.
    QString errorPageText(CVWebPDFEditor* editor)
    {
        platform::WebView* view = editor->errorWebView();
        waitUntil([view] {
            return !view->isLoading() && view->mainFrame()->bodyInnerHTML().contains(QLatin1String("An error occurred"));
        });
        return view->mainFrame()->bodyInnerHTML();
    }

    CVWebPDFPlugIn plugIn;
    // Not owned: the installed presenter holds it from SetUp() to TearDown().
    platform::ScriptedPresenter* script = nullptr;
    std::unique_ptr<platform::Presenter> previousPresenter;
};

} // namespace

// Covers a round trip through the file, the older form that archives a bare address, a file that
// does not exist, and which pasteboard strings are taken as web pages.
TEST(WebPDFURLFileTest, PlaceholdersReadBackAndTakeWebAddressesOnly)
{
    const QString folder = test::makeTemporaryFolder();
    CVWebPDFURLFile written(QUrl(QStringLiteral("https://example.org/a%20page")));
    written.setMinWidth(800);
    // A fraction, so that a height stored or read as a whole number would be noticed.
    written.setMinHeight(120.5);
    ASSERT_TRUE(written.writeToFile(folder + QStringLiteral("/page.cvpdfurl")));
    const CVWebPDFURLFile read = CVWebPDFURLFile::fromFile(folder + QStringLiteral("/page.cvpdfurl"));
    EXPECT_EQ(read.URL(), written.URL());
    EXPECT_EQ(read.minWidth(), 800);
    EXPECT_EQ(read.minHeight(), 120.5);
    // The web archive placeholder's form: the address alone, no sizes.
    ASSERT_TRUE(platform::KeyedArchiver::archiveRootObject(QUrl(QStringLiteral("http://example.org/")), folder + QStringLiteral("/old.cvpdfurl")));
    const CVWebPDFURLFile old = CVWebPDFURLFile::fromFile(folder + QStringLiteral("/old.cvpdfurl"));
    EXPECT_EQ(old.URL(), QUrl(QStringLiteral("http://example.org/")));
    EXPECT_EQ(old.minWidth(), 0);
    EXPECT_EQ(old.minHeight(), 0);
    // A missing file gives a placeholder with an empty address, not a failure, so callers have to
    // look at URL() to tell.
    EXPECT_TRUE(CVWebPDFURLFile::fromFile(folder + QStringLiteral("/missing.cvpdfurl")).URL().isEmpty());
    EXPECT_TRUE(CVWebPDFURLFile::isPlaceholderPath(QStringLiteral("/a/b.cvpdfurl")));
    // The extension is compared with regard to case.
    EXPECT_FALSE(CVWebPDFURLFile::isPlaceholderPath(QStringLiteral("/a/b.CVPDFURL")));

    struct Case {
        QString string;
        bool accepted;
    };
    // The scheme decides: http and https are accepted, while ftp, file and javascript addresses
    // are refused although they are well-formed.
    for (const Case& c : {Case{QStringLiteral("https://example.org/page"), true}, Case{QStringLiteral("http://example.org"), true},
                          Case{QStringLiteral("ftp://example.org/file"), false}, Case{QStringLiteral("file:///etc/passwd"), false},
                          Case{QStringLiteral("javascript:alert(1)"), false}}) {
        auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        pasteboard->declareTypes({platform::PasteboardType::String}, nullptr);
        pasteboard->setString(c.string, platform::PasteboardType::String);
        EXPECT_EQ(CVWebPDFURLFile::canInitWithPasteboard(*pasteboard), c.accepted) << c.string.toStdString();
        // Both functions have to agree: a refused string gives a null pointer here, never a
        // placeholder with an empty address.
        const auto placeholder = CVWebPDFURLFile::webPDFWithPasteboard(*pasteboard);
        EXPECT_EQ(placeholder != nullptr, c.accepted) << c.string.toStdString();
        if (placeholder) {
            EXPECT_EQ(placeholder->URL(), QUrl(c.string));
            EXPECT_EQ(placeholder->minWidth(), 0);
        }
    }
}

// Rewrites the information of a freshly made PDF and reads it back through two readers, then tries
// the same on a file that is no PDF.
TEST(PDFDocumentInfoTest, InformationIsWrittenIntoThePDFAndABadFileIsLeftAlone)
{
    const QString folder = test::makeTemporaryFolder();
    const QString path = folder + QStringLiteral("/doc.pdf");
    {
        // The inner block matters: the painter is destroyed first and ends the page, then the
        // writer completes the file. Outside it the PDF is whole and can be rewritten.
        QPdfWriter writer(path);
        writer.setCreator(QStringLiteral("Someone else"));
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Words on the page"));
    }
    platform::PDFDocumentInfo info;
    info.creator = QStringLiteral("Corvale");
    // Letters outside ASCII check that the text encoding survives both writing and reading.
    info.subject = QStringLiteral("https://example.org/\u00e9t\u00e9");
    platform::Error error;
    ASSERT_TRUE(platform::writePDFDocumentInfo(path, info, &error)) << error.description().toStdString();
    const platform::PDFDocumentInfo read = platform::PDFDocumentInfo::read(path);
    EXPECT_EQ(read.creator, QStringLiteral("Corvale"));
    EXPECT_EQ(read.subject, info.subject);
    // The page content has to come through the rewriting, not just the information.
    EXPECT_TRUE(pdfText(path).contains(QStringLiteral("Words on the page")));
    // An empty title keeps the one the file has: here none.
    EXPECT_TRUE(read.title.isEmpty());
    // Qt's reader checks the result independently of PDFDocumentInfo::read(), which could
    // otherwise hide an error that it shares with the writing side.
    QPdfDocument document;
    document.load(path);
    EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Creator).toString(), QStringLiteral("Corvale"));

    const QString bad = folder + QStringLiteral("/bad.pdf");
    test::writeFile(bad, "not a PDF at all");
    // On failure the function returns false, fills in the error and leaves the file's bytes as
    // they were.
    EXPECT_FALSE(platform::writePDFDocumentInfo(bad, info, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(test::readFile(bad), QByteArray("not a PDF at all"));
}

// Checks how each side of the layout size is chosen, before anything is loaded.
TEST_F(WebPDFPlugInTest, LayoutSizeComesFromThePlaceholderOrTheSettings)
{
    test::LoopbackHttpServer server(test::LoopbackHttpServer::ok("<html><body>x</body></html>", "text/html"));
    const QUrl url(server.url(QStringLiteral("/")));
    struct Case {
        double width;
        double height;
        QSizeF expected;
    };
    // Width and height are judged separately, and 100 is the smallest value taken. So {100, 0}
    // keeps its width and gets the height of 100 from the settings, while {99, 99} falls back on
    // both sides to 640 by 100.
    const QList<Case> cases = {{800, 100, {800, 100}}, {800, 101, {800, 101}}, {100, 0, {100, 100}},
                               {99, 99, {640, 100}}, {0, 0, {640, 100}}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        CVWebPDFURLFile placeholder(url);
        placeholder.setMinWidth(c.width);
        placeholder.setMinHeight(c.height);
        CVItem* item = placeholderItem(QStringLiteral("size-%1.cvpdfurl").arg(index++), placeholder);
        std::unique_ptr<CVWebPDFEditor> editor(static_cast<CVWebPDFEditor*>(plugIn.editorForItem(item)));
        // Called only to have the view built. Without beginDisplay() the editor stays at its
        // loading view, and its title is still the address.
        editor->view();
        EXPECT_EQ(editor->layoutSize(), c.expected);
        EXPECT_TRUE(editor->isShowingLoadingView());
        EXPECT_EQ(editor->title(), url.toString());
    }
}

// The whole successful path: the page is printed, the item renamed after the page title, the
// placeholder removed, and information, comments and view settings are filled in.
TEST_F(WebPDFPlugInTest, PageBecomesAOnePagePDFWithItsDocumentInformation)
{
    test::LoopbackHttpServer server;
    const QByteArray words = "The quick brown fox prints itself";
    QByteArray body = "<html><head><title>My Page</title><style>body{background:#ffe}</style></head><body><h1>" + words
        + "</h1>";
    // Taller than the window it is laid out in: still one page.
    for (int line = 0; line < 60; ++line)
        body += "<p>Line " + QByteArray::number(line) + "</p>";
    body += "<p>Last line of the page</p></body></html>";
    // The escaped space in the path shows the two spellings apart: the PDF's subject keeps %20,
    // the item's comments get a plain space.
    server.setResponse("/my%20page.html", test::LoopbackHttpServer::ok(body, "text/html"));
    const QUrl url(server.url(QStringLiteral("/my%20page.html")));
    CVWebPDFURLFile placeholder(url);
    placeholder.setMinWidth(800);
    placeholder.setMinHeight(100);
    CVItem* item = placeholderItem(QStringLiteral("127.0.0.1.cvpdfurl"), placeholder);
    // Taken now because the item's path changes once the PDF replaces the placeholder.
    const QString placeholderPath = item->absoluteFilename();

    auto editor = shown(item);
    ASSERT_TRUE(waitUntil([&] { return ended(item, editor.get()); }));
    // The text after << is evaluated only if the check fails, so a successful run does not wait
    // for an error page.
    ASSERT_FALSE(editor->isShowingError()) << errorPageText(editor.get()).toStdString();
    EXPECT_EQ(item->filename(), QStringLiteral("My Page.pdf"));
    EXPECT_TRUE(item->extensionHidden());
    EXPECT_FALSE(QFileInfo::exists(placeholderPath));
    const QString path = item->absoluteFilename();
    EXPECT_EQ(QFileInfo(path).path(), webPagesFolder());

    int pages = 0;
    QSizeF size;
    const QString text = pdfText(path, &pages, &size);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(text.contains(QString::fromLatin1(words))) << text.toStdString();
    // Proves that the bottom of the long page was not cut off.
    EXPECT_TRUE(text.contains(QStringLiteral("Last line of the page")));
    // 800 pixels wide: 600 points.
    EXPECT_NEAR(size.width(), 600, 1);
    // The minimum height of 100 pixels would be 100 * 72 / 96 = 75 points; a larger value shows
    // that the PDF page grew with the content.
    EXPECT_GT(size.height(), 75);

    const platform::PDFDocumentInfo info = platform::PDFDocumentInfo::read(path);
    EXPECT_EQ(info.creator, HSExtensions::applicationName());
    EXPECT_EQ(info.title, QStringLiteral("My Page"));
    EXPECT_EQ(info.subject, url.toString(QUrl::FullyEncoded));
    // The program's own web-page PDF is filed as a web page.
    CVBuiltInPlugIns::installSharedManager();
    // Needs the built-in plug-ins installed by the line above, since they take part in telling the
    // type of a file.
    EXPECT_EQ(CVPlugInManager::sharedManager().itemTypeForFileAtPath(path), CVWebPageItemType);

    // The address joins the comments without its escapes; the PDF view opens at one page, actual size.
    EXPECT_EQ(item->comments(), url.toString(QUrl::FullyEncoded).replace(QStringLiteral("%20"), QStringLiteral(" ")));
    EXPECT_EQ(item->userDataDictionary().value(QStringLiteral("displayMode")).toInt(), 1);
    EXPECT_EQ(item->userDataDictionary().value(QStringLiteral("scaleFactor")).toDouble(), 1.0);
    // The conversion must not leave the editor looking as if it had unsaved changes.
    EXPECT_EQ(editor->changeCount(), 0);
}

// Two addresses are in play: the file name comes from the address asked for, while the PDF's
// subject and the item's comments get the address the redirect led to.
TEST_F(WebPDFPlugInTest, RedirectedPageWithoutTitleKeepsTheAskedAddressAsItsName)
{
    test::LoopbackHttpServer server;
    server.setResponse("/old", "HTTP/1.1 302 Found\r\nLocation: /new.html\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    server.setResponse("/new.html", test::LoopbackHttpServer::ok("<html><body>Moved here</body></html>", "text/html"));
    const QUrl asked(server.url(QStringLiteral("/old")));
    const QUrl target(server.url(QStringLiteral("/new.html")));
    CVItem* item = placeholderItem(QStringLiteral("moved.cvpdfurl"), CVWebPDFURLFile(asked));
    // Comments already present are kept, and the address follows after an empty line.
    item->setComments(QStringLiteral("Read later"));
    auto editor = shown(item);
    ASSERT_TRUE(waitUntil([&] { return ended(item, editor.get()); }));
    ASSERT_FALSE(editor->isShowingError()) << errorPageText(editor.get()).toStdString();
    EXPECT_EQ(item->filename(), HSExtensions::stringSanitizedForFileName(asked.toString()) + QStringLiteral(".pdf"));
    EXPECT_EQ(platform::PDFDocumentInfo::read(item->absoluteFilename()).subject, target.toString());
    EXPECT_EQ(item->comments(), QStringLiteral("Read later\n\n") + target.toString());
    EXPECT_TRUE(pdfText(item->absoluteFilename()).contains(QStringLiteral("Moved here")));
}

// The title comes from the page and holds path separators and parent folder steps. The test leaves
// the exact name open and requires only that it has no slash and that the file lies in the web
// pages folder.
TEST_F(WebPDFPlugInTest, APageTitleNamesTheFileInsideTheItemsFolderOnly)
{
    test::LoopbackHttpServer server(
        test::LoopbackHttpServer::ok("<html><head><title>../../Escape/../Notes</title></head><body>Kept</body></html>", "text/html"));
    CVItem* item = placeholderItem(QStringLiteral("escape.cvpdfurl"), CVWebPDFURLFile(QUrl(server.url(QStringLiteral("/")))));
    auto editor = shown(item);
    ASSERT_TRUE(waitUntil([&] { return ended(item, editor.get()); }));
    ASSERT_FALSE(editor->isShowingError()) << errorPageText(editor.get()).toStdString();
    EXPECT_FALSE(item->filename().contains(QLatin1Char('/')));
    EXPECT_EQ(QFileInfo(item->absoluteFilename()).path(), webPagesFolder());
    EXPECT_TRUE(QFileInfo::exists(item->absoluteFilename()));
}

// Each case must end on the error page with the item's name and placeholder file untouched, so
// that the page can be tried again.
TEST_F(WebPDFPlugInTest, PagesThatCannotBePrintedLeaveThePlaceholder)
{
    test::LoopbackHttpServer server;
    server.setResponse("/frames.html", test::LoopbackHttpServer::ok(
                                           "<html><frameset cols=\"50%,50%\"><frame src=\"a.html\"><frame src=\"b.html\"></frameset></html>",
                                           "text/html"));
    // Both frames can be loaded, so the refusal is due to the frameset and not to a missing part.
    server.setResponse("/a.html", test::LoopbackHttpServer::ok("<html><body>A</body></html>", "text/html"));
    server.setResponse("/b.html", test::LoopbackHttpServer::ok("<html><body>B</body></html>", "text/html"));
    // The 404 answer has an HTML body that could be shown and printed; the status has to count as
    // a failure all the same.
    server.setResponse("/missing.html", "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot found");
    // A port nothing listens on.
    quint16 closedPort = 0;
    {
        // Exists only to learn a port number that was free a moment ago; the end of the block
        // stops the server before the address is used.
        test::LoopbackHttpServer gone;
        closedPort = gone.port();
    }
    // The field shown is the specific sentence expected on the error page. Cases without one check
    // the general sentence only, as the wording of network errors is not fixed here.
    struct Case {
        QString name;
        QUrl url;
        QString shown;
    };
    const QList<Case> cases = {
        {QStringLiteral("frames"), QUrl(server.url(QStringLiteral("/frames.html"))), QStringLiteral("Saving pages with frames is not supported.")},
        {QStringLiteral("missing"), QUrl(server.url(QStringLiteral("/missing.html"))), QString()},
        {QStringLiteral("unreachable"), QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)), QString()},
        {QStringLiteral("not-web"), QUrl(QStringLiteral("file:///etc/passwd")), QStringLiteral("URL is not a web page.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        CVItem* item = placeholderItem(c.name + QStringLiteral(".cvpdfurl"), CVWebPDFURLFile(c.url));
        const QString placeholderPath = item->absoluteFilename();
        auto editor = shown(item);
        ASSERT_TRUE(waitUntil([&] { return ended(item, editor.get()); }));
        EXPECT_TRUE(editor->isShowingError());
        const QString page = errorPageText(editor.get());
        EXPECT_TRUE(page.contains(QStringLiteral("An error occurred trying to load the web page."))) << page.toStdString();
        if (!c.shown.isEmpty())
            EXPECT_TRUE(page.contains(c.shown)) << page.toStdString();
        EXPECT_EQ(item->filename(), c.name + QStringLiteral(".cvpdfurl"));
        EXPECT_TRUE(QFileInfo::exists(placeholderPath));
        // The cases share one folder, so this also catches a PDF left behind by an earlier case.
        EXPECT_TRUE(QDir(webPagesFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
    }
}

// Content that is not a page raises an alert besides the error page, and with the answer queued
// here the item ends up in the trash folder.
TEST_F(WebPDFPlugInTest, ContentThatIsNoPageIsOfferedForDownloadAndThePlaceholderGoesToTheTrash)
{
    test::LoopbackHttpServer server;
    server.setResponse("/file.bin", test::LoopbackHttpServer::ok(QByteArray(2000, 'x'), "application/octet-stream"));
    CVItem* item = placeholderItem(QStringLiteral("binary.cvpdfurl"), CVWebPDFURLFile(QUrl(server.url(QStringLiteral("/file.bin")))));
    // Queued before the editor is shown, because the alert comes up while the test is waiting.
    script->answerAlert(platform::Alert::SecondButtonReturn);
    auto editor = shown(item);
    // Waiting on ended() would not do: it is satisfied by the error page alone, perhaps before the
    // alert has been recorded.
    ASSERT_TRUE(waitUntil([&] { return editor->isShowingError() && !script->presentations().isEmpty(); }));
    EXPECT_EQ(script->presentations().last().messageText,
              QStringLiteral("This URL cannot be saved as a PDF because it is not a web page."));
    EXPECT_TRUE(errorPageText(editor.get()).contains(QStringLiteral("URL is not a web page.")));
    // Stops the test before the next line would use a null folder.
    ASSERT_NE(item->folder(), nullptr);
    EXPECT_TRUE(item->folder()->isTrashFolder());
    EXPECT_TRUE(QDir(webPagesFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
}
