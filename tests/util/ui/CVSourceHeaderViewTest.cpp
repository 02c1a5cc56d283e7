/*
 * Checks header views by their geometry and by the pixels they paint. Headers are rendered into an
 * image and sampled at chosen points, while the grabber is checked through its frame, image and
 * visibility. The fixture places a header of 200 by 20 in the list window, and a second window
 * takes the front or key state away from it. The last test counts paint events instead of looking
 * at colours.
 */
#include "platform/ui/control/ImageView.h"
#include "platform/ui/drawing/Color.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/util/ui/SourceListTestSupport.h"
#include "util/ui/CVInfoHeaderView.h"
#include "util/ui/CVSourceHeaderView.h"

#include <QCoreApplication>
#include <QEvent>

#include <functional>

using namespace platform;
using namespace sourcelisttest;

namespace {

// Renders the view without asking Qt to fill the widget background. The red ground has a qGray of
// 87, while the darkest grey expected of the gradient tests is 102, so an unpainted pixel cannot
// pass for a painted one there.
QImage grab(View* view)
{
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    QPainter painter(&image);
    view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

// Turns a white level from 0 to 1 into a byte: 0.4 gives 102, and 0.55 gives 140.25, rounded to
// 140.
int grey(double white) { return int(std::lround(white * 255)); }

} // namespace

class CVSourceHeaderViewTest : public WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        header = new CVSourceHeaderView(QRectF(0, 180, 200, 20));
        list->contentView()->addSubview(header);
    }
    CVSourceHeaderView* header = nullptr;
};

TEST_F(CVSourceHeaderViewTest, TheGrabberSitsAtEitherEndAndShowsOnlyWhenDraggable)
{
    // The frame is made at creation for the horizontal grabber, and kept when the direction changes.
    const QSizeF horizontal = header->dragViewImage().size();
    // Three points from the left edge and centred in the height of 20, rounded up: an image 9 high
    // would start at ceil(5.5) = 6.
    const QRectF created(3, std::ceil((20 - horizontal.height()) / 2), horizontal.width(), horizontal.height());
    EXPECT_EQ(header->dragView()->frame(), created);
    header->setDragVertically(true);
    EXPECT_EQ(header->dragView()->frame(), created);
    ASSERT_EQ(header->dragViewImage().size().width(), 8);
    header->setDragViewAlignment(CVSourceHeaderView::AlignRight);
    // The header's width less the grabber and the same margin of three: 200 - 8 - 3 = 189.
    EXPECT_EQ(header->dragView()->frame().x(), 189);
    // The flexible left margin keeps the distance to the right edge, so growing by 60 moves the
    // grabber from 189 to 249.
    EXPECT_EQ(header->dragView()->autoresizingMask(), unsigned(View::MinXMargin | View::MinYMargin | View::MaxYMargin));
    // It stays at the right end when the header grows.
    header->setFrameSize(QSizeF(260, 20));
    EXPECT_EQ(header->dragView()->frame().x(), 249);

    // Hidden unless draggable; the image follows the direction, in the frame it has.
    EXPECT_TRUE(header->dragView()->isHidden());
    header->setIsDraggable(true);
    EXPECT_FALSE(header->dragView()->isHidden());
    EXPECT_EQ(header->dragView()->image().name(), "VerticalGrabber");
    const QRectF before = header->dragView()->frame();
    header->setDragVertically(false);
    EXPECT_EQ(header->dragView()->image().name(), "HorizontalGrabber");
    EXPECT_EQ(header->dragView()->frame(), before);

    // An alignment other than left or right is refused and changes nothing.
    test::StandardErrorCapture capture;
    header->setDragViewAlignment(2);
    EXPECT_TRUE(capture.text().contains("Invalid dragViewAlignment = 2"));
    EXPECT_EQ(header->dragViewAlignment(), unsigned(CVSourceHeaderView::AlignRight));
    EXPECT_EQ(header->dragView()->frame(), before);
}

TEST_F(CVSourceHeaderViewTest, TheGradientIsDarkOnlyInTheActiveFrontWindow)
{
    // An empty title keeps letters away from column 100, the middle of the header, where the
    // samples are taken.
    header->setTitle(QString());
    struct Case {
        const char* name;
        bool listInFront, applicationActive;
        double top, bottom;
    };
    const Case cases[] = {
        { "active", true, true, 0.9, 0.55 },
        { "other window in front", false, true, 0.95, 0.7 },
        { "application inactive", true, false, 0.95, 0.7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setListActive(c.listInFront, c.applicationActive);
        EXPECT_EQ(header->drawsActive(), c.listInFront && c.applicationActive);
        const QImage image = grab(header);
        // Widget rows run downwards: row 0 is the top, 19 the bottom line.
        EXPECT_NEAR(qGray(image.pixel(100, 0)), grey(c.top), 4);
        // Row 18 is the last one above the bottom line. In the active case the grey falls from 230
        // to 140, just under 5 a row, so samples taken inside the ends need the tolerance of 4;
        // the flat line needs 1.
        EXPECT_NEAR(qGray(image.pixel(100, 18)), grey(c.bottom), 4);
        EXPECT_NEAR(qGray(image.pixel(100, 19)), grey(0.4), 1);
    }
    header->setDrawTopBorder(true);
    // The header is still in the inactive state of the last case, so this row changes from about
    // 242 to 102.
    EXPECT_NEAR(qGray(grab(header).pixel(100, 0)), grey(0.4), 1);
}

TEST_F(CVSourceHeaderViewTest, TitlesAreCentredAndLongOnesCutInTheMiddle)
{
    header->setTitle(QStringLiteral("Groups"));
    QImage image = grab(header);
    // Finds the first and last columns with dark ink. Rows 0 and 19 are left out to keep border
    // lines out of the scan, and the threshold of 90 lies below the gradient's darkest grey, 140.
    int left = -1, right = -1;
    for (int x = 0; x < 200; ++x)
        for (int y = 1; y < 19; ++y)
            if (qGray(image.pixel(x, y)) < 90) {
                if (left < 0)
                    left = x;
                right = x;
            }
    ASSERT_GE(left, 0);
    EXPECT_NEAR((left + right) / 2.0, 100, 3);

    // Wider than the header: drawn from the left edge across the whole width, the middle left out.
    header->setFrameSize(QSizeF(60, 20));
    header->setTitle(QStringLiteral("Information about everything in the library"));
    image = grab(header);
    // Tells whether there is ink in columns from up to, but not including, to.
    const auto inkIn = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 1; y < 19; ++y)
                if (qGray(image.pixel(x, y)) < 90)
                    return true;
        return false;
    };
    EXPECT_TRUE(inkIn(0, 8));
    EXPECT_TRUE(inkIn(52, 60));
    TextAttributes attributes = header->titleCell().textAttributes();
    // Measured with the title cell's own attributes, since the cut depends on the font.
    const QString shown = GraphicsContext::truncatedString(header->title(), 56, attributes);
    EXPECT_TRUE(shown.startsWith("Inf"));
    EXPECT_TRUE(shown.endsWith("ary"));

    CVInfoHeaderView info(QRectF(0, 0, 100, 20));
    info.setTitle(QStringLiteral("Comments"));
    EXPECT_EQ(info.title(), "Comments");
}

TEST_F(CVSourceHeaderViewTest, ActivationAndKeyChangesAskForARedraw)
{
    // Window-made headers follow the application's activation; every header its window's key state.
    int paints = 0;
    struct Counter : QObject {
        int* paints;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // UpdateRequest is sent to the top-level window and Paint to the widget being drawn,
            // which is why the filter is installed on both.
            if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
                ++*paints;
            // Returning false lets the event go on, so counting does not suppress the redraw.
            return false;
        }
    } counter;
    counter.paints = &paints;
    // A hidden widget gets no paint events, so the window has to be shown first.
    list->show();
    header->awakeFromNib();
    header->awakeFromNib();
    const auto redrawnAfter = [&](const std::function<void()>& change) {
        // Pending redraws are flushed before the count is reset, so that they are not credited to
        // the change.
        QCoreApplication::processEvents();
        paints = 0;
        // Looked up on each run because the header moves to another window before the last check.
        QWidget* top = header->window();
        header->installEventFilter(&counter);
        top->installEventFilter(&counter);
        change();
        QCoreApplication::processEvents();
        header->removeEventFilter(&counter);
        top->removeEventFilter(&counter);
        return paints > 0;
    };
    EXPECT_TRUE(redrawnAfter([&] { Application::sharedApplication().deactivate(); }));
    EXPECT_TRUE(redrawnAfter([&] { Application::sharedApplication().activateIgnoringOtherApps(true); }));
    EXPECT_TRUE(redrawnAfter([&] { other->makeKeyAndOrderFront(nullptr); }));
    // Moved to another window, it follows that window.
    header->removeFromSuperview();
    other->contentView()->addSubview(header);
    // The other window became key above, so making the list key takes that state from the window
    // the header is now in.
    EXPECT_TRUE(redrawnAfter([&] { list->makeKeyAndOrderFront(nullptr); }));
}
