/*
 * Exercises the web layer: archives in property-list and MHTML form, page loads, stored font
 * settings, the private scheme that serves stored content, the engine's sandbox switch and
 * downloads. The page-loading tests follow one pattern: a recorder is handed to an offscreen view,
 * a load is started, and the test waits until the recorder's count of finished loads passes a
 * known number. Only then are titles, images and frames read back. Pages come from inline HTML,
 * temporary files or a loopback server, so none of them needs an outside network.
 */
#include "platform/core/UserDefaults.h"
#include "platform/web/WebArchive.h"
#include "platform/web/WebPreferences.h"
#include "platform/web/WebContentScheme.h"
#include "platform/web/WebDownload.h"
#include "platform/web/WebEngineSandbox.h"
#include "platform/web/WebFrame.h"
#include "platform/web/WebView.h"
#include "tests/framework/LoopbackHttpServer.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWebEngineSettings>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

using namespace platform;

namespace {

// Encodes an image of one colour as PNG bytes. The images within a test differ in width, so
// naturalWidth tells which one was loaded. The archive test also relies on equal arguments giving
// equal bytes.
QByteArray pngData(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Counts finished loads and gathers failures of the provisional and the committed stage in one
// list. Neither member is reset between loads, so a test that loads twice compares with the
// earlier count.
struct LoadRecorder : WebFrameLoadDelegate {
    int finished = 0;
    QList<Error> failures;
    void didFinishLoad(WebView*, WebFrame*) override { ++finished; }
    void didFailProvisionalLoad(WebView*, const Error& error, WebFrame*) override { failures.append(error); }
    void didFailLoad(WebView*, const Error& error, WebFrame*) override { failures.append(error); }
};

// A view that is never on screen but lays out and renders its page.
std::unique_ptr<WebView> offscreenView(LoadRecorder* recorder)
{
    auto view = std::make_unique<WebView>();
    // Set before show(), which is still needed for layout but must not bring a window onto the
    // screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(640, 480);
    view->show();
    // The view gets a plain pointer to the caller's recorder. Callers declare the recorder before
    // the view, so it is destroyed after it.
    view->setFrameLoadDelegate(recorder);
    return view;
}

// Waits up to 30 seconds for a load beyond the first "before" ones: 0 for a view's first load, 1
// for its second. A failure ends the wait early, and the repeated count check then turns the
// result into false. Failures are never cleared, so an old one also cuts short later waits on the
// same recorder.
bool waitForLoad(LoadRecorder& recorder, int before)
{
    return QTest::qWaitFor([&] { return recorder.finished > before || !recorder.failures.isEmpty(); }, 30000)
        && recorder.finished > before;
}

// Gives 0 for an image element whose picture did not load and -1 when the page has no image at
// that index, so a check for 0 also proves that the element exists.
int imageWidth(WebView& view, int index)
{
    return view.evaluateScript(QStringLiteral("document.images[%1] ? document.images[%1].naturalWidth : -1").arg(index))
        .toInt();
}

} // namespace

TEST(WebArchiveTest, PropertyListAndMhtmlFormsKeepEveryResourceAndFrame)
{
    WebResource main{QByteArray("<html><body><img src=\"a.png\"><iframe name=\"side\" src=\"f.html\"></iframe></body></html>"),
                     QStringLiteral("text/html"), QStringLiteral("http://example.test/dir/page.html"),
                     QStringLiteral("utf-8"), {}, {}};
    // The explicit length counts 1 + 3 + 2 + 1 + 6 = 13 bytes. Without it the array would end at
    // the zero byte in the middle, and the round trips would not cover binary content.
    WebResource image{QByteArray("\x89PNG\r\n\0binary", 13), QStringLiteral("image/png"),
                      QStringLiteral("http://example.test/dir/a.png"), {}, {}, {}};
    WebResource frameMain{QByteArray("<p>frame</p>"), QStringLiteral("text/html"),
                          QStringLiteral("http://example.test/dir/f.html"), {}, QStringLiteral("side"), {}};
    const WebArchive archive(main, {image}, {WebArchive(frameMain)});

    const QVariantMap plist = archive.propertyList();
    EXPECT_EQ(plist.value(WebArchive::MainResourceKey).toMap().value(WebArchive::ResourceURLKey).toString(),
              main.url);
    EXPECT_EQ(plist.value(WebArchive::SubresourcesKey).toList().size(), 1);
    // The frame's name is kept on the main resource of the nested archive and not on the nested
    // archive itself, hence the walk through list, archive and resource.
    EXPECT_EQ(plist.value(WebArchive::SubframeArchivesKey)
                  .toList().value(0).toMap().value(WebArchive::MainResourceKey).toMap()
                  .value(WebArchive::ResourceFrameNameKey).toString(),
              QStringLiteral("side"));
    EXPECT_EQ(WebArchive::fromData(archive.data()), archive);

    // The MHTML round trip is checked by data and addresses; unlike the property-list form, it is
    // not compared as a whole archive.
    const WebArchive back = WebArchive::fromMhtml(archive.toMhtml());
    EXPECT_EQ(back.mainResource().data, main.data);
    EXPECT_EQ(back.mainResource().url, main.url);
    ASSERT_EQ(back.subresources().size(), 1);
    EXPECT_EQ(back.subresources()[0].data, image.data);
    ASSERT_EQ(back.subframeArchives().size(), 1);
    EXPECT_EQ(back.subframeArchives()[0].mainResource().url, frameMain.url);

    Error error;
    // Unreadable bytes give an invalid archive and fill in the error. The MHTML reader is called
    // without an error argument, so there the invalid archive is the sole sign, here for a message
    // that has one plain-text part and no page.
    EXPECT_FALSE(WebArchive::fromData("not a property list", &error).isValid());
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(WebArchive::fromMhtml("Content-Type: text/plain\r\n\r\nhello").isValid());
}

// Values of an archive written into MHTML headers cannot start a header of their own.
TEST(WebArchiveTest, HeaderValuesWithLineBreaksStayInTheirHeader)
{
    const QString url = QStringLiteral("http://example.test/page");
    // The type and the encoding both carry a line break followed by text that would read as a
    // location header. Written out as they are, they would give the main part further addresses
    // beside its own.
    WebResource main{QByteArray("<p>page</p>"), QStringLiteral("text/html\r\nContent-Location: http://evil.test/"),
                     url, QStringLiteral("utf-8\nContent-Location: http://evil.test/2"), {}, {}};
    WebResource image{QByteArray("png"), QStringLiteral("image/png"), QStringLiteral("http://example.test/\r\na.png"), {}, {}, {}};
    const QByteArray mhtml = WebArchive(main, {image}, {}).toMhtml();
    // The pattern begins with a line feed: the text may survive inside the value it came from, but
    // it must not start a line.
    EXPECT_FALSE(mhtml.contains("\nContent-Location: http://evil.test/")) << mhtml.constData();
    const WebArchive back = WebArchive::fromMhtml(mhtml);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.mainResource().url, url);
    EXPECT_EQ(back.mainResource().data, main.data);
    ASSERT_EQ(back.subresources().size(), 1);
    // The line break is dropped and not replaced, so the two halves of the address join up.
    EXPECT_EQ(back.subresources()[0].url, QStringLiteral("http://example.test/a.png"));
}

// A frame part with neither an address nor content (found by fuzzing) is no frame: the archive read from
// MHTML must be the one its property-list form reads back.
TEST(WebArchiveTest, EmptyFramePartIsNoFrame)
{
    // The message has three parts: the page, a frame with an id but an empty body and no address,
    // and a frame with both address and content. One subframe must be left, the last.
    const QByteArray mhtml =
        "Snapshot-Content-Location: http://host.test/page.html\r\n"
        "Content-Type: multipart/related; boundary=\"B\"\r\n\r\n"
        "--B\r\nContent-Type: text/html\r\nContent-Location: http://host.test/page.html\r\n\r\n<p>page</p>\r\n"
        "--B\r\nContent-Type: text/html\r\nContent-ID: <frame-1@x>\r\n\r\n\r\n"
        "--B\r\nContent-Type: text/html\r\nContent-ID: <frame-2@x>\r\nContent-Location: http://host.test/f.html\r\n\r\n"
        "<p>frame</p>\r\n"
        "--B--\r\n";
    const WebArchive archive = WebArchive::fromMhtml(mhtml);
    ASSERT_TRUE(archive.isValid());
    ASSERT_EQ(archive.subframeArchives().size(), 1);
    EXPECT_EQ(archive.subframeArchives()[0].mainResource().url, QStringLiteral("http://host.test/f.html"));
    EXPECT_EQ(WebArchive::fromData(archive.data()), archive);
}

TEST(WebArchiveTest, EngineMhtmlWithQuotedPrintablePagesAndFrameReferences)
{
    // A delimiter line is two dashes plus the boundary, so a boundary with four leading dashes
    // appears with six, and the closing line has two more at its end. The main Content-Type header
    // is folded over three lines, which the reader has to join before it can find the boundary.
    const QByteArray mhtml =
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
        "------B------\r\n";
    const WebArchive archive = WebArchive::fromMhtml(mhtml);
    ASSERT_TRUE(archive.isValid());
    // Decoding turns =3D into an equals sign and =C3=A9 into two UTF-8 bytes, and an equals sign
    // at the end of a line joins it to the next. The frame's cid reference becomes the address of
    // the part with that Content-ID. The line break before the next delimiter belongs to the
    // delimiter and not to the page.
    EXPECT_EQ(archive.mainResource().data,
              QByteArray("<html><body class=\"a\">caf\xC3\xA9 <iframe src=\"http://host.test/inner.html\"></iframe>long "
                         "line</body></html>"));
    ASSERT_EQ(archive.subresources().size(), 1);
    // The base64 body holds a plain word although its type says PNG: the reader hands on the
    // decoded bytes without judging them by type.
    EXPECT_EQ(archive.subresources()[0].data, QByteArray("hello"));
    ASSERT_EQ(archive.subframeArchives().size(), 1);
    EXPECT_EQ(archive.subframeArchives()[0].mainResource().data, QByteArray("<p>inner</p>"));
}

TEST(WebViewTest, LoopbackPageArchivedStoredAndShownWithTheServerStopped)
{
    QTemporaryDir folder;
    const QString archivePath = folder.filePath(QStringLiteral("page.webarchive"));
    QString frameUrl;
    {
        test::LoopbackHttpServer server;
        // Kept beyond the server's life, because the frame archived a second time at the end must
        // still carry this address.
        frameUrl = server.url(QStringLiteral("/dir/frame.html"));
        // One image is named relative to the page and the other from the server's root, so both
        // ways of resolving a reference go through the archive.
        server.setResponse("/dir/page.html",
                           test::LoopbackHttpServer::ok("<html><head><title>Stored Page</title></head><body><p>Hello "
                                                        "archive</p><img src=\"pic.png\"><img src=\"/abs.png\">"
                                                        "<iframe name=\"side\" src=\"frame.html\"></iframe></body></html>",
                                                        "text/html"));
        server.setResponse("/dir/pic.png", test::LoopbackHttpServer::ok(pngData(20, 10, Qt::red), "image/png"));
        server.setResponse("/dir/frame.html",
                           test::LoopbackHttpServer::ok("<html><body><b>Frame words</b></body></html>", "text/html"));
        server.setResponse("/abs.png", test::LoopbackHttpServer::ok(pngData(7, 7, Qt::blue), "image/png"));

        LoadRecorder recorder;
        auto view = offscreenView(&recorder);
        view->mainFrame()->loadRequest(QUrl(server.url(QStringLiteral("/dir/page.html"))));
        ASSERT_TRUE(waitForLoad(recorder, 0));
        EXPECT_EQ(view->mainFrameTitle(), QStringLiteral("Stored Page"));
        EXPECT_EQ(imageWidth(*view, 0), 20);

        Error error;
        const WebArchive archive = view->mainFrame()->webArchive(&error);
        ASSERT_TRUE(archive.isValid()) << error.localizedDescription().toStdString();
        EXPECT_EQ(archive.mainResource().url, server.url(QStringLiteral("/dir/page.html")));
        EXPECT_TRUE(archive.mainResource().data.contains("Hello archive"));
        // The lookup gives a null pointer for an address the archive does not hold, so it is
        // asserted before the next line follows it.
        ASSERT_NE(archive.resourceForUrl(server.url(QStringLiteral("/dir/pic.png"))), nullptr);
        EXPECT_EQ(archive.resourceForUrl(server.url(QStringLiteral("/dir/pic.png")))->data, pngData(20, 10, Qt::red));
        ASSERT_EQ(archive.subframeArchives().size(), 1);
        EXPECT_EQ(archive.subframeArchives()[0].mainResource().frameName, QStringLiteral("side"));
        EXPECT_TRUE(archive.subframeArchives()[0].mainResource().data.contains("Frame words"));
        ASSERT_TRUE(archive.writeToFile(archivePath));
    }

    // The server is gone: everything comes from the file.
    LoadRecorder recorder;
    // A new recorder starts at zero, so the wait below counts this view's load alone.
    auto view = offscreenView(&recorder);
    view->mainFrame()->loadRequest(QUrl::fromLocalFile(archivePath));
    ASSERT_TRUE(waitForLoad(recorder, 0));
    // The view reports the address it was asked for, the archive file, and not the address the
    // page was saved from.
    EXPECT_EQ(view->mainFrameURL(), QUrl::fromLocalFile(archivePath));
    EXPECT_TRUE(view->mainFrame()->bodyInnerHTML().contains(QStringLiteral("Hello archive")));
    EXPECT_EQ(imageWidth(*view, 0), 20);
    EXPECT_EQ(imageWidth(*view, 1), 7);
    // The page holds the word once and in lower case. Finding it twice in capitals shows that
    // findNext ignores case and wraps around.
    EXPECT_TRUE(view->findNext(QStringLiteral("ARCHIVE")));
    EXPECT_TRUE(view->findNext(QStringLiteral("ARCHIVE")));
    EXPECT_FALSE(view->findNext(QStringLiteral("not on the page")));
    // Without wrapping, a single occurrence is found once and then no more.
    EXPECT_TRUE(view->searchFor(QStringLiteral("Hello"), true, true, false));
    EXPECT_FALSE(view->searchFor(QStringLiteral("Hello"), true, true, false));
    EXPECT_FALSE(view->searchFor(QStringLiteral("hello"), true, true, false));

    // Archiving the stored page again gives the original addresses back.
    const WebArchive again = view->mainFrame()->webArchive();
    ASSERT_TRUE(again.isValid());
    EXPECT_TRUE(again.mainResource().url.startsWith(QStringLiteral("http://127.0.0.1:")));
    // Addresses of the private scheme are good only while their content is published, so none may
    // be left in HTML that is to be stored.
    EXPECT_FALSE(again.mainResource().data.contains(WebContentScheme::Name));
    ASSERT_EQ(again.subframeArchives().size(), 1);
    EXPECT_TRUE(again.subframeArchives()[0].mainResource().data.contains("Frame words"));
    EXPECT_EQ(again.subframeArchives()[0].mainResource().url, frameUrl);

    // Completing an archive adds what the page loaded, with the responses kept for it; a frame archive
    // without a name is dropped.
    const QString pic = QUrl(again.mainResource().url).resolved(QUrl(QStringLiteral("pic.png"))).toString();
    // Resolved against the page in /dir, the relative name gives /dir/pic.png, while the leading
    // slash leads to /abs.png at the root.
    const QString abs = QUrl(again.mainResource().url).resolved(QUrl(QStringLiteral("/abs.png"))).toString();
    // Starts with an empty list of subresources, so whatever the completed dictionary lists there
    // was added by the call.
    QVariantMap given{{WebArchive::MainResourceKey, again.mainResource().propertyList()},
                      {WebArchive::SubresourcesKey, QVariantList{}},
                      {WebArchive::SubframeArchivesKey, QVariantList{QVariantMap{
                           {WebArchive::MainResourceKey, QVariantMap{{WebArchive::ResourceURLKey, QStringLiteral("http://x/")}}}}}}};
    const QVariantMap completed = view->mainFrame()->webArchiveDictionaryWithDictionary(
        given, {{pic, QByteArray("archived response")}});
    // Indexed by address, so the checks do not depend on the order in which resources were added.
    QHash<QString, QVariantMap> byUrl;
    for (const QVariant& entry : completed.value(WebArchive::SubresourcesKey).toList())
        byUrl.insert(entry.toMap().value(WebArchive::ResourceURLKey).toString(), entry.toMap());
    ASSERT_TRUE(byUrl.contains(pic));
    ASSERT_TRUE(byUrl.contains(abs));
    EXPECT_EQ(byUrl[pic].value(WebArchive::ResourceResponseKey).toByteArray(), QByteArray("archived response"));
    // Without a response passed in for it, the resource lacks the key altogether instead of
    // holding an empty value.
    EXPECT_FALSE(byUrl[abs].contains(WebArchive::ResourceResponseKey));
    EXPECT_EQ(byUrl[pic].value(WebArchive::ResourceMIMETypeKey).toString(), QStringLiteral("image/png"));
    EXPECT_TRUE(completed.value(WebArchive::SubframeArchivesKey).toList().isEmpty());
    // The dictionary passed in must stay as it was; completing it yields a separate one.
    EXPECT_TRUE(given.value(WebArchive::SubresourcesKey).toList().isEmpty());
}

TEST(WebViewTest, FramesetsAndInlineFramesAndPinchesToTextSize)
{
    LoadRecorder recorder;
    auto view = offscreenView(&recorder);
    // Frames that point to about:blank need no server, so the test is about the frame structure
    // alone.
    view->mainFrame()->loadHTMLString(
        QStringLiteral("<html><frameset cols=\"50%,50%\"><frame name=\"left\" src=\"about:blank\">"
                       "<frame name=\"right\" src=\"about:blank\"></frameset></html>"),
        QUrl());
    ASSERT_TRUE(waitForLoad(recorder, 0));
    EXPECT_TRUE(view->mainFrame()->isFrameset());
    ASSERT_NE(view->mainFrame()->findFrameNamed(QStringLiteral("right")), nullptr);
    EXPECT_TRUE(view->mainFrame()->findFrameNamed(QStringLiteral("right"))->isHostedByFrameElement());

    view->mainFrame()->loadHTMLString(
        QStringLiteral("<html><body><iframe name=\"inline\" src=\"about:blank\"></iframe></body></html>"), QUrl());
    // The recorder is shared by both loads and has counted the frameset already, hence the 1.
    ASSERT_TRUE(waitForLoad(recorder, 1));
    EXPECT_FALSE(view->mainFrame()->isFrameset());
    EXPECT_EQ(view->mainFrame()->childFrames().size(), 1);
    // The bounds come from the page's layout, so a width above 0 is checked before they are used
    // as the rectangle to export. The export is recognised by the signature with which PDF data
    // begins.
    const QRectF bounds = view->mainFrame()->documentBounds();
    EXPECT_GT(bounds.width(), 0);
    EXPECT_TRUE(view->mainFrame()->dataWithPDFInsideRect(bounds).startsWith("%PDF"));

    view->makeTextStandardSize();
    // Pinches add up until they are worth a step. 0.2 alone leaves the text at standard size; 0.1
    // more brings the sum to about 0.3, which changes the size, and the accumulated amount goes
    // back to exactly 0.
    view->magnify(0.2);
    EXPECT_FALSE(view->canMakeTextStandardSize());
    view->magnify(0.1);
    EXPECT_TRUE(view->canMakeTextStandardSize());
    EXPECT_EQ(view->accumulatedMagnification(), 0);
    // At the largest size a pinch has no step left to take, so the amounts stay accumulated: 0.3 +
    // 0.3 = 0.6, where a step would have reset them to 0.
    while (view->canMakeTextLarger())
        view->makeTextLarger();
    view->magnify(0.3);
    view->magnify(0.3);
    EXPECT_DOUBLE_EQ(view->accumulatedMagnification(), 0.6);
}

TEST(WebPreferencesTest, FontsAreKeptInTheSettingsAndOpenViewsFollowAChange)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // What an earlier run saved overrides the built-in values; values of the wrong kind are ignored.
    defaults.setInteger(21, QStringLiteral("KeptFontsWebKitDefaultFontSize"));
    // A key is the identifier followed by the preference's name, so KeptFonts has values of its
    // own. The next two values are unusable, a word for a size and an empty family, so those
    // preferences show the built-in 13 and Courier.
    defaults.setObject(QStringLiteral("DejaVu Serif"), QStringLiteral("KeptFontsWebKitStandardFont"));
    defaults.setObject(QStringLiteral("huge"), QStringLiteral("KeptFontsWebKitDefaultFixedFontSize"));
    defaults.setObject(QString(), QStringLiteral("KeptFontsWebKitFixedFont"));
    WebPreferences* preferences = WebPreferences::preferencesWithIdentifier(QStringLiteral("KeptFonts"));
    EXPECT_EQ(preferences->defaultFontSize(), 21);
    EXPECT_EQ(preferences->standardFontFamily(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(preferences->defaultFixedFontSize(), 13);
    EXPECT_EQ(preferences->fixedFontFamily(), QStringLiteral("Courier"));

    LoadRecorder recorder;
    auto view = offscreenView(&recorder);
    // This view is given no identifier and serves as the control: changes to KeptFonts must not
    // reach it.
    auto other = offscreenView(&recorder);
    view->setPreferencesIdentifier(QStringLiteral("KeptFonts"));
    QWebEngineSettings* settings = view->engineView()->page()->settings();
    QWebEngineSettings* otherSettings = other->engineView()->page()->settings();
    EXPECT_EQ(settings->fontSize(QWebEngineSettings::DefaultFontSize), 21);
    // Noted before the change, because the test does not set the size that a view without the
    // identifier starts with.
    const int otherSize = otherSettings->fontSize(QWebEngineSettings::DefaultFontSize);

    // Each setter must do two things: update the engine settings of the open view and save the
    // value under the identifier's key. No event loop runs before the checks, so neither may be
    // put off.
    preferences->setDefaultFontSize(24);
    preferences->setDefaultFixedFontSize(11);
    preferences->setFixedFontFamily(QStringLiteral("DejaVu Sans Mono"));
    preferences->setStandardFontFamily(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(settings->fontSize(QWebEngineSettings::DefaultFontSize), 24);
    EXPECT_EQ(settings->fontSize(QWebEngineSettings::DefaultFixedFontSize), 11);
    EXPECT_EQ(settings->fontFamily(QWebEngineSettings::FixedFont), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(settings->fontFamily(QWebEngineSettings::StandardFont), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(otherSettings->fontSize(QWebEngineSettings::DefaultFontSize), otherSize);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("KeptFontsWebKitDefaultFontSize")), 24);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("KeptFontsWebKitDefaultFixedFontSize")), 11);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("KeptFontsWebKitFixedFont")), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("KeptFontsWebKitStandardFont")), QStringLiteral("DejaVu Sans"));

    // Nonsense is refused and nothing is written for it.
    preferences->setDefaultFontSize(0);
    preferences->setStandardFontFamily(QStringLiteral("  "));
    // The size is checked in memory and the family in the saved settings; both still hold the last
    // accepted value.
    EXPECT_EQ(preferences->defaultFontSize(), 24);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("KeptFontsWebKitStandardFont")), QStringLiteral("DejaVu Sans"));

    // The view shows stored content until it loads an address: its page still runs no script after a change.
    preferences->setJavaScriptEnabled(true);
    // A second change gives the preferences another occasion to reach the view, and the script
    // setting enabled just before must not come along with it.
    preferences->setDefaultFontSize(25);
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::PluginsEnabled));
}

TEST(WebViewTest, StoredPageRunsNoScriptReadsNoLocalFileAndOpensNoWindow)
{
    QTemporaryDir folder;
    const QString secretPath = folder.filePath(QStringLiteral("secret.png"));
    {
        // The block ends the file object's life, so the bytes are written and the file is closed
        // before a page refers to it. The picture itself is valid, so a width of 0 later means
        // that its load was refused.
        QFile secret(secretPath);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write(pngData(9, 9, Qt::green));
    }
    const QString secretUrl = QUrl::fromLocalFile(secretPath).toString();
    // The page tries an image, a frame and a fetch of the local file, and a new window. The traces
    // are distinct: the title becomes "ran" once the script runs and "read" if the fetch succeeds,
    // and the opener's list grows if a window gets through.
    const QByteArray html = "<html><head><title>Quiet</title></head><body><img src=\"" + secretUrl.toUtf8()
        + "\"><iframe name=\"f\" src=\"" + secretUrl.toUtf8() + "\"></iframe><script>document.title = 'ran';"
          "fetch('" + secretUrl.toUtf8() + "').then(function(){document.title='read';});"
          "window.open('http://127.0.0.1:9/popup');</script></body></html>";
    const QString pagePath = folder.filePath(QStringLiteral("page.html"));
    {
        QFile page(pagePath);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(html);
    }
    QList<QUrl> opened;
    LoadRecorder recorder;
    auto view = offscreenView(&recorder);
    // Records the address instead of opening anything, so an empty list means that the view never
    // asked.
    view->setExternalOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    view->mainFrame()->loadRequest(QUrl::fromLocalFile(pagePath));
    ASSERT_TRUE(waitForLoad(recorder, 0));
    // A script could still change the title or open a window shortly after the load is reported,
    // so the page gets some time before the checks that nothing happened.
    QTest::qWait(300);
    EXPECT_EQ(view->mainFrameTitle(), QStringLiteral("Quiet"));
    EXPECT_EQ(imageWidth(*view, 0), 0);
    EXPECT_TRUE(opened.isEmpty());

    // A live page may run scripts, but a window.open without a click opens nothing either, and the
    // page reaches neither local files nor stored content.
    WebResource storedImage{pngData(5, 5, Qt::red), QStringLiteral("image/png"), QStringLiteral("http://stored.test/i.png"),
                            {}, {}, {}};
    // Makes a stored image available under the private scheme for the live page to try. It is
    // withdrawn at the end of the test, so it does not stay published for the tests that follow.
    const QUrl published = WebContentScheme::publish(WebArchive(storedImage));
    test::LoopbackHttpServer server;
    // The same HTML with the stored image put first: image 0 is now the published one and image 1
    // the local file.
    server.setResponse("/live.html", test::LoopbackHttpServer::ok(
                                         QByteArray(html).replace("<body>", QByteArray("<body><img src=\"" + published.toEncoded() + "\">")),
                                         "text/html"));
    view->mainFrame()->loadRequest(QUrl(server.url(QStringLiteral("/live.html"))));
    ASSERT_TRUE(waitForLoad(recorder, 1));
    // The page's script has run once the title says so; what it tried by then has been refused.
    EXPECT_TRUE(test::runUntil([&] { return view->mainFrameTitle() == QStringLiteral("ran"); }, 60000));
    // The title is "ran" and not "read": scripts do run on this page, but the fetch of the local
    // file has not succeeded.
    EXPECT_EQ(view->mainFrameTitle(), QStringLiteral("ran"));
    EXPECT_EQ(imageWidth(*view, 0), 0);
    EXPECT_EQ(imageWidth(*view, 1), 0);
    EXPECT_TRUE(opened.isEmpty());
    WebContentScheme::withdraw(published);
}

namespace {

// A page in a folder of its own with an image beside it and one in a sub-folder, and, outside the
// folder, an image the page names through "../", through its encoded forms and through a link inside.
struct PageFolder {
    // Removes the whole tree on destruction, so the object has to live as long as a view or the
    // scheme reads from the folder.
    QTemporaryDir root;
    QString folder, page;
    explicit PageFolder(const QByteArray& body)
    {
        // The page's folder is one level below the temporary root, which leaves room for an image
        // that is outside the folder but still cleaned up with the tree.
        folder = root.filePath(QStringLiteral("Page"));
        QDir().mkpath(folder + QStringLiteral("/images"));
        writeFile(folder + QStringLiteral("/beside.png"), pngData(7, 3, Qt::blue));
        writeFile(folder + QStringLiteral("/images/inside.png"), pngData(5, 2, Qt::blue));
        writeFile(root.filePath(QStringLiteral("outside.png")), pngData(9, 9, Qt::green));
        // By its name the link is in the folder, but it leads out of it; comparing path text would
        // not show that, resolving the link does.
        QFile::link(root.filePath(QStringLiteral("outside.png")), folder + QStringLiteral("/link.png"));
        page = folder + QStringLiteral("/page.html");
        writeFile(page, "<html><head><title>Page</title></head><body>" + body + "</body></html>");
    }
    // A function of its own because ASSERT_TRUE returns from where it stands, which needs a void
    // function and cannot be used in a constructor. A failure therefore leaves writeFile only, and
    // the constructor runs on.
    static void writeFile(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
};

} // namespace

// A page read from a file shows the images of its own folder, and nothing outside it loads.
TEST(WebViewTest, PageFromAFileLoadsTheFilesOfItsOwnFolderOnly)
{
    // Images 0 and 1 are in the folder. The other five try to leave it: by plain parent steps,
    // with the slash encoded, with the dots encoded, through the link, and by climbing out of the
    // sub-folder with encoded slashes.
    PageFolder files("<img src=\"beside.png\"><img src=\"images/inside.png\"><img src=\"../outside.png\">"
                     "<img src=\"..%2Foutside.png\"><img src=\"%2e%2e/outside.png\"><img src=\"link.png\">"
                     "<img src=\"images/..%2F..%2F..%2Foutside.png\">");
    LoadRecorder recorder;
    auto view = offscreenView(&recorder);
    view->mainFrame()->loadRequest(QUrl::fromLocalFile(files.page));
    ASSERT_TRUE(waitForLoad(recorder, 0));
    EXPECT_EQ(view->mainFrameTitle(), QStringLiteral("Page"));
    EXPECT_EQ(imageWidth(*view, 0), 7);
    EXPECT_EQ(imageWidth(*view, 1), 5);
    // If the outside picture were loaded, its width would be 9; the refused elements are still on
    // the page and report 0.
    for (int outside = 2; outside <= 6; ++outside)
        EXPECT_EQ(imageWidth(*view, outside), 0) << "image " << outside;
}

// What a served address of a page's folder stands for, as the scheme decides it.
TEST(WebContentSchemeTest, ServesFilesOfThePagesFolderAndRefusesEveryWayOut)
{
    PageFolder files("");
    WebResource main{"<html></html>", QStringLiteral("text/html"), QUrl::fromLocalFile(files.page).toString(), {}, {}, {}};
    // The same page is published with its folder and without one, so the table can show that no
    // file is served unless a folder was named.
    const QUrl published = WebContentScheme::publish(WebArchive(main), files.folder);
    const QUrl withoutFolder = WebContentScheme::publish(WebArchive(main));
    // Scheme and host of the published address are kept and the folder's path is put behind them,
    // percent-encoded except for its slashes. A served address is thus the host followed by the
    // full path of the file.
    const QString base = published.toString(QUrl::RemovePath) + QUrl::toPercentEncoding(files.folder, "/");
    // Answers are given with links resolved, and the temporary directory may itself lie behind a
    // link, so the expected paths start from the canonical folder.
    const QString resolvedFolder = QFileInfo(files.folder).canonicalFilePath();
    // An empty file stands for a refusal. Parent steps are judged by where they end:
    // /images/../beside.png is served because it stays in the folder, while the same steps leading
    // out are refused, encoded or not. Also refused are the folder itself, a sub-folder, a file
    // that does not exist, a name with an encoded zero byte, and a plain file address.
    const struct {
        QString address;
        QString file;
    } cases[] = {
        {base + QStringLiteral("/beside.png"), resolvedFolder + QStringLiteral("/beside.png")},
        {base + QStringLiteral("/images/inside.png"), resolvedFolder + QStringLiteral("/images/inside.png")},
        {base + QStringLiteral("/images/../beside.png"), resolvedFolder + QStringLiteral("/beside.png")},
        {base + QStringLiteral("/../outside.png"), {}},
        {base + QStringLiteral("/..%2Foutside.png"), {}},
        {base + QStringLiteral("/%2e%2e/outside.png"), {}},
        {base + QStringLiteral("/%2E%2E%2Foutside.png"), {}},
        {base + QStringLiteral("/images/%2e%2e/%2e%2e/outside.png"), {}},
        {base + QStringLiteral("/link.png"), {}},
        {base + QStringLiteral("/images"), {}},
        {base, {}},
        {base + QStringLiteral("/missing.png"), {}},
        {base + QStringLiteral("/beside.png%00.html"), {}},
        {withoutFolder.toString(QUrl::RemovePath) + QUrl::toPercentEncoding(files.folder, "/") + QStringLiteral("/beside.png"), {}},
        {QUrl::fromLocalFile(files.folder + QStringLiteral("/beside.png")).toString(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebContentScheme::fileForUrl(QUrl(c.address)), c.file) << c.address.toStdString();
    // Withdrawn before the last check, which asks again for the address that the first row of the
    // table was served.
    WebContentScheme::withdraw(published);
    WebContentScheme::withdraw(withoutFolder);
    EXPECT_TRUE(WebContentScheme::fileForUrl(QUrl(base + QStringLiteral("/beside.png"))).isEmpty())
        << "a withdrawn page's folder is served no longer";
}

// The engine's sandbox is turned off for the root user only, with one log line, and never twice.
TEST(WebEngineSandboxTest, TurnedOffForTheRootUserOnlyWithOneLogLine)
{
    // The environment belongs to the whole process, so both variables are saved here and written
    // back at the end for the tests that follow.
    const QByteArray savedSwitch = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray savedFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // The flags are set but say nothing about the sandbox, so the mere presence of the variable
    // must not count as turned off.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    {
        test::StandardErrorCapture errors;
        // For an ordinary user id the call returns false, sets nothing and prints nothing.
        EXPECT_FALSE(WebEngineSandbox::prepareForUser(1000));
        EXPECT_TRUE(qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"));
        EXPECT_TRUE(errors.text().isEmpty());

        // The result says whether this very call turned the sandbox off. The second call for user
        // 0 finds the switch set and returns false, and the capture still holds a single line.
        EXPECT_TRUE(WebEngineSandbox::prepareForUser(0));
        EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
        EXPECT_FALSE(WebEngineSandbox::prepareForUser(0)) << "already off";
        EXPECT_EQ(errors.text(), WebEngineSandbox::RootLogLine.toUtf8() + '\n');
    }
    {
        // Turned off by whoever started the program: nothing to do, nothing said.
        test::StandardErrorCapture errors;
        // Clears the switch that the block above left at 1, so that --no-sandbox among the flags
        // is the one sign that nothing is left to do.
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
        EXPECT_FALSE(WebEngineSandbox::prepareForUser(0));
        EXPECT_TRUE(qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"));
        EXPECT_TRUE(errors.text().isEmpty());
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", savedSwitch);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", savedFlags);
}

// Started as root with nothing turned off in its environment, the engine shows a page in a process of
// its own, and the log says why its sandbox is off.
TEST(WebEngineSandboxTest, AsRootTheEngineStartsAndShowsAPage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user can start the engine without its sandbox switches";
    // A copy of the environment is changed and given to the child, so the variables of the test
    // process stay as they are.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(test::programPath("web_probe"), {});
    // This also fails when the program could not be started, since there is then nothing to wait
    // for.
    ASSERT_TRUE(probe.waitForFinished(60000)) << "the probe neither showed its page nor ended";
    const QByteArray output = probe.readAllStandardOutput();
    const QByteArray errors = probe.readAllStandardError();
    // Checked before the exit code, which means something only after a normal exit.
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();
    EXPECT_EQ(output, QByteArray("loaded Probe\n"));
    EXPECT_EQ(errors.count(WebEngineSandbox::RootLogLine.toUtf8()), 1) << errors.toStdString();
}

// The check itself, which the engine's own origin rules reach only after theirs: stored content is served
// to the loads the program starts, to stored pages (opaque origins) and to a stored page's own requests,
// never to a page of another origin.
TEST(WebContentSchemeTest, StoredContentIsServedOnlyToItsOwnPageAndTheProgram)
{
    // The two addresses have the same host and differ in path, so each row must give the same
    // answer for both.
    const QUrl page(QStringLiteral("x-corvale-stored://0a1b2c3d4e5f/notes/page.html"));
    const QUrl resource(QStringLiteral("x-corvale-stored://0a1b2c3d4e5f/_r/2"));
    struct Row {
        const char* initiator;
        bool allowed;
    };
    // An initiator has to match in scheme and in the whole host. Comparing only the beginning
    // would let the fifth row through, and comparing hosts without the scheme the sixth.
    const Row rows[] = {
        {"", true},                                       // a load the program starts
        {"null", true},                                   // a stored page's opaque origin
        {"x-corvale-stored://0a1b2c3d4e5f", true},        // the page's own host
        {"x-corvale-stored://ffffffffffff", false},       // another stored page
        {"x-corvale-stored://0a1b2c3d4e5f.evil", false},  // a host that only starts like it
        {"http://0a1b2c3d4e5f", false},                   // the same name on the web
        {"https://example.test", false},
        {"file:///home/user/page.html", false},
        {"x-corvale-stored:", false},                      // the scheme without a host
    };
    for (const Row& row : rows) {
        const QUrl initiator(QString::fromLatin1(row.initiator));
        EXPECT_EQ(WebContentScheme::isRequestAllowed(page, initiator), row.allowed) << row.initiator;
        EXPECT_EQ(WebContentScheme::isRequestAllowed(resource, initiator), row.allowed) << row.initiator;
    }
}

TEST(WebViewTest, OpeningElsewhereIsForClickedWebAndMailLinksOnly)
{
    WebView view;
    QList<QUrl> opened;
    view.setExternalOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    struct Case {
        const char* url;
        bool clicked;
        bool opens;
    };
    // Two conditions must hold together: a web or mail scheme, and a click. The fourth row has the
    // scheme without the click, and the last three have the click with another scheme.
    const Case cases[] = {
        {"http://example.test/", true, true},   {"https://example.test/", true, true},
        {"mailto:a@example.test", true, true}, {"http://example.test/", false, false},
        {"file:///etc/passwd", true, false},   {"x-corvale-item://1", true, false},
        {"javascript:alert(1)", true, false},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the size speaks for this address alone. The return value and
        // the call to the opener have to agree.
        opened.clear();
        EXPECT_EQ(view.openExternally(QUrl(QString::fromLatin1(c.url)), c.clicked), c.opens) << c.url;
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.url;
    }
}

namespace {

// Lists the delegate calls in order and sets one flag for either outcome, so a waiter has a single
// thing to watch. Data is summed up and left out of the list, because the number of chunks may
// vary and the list is compared as a whole.
struct DownloadRecorder : WebDownloadDelegate {
    QString folder;
    QStringList calls;
    WebURLResponse response;
    qint64 received = 0;
    bool ended = false;
    void didReceiveResponse(WebDownload*, const WebURLResponse& r) override
    {
        response = r;
        calls << QStringLiteral("response");
    }
    void decideDestinationWithSuggestedFilename(WebDownload* download, const QString& name) override
    {
        calls << QStringLiteral("destination ") + name;
        // The suggested name is joined to the folder unchanged, so the file stays in the folder
        // only if the download has already cut the name down to its last component.
        download->setDestination(folder + QLatin1Char('/') + name, false);
    }
    void didCreateDestination(WebDownload*, const QString&) override { calls << QStringLiteral("created"); }
    void didReceiveDataOfLength(WebDownload*, qint64 length) override { received += length; }
    void didFinish(WebDownload*) override
    {
        calls << QStringLiteral("finish");
        ended = true;
    }
    void didFail(WebDownload*, const Error& error) override
    {
        calls << QStringLiteral("fail");
        ended = true;
    }
};

} // namespace

TEST(WebDownloadTest, DelegateHearsResponseDestinationDataAndEnd)
{
    QTemporaryDir folder;
    test::LoopbackHttpServer server;
    // The suggested name climbs two folders up, and the announced length of 5 matches the body.
    server.setResponse("/file", "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 5\r\n"
                                "Content-Disposition: attachment; filename=\"../../evil.zip\"\r\nConnection: close\r\n\r\nHELLO");
    DownloadRecorder recorder;
    recorder.folder = folder.path();
    WebDownload download(QUrl(server.url(QStringLiteral("/file"))), &recorder);
    ASSERT_TRUE(download.start());
    // Runs the event loop until the finish or the failure callback sets the flag; the list of
    // calls below then tells which of them it was.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.ended; }, 20000));
    // The parent steps are gone before the delegate is asked, and the file is created only after
    // the destination has been given.
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("response"), QStringLiteral("destination evil.zip"),
                                           QStringLiteral("created"), QStringLiteral("finish")}));
    EXPECT_EQ(recorder.response.statusCode, 200);
    EXPECT_EQ(recorder.response.mimeType, QStringLiteral("application/zip"));
    EXPECT_EQ(recorder.response.expectedContentLength, 5);
    EXPECT_EQ(recorder.received, 5);
    // Reading the plain name inside the folder proves where the bytes ended up.
    QFile file(folder.filePath(QStringLiteral("evil.zip")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("HELLO"));

    DownloadRecorder refused;
    // A local file address is turned down by start() itself: by the time it returns false the
    // delegate has heard the failure, with no response or destination before it.
    WebDownload local(QUrl(QStringLiteral("file:///etc/passwd")), &refused);
    EXPECT_FALSE(local.start());
    EXPECT_EQ(refused.calls, QStringList{QStringLiteral("fail")});
}
