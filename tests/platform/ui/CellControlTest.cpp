/*
 * Exercises the cell-based controls, the window's close button, and the colour and font panels
 * with scripted input, then checks the resulting values, the actions sent and the delegate calls
 * made. The tracking tests queue the drag and mouse-up events first and call mouseDown last,
 * because mouseDown takes the queued events itself and returns only when tracking is over. Actions
 * are observed through a uitest::Responder, which records the action names and their senders. Each
 * test gets its own window from the fixture, but the application's event queue and the shared
 * panels outlive a test, so events or an active colour well left behind would affect what runs
 * next.
 */
#include "platform/data/FontSize.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/cell/Cell.h"
#include "platform/ui/cell/ImageCell.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ColorWell.h"
#include "platform/ui/control/LevelIndicator.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/SearchField.h"
#include "platform/ui/control/SegmentedControl.h"
#include "platform/ui/control/Slider.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/control/TextFieldDelegate.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/control/TokenFieldDelegate.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/ColorPanel.h"
#include "platform/ui/panel/FontManager.h"
#include "platform/ui/panel/FontPanel.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/window/Window.h"
#include "platform/ui/window/WindowDelegate.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "tests/support/TestHelpers.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

using namespace platform;

namespace {

// A cell that records its tracking calls.
class RecordingCell : public Cell {
public:
    // Each of the three tracking overrides appends to both lists, so an entry in calls and the one
    // at the same index in points belong together until a test clears just one of them, as the
    // drag test does with calls.
    QStringList calls;
    QList<QPointF> points;
    // Chooses what happens when the mouse leaves the frame: false ends tracking there, true keeps
    // it going outside until the mouse goes up.
    bool untilUp = false;
    // Uses new because make_unique could not reach the private copy constructor. The copy takes
    // the recordings made so far with it.
    std::unique_ptr<Cell> copy() const override { return std::unique_ptr<Cell>(new RecordingCell(*this)); }
    bool prefersTrackingUntilMouseUp() const override { return untilUp; }
    bool startTrackingAt(const QPointF& point, View*) override
    {
        calls.append(QStringLiteral("start"));
        points.append(point);
        // Accepts every press, and continueTracking accepts every move, so the length of tracking
        // depends on the frame, untilUp and the mouse-up, not on this cell.
        return true;
    }
    bool continueTracking(const QPointF&, const QPointF& point, View*) override
    {
        calls.append(QStringLiteral("continue"));
        points.append(point);
        return true;
    }
    void stopTracking(const QPointF&, const QPointF& point, View*, bool mouseIsUp) override
    {
        // The two strings separate the two ways tracking ends: "stop up" when the button was
        // released, "stop" when the mouse left the frame first.
        calls.append(mouseIsUp ? QStringLiteral("stop up") : QStringLiteral("stop"));
        points.append(point);
    }
    // Has to be asked for, because declaring the copy constructor below suppresses the implicit
    // default constructor.
    RecordingCell() = default;

private:
    // Private, so outside code can duplicate the cell only through copy(), which keeps the dynamic
    // type behind a Cell pointer.
    RecordingCell(const RecordingCell&) = default;
};

// Events at points of a flipped control in a window: window coordinates grow upwards.
Event mouse(Event::Type type, Control* control, QPointF point)
{
    // Converting to a null view gives window coordinates. The control must therefore already be in
    // a window when an event is made for it, so the tests add it to the content view first.
    return Event::mouseEvent(type, control->convertPointToView(point, nullptr), 0, Event::currentTimestamp(), control->window());
}

// Serves as the delegate of either a text field or a token field and logs both kinds of call to
// one list, so their order can be checked.
class Fields : public TextFieldDelegate, public TokenFieldDelegate {
public:
    QStringList calls;
    void controlTextDidBeginEditing(TextField*) override { calls.append("begin"); }
    void controlTextDidChange(TextField*) override { calls.append("change"); }
    void controlTextDidEndEditing(TextField*) override { calls.append("end"); }
    QStringList completionsForSubstring(TokenField*, const QString& substring, int tokenIndex, int*) override
    {
        // Logs what was asked and for which token: "da" typed as the second token gives "complete
        // da 1" and the answers "dawork" and "dahome". The last parameter is left untouched.
        calls.append(QStringLiteral("complete %1 %2").arg(substring).arg(tokenIndex));
        return {substring + QStringLiteral("work"), substring + QStringLiteral("home")};
    }
};

} // namespace

class CellControlTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        // The base class sets up first, so the window is created in an environment that is ready
        // for it.
        UiTest::SetUp();
        window = std::make_unique<Window>(QRectF(0, 0, 300, 200));
    }
    // Destroyed with the fixture, after the locals of the test body are gone. Tests that give the
    // window a delegate from their stack must therefore clear it before they return.
    std::unique_ptr<Window> window;
};

TEST_F(CellControlTest, CellTracksAScriptedDragAndEndsOnMouseUp)
{
    // The control becomes the owner through the unique_ptr below. The raw pointer is kept to read
    // the recordings and is good only while the control lives.
    auto* cell = new RecordingCell();
    cell->setAction(QStringLiteral("renameGroup:"));
    uitest::Responder target;
    cell->setTarget(&target);
    // The frame is 100 by 20, so in the control's own coordinates (20, 5) and (40, 6) are inside
    // and (200, 5) is outside.
    auto* control = new Control(std::unique_ptr<Cell>(cell), QRectF(10, 10, 100, 20));
    window->contentView()->addSubview(control);
    Application& application = Application::sharedApplication();
    // The drag stays inside, then the mouse goes up: one action.
    application.postEvent(mouse(Event::Type::LeftMouseDragged, control, QPointF(20, 5)), false);
    application.postEvent(mouse(Event::Type::LeftMouseDragged, control, QPointF(40, 6)), false);
    application.postEvent(mouse(Event::Type::LeftMouseUp, control, QPointF(50, 7)), false);
    // Runs the whole drag before returning: start at (5, 5), two continues from the queue, then
    // the mouse-up at (50, 7) as the stop, which makes four calls and four points.
    control->mouseDown(mouse(Event::Type::LeftMouseDown, control, QPointF(5, 5)));
    EXPECT_EQ(cell->calls, (QStringList{"start", "continue", "continue", "stop up"}));
    ASSERT_EQ(cell->points.size(), 4);
    EXPECT_EQ(cell->points.first(), QPointF(5, 5));
    EXPECT_EQ(cell->points.last(), QPointF(50, 7));
    EXPECT_EQ(target.received, QStringList{QStringLiteral("renameGroup:")});
    EXPECT_EQ(target.senders.first(), control);
    // The highlight shown during the press must be gone once tracking has ended.
    EXPECT_FALSE(cell->isHighlighted());

    // Leaving the frame stops tracking; up outside sends nothing.
    cell->calls.clear();
    application.postEvent(mouse(Event::Type::LeftMouseDragged, control, QPointF(200, 5)), false);
    application.postEvent(mouse(Event::Type::LeftMouseUp, control, QPointF(200, 5)), false);
    // The first queued drag is already outside, so the cell hears "stop" and never the mouse-up.
    // The mouse-up is still off the queue afterwards: had it stayed, the next part would end on it
    // at once and lack its "continue".
    control->mouseDown(mouse(Event::Type::LeftMouseDown, control, QPointF(5, 5)));
    EXPECT_EQ(cell->calls, (QStringList{"start", "stop"}));
    EXPECT_EQ(target.received.size(), 1);

    // Tracking until mouse-up follows the mouse out of the frame and still ends on the up.
    cell->calls.clear();
    cell->untilUp = true;
    application.postEvent(mouse(Event::Type::LeftMouseDragged, control, QPointF(200, 5)), false);
    application.postEvent(mouse(Event::Type::LeftMouseUp, control, QPointF(210, 5)), false);
    control->mouseDown(mouse(Event::Type::LeftMouseDown, control, QPointF(5, 5)));
    EXPECT_EQ(cell->calls, (QStringList{"start", "continue", "stop up"}));
    // The action is sent although the button was released at x 210, outside the frame. This is
    // what separates this mode from the one above, where the count stayed at 1.
    EXPECT_EQ(target.received.size(), 2);

    // Copies are independent cells of the same class.
    std::unique_ptr<Cell> copy = cell->copy();
    ASSERT_NE(dynamic_cast<RecordingCell*>(copy.get()), nullptr);
    // Changing the copy must leave the original's value alone.
    copy->setStringValue(QStringLiteral("copy"));
    EXPECT_NE(cell->stringValue(), copy->stringValue());
}

TEST_F(CellControlTest, RealMouseEventsReachTheTrackingLoop)
{
    // The width of 116 less the 16 of the knob leaves 100 points of travel for a maximum value of
    // 100, so one point of mouse movement is one unit of value.
    auto* slider = new Slider(QRectF(10, 10, 116, 21));
    slider->setMaxValue(100);
    window->contentView()->addSubview(slider);
    window->orderFront(nullptr);
    // Global positions are computed from the slider below, so the window has to be on screen
    // first.
    ASSERT_TRUE(test::runUntil([&] { return slider->isVisible(); }));
    // The knob is 16 wide: its centre travels from x 8 to x 108.
    const auto post = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        // Posted events wait in Qt's queue, so the move and the release are there for the tracking
        // loop that the press starts.
        const QPointF position(x, 10);
        QCoreApplication::postEvent(slider, new QMouseEvent(type, position, slider->mapToGlobal(position), Qt::LeftButton,
                                                            buttons, Qt::NoModifier));
    };
    post(QEvent::MouseMove, 58, Qt::LeftButton);
    post(QEvent::MouseButtonRelease, 108, Qt::NoButton);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(8, 10), slider->mapToGlobal(QPointF(8, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent is synchronous: it returns only after the press has started tracking and the loop
    // has taken the posted move and release.
    QCoreApplication::sendEvent(slider, &press);
    // Pressed at the left end of the travel and released at x 108, the knob's centre ends at the
    // right end: 108 - 8 = 100 units. Half a unit of tolerance allows for rounding.
    EXPECT_NEAR(slider->doubleValue(), 100.0, 0.5);
}

TEST_F(CellControlTest, ButtonsToggleAndMatchKeyEquivalents)
{
    auto* checkbox = new Button(QRectF(0, 0, 100, 18));
    checkbox->setButtonType(ButtonCell::ButtonType::Switch);
    checkbox->setTitle(QStringLiteral("Show item count"));
    window->contentView()->addSubview(checkbox);
    Application& application = Application::sharedApplication();
    // A click needs just the mouse-up in the queue; without it the mouseDown below would find
    // nothing to end its tracking.
    application.postEvent(mouse(Event::Type::LeftMouseUp, checkbox, QPointF(5, 5)), false);
    checkbox->mouseDown(mouse(Event::Type::LeftMouseDown, checkbox, QPointF(5, 5)));
    EXPECT_EQ(checkbox->state(), Cell::OnState);
    // A programmatic click toggles the state just as the mouse does, here from on to off.
    checkbox->performClick(nullptr);
    EXPECT_EQ(checkbox->state(), Cell::OffState);
    checkbox->setAllowsMixedState(true);
    checkbox->setState(Cell::MixedState);
    EXPECT_EQ(checkbox->state(), Cell::MixedState);
    // The step that follows mixed is on, not off.
    checkbox->performClick(nullptr);
    EXPECT_EQ(checkbox->state(), Cell::OnState);
    // A push button keeps no state.
    auto* push = new Button(QRectF(0, 30, 80, 24));
    push->setKeyEquivalent(QStringLiteral("\r"));
    push->performClick(nullptr);
    EXPECT_EQ(push->state(), Cell::OffState);
    // The event carries the character 0x03 while the button's equivalent is "\r". The match must
    // count them as the same, so that Enter presses a Return button too.
    const Event enter = Event::keyEvent(Event::Type::KeyDown, QPointF(), 0, 0, window.get(), QString(QChar(0x03)), QString(QChar(0x03)), false, 0);
    EXPECT_TRUE(push->matchesKeyEquivalent(enter));
    // This button was never added to a view, so nothing else would delete it.
    delete push;
}

TEST_F(CellControlTest, TheCloseButtonsKeyEquivalentClosesTheWindowAsItsDelegateAllows)
{
    // Refuses to close until allow is set, and counts the closes that really happen.
    struct Refusing : WindowDelegate {
        bool allow = false;
        int closed = 0;
        bool windowShouldClose(Window*) override { return allow; }
        void windowWillClose(Window*) override { ++closed; }
    } delegate;
    window->setDelegate(&delegate);
    window->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &escape);
    EXPECT_TRUE(window->isVisible()) << "without a key equivalent Escape does nothing";
    // 0x1B is the Escape character, so from here on Escape acts as a click on the close button and
    // has to pass windowShouldClose.
    window->closeButton()->setKeyEquivalent(QString(QChar(0x1B)));
    QCoreApplication::sendEvent(window.get(), &escape);
    EXPECT_TRUE(window->isVisible()) << "the delegate refused";
    delegate.allow = true;
    QCoreApplication::sendEvent(window.get(), &escape);
    EXPECT_FALSE(window->isVisible());
    // One notice for three Escapes: neither the key press without an equivalent nor the refused
    // one may reach windowWillClose.
    EXPECT_EQ(delegate.closed, 1);
    // The delegate lives on this function's stack and the window outlives it, so the link must be
    // cut here.
    window->setDelegate(nullptr);
}

TEST_F(CellControlTest, ImageCellsFitWithoutEnlarging)
{
    ImageCell cell(Image(QSizeF(20, 10)));
    const QRectF frame(0, 0, 100, 50);
    // Centred means x = (100 - 20) / 2 = 40 and y = (50 - 10) / 2 = 20.
    EXPECT_EQ(cell.imageFrameInRect(frame, true), QRectF(40, 20, 20, 10));  // smaller: own size, centred
    cell.setImage(Image(QSizeF(200, 50)));
    // The scale is the smaller of 100 / 200 and 50 / 50, so 0.5, which gives 100 by 25. Centring
    // would put y at 12.5; the expected origin is the whole number below it.
    EXPECT_EQ(cell.imageFrameInRect(frame, true), QRectF(0, 12, 100, 25));  // larger: scaled down, aspect kept
    cell.setImageAlignment(ImageCell::ImageAlignment::Top);
    EXPECT_EQ(cell.imageFrameInRect(frame, true).y(), 0);
    // The second argument tells whether the view is flipped. Unflipped, y grows upwards, so the
    // top position for a height of 25 in 50 is y = 50 - 25 = 25.
    EXPECT_EQ(cell.imageFrameInRect(frame, false).y(), 25);  // the visual top of an unflipped view
}

TEST_F(CellControlTest, SegmentGeometryAndPressInsideSelection)
{
    auto* control = new SegmentedControl(QRectF(0, 0, 200, 24));
    control->setSegmentCount(3);
    for (int i = 0; i < 3; ++i)
        control->setWidth(30, i);
    window->contentView()->addSubview(control);
    SegmentedCell* cell = control->segmentedCell();
    const QRectF bounds = control->bounds();
    // End segments get 4 more points, middle ones 1.
    EXPECT_EQ(cell->rectForSegment(0, bounds), QRectF(0, 0, 34, 24));
    EXPECT_EQ(cell->rectForSegment(1, bounds), QRectF(34, 0, 31, 24));
    EXPECT_EQ(cell->rectForSegment(2, bounds), QRectF(65, 0, 34, 24));
    EXPECT_EQ(cell->segmentAtPoint(QPointF(2, 5), bounds), 0);
    EXPECT_EQ(cell->segmentAtPoint(QPointF(150, 5), bounds), 2);  // past the segments: the last
    // 250 lies outside the bounds themselves, which gives -1, whereas 150 is inside the bounds but
    // beyond the segments.
    EXPECT_EQ(cell->segmentAtPoint(QPointF(250, 5), bounds), -1);

    uitest::Responder target;
    control->setTarget(&target);
    control->setAction(QStringLiteral("remove:"));
    Application& application = Application::sharedApplication();
    // Pressed in segment 1, dragged out and released in segment 0: nothing.
    application.postEvent(mouse(Event::Type::LeftMouseDragged, control, QPointF(5, 5)), false);
    application.postEvent(mouse(Event::Type::LeftMouseUp, control, QPointF(5, 5)), false);
    // The press at x 40 falls in segment 1 (34 to 65) and the release at x 5 in segment 0. A
    // segment is chosen only if press and release agree.
    control->mouseDown(mouse(Event::Type::LeftMouseDown, control, QPointF(40, 5)));
    // -1 means no segment is selected, so the failed press has not left a selection either.
    EXPECT_EQ(control->selectedSegment(), -1);
    EXPECT_TRUE(target.received.isEmpty());
    // Dragged back in before release: selected and sent.
    application.postEvent(mouse(Event::Type::LeftMouseDragged, control, QPointF(5, 5)), false);
    application.postEvent(mouse(Event::Type::LeftMouseDragged, control, QPointF(45, 5)), false);
    application.postEvent(mouse(Event::Type::LeftMouseUp, control, QPointF(45, 5)), false);
    // Only where the button goes up counts: the drag passes through segment 0 at x 5 but is back
    // in segment 1 at x 45 for the release.
    control->mouseDown(mouse(Event::Type::LeftMouseDown, control, QPointF(40, 5)));
    EXPECT_EQ(control->selectedSegment(), 1);
    EXPECT_EQ(target.received, QStringList{QStringLiteral("remove:")});
    // A disabled segment cannot be chosen.
    control->setEnabled(false, 2);
    // x 70 lies in segment 2 (65 to 99), the one just disabled, so a complete click there must
    // leave the earlier selection of segment 1 in place.
    application.postEvent(mouse(Event::Type::LeftMouseUp, control, QPointF(70, 5)), false);
    control->mouseDown(mouse(Event::Type::LeftMouseDown, control, QPointF(70, 5)));
    EXPECT_EQ(control->selectedSegment(), 1);
}

TEST_F(CellControlTest, RatingTakesItsValueFromTheMouse)
{
    // Five stars over a width of 65 make each star 13 points wide.
    auto* rating = new LevelIndicator(QRectF(0, 0, 65, 13));
    rating->setLevelIndicatorStyle(LevelIndicatorCell::Style::Rating);
    rating->setMaxValue(5);
    window->contentView()->addSubview(rating);
    LevelIndicatorCell* cell = rating->levelIndicatorCell();
    struct Row {
        double x;
        double rating;
    };
    // The rating is x / 13 rounded up and kept between 0 and 5: 13 still gives 1, 14 gives 2, and
    // 64 gives 5. Left of the control it is 0, which is the way to clear a rating, and right of it
    // the maximum.
    for (const Row& row : {Row{-5, 0}, Row{0.5, 1}, Row{13, 1}, Row{14, 2}, Row{64, 5}, Row{90, 5}})
        EXPECT_EQ(cell->ratingAtPoint(QPointF(row.x, 5), rating->bounds()), row.rating) << row.x;
    Application& application = Application::sharedApplication();
    application.postEvent(mouse(Event::Type::LeftMouseDragged, rating, QPointF(30, 5)), false);
    application.postEvent(mouse(Event::Type::LeftMouseUp, rating, QPointF(40, 5)), false);
    rating->mouseDown(mouse(Event::Type::LeftMouseDown, rating, QPointF(5, 5)));
    // The release decides, not the press or the drag: x 40 is just past the third star's end at
    // 39, so the rating is 4. The drag at x 30 would have given 3.
    EXPECT_EQ(rating->doubleValue(), 4.0);
    // The natural size follows from the maximum: 5 stars of 13 points make 65.
    EXPECT_EQ(cell->cellSize(), QSizeF(65, 13));
}

TEST_F(CellControlTest, PopUpButtonsSelectByTitleTagAndRepresentedObject)
{
    auto* popup = new PopUpButton(QRectF(0, 0, 150, 24));
    popup->addItemsWithTitles({QStringLiteral("Copy"), QStringLiteral("Link"), QStringLiteral("Move")});
    // The tag and the represented object are put on different items, so each lookup can only
    // succeed through its own property.
    popup->itemAtIndex(1)->setTag(1);
    popup->itemAtIndex(2)->setRepresentedObject(2);
    popup->itemAtIndex(2)->setIndentationLevel(1);
    window->contentView()->addSubview(popup);
    // The first item added becomes the selection without any call to select it.
    EXPECT_EQ(popup->indexOfSelectedItem(), 0);
    EXPECT_TRUE(popup->selectItemWithTag(1));
    EXPECT_EQ(popup->titleOfSelectedItem(), QStringLiteral("Link"));
    EXPECT_EQ(popup->indexOfItemWithRepresentedObject(2), 2);
    // The selected item is the one that carries the check mark, so choosing another must also
    // switch the old one off.
    EXPECT_EQ(popup->itemAtIndex(1)->state(), MenuItem::OnState);
    EXPECT_EQ(popup->itemAtIndex(0)->state(), MenuItem::OffState);
    // Adding a title that exists moves it instead of doubling it.
    popup->addItemWithTitle(QStringLiteral("Copy"));
    EXPECT_EQ(popup->itemTitles(), (QStringList{"Link", "Move", "Copy"}));
    // The selection follows the item, not the index: "Link" moved from index 1 to 0 when "Copy"
    // went to the end, and is still selected.
    EXPECT_EQ(popup->titleOfSelectedItem(), QStringLiteral("Link"));
    // Choosing an item from the menu selects it and sends the button's action.
    uitest::Responder target;
    popup->setTarget(&target);
    popup->setAction(QStringLiteral("newNote:"));
    // Triggering the item's QAction has the effect of choosing it, with no need to open the menu.
    // After the move above, index 1 is "Move".
    popup->itemAtIndex(1)->qAction()->trigger();
    EXPECT_EQ(popup->titleOfSelectedItem(), QStringLiteral("Move"));
    EXPECT_EQ(target.received, QStringList{QStringLiteral("newNote:")});
    // Its choices can all be chosen when the menu opens; an item with a command of its own is still asked.
    auto* command = new MenuItem(QStringLiteral("Other\u2026"), QStringLiteral("noSuchCommand:"));
    // Nothing handles this item's action, so checking commands when the menu opens must disable
    // it, while the three choices, which have no command of their own, stay enabled.
    popup->menu()->addItem(command);
    popup->menu()->prepareToOpen();
    for (int index = 0; index < 3; ++index)
        EXPECT_TRUE(popup->itemAtIndex(index)->isEnabled()) << index;
    EXPECT_FALSE(command->isEnabled());
    // A plain menu still greys out an item that has neither a command nor a submenu.
    Menu plain;
    auto* inert = new MenuItem(QStringLiteral("Inert"), QString());
    plain.addItem(inert);
    plain.prepareToOpen();
    EXPECT_FALSE(inert->isEnabled());
}

TEST_F(CellControlTest, TextFieldsEditThroughTheFieldEditor)
{
    auto* field = new TextField(QRectF(10, 10, 200, 22));
    Fields delegate;
    field->setDelegate(&delegate);
    uitest::Responder target;
    field->setTarget(&target);
    field->setAction(QStringLiteral("renameGroup:"));
    field->setStringValue(QStringLiteral("Inbox"));
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront(nullptr);
    // Making the field the first responder starts editing: the window's field editor is put to
    // work for it and filled with the field's text.
    ASSERT_TRUE(window->makeFirstResponder(field));
    ASSERT_NE(field->currentEditor(), nullptr);
    FieldEditor* editor = field->currentEditor();
    EXPECT_EQ(editor, window->fieldEditor(false, field));
    // The editor receives the keys, but for the window the first responder is still the field.
    EXPECT_EQ(window->firstResponderView(), field);
    EXPECT_EQ(editor->text(), QStringLiteral("Inbox"));
    // The text is selected when editing starts, so typing replaces "Inbox"; otherwise Return would
    // store "InboxWork".
    QTest::keyClicks(editor, QStringLiteral("Work"));
    EXPECT_EQ(field->stringValue(), QStringLiteral("Inbox"));  // not taken until editing ends or Return
    // Return stores the text and sends the action but does not end the editing, so the same editor
    // can be typed into again below.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(field->stringValue(), QStringLiteral("Work"));
    EXPECT_EQ(target.received, QStringList{QStringLiteral("renameGroup:")});
    QTest::keyClicks(editor, QStringLiteral("Drop"));
    // Escape drops the typed "Drop" and closes the editor, so the value stays as Return left it.
    // The editor pointer must not be used after this.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(field->stringValue(), QStringLiteral("Work"));
    EXPECT_EQ(field->currentEditor(), nullptr);
    // Just the first and last calls and the presence of a change are checked, which leaves the
    // number of change calls open.
    EXPECT_EQ(delegate.calls.first(), QStringLiteral("begin"));
    EXPECT_EQ(delegate.calls.last(), QStringLiteral("end"));
    EXPECT_TRUE(delegate.calls.contains(QStringLiteral("change")));
}

TEST_F(CellControlTest, SearchFieldsSendWholeStringsOnlyOnReturn)
{
    auto* field = new SearchField(QRectF(10, 10, 200, 22));
    field->setSendsWholeSearchString(true);
    uitest::Responder target;
    field->setTarget(&target);
    field->setAction(QStringLiteral("search:"));
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(field));
    QTest::keyClicks(field->currentEditor(), QStringLiteral("tags"));
    // Waits longer than the incremental delay, so a search sent by the timer would have arrived by
    // now and been noticed.
    test::runFor(SearchField::incrementalSearchDelayMs + 50);
    EXPECT_TRUE(target.received.isEmpty());
    QTest::keyClick(field->currentEditor(), Qt::Key_Return);
    EXPECT_EQ(target.received.size(), 1);
    EXPECT_EQ(field->stringValue(), QStringLiteral("tags"));
    // Incremental search sends after the pause.
    field->setSendsWholeSearchString(false);
    QTest::keyClicks(field->currentEditor(), QStringLiteral("x"));
    // Checked straight after typing: the search must not go out with the keystroke itself, but
    // only once the delay has passed.
    EXPECT_EQ(target.received.size(), 1);
    ASSERT_TRUE(test::runUntil([&] { return target.received.size() == 2; }));
}

TEST_F(CellControlTest, TokenFieldsCompleteAndSplitTokens)
{
    auto* field = new TokenField(QRectF(10, 10, 250, 22));
    Fields delegate;
    field->setTokenDelegate(&delegate);
    field->setObjectValue(QStringList{QStringLiteral("Tag")});
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(field));
    FieldEditor* editor = field->currentEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Tag"));
    // Drops the selection and moves the cursor to the end, so the next keys add to "Tag" instead
    // of replacing it.
    editor->end(false);
    QTest::keyClicks(editor, QStringLiteral(", da"));
    // The text is now "Tag, da", so the part being typed is token 1, without the space after the
    // comma. Only the last request is compared, as earlier keystrokes can ask too.
    EXPECT_EQ(delegate.calls.last(), QStringLiteral("complete da 1"));
    EXPECT_EQ(field->currentCompletions(), (QStringList{"dawork", "dahome"}));
    // Ending the editing keeps what was typed: "da" becomes a token as it is, and no completion is
    // put in its place.
    window->endEditingFor(field);
    EXPECT_EQ(field->tokens(), (QStringList{"Tag", "da"}));
    // Commas separate, surrounding spaces go, and empty pieces are dropped, both between two
    // commas and after a trailing one.
    EXPECT_EQ(field->tokensFromString(QStringLiteral(" a ,, b,")), (QStringList{"a", "b"}));
}

TEST_F(CellControlTest, ColourAndFontPanelsActOnTheFirstResponder)
{
    auto* well = new ColorWell(QRectF(0, 0, 44, 23));
    uitest::Responder target;
    well->setTarget(&target);
    well->setAction(QStringLiteral("changeColor:"));
    window->contentView()->addSubview(well);
    Application& application = Application::sharedApplication();
    application.postEvent(mouse(Event::Type::LeftMouseUp, well, QPointF(5, 5)), false);
    well->mouseDown(mouse(Event::Type::LeftMouseDown, well, QPointF(5, 5)));
    ASSERT_TRUE(well->isActive());
    // A click activates the well without a tracking loop: the posted mouse-up is not taken, and would
    // otherwise reach a later test's loop.
    while (!application.nextEventMatchingMask(Event::maskFor(Event::Type::LeftMouseUp), 0).isNull()) {
    }
    EXPECT_EQ(presenter().presentations().last().kind, ScriptedPresenter::Presentation::Kind::Panel);
    // Plays the user's choice in the panel. The active well takes the colour and sends its action
    // with itself as the sender.
    ColorPanel::sharedColorPanel().userDidChooseColor(Qt::green);
    EXPECT_EQ(well->color(), QColor(Qt::green));
    EXPECT_EQ(target.senders.last(), well);
    // While a well is active it receives the panel's colours, so it must be inactive before the
    // next part can see the colour go to the responder chain.
    well->deactivate();

    // With no active well the colour goes through the responder chain, as a chosen font does.
    struct DelegateResponder : uitest::Responder, WindowDelegate {} delegate;
    // The window's delegate is part of the responder chain, and as it is also a recording
    // responder it sees the actions that arrive there.
    window->setDelegate(&delegate);
    window->makeKeyAndOrderFront(nullptr);
    ColorPanel::sharedColorPanel().userDidChooseColor(Qt::blue);
    EXPECT_EQ(delegate.received, QStringList{QStringLiteral("changeColor:")});
    // With no well in between, the panel itself is the sender, so a receiver can ask it for the
    // colour.
    EXPECT_EQ(delegate.senders.last(), &ColorPanel::sharedColorPanel());
    FontManager& fonts = FontManager::sharedFontManager();
    fonts.setSelectedFont(TextAttributes::systemFont(12), false);
    QFont chosen = TextAttributes::boldSystemFont(18);
    fonts.userDidChooseFont(chosen);
    EXPECT_EQ(delegate.received.last(), QStringLiteral("changeFont:"));
    EXPECT_EQ(delegate.senders.last(), &fonts);
    // Clears the pointer to a stack object before the window outlives it; the font checks below no
    // longer need the chain.
    window->setDelegate(nullptr);
    // convertFont applies the user's last choice to whatever font it is given: 12 points regular
    // becomes 18 points bold.
    const QFont converted = fonts.convertFont(TextAttributes::systemFont(12));
    EXPECT_EQ(fontSize(converted), 18);
    EXPECT_TRUE(converted.bold());

    // The panel shows and takes the kit's sizes: the number picked is the size the text gets.
    FontPanel& panel = FontPanel::sharedFontPanel();
    panel.setPanelFont(TextAttributes::systemFont(13), false);
    // The Qt dialog is looked up inside the panel, so that the choice below takes the path of a
    // user picking a size in it.
    auto* dialog = panel.findChild<QFontDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->currentFont().pointSizeF(), 13);
    QFont picked = dialog->currentFont();
    picked.setPointSizeF(20);
    dialog->setCurrentFont(picked);
    EXPECT_EQ(fontSize(panel.panelFont()), 20);
    // The size picked in the dialog reaches the font manager as well as the panel, replacing the
    // 18 chosen earlier.
    EXPECT_EQ(fontSize(fonts.convertFont(TextAttributes::systemFont(12))), 20);
}
