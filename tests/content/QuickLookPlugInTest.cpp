/*
 * Runs files through the Quick Look preview path and checks which viewer each one ends up in,
 * including what happens when a renderer fails, hangs or refuses. Some tests put a file in the
 * library and look at an editor's view; others drive a CVQuickLookView, a preview manager or
 * generatePreview() directly, and a few lay out the display views alone. Results arrive through
 * the event loop, so checks follow waitForPreview() or runUntil(). The decoder path, note
 * generator, renderer and time limit are shared by the whole process, and a test that changes one
 * has to put it back.
 */
#include "content/QuickLookPlugIn/CVMailMessage.h"
#include "content/QuickLookPlugIn/CVQuickLookEditor.h"
#include "content/QuickLookPlugIn/CVQuickLookPlugIn.h"
#include "content/QuickLookPlugIn/CVQuickLookView.h"
#include "content/QuickLookPlugIn/CVNoPreviewView.h"
#include "content/QuickLookPlugIn/CVQLWebContainerView.h"
#include "content/QuickLookPlugIn/CVQuickLookPreviewManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/ApplicationFolders.h"
#include "platform/desktop/PictureDecoderProcess.h"
#include "platform/text/TextDocumentIO.h"
#include "platform/web/WebArchive.h"
#include "platform/web/WebFrame.h"
#include "platform/web/WebView.h"
#include "util/StringExtensions.h"
#include "util/ui/CVPageView.h"
#include "content/CVBuiltInPlugIns.h"
#include "platform/desktop/FreedesktopThumbnailer.h"
#include "platform/media/Movie.h"
#include "platform/media/MoviePlayerView.h"
#include "tests/content/MovieFixture.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFView.h"
#include "content/core/CVPlugInManager.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/model/LibraryStoreFixture.h"
#include "util/CVDataSizeFormatter.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <future>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QThreadPool>
#include <QtEndian>
#include <QImage>
#include <QImageWriter>

#include <atomic>
#include <thread>

namespace {

// The HTML part comes first and the plain one second, so a reader that simply took the first part
// would fail. The subject is an encoded word in which an underscore stands for a space, and the
// body is quoted-printable Latin-1, where =E9 is é; header and body thus need different decoding.
const QByteArray mail = "From: Ann Example <ann@example.org>\r\n"
                        "To: bo@example.org\r\n"
                        "Subject: =?UTF-8?Q?Caf=C3=A9_plans?=\r\n"
                        "Date: Tue, 01 Dec 2026 10:00:00 +0000\r\n"
                        "MIME-Version: 1.0\r\n"
                        "Content-Type: multipart/alternative; boundary=\"b\"\r\n"
                        "\r\n"
                        "--b\r\n"
                        "Content-Type: text/html; charset=utf-8\r\n\r\n"
                        "<p>html</p>\r\n"
                        "--b\r\n"
                        "Content-Type: text/plain; charset=iso-8859-1\r\n"
                        "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                        "Meet at the caf=E9 at noon.\r\n"
                        "--b--\r\n";

// Adds a library, the decoder program and the plug-in under test to the library fixture, so that a
// test can go from bytes to a finished preview with editorForFile().
class QuickLookPlugInTest : public LibraryStoreFixture {
protected:
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        newLibrary();
        // Pictures and PDF documents are opened by the decoder program first, as in the installed program.
        platform::PictureDecoderProcess::setDecoderPath(test::programPath("corvale-render"));
    }
    void TearDown() override
    {
        // The path is a process-wide setting, so it is cleared before the base fixture is torn
        // down and does not reach tests outside this class.
        platform::PictureDecoderProcess::setDecoderPath(QString());
        LibraryStoreFixture::TearDown();
    }
    // Writes the bytes into the library's document folder, makes an item for them and returns an
    // editor whose preview has finished loading. The file must be written and the item's path
    // updated before the editor is made, because nothing afterwards asks for the preview again.
    std::unique_ptr<CVQuickLookEditor> editorForFile(const QString& name, const QByteArray& contents)
    {
        const QString folder = CVLibraryManager::sharedManager().libraryFolderPathForType(CVDocumentItemType);
        test::writeFile(folder + QLatin1Char('/') + name, contents);
        CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, name, context.get());
        item->updateAbsoluteFilename();
        // The caller owns the editor. The static cast relies on plugIn being the Quick Look
        // plug-in, whose editors are of this type; with another plug-in here it would be undefined
        // behaviour.
        std::unique_ptr<CVQuickLookEditor> editor(static_cast<CVQuickLookEditor*>(plugIn.editorForItem(item)));
        editor->view()->resize(480, 360);
        waitForPreview(*editor->quickLookView());
        return editor;
    }
    // Runs the event loop until the view stops loading, for at most ten seconds. Sleeping instead
    // would not work, since the result is delivered by events on this thread.
    static void waitForPreview(CVQuickLookView& view)
    {
        QElapsedTimer timer;
        timer.start();
        while (view.isLoading() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A failed ASSERT leaves just this helper, not the test that called it. After a timeout
        // editorForFile() still returns its editor, and the checks that follow run against an
        // unfinished view.
        ASSERT_FALSE(view.isLoading());
    }
    // A member of the fixture, so it outlives the editors, which are locals of the test bodies.
    CVQuickLookPlugIn plugIn;
};

} // namespace

TEST_F(QuickLookPlugInTest, MailMessagesShowHeadersAboveTheirText)
{
    const auto message = CVMailMessage::messageFromData(mail);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->from, QStringLiteral("Ann Example <ann@example.org>"));
    EXPECT_EQ(message->to, QStringLiteral("bo@example.org"));
    EXPECT_EQ(message->subject, QStringLiteral("Café plans"));
    EXPECT_TRUE(message->date.startsWith(QStringLiteral("2026-12-01")));
    EXPECT_EQ(message->text.trimmed(), QStringLiteral("Meet at the café at noon."));

    // The mail program's own file: byte count, message, property list.
    const QByteArray emlx = QByteArray::number(mail.size()) + "\n" + mail + "<?xml version=\"1.0\"?><plist/>";
    // The count in front of the message tells the reader where it ends. Without respecting it, the
    // property list would be taken for a part of the mail.
    const auto editor = editorForFile(QStringLiteral("Saved.emlx"), emlx);
    CVQuickLookView* view = editor->quickLookView();
    ASSERT_EQ(view->kind(), CVQuickLookView::Kind::MailMessage);
    EXPECT_FALSE(view->webContainerView()->headerViewHidden());
    // Read back from the loaded page, so this tests the text the header really displays and not
    // just the parsed fields.
    const QString header = view->webContainerView()->headerView()->evaluateScript(QStringLiteral("document.body.innerText")).toString();
    EXPECT_TRUE(header.contains(QStringLiteral("Café plans"))) << header.toStdString();
    const QString body = view->webContainerView()->contentView()->evaluateScript(QStringLiteral("document.body.innerText")).toString();
    EXPECT_EQ(body.trimmed(), QStringLiteral("Meet at the café at noon."));
    EXPECT_FALSE(body.contains(QStringLiteral("plist")));
    saveEditorShot(editor->view(), QStringLiteral("mail-preview"));
    // The body starts no higher than the minimum header height, so the header cannot cover its
    // first lines.
    EXPECT_GE(view->webContainerView()->contentView()->y(), CVQLWebContainerView::MinimumHeaderHeight);

    // Not a message after all: shown as text, never lost.
    EXPECT_FALSE(CVMailMessage::messageFromData("just some words\n"));
    EXPECT_FALSE(CVMailMessage::messageFromData(QByteArray()));
    // The .eml name alone does not make a mail preview: when parsing fails, the same bytes fall
    // through to the plain text kind.
    EXPECT_EQ(editorForFile(QStringLiteral("Odd.eml"), "just some words\n")->quickLookView()->kind(),
              CVQuickLookView::Kind::Text);
}

TEST_F(QuickLookPlugInTest, EachKindOfFileGetsItsPreview)
{
    // The picture is encoded in memory because it is later stored under a name that does not
    // reveal its type.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QImageWriter(&png, "png").write(image);

    const auto text = editorForFile(QStringLiteral("Notes.log"), "line one\nline two\n");
    EXPECT_EQ(text->quickLookView()->kind(), CVQuickLookView::Kind::Text);
    EXPECT_EQ(text->quickLookView()->previewType(), CVQuickLookPreviewOperation::PlainTextType);
    EXPECT_EQ(text->quickLookView()->text(), QStringLiteral("line one\nline two\n"));
    EXPECT_TRUE(text->canZoomPreviewIn());
    text->zoomPreviewIn();
    text->zoomPreviewActualSize();

    // A web page is shown as a page by the web engine: its scripts do not run.
    const auto page = editorForFile(QStringLiteral("Page.html"),
                                    "<html><head><script>document.title='ran'</script></head><body><h1>Menu</h1>"
                                    "<p>Soup &amp; bread</p></body></html>");
    ASSERT_EQ(page->quickLookView()->kind(), CVQuickLookView::Kind::Web);
    EXPECT_EQ(page->quickLookView()->currentDisplay(), page->quickLookView()->standaloneWebView());
    platform::WebView* web = page->quickLookView()->standaloneWebView();
    // The text is taken from the page after parsing, so the entity &amp; has become a plain
    // ampersand. simplified() turns the line breaks between heading and paragraph into single
    // spaces.
    EXPECT_EQ(web->evaluateScript(QStringLiteral("document.body.innerText")).toString().simplified(),
              QStringLiteral("Menu Soup & bread"));
    // The page's own script would have set the title to ran. The program can still evaluate
    // scripts in the page, which is how this check works at all.
    EXPECT_NE(web->evaluateScript(QStringLiteral("document.title")).toString(), QStringLiteral("ran"));
    // The search ignores case, so BREAD finds bread. The word script occurs in the file only as
    // markup, so the next search must find nothing.
    EXPECT_TRUE(web->findNext(QStringLiteral("BREAD")));
    EXPECT_FALSE(web->findNext(QStringLiteral("script")));

    // Text that is not UTF-8 is read as Latin-1.
    const auto latin1 = editorForFile(QStringLiteral("Old.txt"), "caf\xe9\n");
    EXPECT_EQ(latin1->quickLookView()->kind(), CVQuickLookView::Kind::Text);
    EXPECT_EQ(latin1->quickLookView()->text(), QStringLiteral("café\n"));

    // The .dat ending says nothing about a picture, so the kind has to be recognised from the PNG
    // bytes.
    const auto picture = editorForFile(QStringLiteral("Picture.dat"), png.data());
    EXPECT_EQ(picture->quickLookView()->kind(), CVQuickLookView::Kind::Image);
    EXPECT_EQ(picture->quickLookView()->image().size(), QSize(30, 20));

    // The length 4 is passed explicitly because the data starts with a zero byte, at which a plain
    // string literal would end. Repeated 300 times it makes the 1200 bytes that the size line must
    // show.
    const auto binary = editorForFile(QStringLiteral("Blob.xyz"), QByteArray("\x00\x01\x02\xff", 4).repeated(300));
    EXPECT_EQ(binary->quickLookView()->kind(), CVQuickLookView::Kind::Icon);
    saveEditorShot(binary->view(), QStringLiteral("icon-preview"));
    const QString facts = binary->quickLookView()->text();
    EXPECT_TRUE(facts.startsWith(QStringLiteral("Blob.xyz\n"))) << facts.toStdString();
    // The expected size is produced by the same formatter the program has, so the check holds
    // whatever units or separators it chooses.
    EXPECT_TRUE(facts.contains(CVDataSizeFormatter().stringForObjectValue(1200))) << facts.toStdString();
    EXPECT_TRUE(facts.contains(QStringLiteral("Last Modified: "))) << facts.toStdString();
    EXPECT_FALSE(binary->quickLookView()->noPreviewView()->icon().isNull());
    // The item's icon, read when it announces a change (reading it announces it again), takes its place.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVItem::CVItemIconDidChangeNotification, binary->item());
    EXPECT_FALSE(binary->quickLookView()->noPreviewView()->icon().isNull());
    // There is nothing to enlarge in an icon display, so zooming is refused here although the text
    // preview above allowed it.
    EXPECT_FALSE(binary->canZoomPreviewIn());
    EXPECT_TRUE(binary->saveItem());
}

namespace {

// Numbers its paragraphs from 0, so that a search for one of them can be checked exactly. The size
// \fs24 counts half points and means 12 points.
QByteArray longRtf(int paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 ";
    for (int i = 0; i < paragraphs; ++i)
        rtf += "Paragraph " + QByteArray::number(i) + " of the note, long enough to wrap across the page once.\\par\n";
    return rtf + "}";
}

// Lays the text out in the test's own process to obtain the expected page count, so no number has
// to be written down that would change with the fonts installed.
int pagesOfRtf(const QByteArray& rtf)
{
    platform::AttributedString text;
    platform::TextDocumentIO::readData(rtf, {}, &text);
    CVPageView pageView(CVPageView::pageRect());
    pageView.setAttributedString(text);
    return pageView.numPages();
}

} // namespace

// Notes and rich text are laid out in pages as printed and shown as a PDF of those pages.
TEST_F(QuickLookPlugInTest, NotesAndRichTextArePreviewedAsTheirPrintedPages)
{
    const QByteArray rtf = longRtf(120);
    const int pages = pagesOfRtf(rtf);
    // Makes sure that the sample really runs over several pages; with a single page the comparison
    // of page counts would prove little.
    ASSERT_GE(pages, 3);
    const QString notes = CVLibraryManager::sharedManager().libraryFolderPathForType(CVNoteItemType);
    // A note is a folder with its text in TXT.rtf, so the folder must exist before the file is
    // written. The item made below is named after the folder.
    QDir().mkpath(notes + QStringLiteral("/Plans.cvnote"));
    test::writeFile(notes + QStringLiteral("/Plans.cvnote/TXT.rtf"), rtf);
    CVItem* note = CVItem::itemWithItemType(CVNoteItemType, QStringLiteral("Plans.cvnote"), context.get());
    note->updateAbsoluteFilename();
    // Laid out by the note generator in a process of its own, and, without it, in the program.
    for (const QString& generator : {test::programPath("corvale-quicklook"), QString()}) {
        SCOPED_TRACE(generator.toStdString());
        // The setting applies to previews made after it, so it is changed before the view gets its
        // item. Each round has a view of its own, so that nothing from the first is shown in the
        // second.
        CVQuickLookPreviewOperation::setNoteGeneratorPath(generator);
        CVQuickLookView view;
        view.resize(480, 360);
        view.setItem(note);
        waitForPreview(view);
        ASSERT_EQ(view.kind(), CVQuickLookView::Kind::PDF);
        EXPECT_EQ(view.previewType(), CVQuickLookPreviewOperation::PDFType);
        ASSERT_TRUE(view.pdfView()->pdfDocument());
        // Both ways of laying out the note must break it into the same number of pages as the
        // local layout did.
        EXPECT_EQ(view.pdfView()->pdfDocument()->pageCount(), pages);
        EXPECT_EQ(view.pdfView()->pdfDocument()->pagePointSize(0).toSize(), CVPageView::pageRect().size().toSize());
        // The space after the 7 keeps paragraphs 70 to 79 from matching. The capitals show that
        // the search ignores case, while the selection keeps the spelling of the document.
        view.highlightOccurrencesOfSearchString(QStringLiteral("PARAGRAPH 7 "));
        EXPECT_EQ(view.selectedText(), QStringLiteral("Paragraph 7 "));
    }

    // A generator that crashes costs only the preview, with a log line.
    const QString crashing = test::makeTemporaryFolder() + QStringLiteral("/crashing-generator");
    // The script sends the signal to its own shell, so the process ends by a crash and not with an
    // ordinary exit code.
    test::writeFile(crashing, "#!/bin/sh\nkill -SEGV $$\n");
    // Without the execute permission the generator could not be started at all, and the test would
    // cover a failed start in place of a crash.
    QFile::setPermissions(crashing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    CVQuickLookPreviewOperation::setNoteGeneratorPath(crashing);
    {
        // The capture lives in a block of its own, so it ends with the broken preview and does not
        // take in the output of the steps after it.
        test::StandardErrorCapture log;
        CVQuickLookView view;
        view.setItem(note);
        waitForPreview(view);
        EXPECT_EQ(view.kind(), CVQuickLookView::Kind::Icon);
        EXPECT_TRUE(QString::fromUtf8(log.text()).contains(QStringLiteral("Unknown error running task to generate preview")))
            << log.text().toStdString();
    }
    // Drops the crashing generator, which would otherwise also be given the rich text file below.
    CVQuickLookPreviewOperation::setNoteGeneratorPath(QString());

    const auto rich = editorForFile(QStringLiteral("Letter.rtf"), longRtf(2));
    EXPECT_EQ(rich->quickLookView()->kind(), CVQuickLookView::Kind::PDF);
}

namespace {

QByteArray pngOfSize(int width, int height)
{
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QImageWriter(&png, "png").write(image);
    return png.data();
}

// The PNG's header made to claim another size (its checksum mended), the pixels left as they are.
QByteArray pngClaimingSize(QByteArray png, quint32 width, quint32 height)
{
    // Width and height are big-endian numbers at offsets 16 and 20: the signature takes 8 bytes,
    // and the length and name of the first chunk take 4 each.
    qToBigEndian<quint32>(width, png.data() + 16);
    qToBigEndian<quint32>(height, png.data() + 20);
    quint32 crc = 0xffffffff;
    // The checksum covers the chunk's name and its 13 data bytes but not its length, so it runs
    // over the 17 bytes from 12 to 28.
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        // Handles one bit per round. The expression 0u - (crc & 1) is all ones when the lowest bit
        // is set and zero otherwise, so the constant is mixed in only for a set bit, without a
        // branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    // The complement goes into the four bytes right after the data, at 29. With a wrong checksum a
    // decoder could reject the file as damaged before looking at its size.
    qToBigEndian<quint32>(~crc, png.data() + 29);
    return png;
}

} // namespace

// Web archives show as pages with their own pictures; nothing outside the page is loaded from the disk.
TEST_F(QuickLookPlugInTest, WebArchivesShowAsPagesThatReachNoLocalFiles)
{
    const QString outside = test::makeTemporaryFolder();
    // This picture is 17 pixels wide, so a local load that succeeded would show up as a natural
    // width of 17 below.
    test::writeFile(outside + QStringLiteral("/secret.png"), pngOfSize(17, 9));
    const QByteArray html = "<html><body><h1>Stored page</h1><img id='own' src='https://example.org/dot.png'>"
                            "<img id='local' src='" + QUrl::fromLocalFile(outside + QStringLiteral("/secret.png")).toEncoded() +
                            "'><object data='x.swf' type='application/x-shockwave-flash'></object></body></html>";
    platform::WebResource main {html, QStringLiteral("text/html"), QStringLiteral("https://example.org/"), QStringLiteral("UTF-8")};
    // Stored under the very address the page's first image names, so it can be shown from the
    // archive without going to the network.
    platform::WebResource dot {pngOfSize(31, 7), QStringLiteral("image/png"), QStringLiteral("https://example.org/dot.png")};
    const platform::WebArchive archive(main, {dot});
    const QString folder = CVLibraryManager::sharedManager().libraryFolderPathForType(CVWebPageItemType);
    QDir().mkpath(folder);
    ASSERT_TRUE(archive.writeToFile(folder + QStringLiteral("/Stored.webarchive")));
    // The archive's bytes are read back and stored again by editorForFile() as a document, since
    // the preview under test is that of a document item.
    const auto editor = editorForFile(QStringLiteral("Stored.webarchive"), test::readFile(folder + QStringLiteral("/Stored.webarchive")));
    CVQuickLookView* view = editor->quickLookView();
    ASSERT_EQ(view->kind(), CVQuickLookView::Kind::Web);
    platform::WebView* web = view->standaloneWebView();
    // An image can arrive after the page counts as loaded, so the width is polled until it is the
    // 31 of the stored picture.
    EXPECT_TRUE(test::runUntil([&] {
        return web->evaluateScript(QStringLiteral("document.getElementById('own').naturalWidth")).toInt() == 31;
    }));
    // Asked only after the page's own picture has loaded. A natural width of 0 means that the
    // image has no picture data.
    EXPECT_EQ(web->evaluateScript(QStringLiteral("document.getElementById('local').naturalWidth")).toInt(), 0);
    EXPECT_EQ(web->evaluateScript(QStringLiteral("navigator.plugins.length")).toInt(), 0);
    EXPECT_FALSE(web->mainFrameURL().isEmpty());
    saveEditorShot(editor->view(), QStringLiteral("webarchive-preview"));
}

// An inline picture a preview names by "cid:" is written into the preview's own folder and shown from
// there; the folder goes with the next item.
TEST_F(QuickLookPlugInTest, InlineAttachmentsShowFromThePreviewFolder)
{
    const QString folder = test::makeTemporaryFolder();
    const QString path = folder + QStringLiteral("/Message.eml");
    // The content does not matter; the file has to exist so that the view's own preview of it
    // finishes before the test delivers another one.
    test::writeFile(path, "x");
    CVQuickLookView view;
    view.resize(400, 300);
    view.setPath(path);
    waitForPreview(view);
    // A preview is built by hand in the form a renderer returns. The attachment is keyed by its
    // bare identifier, part1@x, while the page refers to it with cid: in front.
    const QVariantMap attachment {{CVQuickLookPreviewOperation::AttachmentDataKey, pngOfSize(13, 5)},
                                  {CVQuickLookPreviewOperation::MIMETypeKey, QStringLiteral("image/png")}};
    const QVariantMap properties {{CVQuickLookPreviewOperation::MIMETypeKey, QStringLiteral("text/html")},
                                  {CVQuickLookPreviewOperation::AttachmentsKey, QVariantMap {{QStringLiteral("part1@x"), attachment}}}};
    const QVariantMap preview {{CVQuickLookPreviewOperation::DataKey, QByteArray("<p>Hi <img id='pic' src='cid:part1@x'></p>")},
                               {CVQuickLookPreviewOperation::TypeKey, CVQuickLookPreviewOperation::HTMLType},
                               {CVQuickLookPreviewOperation::FilenameKey, path},
                               {CVQuickLookPreviewOperation::PropertiesKey, properties}};
    // Calls the delegate method as a finished operation would, with a null operation. The file
    // name in the preview is the path the view was given, so the result belongs to what it is
    // showing.
    view.previewOperationDidLoadPreview(nullptr, preview);
    ASSERT_TRUE(test::runUntil([&] { return view.kind() == CVQuickLookView::Kind::Web; }, 10000));
    // The view's own table uses the full cid: address as its key, so a look-up with the bare
    // identifier would find nothing.
    const QString written = view.attachmentFiles().value(QStringLiteral("cid:part1@x"));
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(HSExtensions::pathHasPrefix(written, view.webContentTemporaryPath()));
    // The identifier has no file ending, so .png must have come from the attachment's type.
    EXPECT_TRUE(QFileInfo(written).fileName().endsWith(QStringLiteral(".png")));
    EXPECT_TRUE(test::runUntil([&] {
        return view.standaloneWebView()->evaluateScript(QStringLiteral("document.getElementById('pic').naturalWidth")).toInt() == 13;
    }));
    // Copied before the cancel, so that the test still knows which folder to look for afterwards.
    const QString temporary = view.webContentTemporaryPath();
    view.cancelPreview();
    EXPECT_FALSE(QFileInfo::exists(temporary));
}

// No preview is made of encrypted items, their files or the copies decrypted for viewing; pictures too
// large to decode give none either, with a log line.
TEST_F(QuickLookPlugInTest, PrivateFilesAndHugePicturesHaveNoPreview)
{
    const QString folder = test::makeTemporaryFolder();
    // The contents are ordinary text, so only the name can be the reason for refusing this file.
    test::writeFile(folder + QStringLiteral("/Secret.txt.cvencrypttext"), "plain words\n");
    EXPECT_FALSE(CVQuickLookPreviewOperation::generatePreview(folder + QStringLiteral("/Secret.txt.cvencrypttext")));
    const QString viewing = QDir(platform::ApplicationFolders::temporary()).filePath(QStringLiteral("Viewing/item-1"));
    QDir().mkpath(viewing);
    test::writeFile(viewing + QStringLiteral("/Diary.txt"), "dear diary\n");
    test::writeFile(folder + QStringLiteral("/Diary.txt"), "dear diary\n");
    // The two diaries have the same name and contents and differ only in their folder. The first
    // shows that such a file can be previewed, so the refusal of the second is due to where it
    // lies.
    EXPECT_TRUE(CVQuickLookPreviewOperation::generatePreview(folder + QStringLiteral("/Diary.txt")));
    EXPECT_FALSE(CVQuickLookPreviewOperation::generatePreview(viewing + QStringLiteral("/Diary.txt")));

    const auto encrypted = editorForFile(QStringLiteral("Locked.txt"), "hidden words\n");
    // The item already has its preview at this point. Marking it as encrypted and reloading must
    // take the words away again.
    encrypted->item()->setIsEncrypted(true);
    encrypted->quickLookView()->reloadPreview();
    // Checked without running the event loop, so the refusal has to be immediate and no request
    // may be left pending.
    EXPECT_FALSE(encrypted->quickLookView()->isLoading());
    EXPECT_EQ(encrypted->quickLookView()->kind(), CVQuickLookView::Kind::Icon);

    // The header claims 20000 by 20000 pixels, but the file holds the data of a 4 by 4 picture.
    // The limit must thus be applied to the claimed size, before memory is set aside for the
    // pixels.
    test::writeFile(folder + QStringLiteral("/Huge.png"), pngClaimingSize(pngOfSize(4, 4), 20000, 20000));
    test::writeFile(folder + QStringLiteral("/Small.png"), pngOfSize(4, 4));
    // The same picture with its true size is accepted, which shows that the helper's PNG is
    // readable and that the size alone makes the difference.
    EXPECT_TRUE(CVQuickLookPreviewOperation::generatePreview(folder + QStringLiteral("/Small.png")));
    test::StandardErrorCapture log;
    EXPECT_FALSE(CVQuickLookPreviewOperation::generatePreview(folder + QStringLiteral("/Huge.png")));
    EXPECT_TRUE(QString::fromUtf8(log.text()).contains(QStringLiteral("is too large to preview"))) << log.text().toStdString();
}

TEST_F(QuickLookPlugInTest, FilesNoOtherPlugInClaimsComeHere)
{
    const CVPlugInManager manager(CVBuiltInPlugIns::loadList());
    for (const char* name : {"Letter.eml", "Meeting.ics", "Archive.xyz"}) {
        // Compared with the manager's own Quick Look plug-in by pointer. A name with an ending
        // nobody registered, such as Archive.xyz, must reach the same fallback as the types it
        // knows.
        EXPECT_EQ(manager.pluginForFileAtPath(QString::fromLatin1(name)), manager.quickLookPlugIn()) << name;
    }
    // The single quotes are part of the look-up key, which separates this kind of type code from a
    // file ending such as ics.
    EXPECT_EQ(manager.formatForFileType(QStringLiteral("'EMLX'"))->importDataType(), 9);
    EXPECT_EQ(manager.formatForFileType(QStringLiteral("ics"))->importDataType(), 10);
}

namespace {

QByteArray onePagePdf(const QString& text)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
    painter.drawText(QPointF(200, 400), text);
    // Ending the painter finishes the document. Reading the buffer before this would return an
    // incomplete PDF.
    painter.end();
    return buffer.data();
}

// 200 ms of silence as a mono 8 kHz 16-bit WAV.
QByteArray silentWav()
{
    // 0.2 seconds at 8000 samples of 2 bytes each are 3200 bytes, and in signed 16-bit samples
    // zero is silence.
    const QByteArray data(3200, '\0');
    QByteArray wav(44, '\0');
    const auto put32 = [&](int at, quint32 value) { qToLittleEndian<quint32>(value, wav.data() + at); };
    const auto put16 = [&](int at, quint16 value) { qToLittleEndian<quint16>(value, wav.data() + at); };
    wav.replace(0, 4, "RIFF");
    // The size field counts what follows it, which is the file without its first 8 bytes: 44 +
    // 3200 - 8 = 3236.
    put32(4, 36 + quint32(data.size()));
    // Fills two fields at once, the form type at 8 and the name of the format chunk at 12; the
    // space after fmt belongs to the name.
    wav.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 8000);
    // These fields must agree with one another: 8000 samples of one channel with 2 bytes make
    // 16000 bytes a second, and a block is 2 bytes.
    put32(28, 16000);
    put16(32, 2);
    put16(34, 16);
    wav.replace(36, 4, "data");
    put32(40, quint32(data.size()));
    return wav + data;
}

} // namespace

// Documents and media get their viewers; a damaged one falls back to the icon rather than a blank.
TEST_F(QuickLookPlugInTest, DocumentsAndMediaArePreviewedInTheirViewers)
{
    const auto pdf = editorForFile(QStringLiteral("Minutes.pdf"), onePagePdf(QStringLiteral("Quarterly minutes")));
    ASSERT_EQ(pdf->quickLookView()->kind(), CVQuickLookView::Kind::PDF);
    pdf->view()->show();
    QElapsedTimer timer;
    timer.start();
    // Rendering is started by painting, so the view is shown and repainted before the loop waits
    // for page 0.
    pdf->quickLookView()->pdfView()->viewport()->repaint();
    while (!pdf->quickLookView()->pdfView()->isPageRendered(0) && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(pdf->quickLookView()->pdfView()->isPageRendered(0));
    saveEditorShot(pdf->view(), QStringLiteral("pdf-preview"));
    EXPECT_EQ(pdf->quickLookView()->pdfView()->pdfDocument()->pageCount(), 1);
    // The search is in capitals, but the selection must return the word as the page spells it, in
    // lower case.
    pdf->highlightOccurrencesOfSearchString(QStringLiteral("MINUTES"));
    EXPECT_EQ(pdf->selectedText(), QStringLiteral("minutes"));
    EXPECT_TRUE(pdf->canZoomPreviewActualSize());
    pdf->zoomPreviewActualSize();
    EXPECT_DOUBLE_EQ(pdf->quickLookView()->pdfView()->scaleFactor(), 1.0);
    pdf->quickLookView()->cancelPreview();
    // Cancelling must also drop the document, not merely stop loading, so a view that is done does
    // not keep the file's contents.
    EXPECT_FALSE(pdf->quickLookView()->pdfView()->pdfDocument());

    const auto sound = editorForFile(QStringLiteral("Silence.wav"), silentWav());
    EXPECT_EQ(sound->quickLookView()->kind(), CVQuickLookView::Kind::Sound);
    EXPECT_EQ(sound->quickLookView()->movie()->status(), platform::Movie::Status::Loaded);

    for (const char* name : {"Broken.pdf", "Broken.wav", "Broken.png"}) {
        SCOPED_TRACE(name);
        // The same junk goes under three names. It holds pieces of several signatures but no valid
        // document, so neither the name nor a familiar beginning is enough to get a viewer.
        const auto broken = editorForFile(QString::fromLatin1(name), QByteArray("%PDF-1.4 RIFF \x89PNG junk"));
        EXPECT_EQ(broken->quickLookView()->kind(), CVQuickLookView::Kind::Icon);
        EXPECT_TRUE(broken->quickLookView()->text().startsWith(QString::fromLatin1(name)));
    }
}

namespace {

// Records what the preview manager delivers, in order.
struct RecordingDelegate : CVQuickLookPreviewDelegate {
    // Successes are noted by file name and failures with failed in front, so one comparison of
    // this list checks the order and the outcome together.
    QStringList delivered;
    void previewOperationDidLoadPreview(CVQuickLookPreviewOperation*, const QVariantMap& preview) override
    {
        delivered.append(QFileInfo(preview.value(CVQuickLookPreviewOperation::FilenameKey).toString()).fileName());
    }
    void previewOperationDidFailToLoadPreviewForFile(CVQuickLookPreviewOperation*, const QString& path) override
    {
        delivered.append(QStringLiteral("failed ") + QFileInfo(path).fileName());
    }
};

} // namespace

TEST_F(QuickLookPlugInTest, PreviewsAreMadeOneAtATimeInTheOrderAsked)
{
    const QString folder = test::makeTemporaryFolder();
    for (const char* name : {"One.txt", "Two.txt", "Three.txt"})
        test::writeFile(folder + QLatin1Char('/') + QString::fromLatin1(name), name);
    // Atomic because the renderer is called from the preview operations' threads while the test
    // thread waits for them.
    std::atomic<int> running {0};
    std::atomic<int> overlapped {0};
    // Wraps the real renderer and counts a case of overlap when a second call enters before the
    // first has left. It refers to the two counters by reference, so it has to be removed before
    // they go out of scope.
    CVQuickLookPreviewOperation::setRendererForTesting([&](const QString& path) {
        if (++running > 1)
            ++overlapped;
        auto preview = CVQuickLookPreviewOperation::generatePreview(path);
        --running;
        return preview;
    });
    // Declared before the manager, so the delegate is still there while the manager is being
    // destroyed.
    RecordingDelegate delegate;
    CVQuickLookPreviewManager manager;
    // Missing.txt was not created. Its failure must keep its place in the queue and come fourth,
    // not overtake the files that take time to render.
    for (const char* name : {"One.txt", "Two.txt", "Three.txt", "Missing.txt"})
        manager.generatePreviewForFile(folder + QLatin1Char('/') + QString::fromLatin1(name), &delegate);
    EXPECT_TRUE(test::runUntil([&] { return delegate.delivered.size() == 4; }));
    CVQuickLookPreviewOperation::setRendererForTesting({});
    EXPECT_EQ(delegate.delivered, (QStringList {QStringLiteral("One.txt"), QStringLiteral("Two.txt"), QStringLiteral("Three.txt"),
                                                QStringLiteral("failed Missing.txt")}));
    EXPECT_EQ(overlapped, 0);
}

TEST_F(QuickLookPlugInTest, OnlyTheNewestRequestIsShown)
{
    const QString folder = test::makeTemporaryFolder();
    test::writeFile(folder + QStringLiteral("/First.txt"), "first\n");
    test::writeFile(folder + QStringLiteral("/Second.txt"), "second\n");
    CVQuickLookView view;
    int finished = 0;
    QObject::connect(&view, &CVQuickLookView::previewDidFinish, [&] { ++finished; });
    view.setPath(folder + QStringLiteral("/First.txt"));
    EXPECT_TRUE(view.isLoading());
    EXPECT_EQ(view.kind(), CVQuickLookView::Kind::None);
    // No events are processed between the two requests, so the first result cannot have been shown
    // before the second request replaces it.
    view.setPath(folder + QStringLiteral("/Second.txt"));
    waitForPreview(view);
    // Waits for operations that may still be running and then delivers their events, so a late
    // result for First.txt would have its chance to appear. Without these two steps the count of 1
    // could simply be too early.
    CVQuickLookPreviewManager::sharedManager().operationQueue().waitUntilAllOperationsAreFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(view.text(), QStringLiteral("second\n"));
    // The file already shown is not asked for again.
    view.setPath(folder + QStringLiteral("/Second.txt"));
    EXPECT_FALSE(view.isLoading());
}

// A renderer that hangs gives the file no preview (with a log line) and holds up neither the queue nor
// the next preview; one that throws gives no preview either.
TEST_F(QuickLookPlugInTest, ARendererThatHangsOrFailsGivesNoPreview)
{
    const QString folder = test::makeTemporaryFolder();
    test::writeFile(folder + QStringLiteral("/Stuck.txt"), "stuck\n");
    test::writeFile(folder + QStringLiteral("/Next.txt"), "next\n");
    test::writeFile(folder + QStringLiteral("/Throws.txt"), "throws\n");
    // The stuck renderer waits for the test to let it go, on a thread the preview gave up on.
    auto release = std::make_shared<std::promise<void>>();
    // The renderer captures this by value, so a thread left behind owns its share of the future
    // and does not depend on the test's local variables.
    std::shared_future<void> released = release->get_future().share();
    // Chooses the behaviour by file name: one call blocks until released, one throws and the
    // others render as usual. Running all three through one queue shows that a bad file does not
    // affect the one after it.
    CVQuickLookPreviewOperation::setRendererForTesting([released](const QString& path) -> std::optional<QVariantMap> {
        if (path.endsWith(QStringLiteral("Stuck.txt")))
            released.wait();
        if (path.endsWith(QStringLiteral("Throws.txt")))
            throw std::runtime_error("broken file");
        return CVQuickLookPreviewOperation::generatePreview(path);
    });
    // Short, because the stuck file has to use up its whole limit before the test can go on.
    CVQuickLookPreviewOperation::setRenderTimeLimitMs(300);
    test::StandardErrorCapture log;
    RecordingDelegate delegate;
    CVQuickLookPreviewManager manager;
    for (const char* name : {"Stuck.txt", "Next.txt", "Throws.txt"})
        manager.generatePreviewForFile(folder + QLatin1Char('/') + QString::fromLatin1(name), &delegate);
    EXPECT_TRUE(test::runUntil([&] { return delegate.delivered.size() == 3; }, 10000));
    // Lets the abandoned thread finish, and only after the results are in: releasing it sooner
    // would let Stuck.txt succeed. Without a release the thread would wait for good.
    release->set_value();
    CVQuickLookPreviewOperation::setRenderTimeLimitMs(CVQuickLookPreviewOperation::DefaultRenderTimeLimitMs);
    CVQuickLookPreviewOperation::setRendererForTesting({});
    EXPECT_EQ(delegate.delivered, (QStringList {QStringLiteral("failed Stuck.txt"), QStringLiteral("Next.txt"),
                                                QStringLiteral("failed Throws.txt")}));
    // The time-out and the exception must be told apart in the log, and for the exception its own
    // message has to be carried over.
    EXPECT_TRUE(QString::fromUtf8(log.text()).contains(QStringLiteral("took too long"))) << log.text().toStdString();
    EXPECT_TRUE(QString::fromUtf8(log.text()).contains(QStringLiteral("broken file"))) << log.text().toStdString();
}

// A picture or PDF that makes the decoder program crash, hang or answer with a huge picture shows the
// no-preview view with a log line, and the next picture its own preview.
TEST_F(QuickLookPlugInTest, APictureOrPDFThatBreaksTheDecoderShowsTheNoPreviewView)
{
    // The decoder's faults and the default time limit, put back however the test ends.
    struct Faults {
        // Set in the environment so that the decoder program, which runs as a separate process,
        // can see it.
        Faults() { qputenv("CORVALE_RENDER_TEST_FAULTS", "1"); }
        ~Faults()
        {
            qunsetenv("CORVALE_RENDER_TEST_FAULTS");
            CVQuickLookPreviewOperation::setRenderTimeLimitMs(CVQuickLookPreviewOperation::DefaultRenderTimeLimitMs);
        }
    } faults;
    // A file name, the text its log line must contain and the time limit to run it under.
    struct Case {
        const char* name;
        const char* logged;
        int timeLimit;
    };
    // Only the hang waits for its limit.
    const Case cases[] = {
        {"crash.png", "crash.png: it crashed", CVQuickLookPreviewOperation::DefaultRenderTimeLimitMs},
        {"crash.pdf", "crash.pdf: it crashed", CVQuickLookPreviewOperation::DefaultRenderTimeLimitMs},
        {"hang.pdf", "hang.pdf", 1500},
        {"huge.png", "huge.png: its image is too large", CVQuickLookPreviewOperation::DefaultRenderTimeLimitMs},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        CVQuickLookPreviewOperation::setRenderTimeLimitMs(each.timeLimit);
        test::StandardErrorCapture log;
        const QString name = QString::fromLatin1(each.name);
        // The contents are a valid PDF or PNG in each case, so the fault comes from the file name
        // alone. Next.png has the same picture and succeeds while the faults are still switched
        // on.
        const auto broken = editorForFile(name, name.endsWith(QLatin1String(".pdf")) ? onePagePdf(QStringLiteral("Page"))
                                                                                     : pngOfSize(40, 30));
        EXPECT_EQ(broken->quickLookView()->kind(), CVQuickLookView::Kind::Icon);
        EXPECT_TRUE(broken->quickLookView()->text().startsWith(name));
        EXPECT_TRUE(QString::fromUtf8(log.text()).contains(QString::fromLatin1(each.logged))) << log.text().toStdString();
        // The short limit was meant for the hanging file; the next picture should not fail just
        // because the machine is slow.
        CVQuickLookPreviewOperation::setRenderTimeLimitMs(CVQuickLookPreviewOperation::DefaultRenderTimeLimitMs);

        const auto next = editorForFile(QStringLiteral("Next.png"), pngOfSize(40, 30));
        EXPECT_EQ(next->quickLookView()->kind(), CVQuickLookView::Kind::Image);
        // The decoder must recover after each kind of fault, so the full size of the next picture
        // is checked and not only its kind.
        EXPECT_EQ(next->quickLookView()->image().size(), QSize(40, 30));
    }
}

// A movie whose poster frame crashes or hangs the decoder program is not handed to the player: it shows
// the no-preview view with a log line, and the next movie its player with its poster frame.
TEST_F(QuickLookPlugInTest, AMovieThatBreaksTheDecoderShowsTheNoPreviewView)
{
    struct Faults {
        // Tied to an object's lifetime because the ASSERTs below can leave the test early; the
        // destructor then still removes the variable and restores the limit.
        Faults() { qputenv("CORVALE_RENDER_TEST_FAULTS", "1"); }
        ~Faults()
        {
            qunsetenv("CORVALE_RENDER_TEST_FAULTS");
            CVQuickLookPreviewOperation::setRenderTimeLimitMs(CVQuickLookPreviewOperation::DefaultRenderTimeLimitMs);
        }
    } faults;
    const QString folder = test::makeTemporaryFolder(QStringLiteral("movies"));
    QString error;
    ASSERT_TRUE(test::writeTestMovie(folder + QStringLiteral("/Clip.mp4"), test::MovieCodec::Mpeg4, 10, &error))
        << error.toStdString();
    // The same bytes are used for the broken cases and for Next.mp4, so a difference in the result
    // can only come from the name.
    const QByteArray movie = test::readFile(folder + QStringLiteral("/Clip.mp4"));
    struct Case {
        const char* name;
        const char* logged;
        int timeLimit;
    };
    // Only the hang waits for its limit.
    const Case cases[] = {
        {"crash.mp4", "crash.mp4: it crashed", CVQuickLookPreviewOperation::DefaultRenderTimeLimitMs},
        {"hang.mp4", "hang.mp4: it took longer than", 1500},
        {"huge.mp4", "huge.mp4: its image is too large", CVQuickLookPreviewOperation::DefaultRenderTimeLimitMs},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        CVQuickLookPreviewOperation::setRenderTimeLimitMs(each.timeLimit);
        test::StandardErrorCapture log;
        const QString name = QString::fromLatin1(each.name);
        const auto broken = editorForFile(name, movie);
        EXPECT_EQ(broken->quickLookView()->kind(), CVQuickLookView::Kind::Icon);
        EXPECT_TRUE(broken->quickLookView()->text().startsWith(name));
        // Counts the line instead of only looking for it: a second one would mean that the broken
        // movie was tried or reported twice.
        EXPECT_EQ(QString::fromUtf8(log.text()).count(QString::fromLatin1(each.logged)), 1) << log.text().toStdString();
        CVQuickLookPreviewOperation::setRenderTimeLimitMs(CVQuickLookPreviewOperation::DefaultRenderTimeLimitMs);

        const auto next = editorForFile(QStringLiteral("Next.mp4"), movie);
        ASSERT_EQ(next->quickLookView()->kind(), CVQuickLookView::Kind::Movie);
        ASSERT_TRUE(next->quickLookView()->movieView());
        EXPECT_EQ(next->quickLookView()->movieView()->posterImage().size(), QSize(160, 120));
        // Stops the player now, so that a movie is not still open while the next broken file is
        // tried.
        next->quickLookView()->cancelPreview();
    }
}

// A view that asks again after cancelling receives only the later result.
TEST_F(QuickLookPlugInTest, CancelledRequestsDeliverNothing)
{
    const QString folder = test::makeTemporaryFolder();
    test::writeFile(folder + QStringLiteral("/Old.txt"), "old\n");
    test::writeFile(folder + QStringLiteral("/New.txt"), "new\n");
    RecordingDelegate delegate;
    CVQuickLookPreviewManager manager;
    // Holding the queue makes the result certain: the old request is still waiting when it is
    // cancelled, however fast the machine is. The new one is added before the queue runs again.
    manager.operationQueue().setSuspended(true);
    manager.generatePreviewForFile(folder + QStringLiteral("/Old.txt"), &delegate);
    manager.cancelPreviewsForDelegate(&delegate);
    manager.generatePreviewForFile(folder + QStringLiteral("/New.txt"), &delegate);
    manager.operationQueue().setSuspended(false);
    EXPECT_TRUE(test::runUntil([&] { return !delegate.delivered.isEmpty(); }));
    // The first delivery ends the wait above, so remaining operations are finished and their
    // events handled before the list is compared; a result of the cancelled request would then be
    // seen.
    manager.operationQueue().waitUntilAllOperationsAreFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.delivered, QStringList {QStringLiteral("New.txt")});
}

// The no-preview display keeps to the visible area, never below its minimum, and shrinks its icon in a
// narrow view so the text keeps its column.
TEST_F(QuickLookPlugInTest, TheNoPreviewViewFitsItsScrollView)
{
    CVNoPreviewScrollView scroll;
    CVNoPreviewView* view = scroll.noPreviewView();
    view->setPath(test::makeTemporaryFolder() + QStringLiteral("/Nothing.bin"));
    struct Case {
        double w, h, image;
    };
    // The cases agree with the smallest of 256, width - 180 and height - 20. For 400 by 600 the
    // width decides with 220, for 400 by 150 the height with 130, and at 308 by 148 both come to
    // 128.
    for (const Case& c : {Case {800, 600, 256}, Case {436, 600, 256}, Case {400, 600, 220}, Case {400, 150, 130},
                          Case {308, 148, 128}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const CVNoPreviewView::Geometry geometry = view->geometryForSize(c.w, c.h);
        EXPECT_DOUBLE_EQ(geometry.imageSize, c.image);
        EXPECT_GE(geometry.iconRect.left(), 0);
        EXPECT_LE(geometry.textRect.right(), c.w);
        // The text must begin to the right of the icon at all these sizes, which is why the icon
        // gives way in a narrow view.
        EXPECT_GE(geometry.textRect.left(), geometry.iconRect.right());
    }
    scroll.resize(900, 700);
    scroll.show();
    EXPECT_TRUE(test::runUntil([&] { return view->size() == scroll.viewport()->size(); }));
    // Smaller than the minimum in both directions, so the inner view must stop at 308 by 148 and
    // leave the rest to scrolling.
    scroll.resize(200, 100);
    EXPECT_TRUE(test::runUntil([&] { return view->size() == QSize(CVNoPreviewView::MinimumWidth, CVNoPreviewView::MinimumHeight); }));
    EXPECT_EQ(QSize(CVNoPreviewView::MinimumWidth, CVNoPreviewView::MinimumHeight), QSize(308, 148));
}

// Header and page scroll as one: a short header still takes 100 points, a short page fills the visible
// height below it, and a hidden header leaves the page at the top counting alone in the minimum size.
TEST_F(QuickLookPlugInTest, TheWebContainerStacksHeaderAndPage)
{
    CVQLWebScrollView scroll;
    scroll.resize(500, 600);
    scroll.show();
    CVQLWebContainerView* container = scroll.containerView();
    int loads = 0;
    // Counts the ends of loading for both pages and ignores the starts. The observers are
    // connected before the pages are loaded, so no signal is missed.
    for (platform::WebView* web : {container->headerView(), container->contentView()})
        QObject::connect(web, &platform::WebView::loadingChanged, [&](bool loading) { loads += loading ? 0 : 1; });
    container->headerView()->mainFrame()->loadHTMLString(QStringLiteral("<p style='margin:0'>From: Ann</p>"),
                                                         QUrl(QStringLiteral("https://example.org/h")));
    container->contentView()->mainFrame()->loadHTMLString(QStringLiteral("<p>Short body</p>"),
                                                          QUrl(QStringLiteral("https://example.org/b")));
    // The pages' sizes come from the engine after the loads end.
    const auto measured = [](platform::WebView* web) { return !web->engineView()->page()->contentsSize().isEmpty(); };
    // An ended load is not enough, as the engine may report the page's size later; a layout with
    // an empty size would give wrong heights. The wait is long because the engine may have to
    // start first.
    ASSERT_TRUE(test::runUntil([&] { return loads >= 2 && measured(container->headerView()) && measured(container->contentView()); }, 60000));
    // Called directly so that the checks see a layout made from the sizes that have just arrived.
    container->layoutSubviews();
    EXPECT_EQ(container->headerView()->geometry().top(), 0);
    EXPECT_EQ(container->headerView()->height(), CVQLWebContainerView::MinimumHeaderHeight);
    EXPECT_EQ(container->contentView()->geometry().top(), CVQLWebContainerView::MinimumHeaderHeight);
    EXPECT_EQ(container->height(), scroll.viewport()->height());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so 1 is added to get
    // the edge that must meet the container's end.
    EXPECT_EQ(container->contentView()->geometry().bottom() + 1, container->height());

    container->setHeaderViewHidden(true);
    EXPECT_EQ(container->contentView()->geometry().top(), 0);
    EXPECT_EQ(container->contentView()->height(), container->height());
    // Taken while the header is hidden. With the header shown again the minimum height must be
    // larger, as both parts then count.
    const QSizeF pageOnly = container->minSizeForContent();
    container->setHeaderViewHidden(false);
    EXPECT_GT(container->minSizeForContent().height(), pageOnly.height());
}

// A movie's preview is its player, showing the movie's poster frame (a picture a little way in) until it
// plays; a file that only claims to be a movie shows its icon.
TEST_F(QuickLookPlugInTest, AMoviePreviewShowsItsPosterFrameUntilItPlays)
{
    const QString folder = test::makeTemporaryFolder(QStringLiteral("movies"));
    QString error;
    ASSERT_TRUE(test::writeTestMovie(folder + QStringLiteral("/Clip.mp4"), test::MovieCodec::Mpeg4, 50, &error))
        << error.toStdString();
    const auto clip = editorForFile(QStringLiteral("Clip.mp4"), test::readFile(folder + QStringLiteral("/Clip.mp4")));
    CVQuickLookView* view = clip->quickLookView();
    ASSERT_EQ(view->kind(), CVQuickLookView::Kind::Movie);
    ASSERT_TRUE(view->movieView());
    EXPECT_EQ(view->movieView()->posterImage().size(), QSize(160, 120));
    EXPECT_TRUE(view->movieView()->isShowingPoster());
    saveEditorShot(clip->view(), QStringLiteral("movie-preview"));
    // Starting the movie must be enough to remove the poster; the view is not told separately.
    view->movie()->play();
    EXPECT_TRUE(test::runUntil([&] { return !view->movieView()->isShowingPoster(); }))
        << "the movie's own pictures once it plays";
    view->cancelPreview();

    // Repeats one byte, so only the ending suggests a movie, and the preview must not open a
    // player for it.
    const auto broken = editorForFile(QStringLiteral("Broken.mp4"), QByteArray(2048, '\x42'));
    EXPECT_EQ(broken->quickLookView()->kind(), CVQuickLookView::Kind::Icon);
}

// A type none of the program's renderers takes is shown as the large picture the desktop's thumbnailer
// for it makes; a thumbnailer that hangs is stopped at its limit and the file shows its icon.
TEST_F(QuickLookPlugInTest, OtherTypesShowTheDesktopThumbnailersPicture)
{
    const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    const QString dataHome = test::makeTemporaryFolder(QStringLiteral("xdg-data"));
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    QDir().mkpath(dataHome + QStringLiteral("/thumbnailers"));
    const QString picture = dataHome + QStringLiteral("/picture.png");
    // Twice as wide as high, so scaling it down to the preview width while keeping its shape gives
    // the height of 512 expected below.
    QImage orange(1600, 800, QImage::Format_RGB32);
    orange.fill(QColor(240, 140, 20));
    ASSERT_TRUE(orange.save(picture));
    // Installs a thumbnailer the way a desktop finds one: a program and an entry that names it for
    // a MIME type. In the command %s is the size, %i the input and %o the output, so the script
    // sees them as $1, $2 and $3.
    const auto addThumbnailer = [&](const QString& name, const QString& mimeType, const QByteArray& script) {
        const QString program = dataHome + QLatin1Char('/') + name + QStringLiteral(".sh");
        test::writeFile(program, "#!/bin/sh\n" + script);
        // The entry runs the script directly, so it needs the execute permission.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        test::writeFile(dataHome + QStringLiteral("/thumbnailers/") + name + QStringLiteral(".thumbnailer"),
                        "[Thumbnailer Entry]\nExec=" + program.toUtf8() + " %s %i %o\nMimeType=" + mimeType.toUtf8() + ";\n");
    };
    // The size asked is the script's first argument: it hands back the picture only when asked for a large one.
    addThumbnailer(QStringLiteral("drawing"), QStringLiteral("application/vnd.oasis.opendocument.graphics"),
                   "[ \"$1\" -ge 512 ] || exit 4\ncp '" + picture.toUtf8() + "' \"$3\"\n");
    // With exec the sleep takes the place of the shell, so stopping the process stops the sleep
    // itself and leaves no child running.
    addThumbnailer(QStringLiteral("stuck"), QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"), "exec sleep 60\n");
    // The shared thumbnailer has to read its entries again after the folder has changed; the same
    // call at the end makes it forget these two.
    platform::FreedesktopThumbnailer::shared().reload();
    CVQuickLookPreviewOperation::setRenderTimeLimitMs(4000);

    // The contents are no real drawing. The type follows from the name, and the script copies its
    // finished picture without reading the input.
    const auto drawing = editorForFile(QStringLiteral("Plan.odg"), "PK\x03\x04 not really a drawing");
    CVQuickLookView* view = drawing->quickLookView();
    EXPECT_EQ(view->kind(), CVQuickLookView::Kind::Image);
    EXPECT_EQ(view->image().size(), QSize(CVQuickLookPreviewOperation::PreviewPictureSize, 512));
    // The colour shows that the picture comes from the script, as an image of the right size alone
    // could have been drawn elsewhere.
    EXPECT_EQ(view->image().pixelColor(10, 10), QColor(240, 140, 20));

    test::StandardErrorCapture log;
    QElapsedTimer timer;
    timer.start();
    const auto stuck = editorForFile(QStringLiteral("Budget.ods"), "PK\x03\x04 not really a spreadsheet");
    EXPECT_EQ(stuck->quickLookView()->kind(), CVQuickLookView::Kind::Icon);
    // The script would sleep for 60 seconds, so finishing in under 30 shows that the preview did
    // not wait for it to end.
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_TRUE(log.text().contains("stuck.thumbnailer gave no thumbnail")) << log.text().toStdString();
    EXPECT_TRUE(log.text().contains("Type of file")) << log.text().toStdString();

    CVQuickLookPreviewOperation::setRenderTimeLimitMs(CVQuickLookPreviewOperation::DefaultRenderTimeLimitMs);
    qputenv("XDG_DATA_HOME", previousDataHome);
    platform::FreedesktopThumbnailer::shared().reload();
}
