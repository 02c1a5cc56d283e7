/*
 * Checks small views and controls through what can be seen from outside: geometry they report,
 * pixels they draw and actions they send. Views are built on the stack when only their values
 * matter, and placed in a window when a test needs clicks, menus or closing. Actions are collected
 * by a recorder set as target, so an empty list proves that nothing was sent. The menu tests call
 * awakeFromNib and setMenu before pressing the mouse, and end tracking themselves because the menu
 * stays open after the press.
 */
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/menu/Menu.h"
#include "tests/support/TestHelpers.h"
#include "tests/util/ui/ControlsTestSupport.h"
#include "util/ui/CVBorderlessWindow.h"
#include "util/ui/CVImageView.h"
#include "util/ui/CVMenuButton.h"
#include "util/ui/CVOriginCompare.h"
#include "util/ui/CVPathView.h"
#include "util/ui/CVRolloverButton.h"
#include "util/ui/CVSinglePixelSplitView.h"
#include "util/ui/CVSolidColorView.h"
#include "util/ui/CVTexturedCheckbox.h"
#include "util/ui/CVTexturedSplitView.h"
#include "util/ui/CVZeroPixelSplitView.h"

#include <QElapsedTimer>
#include <QMenu>

using namespace platform;
using controlstest::grey;
using controlstest::render;

namespace {
// Adds nothing to the shared fixture, which supplies the window and content() used below; it only
// gives these tests a suite name.
class SmallViewsTest : public controlstest::ControlsTest {};
} // namespace

TEST_F(SmallViewsTest, SolidColourAndPathViewsFillTheirBounds)
{
    CVSolidColorView view(QRectF(0, 0, 20, 10));
    EXPECT_EQ(view.backgroundColor(), Color::whiteColor());
    struct Case {
        QColor colour;
        bool opaque;
    };
    // The comma operator sets the colour first and then reads isOpaque(), so each answer belongs
    // to the colour just set. Alpha 128 still counts as opaque; only alpha 0 does not.
    for (const Case& each : {Case{QColor(255, 0, 0, 128), true}, Case{QColor(255, 0, 0, 0), false}, Case{QColor(0, 0, 255), true}})
        EXPECT_EQ((view.setBackgroundColor(each.colour), view.isOpaque()), each.opaque) << each.colour.alpha();
    view.setBackgroundColor(QColor(0, 0, 255));
    EXPECT_EQ(render(&view).pixel(10, 5), qRgb(0, 0, 255));

    auto* path = new CVPathView(QRectF(0, 0, 60, 20));
    content()->addSubview(path);
    path->awakeFromNib();
    EXPECT_EQ(path->backgroundColor(), Color::windowBackgroundColor());
    // The red ground would show through wherever the view failed to paint, so the matches at rows
    // 10 and 19 prove that the fill reaches the last row.
    const QImage image = render(path, Qt::red);
    EXPECT_EQ(grey(image, 30, 0), 153);  // the frame line along the top edge
    EXPECT_EQ(image.pixel(30, 10), Color::windowBackgroundColor().rgb());
    EXPECT_EQ(image.pixel(30, 19), Color::windowBackgroundColor().rgb());
}

TEST_F(SmallViewsTest, SplitViewDividers)
{
    CVZeroPixelSplitView zero;
    EXPECT_EQ(zero.dividerThickness(), 0.0);
    CVSinglePixelSplitView single;
    EXPECT_EQ(single.dividerThickness(), 1.0);
    EXPECT_EQ(single.dividerColor(), Color::darkGrayColor());
    CVTexturedSplitView textured;
    EXPECT_FALSE(textured.isVertical());
    EXPECT_GT(textured.dividerThickness(), 0.0);
    // The thickness follows the height of the image. The check above for more than zero keeps this
    // comparison from passing with two zeros.
    EXPECT_EQ(textured.dividerThickness(), Image::imageNamed(QStringLiteral("SplitterBar")).size().height());
}

TEST_F(SmallViewsTest, AMenuButtonPopsItsMenuUpBelowItAndWithoutOneIsAPlainButton)
{
    window->setFrameOrigin(QPointF(100, 400));
    window->makeKeyAndOrderFront(nullptr);
    auto* button = new CVMenuButton(QRectF(40, 100, 60, 24));
    content()->addSubview(button);
    button->awakeFromNib();
    controlstest::Recorder target;
    button->setTarget(&target);
    button->setAction(QStringLiteral("changed:"));
    // Without a menu: a click sends the action.
    controlstest::click(button, QPointF(5, 5), {}, QPointF(5, 5));
    EXPECT_EQ(target.received, QStringList{QStringLiteral("changed:")});

    Menu menu;
    menu.addItemWithTitle(QStringLiteral("Show in Finder"));
    button->setMenu(&menu);
    // The frame origin (40, 100) of the unflipped content view, 3 points lower on screen.
    EXPECT_EQ(button->menuLocationInWindow(), QPointF(40, 97));
    // Only a press is sent, with no release. The call returns while the menu is still open, which
    // lets the next lines look at the menu and at the highlight that lasts until tracking ends.
    button->mouseDown(controlstest::mouse(Event::Type::LeftMouseDown, button, QPointF(5, 5)));
    EXPECT_TRUE(menu.qMenu()->isVisible());
    EXPECT_TRUE(button->cell()->isHighlighted());
    // The list was not cleared after the first click, so a count still at 1 means the press added
    // nothing.
    EXPECT_EQ(target.received.size(), 1);  // the menu, not the action
    menu.cancelTracking();
    EXPECT_FALSE(button->cell()->isHighlighted());
    // A keyboard click opens it too.
    button->performClick(nullptr);
    EXPECT_TRUE(menu.qMenu()->isVisible());
    // The menu is a local object, so it is closed before it goes out of scope.
    menu.cancelTracking();
}

// In a toolbar the button's parent is a plain widget, not a view: the menu still opens under the button.
TEST_F(SmallViewsTest, AMenuButtonInsideAPlainWidgetPopsItsMenuUpBelowItself)
{
    window->setFrameOrigin(QPointF(100, 300));
    window->makeKeyAndOrderFront(nullptr);
    auto* box = new QWidget(content());
    box->setGeometry(150, 20, 100, 40);
    box->show();
    auto* button = new CVMenuButton(QRectF(0, 0, 32, 32));
    button->setParent(box);
    button->move(30, 4);
    // Qt hides a widget when its parent changes, so the button has to be shown again after
    // setParent.
    button->show();
    button->awakeFromNib();
    Menu menu;
    menu.addItemWithTitle(QStringLiteral("Import Files"));
    button->setMenu(&menu);
    button->mouseDown(controlstest::mouse(Event::Type::LeftMouseDown, button, QPointF(5, 5)));
    ASSERT_TRUE(menu.qMenu()->isVisible());
    // Global Qt coordinates grow downwards, so y = height() is the button's bottom edge. The limit
    // of 4 leaves room for the 3-point gap below the button and 1 point more.
    const QPoint underButton = button->mapToGlobal(QPoint(0, button->height()));
    EXPECT_LE((menu.qMenu()->pos() - underButton).manhattanLength(), 4)
        << menu.qMenu()->pos().x() << "," << menu.qMenu()->pos().y() << " vs " << underButton.x() << "," << underButton.y();
    menu.cancelTracking();
}

TEST_F(SmallViewsTest, ABorderlessWindowCanBecomeKey)
{
    CVBorderlessWindow panel(QRectF(0, 0, 100, 50), Window::Titled | Window::Closable);
    // The titled and closable flags passed in are dropped: the mask is borderless whatever the
    // caller asks for.
    EXPECT_EQ(panel.styleMask(), unsigned(Window::Borderless));
    EXPECT_TRUE(panel.canBecomeKeyWindow());
}

TEST_F(SmallViewsTest, ARolloverButtonFlashesThenActsAndClosesItsWindow)
{
    // The button closes the window it sits in, so it gets one of its own and the fixture's window
    // is left alone.
    CVBorderlessWindow menuWindow(QRectF(0, 0, 200, 30));
    auto* button = new CVRolloverButton(QRectF(0, 0, 200, 22));
    button->setTitle(QStringLiteral("Open Library"));
    menuWindow.contentView()->addSubview(button);
    menuWindow.makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(button->buttonCell()->showsBorderOnlyWhileMouseInside());
    EXPECT_FALSE(button->isBordered());
    controlstest::Recorder target;
    button->setTarget(&target);
    button->setAction(QStringLiteral("changed:"));

    QElapsedTimer clock;
    clock.start();
    button->performClick(nullptr);
    EXPECT_TRUE(target.received.isEmpty());  // not at once
    EXPECT_TRUE(button->isFlashing());
    // The long limit only matters on a very slow machine. Four ticks of 50 ms make 200 ms, and the
    // lower bound of 190 below allows 10 ms for timer inaccuracy.
    ASSERT_TRUE(test::runUntil([&] { return !target.received.isEmpty(); }, 30000));
    // Three ticks of 50 ms light, darken and light the band before the fourth acts.
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_EQ(target.received, QStringList{QStringLiteral("changed:")});
    EXPECT_FALSE(menuWindow.isVisible());
    EXPECT_FALSE(button->rolloverCell()->drawHighlight());

    // Ticks by count (a busy machine may run several between two looks at the clock): even counts
    // light the band, the fourth tick acts.
    menuWindow.makeKeyAndOrderFront(nullptr);
    target.received.clear();
    // Sending the action starts a new flash instead of delivering it. The ticks are then made by
    // hand: counts 0, 1 and 2 give lit, dark, lit, and the fourth call delivers the action and
    // ends the flash.
    button->sendAction(QStringLiteral("changed:"), &target);
    QList<bool> steps;
    for (int tick = 0; tick < 3; ++tick) {
        button->flashButton();
        steps.append(button->rolloverCell()->drawHighlight());
    }
    EXPECT_EQ(steps, (QList<bool>{true, false, true}));
    EXPECT_TRUE(target.received.isEmpty());
    button->flashButton();
    EXPECT_EQ(target.received.size(), 1);
    EXPECT_FALSE(button->isFlashing());
}

TEST_F(SmallViewsTest, ImageCellsFitImagesWithoutEnlargingThem)
{
    struct Case {
        QSizeF image;
        QRectF frame;
        QRectF fitted;
    };
    // In the third case the scale is the smaller of 100 ÷ 50 and 100 ÷ 200, so 0.5, giving 25 by
    // 100. Centring would put x at 10 + 75 ÷ 2 = 47.5, and the expected 47 shows that the fraction
    // is dropped.
    const Case cases[] = {
        {QSizeF(20, 10), QRectF(0, 0, 100, 50), QRectF(40, 20, 20, 10)},   // smaller: own size, centred
        {QSizeF(200, 100), QRectF(0, 0, 100, 100), QRectF(0, 25, 100, 50)},  // larger: scaled down, aspect kept
        {QSizeF(50, 200), QRectF(10, 10, 100, 100), QRectF(47, 10, 25, 100)},
        {QSizeF(0, 0), QRectF(0, 0, 100, 100), QRectF()},
    };
    for (const Case& each : cases) {
        // A size of zero stands for a cell without an image, which must answer with an empty
        // rectangle.
        CVImageCell cell(each.image.isEmpty() ? Image() : Image(each.image));
        EXPECT_EQ(cell.imageFrameInRect(each.frame), each.fitted) << each.image.width();
    }
    CVImageView view(QRectF(0, 0, 40, 40));
    EXPECT_FALSE(view.isOpaque());
    EXPECT_EQ(view.imageCell()->imageFrameStyle(), ImageCell::FrameStyle::None);
    // Drawn: a red 10 by 10 image in the middle of a 40-point view, nothing around it.
    const Image red = Image::drawn(QSizeF(10, 10), false, [](GraphicsContext& context) { context.fillRect(QRectF(0, 0, 10, 10), Qt::red); });
    view.setImage(red);
    // Centred in 40 points, the image covers 15 to 25 both ways, so (20, 20) falls inside it and
    // (10, 10) outside.
    const QImage image = render(&view);
    EXPECT_EQ(image.pixel(20, 20), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(10, 10), qRgb(255, 255, 255));
}

TEST_F(SmallViewsTest, TexturedCheckboxesShowACheckmarkOrABar)
{
    auto* checkbox = new CVTexturedCheckbox(QRectF(0, 0, 18, 18));
    checkbox->setAllowsMixedState(true);
    content()->addSubview(checkbox);
    auto* cell = static_cast<CVTexturedCheckboxCell*>(checkbox->cell());
    // The bezel is inset 2 points on each side at regular size, 14 - 4 = 10, and 3 points at small
    // size, 14 - 6 = 8.
    EXPECT_EQ(cell->bezelRectForImageFrame(QRectF(0, 0, 14, 14)), QRectF(2, 2, 10, 10));
    cell->setControlSize(Cell::ControlSize::Small);
    EXPECT_EQ(cell->bezelRectForImageFrame(QRectF(0, 0, 14, 14)), QRectF(3, 3, 8, 8));
    // Back to regular size, so that the drawings below are not made with the small bezel.
    cell->setControlSize(Cell::ControlSize::Regular);

    // Counts pixels darker than 60 and returns them with the image they came from. The unchecked
    // box must give 0, so its outline has to stay lighter than that limit and only the mark is
    // counted.
    const auto darkPixels = [&](int state) {
        checkbox->setState(state);
        const QImage image = render(checkbox);
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += grey(image, x, y) < 60;
        return std::pair(dark, image);
    };
    const auto [off, offImage] = darkPixels(Cell::OffState);
    const auto [mixed, mixedImage] = darkPixels(Cell::MixedState);
    const auto [on, onImage] = darkPixels(Cell::OnState);
    EXPECT_EQ(off, 0);
    EXPECT_GT(mixed, 6);
    EXPECT_GT(on, 6);
    // The mixed state is a horizontal bar across the middle: dark at the centre, light above and below.
    const int middle = mixedImage.height() / 2;
    // Looks through four rows around the middle and stops at the first dark one, the bar's top
    // row. For an image 18 pixels high these are rows 7 to 10.
    int barRow = -1;
    for (int y = middle - 2; y <= middle + 1 && barRow < 0; ++y)
        if (grey(mixedImage, mixedImage.width() / 2, y) < 60)
            barRow = y;
    // Stops the test when no bar was found, since the rows below would otherwise be reckoned from
    // -1.
    ASSERT_GE(barRow, 0);
    // barRow is the top of the bar, hence 3 rows up but 4 down: a bar up to 4 rows thick still
    // ends before the lower sample.
    EXPECT_GT(grey(mixedImage, mixedImage.width() / 2, barRow - 3), 150);
    EXPECT_GT(grey(mixedImage, mixedImage.width() / 2, barRow + 4), 150);
    // Both marks pass the dark pixel counts, so only this comparison tells the checkmark from the
    // bar.
    EXPECT_NE(onImage, mixedImage);
}

TEST_F(SmallViewsTest, OriginComparatorsNeverAnswerSame)
{
    View left(QRectF(0, 50, 10, 10)), right(QRectF(30, 10, 10, 10)), twin(QRectF(0, 50, 10, 10));
    struct Case {
        const View* first;
        const View* second;
        int horizontal;
        int vertical;
    };
    // Across, the smaller x comes first: 0 before 30. Down, the larger y comes first, because y
    // grows upwards here: 50 before 10. A tie still gets -1 or 1, never 0.
    const Case cases[] = {
        {&left, &right, -1, -1},  // left is further left and higher up
        {&right, &left, 1, 1},
        {&left, &twin, -1, 1},    // equal origins: ascending across, descending down
    };
    for (const Case& each : cases) {
        EXPECT_EQ(CVHorizontalOriginCompare(each.first, each.second, nullptr), each.horizontal);
        EXPECT_EQ(CVVerticalOriginCompare(each.first, each.second, nullptr), each.vertical);
    }
}
