/*
 * Checks that a note is broken into pages of the shared paper, stacked, printed and fitted with
 * scaled pictures. The paper layout is static, so the fixture sets it before a test builds its
 * view and resets it afterwards. Several tests feed in numberedLines(), whose fixed line height
 * lets the page breaks be worked out by hand, and then read back the page count, rectangles or
 * character ranges. The printing test goes on to count the pages in the written PDF.
 */
#include "platform/core/Error.h"
#include "platform/data/ParagraphStyle.h"
#include "platform/text/TextAttachment.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFont.h"
#include "tests/support/TestHelpers.h"
#include "tests/util/ui/ControlsTestSupport.h"
#include "util/ui/CVPageView.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextFragment>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>

using namespace platform;

namespace {

// Letter paper with margins of 72 points left and right and 90 top and bottom: pages of 468 by 612.
class PageViewTest : public controlstest::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        CVPageView::setSharedPaperLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                                     QMarginsF(72, 90, 72, 90), QPageLayout::Point));
    }
    void TearDown() override
    {
        // Reset because the static layout would otherwise carry over into tests that expect none
        // to be set.
        CVPageView::setSharedPaperLayout(QPageLayout());
        ControlsTest::TearDown();
    }
};

// A note of numbered lines, each 16 points high: 612 ÷ 16 gives 38 whole lines a page.
constexpr int linesPerPage = 38;
AttributedString numberedLines(int count)
{
    // Equal minimum and maximum heights fix each line at 16 points whatever the font's own
    // metrics, so 38 lines take 608 of the 612 points and a 39th no longer fits. The lines are
    // joined without a final newline, which would add an empty line, and a count of 0 gives an
    // empty text.
    ParagraphStyle style;
    style.minimumLineHeight = 16;
    style.maximumLineHeight = 16;
    TextFont font;
    font.pointSize = 12;
    const QVariantMap attributes{{FontAttributeName, QVariant::fromValue(font)},
                                 {ParagraphStyleAttributeName, QVariant::fromValue(style)}};
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("Line %1").arg(i));
    return AttributedString(lines.join(QLatin1Char('\n')), attributes);
}

// The first line of text on a page.
QString firstLineOfPage(const CVPageView& view, int page)
{
    const TextRange range = view.characterRangeForPage(page);
    // Positions in the document match those in its plain text, so the range can cut the string
    // directly. The cut text is then split at either kind of line end, and an empty page gives an
    // empty string.
    const QString text = view.textStorage()->toPlainText().mid(range.location, range.length);
    return text.section(QChar(QChar::ParagraphSeparator), 0, 0).section(QLatin1Char('\n'), 0, 0);
}

int pdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The character after /Page must not be an s, which leaves out the /Pages node that groups the
    // pages. Reading the bytes as Latin-1 keeps one character for each byte, whatever binary data
    // the file holds.
    return int(QString::fromLatin1(file.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

} // namespace

TEST_F(PageViewTest, ThePageIsTheSharedPaperLessItsMargins)
{
    EXPECT_EQ(CVPageView::pageRect(), QRectF(0, 0, 468, 612));
    CVPageView view;
    EXPECT_EQ(view.locationOfPrintRect(CVPageView::pageRect()), QPointF(72, 90));
    // A rectangle as large as the paper starts at the sheet's corner, not at the margins.
    EXPECT_EQ(view.locationOfPrintRect(QRectF(0, 0, 612, 792)), QPointF(0, 0));
    // Without margins the page is the whole paper.
    const QPageLayout narrow(QPageSize(QSizeF(300, 400), QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                             QPageLayout::Point);
    EXPECT_EQ(CVPageView::pageRectForLayout(narrow), QRectF(0, 0, 300, 400));
}

TEST_F(PageViewTest, LongNotesBreakIntoPagesOfTheSharedPaper)
{
    struct Case {
        int lines;
        QStringList firstLines;
    };
    const Case cases[] = {
        {0, {QString()}},
        {1, {"Line 1"}},
        {linesPerPage, {"Line 1"}},
        {linesPerPage + 1, {"Line 1", "Line 39"}},
        {2 * linesPerPage, {"Line 1", "Line 39"}},
        {3 * linesPerPage + 5, {"Line 1", "Line 39", "Line 77", "Line 115"}},
    };
    for (const Case& each : cases) {
        CVPageView view(CVPageView::pageRect());
        view.setAttributedString(numberedLines(each.lines));
        QStringList firstLines;
        for (int page = 1; page <= view.numPages(); ++page)
            firstLines.append(firstLineOfPage(view, page));
        EXPECT_EQ(firstLines, each.firstLines) << each.lines << " lines";
        CVPageView::PageRange range;
        EXPECT_TRUE(view.knowsPageRange(range));
        EXPECT_EQ(range.location, 1);
        EXPECT_EQ(range.length, int(each.firstLines.size()));
        // The pages stack without gaps, so four of them make a height of 2448.
        EXPECT_EQ(view.frame().height(), 612.0 * each.firstLines.size());
    }
}

TEST_F(PageViewTest, PagesStackAndTheLastGoesWhenTheTextShrinks)
{
    CVPageView view(CVPageView::pageRect());
    view.setAttributedString(numberedLines(linesPerPage + 10));
    ASSERT_EQ(view.numPages(), 2);
    EXPECT_EQ(view.rectForPage(1), QRectF(0, 0, 468, 612));
    EXPECT_EQ(view.rectForPage(2), QRectF(0, 612, 468, 612));
    // Pages count from 1, so 0 and 3 lie outside a note of two pages and give an empty rectangle.
    EXPECT_EQ(view.rectForPage(0), QRectF());
    EXPECT_EQ(view.rectForPage(3), QRectF());
    EXPECT_EQ(view.subviews().size(), 2);
    view.setAttributedString(numberedLines(5));
    EXPECT_EQ(view.numPages(), 1);
    // Each page has one subview, so a page that is no longer needed has to take its subview with
    // it.
    EXPECT_EQ(view.subviews().size(), 1);
    EXPECT_EQ(view.frame().height(), 612.0);
    view.setAttributedString(AttributedString());
    EXPECT_EQ(view.numPages(), 1);
}

TEST_F(PageViewTest, AWrappedParagraphIsSplitAcrossPagesWithNothingLostOrRepeated)
{
    // The words hold no newline and so form one paragraph, which forces the page breaks to fall
    // inside it.
    QString words;
    for (int i = 0; i < 2500; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    CVPageView view(CVPageView::pageRect());
    view.setAttributedString(AttributedString(words.trimmed()));
    ASSERT_GE(view.numPages(), 2);
    qsizetype next = 0;
    for (int page = 1; page <= view.numPages(); ++page) {
        const TextRange range = view.characterRangeForPage(page);
        // Each page must begin exactly where the one before ended: a later start would lose text
        // and an earlier one would repeat it. The last end must then equal the length of the whole
        // text.
        EXPECT_EQ(range.location, next) << "page " << page;
        EXPECT_GT(range.length, 0) << "page " << page;
        next = range.end();
    }
    EXPECT_EQ(next, words.trimmed().size());
}

TEST_F(PageViewTest, PrintingWritesOnePdfPagePerPage)
{
    CVPageView view(CVPageView::pageRect());
    view.setAttributedString(numberedLines(3 * linesPerPage + 5));
    const QString path = test::makeTemporaryFolder() + QStringLiteral("/note.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    ASSERT_TRUE(view.print(printer));
    EXPECT_EQ(pdfPageCount(path), 4);
    // The test gives the printer no paper size, so Letter here has to come from the view's shared
    // layout.
    EXPECT_EQ(printer.pageLayout().fullRect(QPageLayout::Point).size(), QSizeF(612, 792));

    // A file that cannot be written is an error, not a silent success.
    QPrinter nowhere(QPrinter::HighResolution);
    nowhere.setOutputFormat(QPrinter::PdfFormat);
    // The folders in this path are not created, so the file cannot be opened for writing.
    nowhere.setOutputFileName(test::makeTemporaryFolder() + QStringLiteral("/missing/folder/note.pdf"));
    Error error;
    EXPECT_FALSE(view.print(nowhere, &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}

TEST_F(PageViewTest, PicturesLargerThanAPageAreScaledDownToFitIt)
{
    struct Case {
        QSize picture;
        QSizeF shown;
    };
    // One factor scales both sides: 468 / 936 = 0.5 turns 936 by 300 into 468 by 150, and 612 /
    // 1224 = 0.5 turns 200 by 1224 into 100 by 612.
    const Case cases[] = {
        {QSize(936, 300), QSizeF(468, 150)},   // too wide: the page's width
        {QSize(200, 1224), QSizeF(100, 612)},  // too tall: the page's height
        {QSize(100, 50), QSizeF()},            // fits: left at its own size
    };
    for (const Case& each : cases) {
        QImage picture(each.picture, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        TextAttachment attachment;
        attachment.fileName = QStringLiteral("picture.png");
        attachment.contents = png;
        AttributedString text(QStringLiteral("Above\n"));
        text.append(QString(QChar(TextAttachment::Character)), {{AttachmentAttributeName, QVariant::fromValue(attachment)}});
        CVPageView view(CVPageView::pageRect());
        view.setAttributedString(text);
        QSizeF shown;
        for (QTextBlock block = view.textStorage()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    const QTextImageFormat format = it.fragment().charFormat().toImageFormat();
                    // A picture left at its own size has no width in its format, so it is reported
                    // as the empty size that the third case expects.
                    shown = format.width() > 0 ? QSizeF(format.width(), format.height()) : QSizeF();
                }
        EXPECT_EQ(shown, each.shown) << each.picture.width() << "x" << each.picture.height();
        // The tallest picture fills a page by itself, so the line above it takes one page and the
        // picture a second.
        EXPECT_LE(view.numPages(), 2);
    }
}
