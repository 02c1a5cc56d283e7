#include "platform/core/NotificationCenter.h"
#include "platform/ui/menu/Menu.h"
#include "tests/util/ui/ControlsTestSupport.h"
#include "util/ui/CVMultiActionSegmentedControl.h"
#include "util/ui/CVResizingSegmentedControl.h"
#include "util/ui/CVToolbarSegmentedControl.h"

#include <QMenu>

using namespace platform;
using controlstest::click;

namespace {
class SegmentedControlTest : public controlstest::ControlsTest {};
} // namespace

TEST_F(SegmentedControlTest, EachSegmentSendsItsOwnActionToItsOwnTarget)
{
    auto* control = new CVMultiActionSegmentedControl(QRectF(10, 10, 130, 24));
    control->setSegmentCount(3);
    for (int i = 0; i < 3; ++i)
        control->setWidth(30, i);
    content()->addSubview(control);
    controlstest::Recorder left, right;
    control->setAction(QStringLiteral("first:"), 0);
    control->setTarget(&left, 0);
    control->setAction(QStringLiteral("second:"), 1);
    control->setTarget(&right, 1);
    control->setAction(QStringLiteral("third:"), 2);
    control->setTarget(&right, 2);
    EXPECT_EQ(control->actionForSegment(1), QStringLiteral("second:"));
    EXPECT_EQ(control->targetForSegment(0), &left);
    EXPECT_EQ(control->actionForSegment(5), QString());

    // Segments are 30 points wide plus 4 at either end and 1 between: 0-34, 34-65, 65-99.
    // An empty action: nothing is sent.
    using Recorder = controlstest::Recorder;
    const struct {
        double downX, upX;
        const char* action;
        Recorder* target;
    } cases[] = {
        {1, 1, "first:", &left},      // the first segment's 4-point end zone
        {33, 33, "first:", &left},  {35, 35, "second:", &right}, {66, 70, "third:", &right},
        {120, 125, "third:", &right},  // past the segments but inside the bounds: the last one
        {10, 50, "second:", &right},  // let go over another segment: that segment's action
        {10, 200, "", nullptr},       // let go outside the control
    };
    for (const auto& each : cases) {
        left.received.clear();
        right.received.clear();
        click(control, QPointF(each.downX, 12), {}, QPointF(each.upX, 12));
        const QStringList expected = QString::fromLatin1(each.action).isEmpty() ? QStringList() : QStringList{QString::fromLatin1(each.action)};
        EXPECT_EQ(left.received + right.received, expected) << each.downX << " → " << each.upX;
        if (each.target) {
            EXPECT_EQ(each.target->senders.value(0), control);
        }
    }
    // A segment without an action sends nothing; the others still work.
    control->setAction(QString(), 1);
    right.received.clear();
    click(control, QPointF(40, 12), {}, QPointF(40, 12));
    EXPECT_TRUE(right.received.isEmpty());
}

TEST_F(SegmentedControlTest, SegmentEnabledStatesAreKeysOfTheirOwn)
{
    auto* control = new CVMultiActionSegmentedControl(QRectF(0, 0, 120, 24));
    control->setSegmentCount(3);
    content()->addSubview(control);
    const QString third = CVEnabledForSegmentKeyPrefix + QStringLiteral("2");
    EXPECT_EQ(control->valueForKey(third), QVariant(true));
    control->setValueForKey(false, third);
    EXPECT_FALSE(control->isEnabledForSegment(2));
    EXPECT_TRUE(control->isEnabledForSegment(1));
    EXPECT_EQ(control->valueForKey(third), QVariant(false));
    EXPECT_TRUE(control->hasKey(third));
    // Beyond the segments, or not a number: the ordinary keys (which know none of these).
    for (const QString& key : QStringList{CVEnabledForSegmentKeyPrefix + QStringLiteral("7"), CVEnabledForSegmentKeyPrefix,
                                          CVEnabledForSegmentKeyPrefix + QStringLiteral("1x")}) {
        EXPECT_FALSE(control->hasKey(key)) << key.toStdString();
        EXPECT_FALSE(control->valueForKey(key).isValid()) << key.toStdString();
    }
    EXPECT_EQ(control->valueForKey(QStringLiteral("selectedSegment")), QVariant(-1));
    // A disabled segment is not chosen by a click.
    controlstest::Recorder target;
    control->setAction(QStringLiteral("third:"), 2);
    control->setTarget(&target, 2);
    control->setValueForKey(true, third);
    click(control, QPointF(110, 12), {}, QPointF(110, 12));
    EXPECT_EQ(target.received, QStringList{QStringLiteral("third:")});
}

TEST_F(SegmentedControlTest, ResizingSegmentsShareTheWidth)
{
    struct Case {
        double width;
        int segments;
        QList<double> widths;
    };
    const Case cases[] = {
        {100, 3, {33, 33, 34}}, {10, 4, {2, 2, 2, 4}}, {90, 3, {30, 30, 30}}, {50, 1, {50}},
    };
    for (const Case& each : cases) {
        auto* control = new CVResizingSegmentedControl(QRectF(0, 0, 40, 24));
        control->setSegmentCount(each.segments);
        content()->addSubview(control);
        control->awakeFromNib();
        control->setFrameSize(QSizeF(each.width, 24));  // the frame change shares the width out again
        QList<double> widths;
        for (int i = 0; i < each.segments; ++i)
            widths.append(control->widthForSegment(i));
        EXPECT_EQ(widths, each.widths) << each.width;
        delete control;
    }
}

TEST_F(SegmentedControlTest, AResizingControlChoosesOnlyWhenTheClickEndsInTheSegmentItBeganIn)
{
    auto* control = new CVResizingSegmentedControl(QRectF(0, 0, 90, 24));
    control->setSegmentCount(3);
    content()->addSubview(control);
    control->awakeFromNib();
    control->viewGeometryDidChange();
    controlstest::Recorder target;
    control->setTarget(&target);
    control->setAction(QStringLiteral("changed:"));
    struct Case {
        double down;
        QList<QPointF> drags;
        double up;
        int selected;
        int sent;
    };
    const Case cases[] = {
        {40, {QPointF(45, 12)}, 45, 1, 1},                       // inside throughout
        {40, {QPointF(75, 12)}, 75, -1, 0},                      // dragged out into the next segment
        {40, {QPointF(40, 60)}, 40, -1, 0},                      // dragged off the control, let go there
        {40, {QPointF(75, 12), QPointF(50, 12)}, 50, 1, 1},      // out and back in
        {5, {}, 5, 0, 1},
    };
    for (const Case& each : cases) {
        control->setSelectedSegment(-1);
        target.received.clear();
        QList<QPointF> drags;
        for (const QPointF& point : each.drags)
            drags.append(point);
        click(control, QPointF(each.down, 12), drags, QPointF(each.up, each.drags.isEmpty() ? 12 : each.drags.last().y()));
        EXPECT_EQ(control->selectedSegment(), each.selected) << each.down << " → " << each.up;
        EXPECT_EQ(target.received.size(), each.sent) << each.down << " → " << each.up;
        EXPECT_EQ(control->resizingCell()->mouseDownSegment(), -1);
    }
}

TEST_F(SegmentedControlTest, AToolbarMenuSegmentShowsItsMenuAndComesUpWhenItCloses)
{
    auto* control = new CVToolbarSegmentedControl(QRectF(20, 20, 40, 24));
    control->setSegmentCount(1);
    content()->addSubview(control);
    window->setFrameOrigin(QPointF(100, 400));  // room below for the menu
    window->makeKeyAndOrderFront(nullptr);
    Menu menu;
    menu.addItemWithTitle(QStringLiteral("Import…"));
    control->setMenu(&menu);
    EXPECT_EQ(control->cell()->menu(), &menu);
    EXPECT_EQ(CVToolbarSegmentedCell::menuLocation(QRectF(0, 0, 40, 24), true), QPointF(0, 27));
    EXPECT_EQ(CVToolbarSegmentedCell::menuLocation(QRectF(0, 0, 40, 24), false), QPointF(0, -3));

    controlstest::Recorder target;
    control->setTarget(&target);
    control->setAction(QStringLiteral("changed:"));
    control->mouseDown(controlstest::mouse(Event::Type::LeftMouseDown, control, QPointF(10, 10)));
    EXPECT_TRUE(control->isSelectedForSegment(0));
    ASSERT_TRUE(menu.qMenu()->isVisible());
    // The menu opens below the control, at its bottom-left corner 3 points lower (the style may nudge it).
    const QPoint expected = control->mapToGlobal(QPoint(0, 27));
    EXPECT_GE(menu.qMenu()->pos().y(), control->mapToGlobal(QPoint(0, 24)).y());
    EXPECT_LE((menu.qMenu()->pos() - expected).manhattanLength(), 8);
    menu.cancelTracking();
    EXPECT_FALSE(control->isSelectedForSegment(0));
    EXPECT_TRUE(target.received.isEmpty());  // the segment is a menu, not a button
    // A second close of the same menu later is not heard again.
    control->setSelected(true, 0);
    NotificationCenter::defaultCenter().postNotificationName(Menu::DidEndTrackingNotification, &menu);
    EXPECT_TRUE(control->isSelectedForSegment(0));
}
