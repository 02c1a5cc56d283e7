/*
 * Drives the HUD controls by hand, without a window or real input. Mouse tracking is played by
 * calling the segmented cell's start, continue and stop methods with points, key presses by giving
 * the search field made-up events, and animation by single ticks. For the segmented control the
 * tests follow a press from the segment under the pointer to the selection, and from there to the
 * target's action or a bound value. Expected geometry is worked out from segment widths and the
 * sizes of the images themselves.
 */
#include "shelf/CVHUDButton.h"
#include "shelf/CVHUDImages.h"
#include "shelf/CVHUDProgressIndicator.h"
#include "shelf/CVHUDSearchField.h"
#include "shelf/CVHUDSearchFieldDelegate.h"
#include "shelf/CVHUDSegmentedControl.h"
#include "shelf/CVHUDStyle.h"

#include "platform/binding/KeyValueBinding.h"
#include "platform/core/Accessors.h"
#include "platform/ui/drawing/Color.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Counts the actions it receives. Q_INVOKABLE lets the method be found by name at run time, which
// the action string "switchPane:" relies on. As a Q_OBJECT class inside a .cpp file, it needs the
// .moc include at the end.
class SwitcherTarget : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE void switchPane(QObject*) { ++actions; }
    int actions = 0;
};

// The caller owns the returned control. Explicit widths are set last, after awakeFromNib, so they
// are the ones that hold; without them the control's own division of its width stands.
CVHUDSegmentedControl* makeSwitcher(double width, const QList<double>& widths = {})
{
    auto* control = new CVHUDSegmentedControl(QRectF(0, 0, width, 20));
    control->setSegmentCount(3);
    control->awakeFromNib();
    for (qsizetype i = 0; i < widths.size(); ++i)
        control->segmentedCell()->setWidth(widths.at(i), int(i));
    return control;
}

} // namespace

TEST(HUDSegmentedControl, SharesItsWidthOutAndFollowsItsFrame)
{
    std::unique_ptr<CVHUDSegmentedControl> control(makeSwitcher(200));
    // Widths are whole points and the last segment takes the remainder: 200 / 3 gives 66, 66 and
    // 200 - 132 = 68. At a width of 91 this becomes 30, 30 and 31.
    EXPECT_EQ(control->widthForSegment(0), 66);
    EXPECT_EQ(control->widthForSegment(1), 66);
    EXPECT_EQ(control->widthForSegment(2), 68);
    control->setFrameSize(QSizeF(91, 20));
    EXPECT_EQ(control->widthForSegment(0), 30);
    EXPECT_EQ(control->widthForSegment(2), 31);
}

TEST(HUDSegmentedControl, ReleasingOnlyOverThePressedSegmentChoosesIt)
{
    // Segments of different widths: 50, 100 and 30 points.
    std::unique_ptr<CVHUDSegmentedControl> control(makeSwitcher(180, { 50, 100, 30 }));
    SwitcherTarget target;
    control->setTarget(&target);
    control->setAction(QStringLiteral("switchPane:"));
    CVHUDSegmentedCell* cell = control->hudCell();
    struct Case {
        int segment;
        QPointF down, away, up;
        bool chosen;
    };
    // The segments cover x from 0 to 50, 50 to 150 and 150 to 180. A press at 60 is on segment 1,
    // 160 is over segment 2, and 140 is back on segment 1.
    const Case cases[] = {
        { 1, { 60, 10 }, { 160, 10 }, { 160, 10 }, false }, // dragged out and released outside
        { 1, { 60, 10 }, { 160, 10 }, { 140, 10 }, true },  // dragged back in before releasing
        { 2, { 170, 10 }, { 40, 10 }, { 175, 10 }, true },
        { 0, { 10, 10 }, { 55, 10 }, { 55, 10 }, false },
    };
    for (const Case& c : cases) {
        // Each case starts with nothing selected, so a release elsewhere must leave -1. The count
        // is cleared after the selection is reset, so only the tracking below can add to it.
        control->setSelectedSegment(-1);
        target.actions = 0;
        cell->startTrackingAt(c.down, control.get());
        EXPECT_EQ(cell->mouseDownSegment(), c.segment);
        cell->continueTracking(c.down, c.away, control.get());
        // Off the pressed segment nothing counts as pressed, yet the cell must still remember
        // where the press began, or dragging back in could not choose the segment.
        EXPECT_EQ(cell->mouseDownSegment(), -1);
        cell->continueTracking(c.away, c.up, control.get());
        // The final true says that tracking ends because the mouse button was released.
        cell->stopTracking(c.away, c.up, control.get(), true);
        EXPECT_EQ(target.actions, c.chosen ? 1 : 0) << c.segment;
        EXPECT_EQ(control->selectedSegment(), c.chosen ? c.segment : -1);
        // Both press fields are cleared whether or not a segment was chosen, so nothing carries
        // over into the next press.
        EXPECT_EQ(cell->mouseDownSegment(), -1);
        EXPECT_EQ(cell->originalMouseDownSegment(), -1);
    }
}

TEST(HUDSegmentedControl, AChosenSegmentReachesTheBoundValue)
{
    class Panes : public Object {
    public:
        int selectedView() const { return m_selected; }
        // The write goes through changeValue under the property's key. The last check depends on
        // this, since the control has to hear of a change made in the model.
        void setSelectedView(int value) { changeValue(m_selected, value, "selectedView"); }

    protected:
        const KeyValueAccessors* accessors() const override
        {
            // Extends the base class's table with one property, so that the binding can reach it
            // by its key. It is static because a pointer to it is returned.
            static const Accessors<Panes> table =
                Accessors<Panes>(Object::accessors()).property("selectedView", &Panes::selectedView, &Panes::setSelectedView);
            return &table;
        }

    private:
        int m_selected = 0;
    } panes;
    std::unique_ptr<CVHUDSegmentedControl> control(makeSwitcher(180));
    ASSERT_TRUE(bind(control.get(), QStringLiteral("selectedIndex"), &panes, QStringLiteral("selectedView")));
    // Binding brings the model's value, 0, into the control at once.
    EXPECT_EQ(control->selectedSegment(), 0);
    // Three segments share 180 points, 60 each, so x = 150 falls in the last one and the model
    // receives 2.
    control->hudCell()->startTrackingAt(QPointF(150, 5), control.get());
    control->hudCell()->stopTracking(QPointF(150, 5), QPointF(150, 5), control.get(), true);
    EXPECT_EQ(panes.selectedView(), 2);
    panes.setSelectedView(1);
    EXPECT_EQ(control->selectedSegment(), 1);
    // Unbound while both the control and the model still exist.
    unbindAll(control.get());
}

TEST(HUDSegmentedCell, BezelPiecesAndContent)
{
    const QRectF frame(0, 0, 120, 20);
    // Taken from the images, so the expected widths follow the artwork.
    const double cap = CVHUDImages::imageNamed(QStringLiteral("HUDSegmentLeft")).size().width();
    const double divider = CVHUDImages::imageNamed(QStringLiteral("HUDSegmentDivider")).size().width();
    const double rightCap = CVHUDImages::imageNamed(QStringLiteral("HUDSegmentRight")).size().width();
    // One segment: left cap, stretched middle, right cap, no divider.
    CVHUDSegmentedCell single;
    single.setSegmentCount(1);
    single.setWidth(120, 0);
    QStringList names;
    for (const auto& piece : single.bezelPieces(frame, true))
        names << piece.imageName;
    EXPECT_EQ(names, QStringList({ "HUDSegmentLeft", "HUDSegmentMiddle", "HUDSegmentRight" }));
    EXPECT_EQ(single.bezelPieces(frame, true).at(1).rect.width(), 120 - cap - rightCap);

    // Three segments, the middle one selected: its pieces carry the H.
    CVHUDSegmentedCell three;
    three.setSegmentCount(3);
    for (int i = 0; i < 3; ++i)
        three.setWidth(40, i);
    three.setSelectedSegment(1);
    names.clear();
    QList<double> widths;
    for (const auto& piece : three.bezelPieces(frame, true)) {
        names << piece.imageName;
        widths << piece.rect.width();
    }
    EXPECT_EQ(names, QStringList({ "HUDSegmentLeft", "HUDSegmentMiddle", "HUDSegmentDivider", "HUDSegmentMiddleH",
                                   "HUDSegmentDivider", "HUDSegmentMiddle", "HUDSegmentRight" }));
    // Each segment is 40 points wide and a divider takes its width from the segment on its left.
    // The first middle piece also gives up the left cap, the second only its divider, and the last
    // only the right cap.
    EXPECT_EQ(widths.at(1), 40 - cap - divider);
    EXPECT_EQ(widths.at(3), 40 - divider);
    EXPECT_EQ(widths.at(5), 40 - rightCap);

    // An image beside a label: the image 3 points from the segment's left, the label not drawn; alone it
    // is centred.
    const Image image(QSizeF(10, 8));
    three.setImage(image, 1);
    three.setLabel(QStringLiteral("Favorites"), 1);
    // Segment 1 starts at x = 40, so the image sits at 40 + 3 = 43 and, centred vertically, at (20
    // - 8) / 2 = 6.
    EXPECT_EQ(three.imageRectForSegment(1, frame), QRectF(43, 6, 10, 8));
    EXPECT_TRUE(three.labelRectForSegment(1, frame).isNull());
    three.setLabel(QString(), 1);
    // Without a label the image is centred in its segment: 40 + (40 - 10) / 2 = 55.
    EXPECT_EQ(three.imageRectForSegment(1, frame), QRectF(55, 6, 10, 8));
    three.setLabel(QStringLiteral("Library"), 0);
    EXPECT_EQ(three.labelRectForSegment(0, frame).x(), 3);
    // The label keeps 3 points free on both sides: 40 - 6 = 34.
    EXPECT_EQ(three.labelRectForSegment(0, frame).width(), 34);
    // Segment 1 is still the selected one, and its label is the bold one.
    EXPECT_TRUE(three.labelAttributes(1).font.bold());
    EXPECT_FALSE(three.labelAttributes(0).font.bold());
}

TEST(HUDProgressIndicator, AnimatesOnlyWithFrames)
{
    CVHUDProgressIndicator none(QRectF(0, 0, 16, 16));
    // The first frame already comes back empty, so there is nothing to animate and starting has no
    // effect.
    none.loadImages([](const QString&) { return Image(); });
    none.startAnimation(nullptr);
    EXPECT_FALSE(none.isAnimating());

    CVHUDProgressIndicator three(QRectF(0, 0, 16, 16));
    QStringList asked;
    three.loadImages([&](const QString& name) {
        asked << name;
        // The name is recorded before the count is compared, so the first three requests get an
        // image and the fourth an empty one. Loading stops at that first gap, which is why exactly
        // four names are asked for.
        return asked.size() <= 3 ? Image(QSizeF(4, 4)) : Image();
    });
    EXPECT_EQ(asked, QStringList({ "HUDProgress01", "HUDProgress02", "HUDProgress03", "HUDProgress04" }));
    three.startAnimation(nullptr);
    ASSERT_TRUE(three.isAnimating());
    // The index starts at 0 and wraps after the last of the three frames: 1, 2, 0, 1.
    for (unsigned expected : { 1u, 2u, 0u, 1u }) {
        three.animationTick();
        EXPECT_EQ(three.imageIndex(), expected);
    }
    three.stopAnimation(nullptr);
    EXPECT_FALSE(three.isAnimating());

    CVHUDProgressIndicator artwork(QRectF(0, 0, 16, 16));
    artwork.awakeFromNib();
    // awakeFromNib loads without a loader from the test; a missing frame would end the list early
    // and show up in this count.
    EXPECT_EQ(artwork.images().size(), CVHUDImages::progressFrameCount);
}

TEST(HUDSearchField, KeysReachTheDelegateOnlyWhenItAnswers)
{
    struct Delegate : CVHUDSearchFieldDelegate {
        bool searchFieldDidPressEnterWithEvent(CVHUDSearchField*, const Event&) override
        {
            ++enters;
            return true;
        }
        // The optional result separates a plain no from no answer. This delegate answers, with no
        // until canMove is set.
        std::optional<bool> searchFieldCanSelectNextResult(CVHUDSearchField*) override { return canMove; }
        bool searchFieldSelectNextResult(CVHUDSearchField*) override
        {
            ++nexts;
            return true;
        }
        int enters = 0, nexts = 0;
        bool canMove = false;
    } delegate;
    CVHUDSearchField field(QRectF(0, 0, 200, 22));
    // The last argument is the same for every key, so the cases differ only in command, characters
    // and flags.
    const auto key = [](const QString& characters, quint64 flags) {
        return Event::keyEvent(Event::Type::KeyDown, QPointF(), flags, 0, nullptr, characters, characters, false, 36);
    };
    // Without a delegate the result is false, which leaves the key to the editor; true means the
    // field has dealt with it.
    EXPECT_FALSE(field.textViewDoCommandBySelector(QStringLiteral("insertNewline:"), key("\r", 0)));
    field.setSearchDelegate(&delegate);
    EXPECT_TRUE(field.textViewDoCommandBySelector(QStringLiteral("insertNewline:"), key("\r", 0)));
    // Command-Return reaches the enter callback like Return.
    EXPECT_TRUE(field.textViewDoCommandBySelector(QStringLiteral("noop:"), key("\r", Event::CommandKeyMask)));
    EXPECT_EQ(delegate.enters, 2);
    EXPECT_FALSE(field.textViewDoCommandBySelector(QStringLiteral("moveDown:"), key(QString(QChar(Event::DownArrowFunctionKey)), 0)));
    delegate.canMove = true;
    EXPECT_TRUE(field.textViewDoCommandBySelector(QStringLiteral("moveDown:"), key(QString(QChar(Event::DownArrowFunctionKey)), 0)));
    // Exactly one call: the first moveDown:, refused by canMove, did not get as far as selecting.
    EXPECT_EQ(delegate.nexts, 1);
    // Moving up is not answered at all: the editor keeps the key.
    EXPECT_FALSE(field.textViewDoCommandBySelector(QStringLiteral("moveUp:"), key(QString(QChar(Event::UpArrowFunctionKey)), 0)));
    EXPECT_FALSE(field.textViewDoCommandBySelector(QStringLiteral("deleteBackward:"), key("\x7f", 0)));
    // Key_Enter is the keypad key, which Qt keeps apart from Key_Return; it must give the same
    // command.
    EXPECT_EQ(CVHUDSearchField::commandForKey(Qt::Key_Enter), "insertNewline:");
    EXPECT_EQ(CVHUDSearchField::commandForKey(Qt::Key_PageDown), "scrollPageDown:");
}

TEST(HUDButtonCell, BezelColoursFollowTheState)
{
    CVHUDButtonCell cell(QStringLiteral("Import"));
    EXPECT_EQ(cell.bezelStartColor(), Color::calibratedWhite(1.0, 0.4));
    EXPECT_EQ(cell.bezelStrokeColor(), CVHUDStyle::borderColor());
    cell.setEnabled(false);
    EXPECT_EQ(cell.bezelStartColor(), Color::calibratedWhite(0.5, 0.4));
    // The alpha is compared with a tolerance, not for exact equality.
    EXPECT_NEAR(cell.bezelStrokeColor().alphaF(), 0.5, 0.01);
    // Enabled again first, so that the highlighted colours are not mixed with the disabled state.
    cell.setEnabled(true);
    cell.setHighlighted(true);
    EXPECT_EQ(cell.bezelStartColor(), Color::calibratedWhite(0.64));
    EXPECT_EQ(cell.bezelEndColor(), Color::calibratedWhite(0.42));
}

#include "HUDControlsTest.moc"
