/*
 * Checks how a label and a value field act as a pair: they highlight together under the pointer,
 * and a click on the label starts or ends the editing of the value in a raised editor. The fixture
 * builds a fresh pair for each of its tests, in a window whose delegate lends that editor. The
 * tests call the mouse handlers directly or send Qt events, then run the event loop where a change
 * may arrive late. One separate test needs no window and checks the rounded path by probing
 * points.
 */
#include "platform/ui/drawing/Color.h"
#include "platform/ui/view/TrackingArea.h"
#include "platform/ui/window/WindowDelegate.h"
#include "tests/support/TestHelpers.h"
#include "tests/util/ui/ControlsTestSupport.h"
#include "util/ui/BezierPathExtensions.h"
#include "util/ui/PFInspectorTextField.h"
#include "util/ui/PFInspectorTextFieldCell.h"
#include "util/ui/PFRaisedTextShadowView.h"
#include "util/ui/PFRaisedTextView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>

using namespace platform;

namespace {

// Lends inspector fields one raised editor, as the library window does.
class InspectorWindowDelegate : public WindowDelegate {
public:
    QPointer<PFRaisedTextView> editor;
    FieldEditor* windowWillReturnFieldEditor(Window* window, QObject* client) override
    {
        if (!qobject_cast<PFInspectorTextField*>(client))
            return nullptr;
        // One editor serves every inspector field that asks, and it is made on the first request,
        // so delegate.editor is null until some field has begun editing.
        if (!editor) {
            editor = new PFRaisedTextView(window);
            editor->hide();
        }
        return editor;
    }
};

class InspectorTextFieldTest : public controlstest::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        window->setDelegate(&delegate);
        label = new PFInspectorTextField(QRectF(10, 200, 60, 17));
        label->setStringValue(QStringLiteral("Name"));
        label->setEditable(false);
        value = new PFInspectorTextField(QRectF(72, 200, 150, 17));
        value->setStringValue(QStringLiteral("Budget 2026.pdf"));
        // The two fields are linked in both directions before either is woken, so awakeFromNib()
        // already finds its partner.
        label->setTargetField(value);
        value->setLabelField(label);
        content()->addSubview(label);
        content()->addSubview(value);
        label->awakeFromNib();
        value->awakeFromNib();
        window->makeKeyAndOrderFront(nullptr);
        // Activation hands the focus to the first field that takes it; start from nothing edited.
        test::runFor(10);
        window->makeFirstResponder(nullptr);
        test::runFor(1);
        // A fatal failure in SetUp() keeps the test body from running, so each test can count on
        // starting with no editor open.
        ASSERT_EQ(value->currentEditor(), nullptr);
    }
    void TearDown() override
    {
        // Taken off before the base class destroys the window, so that nothing asks the delegate
        // for an editor while the views go away.
        window->setDelegate(nullptr);
        ControlsTest::TearDown();
    }
    Event areaEvent(Event::Type type)
    {
        Event event = Event::mouseEvent(type, QPointF(), 0, Event::currentTimestamp(), window.get());
        // The event carries the area that the label tracks for the pair, and its point stays at
        // (0, 0), so the area and not the position ties it to the pair.
        event.setTrackingArea(label->pairTrackingArea());
        return event;
    }
    void clickLabel() { label->mouseDown(controlstest::mouse(Event::Type::LeftMouseDown, label, QPointF(5, 5))); }

    InspectorWindowDelegate delegate;
    PFInspectorTextField* label = nullptr;
    PFInspectorTextField* value = nullptr;
};

} // namespace

// A radius of 20 is cut to 5, half the height of 10, which puts the first corner's centre at (5,
// 5). The point (1, 1) is about 5.7 from it and so outside, while (1.6, 1.6) is about 4.8 away and
// inside. The later rows round some corners and leave others square, which shows that the radii
// are taken in the order top left, top right, bottom right, bottom left.
TEST(InspectorPathTest, CornersTakeTheirOwnRadiiCutToHalfTheShorterSide)
{
    using PF_NSBezierPathAdditions::bezierPathWithRoundedRect;
    struct Case {
        double tl, tr, br, bl;
        QPointF point;
        bool inside;
    };
    // 40 by 10: no corner rounder than 5. "Top" is the greater y.
    const Case cases[] = {
        {20, 20, 20, 20, {1, 1}, false},    {20, 20, 20, 20, {1.6, 1.6}, true},  // radius 5, not 20
        {20, 20, 20, 20, {20, 0.3}, true},  {20, 20, 20, 20, {38.9, 9}, false},
        {0, 0, 0, 0, {0.3, 0.3}, true},     {5, 0, 0, 5, {0.5, 0.5}, false},     // a label's left end
        {5, 0, 0, 5, {39.5, 0.5}, true},    {5, 0, 0, 5, {39.5, 9.5}, true},
        {5, 0, 0, 0, {0.5, 9.5}, false},    {5, 0, 0, 0, {0.5, 0.5}, true},      // only the top left
    };
    for (const Case& each : cases) {
        const BezierPath path = bezierPathWithRoundedRect(QRectF(0, 0, 40, 10), each.tl, each.tr, each.br, each.bl);
        EXPECT_EQ(path.containsPoint(each.point), each.inside) << each.tl << " " << each.tr << " " << each.br << " "
                                                               << each.bl << " at " << each.point.x() << ", " << each.point.y();
        EXPECT_EQ(path.bounds(), QRectF(0, 0, 40, 10));
    }
}

TEST_F(InspectorTextFieldTest, APairIsOneTrackedAreaThatRollsOverOnlyWhenTheValueIsEditable)
{
    // Both fields grew by a point above and below; the label tracks the union of the two.
    EXPECT_EQ(label->frame(), QRectF(10, 199, 60, 19));
    EXPECT_EQ(value->frame(), QRectF(72, 199, 150, 19));
    ASSERT_NE(label->pairTrackingArea(), nullptr);
    // The rectangle is in the label's own coordinates: from x 10 to 222 in the superview makes
    // 212, including the gap of 2 points between the fields.
    EXPECT_EQ(label->pairTrackingArea()->rect(), QRectF(0, 0, 212, 19));
    EXPECT_EQ(value->pairTrackingArea(), nullptr);
    EXPECT_TRUE(label->isLabel());
    EXPECT_FALSE(value->isLabel());

    struct Case {
        bool valueEditable;
        bool labelRolls;
    };
    for (const Case& each : {Case{true, true}, Case{false, false}}) {
        // The label itself is not editable in either pass; whether it rolls over follows from the
        // value field alone.
        value->setEditable(each.valueEditable);
        EXPECT_EQ(label->shouldRollover(), each.labelRolls);
        EXPECT_EQ(value->shouldRollover(), each.valueEditable);
        label->mouseEntered(areaEvent(Event::Type::MouseEntered));
        EXPECT_EQ(label->mouseInside(), each.labelRolls);
        EXPECT_EQ(value->mouseInside(), each.labelRolls);
        EXPECT_EQ(label->textColor(), each.labelRolls ? Color::whiteColor() : Color::controlTextColor());
        label->mouseExited(areaEvent(Event::Type::MouseExited));
        // The highlight may end a turn of the event loop after the exit, so the loop runs before
        // the flags are read.
        test::runFor(1);
        EXPECT_FALSE(label->mouseInside());
        EXPECT_FALSE(value->mouseInside());
        EXPECT_EQ(label->textColor(), Color::controlTextColor());
    }
}

TEST_F(InspectorTextFieldTest, MovingFromTheLabelOntoTheValueKeepsTheHighlight)
{
    label->mouseEntered(areaEvent(Event::Type::MouseEntered));
    ASSERT_TRUE(value->mouseInside());
    // The pointer leaves the label's own widget and enters the value field's.
    label->mouseExited(areaEvent(Event::Type::MouseExited));
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), value->mapToGlobal(QPointF(3, 3)));
    // Sent before the loop runs again, so the value is entered while the end of the highlight can
    // still be called off.
    QApplication::sendEvent(value, &enter);
    test::runFor(5);
    EXPECT_TRUE(label->mouseInside());
    EXPECT_TRUE(value->mouseInside());
    // Leaving the value field (and so the pair) ends it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(value, &leave);
    test::runFor(5);
    EXPECT_FALSE(label->mouseInside());
    EXPECT_FALSE(value->mouseInside());
}

TEST_F(InspectorTextFieldTest, ClickingTheLabelStartsAndEndsTheEditingOnARaisedEditor)
{
    // The pair is highlighted first, so that the checks after the click show the click itself
    // clearing both flags.
    label->mouseEntered(areaEvent(Event::Type::MouseEntered));
    clickLabel();
    ASSERT_NE(value->currentEditor(), nullptr);
    EXPECT_EQ(value->currentEditor(), delegate.editor.data());
    EXPECT_FALSE(label->mouseInside());
    EXPECT_FALSE(value->mouseInside());
    // No highlight while the value is edited.
    EXPECT_FALSE(label->shouldRollover());
    label->mouseEntered(areaEvent(Event::Type::MouseEntered));
    EXPECT_FALSE(value->mouseInside());

    // The raised box lies under the value field in its superview, 5 points larger all round.
    PFRaisedTextShadowView* shadow = delegate.editor->shadowView();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->superview(), content());
    // The value's frame of (72, 199, 150, 19) gives a box of (67, 194, 160, 29).
    EXPECT_EQ(shadow->frame(), value->frame().adjusted(-5, -5, 5, 5));
    const QList<View*> order = content()->subviews();
    // A lower index in subviews() means further back, so the box has to come before the field to
    // lie under it.
    EXPECT_LT(order.indexOf(shadow), order.indexOf(value));
    // The editor stands where the text is drawn: one point lower than in a plain field.
    EXPECT_EQ(value->cell()->titleRectForBounds(value->bounds()),
              TextFieldCell().titleRectForBounds(value->bounds()).translated(0, 1));

    // The text is changed in the editor and not in the field, so finding it in stringValue() later
    // proves that ending the editing wrote it back.
    delegate.editor->setText(QStringLiteral("Budget 2027.pdf"));
    clickLabel();  // a second click ends the editing, keeping the text
    EXPECT_EQ(value->currentEditor(), nullptr);
    EXPECT_EQ(value->stringValue(), QStringLiteral("Budget 2027.pdf"));
    EXPECT_EQ(delegate.editor->shadowView(), nullptr);
    test::runFor(1);
    // The editor drops its box at once, but the box may leave the superview a loop turn later. By
    // then it may be deleted, so the pointer is just compared and not followed.
    EXPECT_FALSE(content()->subviews().contains(shadow));
}

TEST_F(InspectorTextFieldTest, ReturnEndsTheEditingAndOtherKeysTypeText)
{
    controlstest::Recorder target;
    value->setTarget(&target);
    value->setAction(QStringLiteral("changed:"));
    clickLabel();
    FieldEditor* editor = value->currentEditor();
    ASSERT_NE(editor, nullptr);
    // With the whole text selected, the first letter replaces the old name; without this the
    // result would not be just "No".
    editor->selectAll();
    for (const QString& letter : {QStringLiteral("N"), QStringLiteral("o")}) {
        QKeyEvent key(QEvent::KeyPress, letter == "N" ? Qt::Key_N : Qt::Key_O, Qt::NoModifier, letter);
        QApplication::sendEvent(editor, &key);
    }
    EXPECT_EQ(editor->text(), QStringLiteral("No"));
    EXPECT_NE(value->currentEditor(), nullptr);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    EXPECT_EQ(value->currentEditor(), nullptr);
    EXPECT_EQ(value->stringValue(), QStringLiteral("No"));
    EXPECT_EQ(delegate.editor->shadowView(), nullptr);
}

TEST_F(InspectorTextFieldTest, ALabelOfAFieldThatCannotBeEditedStartsNothing)
{
    value->setEditable(false);
    value->setSelectable(false);
    clickLabel();
    EXPECT_EQ(value->currentEditor(), nullptr);
    // A selectable but read-only value edits without the raised box.
    value->setSelectable(true);
    clickLabel();
    // This also guards the next line, which follows delegate.editor: the first click started no
    // editing, so the editor may not exist before this one.
    ASSERT_NE(value->currentEditor(), nullptr);
    EXPECT_EQ(delegate.editor->shadowView(), nullptr);
}
