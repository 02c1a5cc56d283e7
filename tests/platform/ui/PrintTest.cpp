/*
 * Checks how a view is cut into pages and what a print operation leaves behind as PDF. PrintInfo
 * turns paper size and margins into a page rect, the operation tiles the view with rects of that
 * size unless the view supplies its own pages, and the result is written to the output file name.
 * Tests that run an operation replace the shared presenter with a scripted one for their duration,
 * then load the PDF or look for the file on disk.
 */
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/print/PrintInfo.h"
#include "platform/ui/print/PrintOperation.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "tests/support/TestHelpers.h"

#include <QFile>
#include <QPainter>
#include <QPdfDocument>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// A tall flipped view: white, with a red square at its top left and a blue one at y 310.
class Sheet : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
    void drawRect(const QRectF& dirty) override
    {
        QPainter* painter = GraphicsContext::current()->painter();
        // Only the dirty part is cleared, while the squares are painted on every call and left to
        // the painter's clipping.
        painter->fillRect(dirty, Qt::white);
        painter->fillRect(QRectF(0, 0, 50, 50), Qt::red);
        painter->fillRect(QRectF(0, 310, 50, 50), Qt::blue);
    }
};

// Chooses its own pages instead of being tiled by the paper size.
class TwoPages : public Sheet {
public:
    using Sheet::Sheet;
    // Page numbers start at 1 and the last one is included; returning true makes the operation use
    // rectForPage.
    bool knowsPageRange(int& first, int& last) const override
    {
        first = 1;
        last = 2;
        return true;
    }
    // Leaves out y 100 to 300 of the view, which automatic tiling would never do.
    QRectF rectForPage(int page) const override { return QRectF(0, page == 1 ? 0 : 300, 200, 100); }
};

// Installs a scripted presenter for the life of the object. Ownership goes to install, and the raw
// pointer is kept for queueing answers. It has to be declared before previous, because members are
// initialised in declaration order and the second initialiser uses the first.
struct PresenterScope {
    ScriptedPresenter* presenter = new ScriptedPresenter;
    std::unique_ptr<Presenter> previous = Presenter::install(std::unique_ptr<Presenter>(presenter));
    ~PresenterScope() { Presenter::install(std::move(previous)); }
};

// Margins of 50 on each side of 300 by 400 paper leave a page of 200 by 300, the numbers that the
// tests below build on.
PrintInfo smallPaper(const QString& output)
{
    PrintInfo info;
    info.setPaperSize(QSizeF(300, 400));
    info.setLeftMargin(50);
    info.setRightMargin(50);
    info.setTopMargin(50);
    info.setBottomMargin(50);
    info.setOutputFileName(output);
    return info;
}

} // namespace

TEST(PrintTest, PageRectsComeFromThePaperAndTheMargins)
{
    PrintInfo info = smallPaper({});
    EXPECT_EQ(info.pageRect(), QRectF(0, 0, 200, 300));
    // Turning the page swaps the paper's sides while the margins stay: 400 - 100 = 300 wide and
    // 300 - 100 = 200 high.
    info.setOrientation(PrintInfo::Orientation::Landscape);
    EXPECT_EQ(info.paperSize(), QSizeF(400, 300));
    EXPECT_EQ(info.pageRect(), QRectF(0, 0, 300, 200));
    const PrintInfo standard;
    EXPECT_EQ(standard.pageRect().size(), standard.paperSize() - QSizeF(144, 180)); // the default margins

    // At 200 by 300 per page, a width of 250 needs two columns and a height of 700 needs three
    // rows, so six pages. The last column is 50 wide and the last row 100 high.
    Sheet tall(QRectF(0, 0, 250, 700));
    auto operation = PrintOperation::printOperationWithView(&tall, smallPaper({}));
    // Rows from the top, then columns; the last ones are cut to the view.
    EXPECT_EQ(operation->pageRects(), QList<QRectF>({ QRectF(0, 0, 200, 300), QRectF(200, 0, 50, 300),
                                                      QRectF(0, 300, 200, 300), QRectF(200, 300, 50, 300),
                                                      QRectF(0, 600, 200, 100), QRectF(200, 600, 50, 100) }));
    TwoPages own(QRectF(0, 0, 200, 700));
    EXPECT_EQ(PrintOperation::printOperationWithView(&own, smallPaper({}))->pageRects(),
              QList<QRectF>({ QRectF(0, 0, 200, 100), QRectF(0, 300, 200, 100) }));
}

TEST(PrintTest, PrintsToPdfThroughThePanelWithTheJobTitle)
{
    PresenterScope scope;
    const QString folder = test::makeTemporaryFolder();
    Window window(QRectF(0, 0, 300, 300));
    window.setTitle(QStringLiteral("Window title"));
    auto* sheet = new Sheet(QRectF(0, 0, 200, 600));
    // Being in a window matters here: without a job title of its own, the operation takes the
    // window's title.
    window.contentView()->addSubview(sheet);

    // Cancelled: nothing printed, no error.
    auto cancelled = PrintOperation::printOperationWithView(sheet, smallPaper(folder + "/cancelled.pdf"));
    // For the print panel 0 cancels and 1, used further down, prints.
    scope.presenter->answerPanel(0);
    Error error;
    EXPECT_FALSE(cancelled->runOperation(&error));
    EXPECT_TRUE(error.isNull());
    EXPECT_FALSE(QFile::exists(folder + "/cancelled.pdf"));
    EXPECT_EQ(scope.presenter->presentations().last().messageText, "Window title");

    auto operation = PrintOperation::printOperationWithView(sheet, smallPaper(folder + "/out.pdf"));
    operation->setJobTitle(QStringLiteral("My Note"));
    scope.presenter->answerPanel(1);
    ASSERT_TRUE(operation->runOperation());
    EXPECT_EQ(scope.presenter->presentations().last().kind, ScriptedPresenter::Presentation::Kind::PrintPanel);
    EXPECT_EQ(scope.presenter->presentations().last().messageText, "My Note");

    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(folder + "/out.pdf"), QPdfDocument::Error::None);
    // The sheet is 600 high and exactly one page wide, so two rows of 300 and no second column.
    ASSERT_EQ(pdf.pageCount(), 2);
    EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Title).toString(), "My Note");
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 300, 1);
    EXPECT_NEAR(pdf.pagePointSize(0).height(), 400, 1);
    // Inside the margins at full size: the red square at 50..100 of page 1, the blue one 10 points lower
    // on page 2 (the second page starts at y 300 of the view).
    const QImage first = pdf.render(0, QSize(300, 400));
    const QImage second = pdf.render(1, QSize(300, 400));
    // (The PDF renderer's colours may be off by a step.)
    const auto isRed = [](QRgb p) { return qRed(p) > 240 && qGreen(p) < 15 && qBlue(p) < 15; };
    const auto isBlue = [](QRgb p) { return qBlue(p) > 240 && qRed(p) < 15 && qGreen(p) < 15; };
    EXPECT_TRUE(isRed(first.pixel(75, 75)));
    // Lies in the margin, so red here would mean that the page was not shifted by the margins.
    EXPECT_FALSE(isRed(first.pixel(25, 25)));
    // Just past the square's lower edge at 100; red here would mean that the page was enlarged.
    EXPECT_FALSE(isRed(first.pixel(75, 105)));
    // The square starts at 310 - 300 + 50 = 60 and ends at 110. So 85 is inside it, while 55 lies
    // in the gap above.
    EXPECT_TRUE(isBlue(second.pixel(75, 85)));
    EXPECT_FALSE(isBlue(second.pixel(75, 55)));
}

TEST(PrintTest, AWindowsOperationWithoutPanelReportsItsEndLater)
{
    PresenterScope scope;
    const QString folder = test::makeTemporaryFolder();
    Window window(QRectF(0, 0, 300, 300));
    auto* sheet = new Sheet(QRectF(0, 0, 200, 100));
    window.contentView()->addSubview(sheet);
    auto operation = PrintOperation::printOperationWithView(sheet, smallPaper(folder + "/quiet.pdf"));
    operation->setShowsPrintPanel(false);
    int calls = 0;
    bool succeeded = false;
    operation->runOperationModalForWindow(&window, [&](bool success) {
        ++calls;
        succeeded = success;
    });
    // The callback must not run inside the call itself, even though there is no panel to wait for.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(test::runUntil([&] { return calls > 0; }, 30000));
    EXPECT_TRUE(succeeded);
    // With the panel switched off, the presenter must not have been asked for anything.
    EXPECT_TRUE(scope.presenter->presentations().isEmpty());
    EXPECT_TRUE(QFile::exists(folder + "/quiet.pdf"));
}
