#include "content/QuickLookPlugIn/CVMailMessage.h"
#include "content/QuickLookPlugIn/CVQuickLookEditor.h"
#include "content/QuickLookPlugIn/CVQuickLookPlugIn.h"
#include "content/QuickLookPlugIn/CVQuickLookView.h"
#include "content/CVBuiltInPlugIns.h"
#include "content/core/CVPlugInManager.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/model/LibraryStoreFixture.h"
#include "util/CVDataSizeFormatter.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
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
        return editor;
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
