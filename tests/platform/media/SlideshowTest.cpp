/*
 * Drives the shared slideshow by sending key presses to its view, and checks position, paging,
 * pausing and drawing. A ListSource supplies the items and records what it was asked and how often
 * it was told of a stop. The slideshow is one object shared by the tests, so the fixture stops it
 * after each of them. Slides may take time to load, so checks of a new slide's contents wait for
 * slideReady() first.
 */
#include "platform/core/Clock.h"
#include "platform/core/ManualClock.h"
#include "platform/media/Slideshow.h"
#include "platform/media/SlideshowDataSource.h"
#include "platform/media/SlideshowView.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QUrl>

#include <memory>

using platform::Slideshow;
using platform::SlideshowView;

namespace {

// A data source over a list that a test fills before the start. Its records let a test see that an
// empty slideshow asks for nothing and that a replaced source hears of its stop once.
class ListSource : public platform::SlideshowDataSource {
public:
    qsizetype numberOfSlideshowItems() override { return items.size(); }
    QVariant slideshowItemAtIndex(qsizetype index) override
    {
        asked << index;
        // value() returns an invalid QVariant for an index outside the list, where at() would
        // assert.
        return items.value(index);
    }
    void slideshowDidStop() override { ++stops; }

    QVariantList items;
    QList<qsizetype> asked;
    int stops = 0;
};

class SlideshowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test::makeTemporaryFolder(QStringLiteral("slides"));
        QImage red(320, 200, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(path(QStringLiteral("red.png"))));
        // A PDF of three pages, each filled with its own colour.
        QPdfWriter writer(path(QStringLiteral("three pages.pdf")));
        // At 72 dots an inch one device unit is one point, which keeps the pages' pixel sizes
        // small.
        writer.setResolution(72);
        QPainter painter(&writer);
        const QColor colours[] = {Qt::blue, Qt::green, Qt::yellow};
        for (int page = 0; page < 3; ++page) {
            // The writer starts with a page already open; calling newPage() for page 0 too would
            // leave a blank page in front.
            if (page > 0)
                writer.newPage();
            painter.fillRect(QRect(QPoint(0, 0), QSize(painter.device()->width(), painter.device()->height())), colours[page]);
        }
        // Ending the painter finishes the PDF, so the file is complete before a test opens it.
        painter.end();
        test::writeFile(path(QStringLiteral("notes.txt")), "plain words");
    }
    void TearDown() override
    {
        // The source is a member of the fixture and is destroyed after this, so the slideshow must
        // let go of it first. This also runs after tests that stopped the slideshow themselves, so
        // a second stop has to do nothing.
        Slideshow::sharedSlideshow().stopSlideshow(nullptr);
        QApplication::processEvents();
    }

    QString path(const QString& name) const { return QDir(folder).filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    // sendEvent() delivers the key before it returns, so a caller can check the new position at
    // once. The ASSERT leaves only this function: without a view the test goes on, marked as
    // failed.
    static void press(int key)
    {
        SlideshowView* view = Slideshow::sharedSlideshow().view();
        ASSERT_TRUE(view);
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

    // The view is looked up once, before the wait. Without a view the condition stays false and
    // the result is false when the wait runs out.
    static bool slideReady()
    {
        SlideshowView* view = Slideshow::sharedSlideshow().view();
        return test::runUntil([view] { return view && view->isSlideReady(); }, 10000);
    }

    QString folder;
    ListSource source;
};

TEST_F(SlideshowTest, KeysStepThroughTheSlidesPauseAndLeave)
{
    // Items may be links or plain paths, and the empty link counts as an item as well, which makes
    // four.
    source.items = {url(QStringLiteral("red.png")), url(QStringLiteral("notes.txt")), path(QStringLiteral("red.png")),
                    QUrl()};
    Slideshow& slideshow = Slideshow::sharedSlideshow();
    slideshow.runSlideshowWithDataSource(&source, Slideshow::ModeOther);
    ASSERT_TRUE(slideshow.view());
    EXPECT_TRUE(slideshow.view()->isFullScreen());
    EXPECT_EQ(slideshow.itemCount(), 4);

    struct Step {
        int key;
        qsizetype index;
    };
    // Starting from 0, three steps forward reach 3, and the next goes on to 0. Left from 0 wraps
    // the other way, to 3. No item here is a PDF, so every step changes the item.
    const Step steps[] = {
        {Qt::Key_Right, 1}, {Qt::Key_Down, 2},    {Qt::Key_PageDown, 3}, {Qt::Key_Right, 0}, // wraps to the first
        {Qt::Key_Left, 3},  {Qt::Key_PageUp, 2},  {Qt::Key_Up, 1},       {Qt::Key_Home, 0},
        {Qt::Key_End, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        press(step.key);
        EXPECT_EQ(slideshow.indexOfCurrentSlideshowItem(), step.index);
    }
    EXPECT_FALSE(slideshow.isPaused());
    press(Qt::Key_Space);
    EXPECT_TRUE(slideshow.isPaused());
    press(Qt::Key_Space);
    EXPECT_FALSE(slideshow.isPaused());

    press(Qt::Key_Escape);
    EXPECT_FALSE(slideshow.isRunning());
    EXPECT_FALSE(slideshow.view());
    EXPECT_EQ(source.stops, 1);
}

TEST_F(SlideshowTest, SlidesMoveOnByThemselvesUntilPaused)
{
    // Declared before the guard that resets the current clock, so the guard is destroyed first and
    // the current clock is never a destroyed object. The guard's deleter frees nothing.
    platform::ManualClock clock;
    platform::Clock::setCurrent(&clock);
    // The system's clock comes back however the test ends.
    const std::unique_ptr<void, void (*)(void*)> restore(&clock, [](void*) { platform::Clock::setCurrent(nullptr); });
    source.items = {url(QStringLiteral("red.png")), url(QStringLiteral("notes.txt"))};
    Slideshow& slideshow = Slideshow::sharedSlideshow();
    slideshow.runSlideshowWithDataSource(&source, Slideshow::ModeOther);

    // The clock stops 100 short of the interval, so the first slide must stay. The 200 added below
    // pass the limit by 100 and bring the second.
    clock.advance(Slideshow::AdvanceInterval - 100);
    // Moving the clock by hand doesn't run the event loop; this gives a due step the chance to
    // happen.
    test::runFor(20);
    EXPECT_EQ(slideshow.indexOfCurrentSlideshowItem(), 0);
    clock.advance(200);
    EXPECT_TRUE(test::runUntil([&] { return slideshow.indexOfCurrentSlideshowItem() == 1; }, 30000));

    // A step by hand starts the slide's time afresh; a pause holds the slide.
    press(Qt::Key_Space);
    EXPECT_FALSE(slideshow.isAdvancing());
    // Three unwanted steps over two slides would lead from 1 to 0 and be noticed; two would come
    // back to 1.
    clock.advance(3 * Slideshow::AdvanceInterval);
    test::runFor(20);
    EXPECT_EQ(slideshow.indexOfCurrentSlideshowItem(), 1);
    press(Qt::Key_Space);
    EXPECT_TRUE(slideshow.isAdvancing());
    // After the pause one interval is enough to move on, from the last slide round to the first.
    clock.advance(Slideshow::AdvanceInterval + 10);
    EXPECT_TRUE(test::runUntil([&] { return slideshow.indexOfCurrentSlideshowItem() == 0; }, 30000));

    slideshow.stopSlideshow(nullptr);
    EXPECT_FALSE(slideshow.isAdvancing());
}

TEST_F(SlideshowTest, EachKindOfFileIsDrawnByItsOwnMeans)
{
    source.items = {url(QStringLiteral("red.png")), url(QStringLiteral("notes.txt")), QUrl()};
    Slideshow& slideshow = Slideshow::sharedSlideshow();
    slideshow.runSlideshowWithDataSource(&source, Slideshow::ModeOther);
    SlideshowView* view = slideshow.view();
    // A fixed size makes the sampled points below independent of the screen.
    view->resize(800, 600);

    ASSERT_TRUE(slideReady());
    EXPECT_EQ(slideshow.currentSlideKind(), Slideshow::SlideKind::Image);
    ASSERT_FALSE(view->slideImage().isNull());
    // The picture is fitted to the screen, centred on black.
    QImage shown = view->grab().toImage();
    // For a grab of 800 by 600 pixels this is the point (400, 278).
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, (shown.height() - 44) / 2)), QColor(Qt::red));
    // The picture's sides are 8 to 5, wider in proportion than the view, so fitting it leaves
    // black above and below and the corner lies outside it.
    EXPECT_EQ(QColor(shown.pixel(2, 2)), QColor(Qt::black));

    press(Qt::Key_Right);
    ASSERT_TRUE(slideReady());
    // A plain file has no picture of its own: the slide image stays null and the caption carries
    // the name.
    EXPECT_EQ(slideshow.currentSlideKind(), Slideshow::SlideKind::File);
    EXPECT_EQ(view->caption(), QStringLiteral("notes.txt"));
    EXPECT_TRUE(view->slideImage().isNull());

    press(Qt::Key_Right);
    // An item without a file must still become ready, or the slideshow would wait on it.
    ASSERT_TRUE(slideReady());
    EXPECT_EQ(view->caption(), QStringLiteral("No File"));
}

TEST_F(SlideshowTest, APDFIsPagedOnePageAtATimeBeforeTheNextItem)
{
    // With the book option each of the three pages is a step of its own. Without it the PDF counts
    // as one page, and a single step leaves it.
    for (const bool book : {true, false}) {
        SCOPED_TRACE(book);
        source.items = {url(QStringLiteral("notes.txt")), url(QStringLiteral("three pages.pdf")), url(QStringLiteral("red.png"))};
        Slideshow& slideshow = Slideshow::sharedSlideshow();
        slideshow.runSlideshowWithDataSource(&source, Slideshow::ModeOther,
                                             {{Slideshow::PDFDisplaysAsBookOption, book}, {Slideshow::PDFDisplayModeOption, 0}});
        slideshow.view()->resize(800, 600);
        press(Qt::Key_Right);
        ASSERT_TRUE(slideReady());
        EXPECT_EQ(slideshow.currentSlideKind(), Slideshow::SlideKind::PDF);
        EXPECT_EQ(slideshow.pageCount(), book ? 3 : 1);
        const QImage first = slideshow.view()->slideImage();
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(QColor(first.pixel(first.width() / 2, first.height() / 2)), QColor(Qt::blue));

        if (book) {
            press(Qt::Key_Right);
            // Inside the PDF the item stays at 1 and only the page moves, counted from 0.
            EXPECT_EQ(slideshow.indexOfCurrentSlideshowItem(), 1);
            EXPECT_EQ(slideshow.currentPage(), 1);
            // Read without waiting, so the new page must be drawn by the time the key press
            // returns.
            const QImage second = slideshow.view()->slideImage();
            EXPECT_EQ(QColor(second.pixel(second.width() / 2, second.height() / 2)), QColor(Qt::green));
            press(Qt::Key_Right);
            EXPECT_EQ(slideshow.currentPage(), 2);
        }
        press(Qt::Key_Right);
        EXPECT_EQ(slideshow.indexOfCurrentSlideshowItem(), 2);

        // Stepping back enters the PDF at its last page.
        press(Qt::Key_Left);
        ASSERT_TRUE(slideReady());
        EXPECT_EQ(slideshow.indexOfCurrentSlideshowItem(), 1);
        // The last page of three is 2; with a single page it is 0.
        EXPECT_EQ(slideshow.currentPage(), book ? 2 : 0);
        slideshow.stopSlideshow(nullptr);
    }
}

TEST_F(SlideshowTest, AnEmptySlideshowRunsUntilLeftAndANewStartReplacesTheItems)
{
    Slideshow& slideshow = Slideshow::sharedSlideshow();
    slideshow.runSlideshowWithDataSource(&source, Slideshow::ModeOther);
    EXPECT_TRUE(slideshow.isRunning());
    // -1 stands for no current item, and a step must leave it so, with no item to wrap around to.
    EXPECT_EQ(slideshow.indexOfCurrentSlideshowItem(), -1);
    press(Qt::Key_Right);
    EXPECT_EQ(slideshow.indexOfCurrentSlideshowItem(), -1);
    EXPECT_TRUE(source.asked.isEmpty());

    // This source is local and gone before TearDown() runs, so the test has to stop the slideshow
    // itself.
    ListSource other;
    other.items = {url(QStringLiteral("notes.txt"))};
    slideshow.runSlideshowWithDataSource(&other, Slideshow::ModeOther);
    // A new start counts as a stop for the source it replaces.
    EXPECT_EQ(source.stops, 1);
    EXPECT_EQ(slideshow.itemCount(), 1);
    EXPECT_EQ(slideshow.currentPath(), path(QStringLiteral("notes.txt")));
    slideshow.stopSlideshow(nullptr);
    EXPECT_EQ(other.stops, 1);
}

} // namespace
