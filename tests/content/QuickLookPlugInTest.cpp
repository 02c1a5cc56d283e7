#include "content/QuickLookPlugIn/CVMailMessage.h"
#include "content/QuickLookPlugIn/CVQuickLookEditor.h"
#include "content/QuickLookPlugIn/CVQuickLookPlugIn.h"
#include "content/QuickLookPlugIn/CVQuickLookView.h"
#include "content/CVBuiltInPlugIns.h"
#include "platform/media/Movie.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFView.h"
#include "content/core/CVPlugInManager.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/model/LibraryStoreFixture.h"
#include "util/CVDataSizeFormatter.h"
#include "tests/support/TestHelpers.h"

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

namespace {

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

class QuickLookPlugInTest : public LibraryStoreFixture {
protected:
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        newLibrary();
    }
    std::unique_ptr<CVQuickLookEditor> editorForFile(const QString& name, const QByteArray& contents)
    {
        const QString folder = CVLibraryManager::sharedManager().libraryFolderPathForType(CVDocumentItemType);
        test::writeFile(folder + QLatin1Char('/') + name, contents);
        CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, name, context.get());
        item->updateAbsoluteFilename();
        std::unique_ptr<CVQuickLookEditor> editor(static_cast<CVQuickLookEditor*>(plugIn.editorForItem(item)));
        editor->view()->resize(480, 360);
        waitForPreview(*editor->quickLookView());
        return editor;
    }
    static void waitForPreview(CVQuickLookView& view)
    {
        QElapsedTimer timer;
        timer.start();
        while (view.isLoading() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(view.isLoading());
    }
    CVQuickLookPlugIn plugIn;
};

} // namespace

TEST_F(QuickLookPlugInTest, MailMessagesShowHeadersAndThePlainText)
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
    const auto editor = editorForFile(QStringLiteral("Saved.emlx"), emlx);
    EXPECT_EQ(editor->quickLookView()->kind(), CVQuickLookView::Kind::MailMessage);
    saveEditorShot(editor->view(), QStringLiteral("mail-preview"));
    EXPECT_TRUE(editor->quickLookView()->text().contains(QStringLiteral("Subject: Café plans")));
    EXPECT_FALSE(editor->quickLookView()->text().contains(QStringLiteral("plist")));
    editor->highlightOccurrencesOfSearchString(QStringLiteral("NOON"));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("noon"));

    // Not a message after all: shown as text, never lost.
    EXPECT_FALSE(CVMailMessage::messageFromData("just some words\n"));
    EXPECT_FALSE(CVMailMessage::messageFromData(QByteArray()));
    EXPECT_EQ(editorForFile(QStringLiteral("Odd.eml"), "just some words\n")->quickLookView()->kind(),
              CVQuickLookView::Kind::Text);
}

TEST_F(QuickLookPlugInTest, EachKindOfFileGetsItsPreview)
{
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QImageWriter(&png, "png").write(image);

    const auto text = editorForFile(QStringLiteral("Notes.log"), "line one\nline two\n");
    EXPECT_EQ(text->quickLookView()->kind(), CVQuickLookView::Kind::Text);
    EXPECT_EQ(text->quickLookView()->text(), QStringLiteral("line one\nline two\n"));
    EXPECT_TRUE(text->canZoomPreviewIn());
    text->zoomPreviewIn();
    text->zoomPreviewActualSize();

    const auto page = editorForFile(QStringLiteral("Page.html"),
                                    "<html><body><h1>Menu</h1><p>Soup &amp; bread</p><img src='x.png'></body></html>");
    EXPECT_EQ(page->quickLookView()->kind(), CVQuickLookView::Kind::Text);
    EXPECT_EQ(page->quickLookView()->text().simplified(), QStringLiteral("Menu Soup & bread"));

    const auto latin1 = editorForFile(QStringLiteral("Old.txt"), "caf\xe9\n");
    EXPECT_EQ(latin1->quickLookView()->text(), QStringLiteral("café\n"));

    EXPECT_EQ(editorForFile(QStringLiteral("Picture.dat"), png.data())->quickLookView()->kind(),
              CVQuickLookView::Kind::Image);

    const auto binary = editorForFile(QStringLiteral("Blob.xyz"), QByteArray("\x00\x01\x02\xff", 4).repeated(300));
    EXPECT_EQ(binary->quickLookView()->kind(), CVQuickLookView::Kind::Icon);
    saveEditorShot(binary->view(), QStringLiteral("icon-preview"));
    EXPECT_TRUE(binary->quickLookView()->text().startsWith(QStringLiteral("Blob.xyz\n")));
    EXPECT_TRUE(binary->quickLookView()->text().endsWith(CVDataSizeFormatter().stringForObjectValue(1200)));
    EXPECT_FALSE(binary->canZoomPreviewIn());
    EXPECT_TRUE(binary->saveItem());
}

TEST_F(QuickLookPlugInTest, FilesNoOtherPlugInClaimsComeHere)
{
    const CVPlugInManager manager(CVBuiltInPlugIns::loadList());
    for (const char* name : {"Letter.eml", "Meeting.ics", "Archive.xyz"}) {
        EXPECT_EQ(manager.pluginForFileAtPath(QString::fromLatin1(name)), manager.quickLookPlugIn()) << name;
    }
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
    painter.end();
    return buffer.data();
}

// 200 ms of silence as a mono 8 kHz 16-bit WAV.
QByteArray silentWav()
{
    const QByteArray data(3200, '\0');
    QByteArray wav(44, '\0');
    const auto put32 = [&](int at, quint32 value) { qToLittleEndian<quint32>(value, wav.data() + at); };
    const auto put16 = [&](int at, quint16 value) { qToLittleEndian<quint16>(value, wav.data() + at); };
    wav.replace(0, 4, "RIFF");
    put32(4, 36 + quint32(data.size()));
    wav.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 8000);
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
    pdf->quickLookView()->pdfView()->viewport()->repaint();
    while (!pdf->quickLookView()->pdfView()->isPageRendered(0) && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(pdf->quickLookView()->pdfView()->isPageRendered(0));
    saveEditorShot(pdf->view(), QStringLiteral("pdf-preview"));
    EXPECT_EQ(pdf->quickLookView()->pdfView()->pdfDocument()->pageCount(), 1);
    pdf->highlightOccurrencesOfSearchString(QStringLiteral("MINUTES"));
    EXPECT_EQ(pdf->selectedText(), QStringLiteral("minutes"));
    EXPECT_TRUE(pdf->canZoomPreviewActualSize());
    pdf->zoomPreviewActualSize();
    EXPECT_DOUBLE_EQ(pdf->quickLookView()->pdfView()->scaleFactor(), 1.0);
    pdf->quickLookView()->cancelPreview();
    EXPECT_FALSE(pdf->quickLookView()->pdfView()->pdfDocument());

    const auto sound = editorForFile(QStringLiteral("Silence.wav"), silentWav());
    EXPECT_EQ(sound->quickLookView()->kind(), CVQuickLookView::Kind::Sound);
    EXPECT_EQ(sound->quickLookView()->movie()->status(), platform::Movie::Status::Loaded);

    for (const char* name : {"Broken.pdf", "Broken.wav", "Broken.png"}) {
        SCOPED_TRACE(name);
        const auto broken = editorForFile(QString::fromLatin1(name), QByteArray("%PDF-1.4 RIFF \x89PNG junk"));
        EXPECT_EQ(broken->quickLookView()->kind(), CVQuickLookView::Kind::Icon);
        EXPECT_TRUE(broken->quickLookView()->text().startsWith(QString::fromLatin1(name)));
    }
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
    view.setPath(folder + QStringLiteral("/Second.txt"));
    waitForPreview(view);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(view.text(), QStringLiteral("second\n"));
    // The file already shown is not read again.
    view.setPath(folder + QStringLiteral("/Second.txt"));
    EXPECT_FALSE(view.isLoading());
}

// A preview that is not made in time (a file that keeps its worker) shows the icon; the late result is
// not shown over it.
TEST_F(QuickLookPlugInTest, APreviewThatTakesTooLongShowsTheIcon)
{
    const QString folder = test::makeTemporaryFolder();
    test::writeFile(folder + QStringLiteral("/Slow.txt"), "slow words\n");
    CVQuickLookView::setPreviewTimeoutMs(0);
    BlockedThreadPool pool;
    CVQuickLookView view;
    view.setPath(folder + QStringLiteral("/Slow.txt"));
    waitForPreview(view);
    CVQuickLookView::setPreviewTimeoutMs(CVQuickLookView::DefaultPreviewTimeoutMs);
    EXPECT_EQ(view.kind(), CVQuickLookView::Kind::Icon);
    pool.release();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.kind(), CVQuickLookView::Kind::Icon);
    EXPECT_TRUE(view.text().startsWith(QStringLiteral("Slow.txt\n")));
}
