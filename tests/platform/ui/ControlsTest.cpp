/*
 * Drives text, token, path, key-combination and image controls with typed keys, clicks, a scripted
 * drag and direct calls, and checks what they store, report and put on the pasteboard. Text and
 * token fields are edited through the window's field editor, and the small delegates defined first
 * decide how typed text becomes objects, which objects are refused and whether badly formatted
 * text is taken after all. The general pasteboard is shared state, so the fixture empties it
 * before and after each test. A test that replaces the drag runner has to put the previous one
 * back.
 */
#include "platform/binding/NumberFormatter.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/ImageView.h"
#include "platform/ui/control/KeyComboRecorder.h"
#include "platform/ui/control/PathControl.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/control/TextFieldDelegate.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/control/TokenFieldDelegate.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/DragSession.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/pasteboard/ScriptedDragRunner.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/window/Window.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TestHelpers.h"

#include <QBuffer>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// Tokens stand for tags: maps with a name, made from typed text; copies go out under a type of their own.
class Tags : public TokenFieldDelegate {
public:
    // Names that shouldAddObjects filters out, whether they were typed or pasted.
    QStringList refused { QStringLiteral("banned") };
    std::optional<QString> displayStringForRepresentedObject(TokenField*, const QVariant& object) override
    {
        // An object without a name gives an empty string rather than no answer, because the
        // optional is filled either way.
        return object.toMap().value("name").toString();
    }
    std::optional<QVariant> representedObjectForEditingString(TokenField*, const QString& string) override
    {
        // The "new" entry marks objects made from text, so a test can tell them from objects the
        // program has set.
        return QVariantMap { { "name", string }, { "new", true } };
    }
    QVariantList shouldAddObjects(TokenField*, const QVariantList& objects, int) override
    {
        QVariantList kept;
        for (const QVariant& object : objects)
            if (!refused.contains(object.toMap().value("name").toString()))
                kept.append(object);
        // Dropping objects from the list is how tokens are refused; the rest keep their order. The
        // index at which they go in is ignored.
        return kept;
    }
    std::optional<bool> writeRepresentedObjects(TokenField*, const QVariantList& objects, Pasteboard& pasteboard) override
    {
        QStringList names;
        for (const QVariant& object : objects)
            names.append(object.toMap().value("name").toString());
        // The types are declared before the data is set. Only the tags' own type is declared, so
        // no plain string is offered beside it.
        pasteboard.declareTypes({ "CVTagsPboardType" }, nullptr);
        // The names are joined with "|", as in "work|home", and the optional is filled, which
        // tells the field that the delegate has done the writing.
        return pasteboard.setString(names.join('|'), "CVTagsPboardType");
    }
};

struct Refusals : TextFieldDelegate {
    QStringList failures;
    bool accept = false;
    bool didFailToFormatString(TextField*, const QString& string, const QString& error) override
    {
        failures.append(string + ": " + error);
        // True lets the refused string stand as the field's value; false keeps the old value.
        return accept;
    }
};

struct Recorded : KeyComboRecorderDelegate {
    QList<KeyCombo> combos;
    // Clearing is reported too, as an empty combination, so the list counts changes and not just
    // recordings.
    void keyComboDidChange(KeyComboRecorder*, const KeyCombo& combo) override { combos.append(combo); }
};

} // namespace

class ControlsTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = std::make_unique<Window>(QRectF(0, 0, 400, 200));
        // What an earlier test, or another program, left on the pasteboard must not reach a paste
        // in this one.
        Pasteboard::generalPasteboard().clearContents();
    }
    void TearDown() override
    {
        // Done before the base class tears down, while the environment the pasteboard belongs to
        // is still in place.
        Pasteboard::generalPasteboard().clearContents();
        UiTest::TearDown();
    }
    std::unique_ptr<Window> window;
};

TEST_F(ControlsTest, FormattedFieldsShowTheFormattersTextAndKeepTheirValueOnBadInput)
{
    auto* field = new TextField(QRectF(10, 10, 100, 22));
    auto formatter = std::make_shared<NumberFormatter>();
    // A fixed locale makes the grouping sign a comma whatever the settings of the machine; the
    // expected "1,234" depends on it.
    formatter->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    formatter->setNumberStyle(NumberFormatter::Style::Decimal);
    // The lowest value allowed is 1, so "0" below is a readable number that is refused for its
    // range, not for its form.
    formatter->setMinimum(1);
    formatter->setAllowsFloats(false);
    field->cell()->setFormatter(formatter);
    Refusals delegate;
    field->setDelegate(&delegate);
    field->setObjectValue(1234);
    EXPECT_EQ(field->stringValue(), "1,234");
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(field));
    FieldEditor* editor = field->currentEditor();
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("0"));
    // Return makes the field parse the editor's text. On a refusal the delegate is asked, and
    // since it returns false the old value stays.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(field->objectValue(), 1234); // refused: the value stays
    EXPECT_EQ(field->formattingError(), "Minimum exceeded.");
    EXPECT_EQ(delegate.failures, QStringList({ "0: Minimum exceeded." }));
    // After the refusal the editor shows the stored value again, formatted, in place of the "0".
    EXPECT_EQ(editor->text(), "1,234");
    editor->setText(QStringLiteral("2,500"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The comma is understood when reading as well as written when showing: "2,500" becomes 2500.
    EXPECT_EQ(field->objectValue(), qlonglong(2500));
    // A value that is accepted clears the error left by the one before.
    EXPECT_TRUE(field->formattingError().isEmpty());
    // A delegate may take what the formatter refused as it stands.
    delegate.accept = true;
    // Text that is no number at all. With accept set, the string itself becomes the object value,
    // so the value of a formatted field need not be a number.
    editor->setText(QStringLiteral("many"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(field->objectValue(), "many");
}

// The field's editing ends when the keyboard goes to another widget; every later click on the field (or
// the keyboard brought back by Tab) edits again, with the window still counting the field as its first
// responder or not.
TEST_F(ControlsTest, AFieldEditsAgainWheneverTheUserGivesItTheKeyboard)
{
    auto* field = new TextField(QRectF(10, 150, 150, 22));
    window->contentView()->addSubview(field);
    // A plain Qt widget whose only task is to take the keyboard away from the field.
    auto* list = new QLineEdit(window->contentView());
    list->setGeometry(10, 100, 150, 22);
    list->show();
    window->makeKeyAndOrderFront(nullptr);
    // Qt gives keyboard focus only within an active window, so the focus checks below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Reached through the window's first-responder call once (as a Find command does), through clicks after.
    ASSERT_TRUE(window->makeFirstResponder(field));
    for (const QString& word : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        SCOPED_TRACE(word.toStdString());
        ASSERT_TRUE(field->currentEditor());
        // The keyboard belongs to the editor, not to the field, while editing is on.
        ASSERT_EQ(QApplication::focusWidget(), field->currentEditor());
        field->currentEditor()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), word);
        // The click moves the focus, which must end the editing and store the word without Return
        // being pressed.
        QTest::mouseClick(list, Qt::LeftButton);
        ASSERT_TRUE(list->hasFocus());
        EXPECT_FALSE(field->currentEditor());
        EXPECT_EQ(field->stringValue(), word);
        // Starts the next round's editing by a click alone, without makeFirstResponder. After the
        // last word it leaves the field in editing, which is checked below the loop.
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(40, 11));
    }
    ASSERT_TRUE(field->currentEditor());
    QTest::mouseClick(list, Qt::LeftButton);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->currentEditor()) << "Tab into the field";
    EXPECT_EQ(QApplication::focusWidget(), field->currentEditor());
    // Coming in by Tab selects the whole text, so typing would replace it.
    EXPECT_EQ(field->currentEditor()->selectedText(), QStringLiteral("three"));
}

TEST_F(ControlsTest, TokenFieldsHoldRepresentedObjectsAndGoThroughThePasteboardHooks)
{
    auto* field = new TokenField(QRectF(10, 10, 250, 22));
    Tags tags;
    field->setTokenDelegate(&tags);
    // The "id" entry exists only in this object, so losing it would show that the token had been
    // rebuilt from its text.
    const QVariantMap work { { "name", "work" }, { "id", 7 } };
    field->setObjectValue(QVariantList { work });
    EXPECT_EQ(field->tokens(), QStringList({ "work" }));
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(field));
    FieldEditor* editor = field->currentEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), "work");
    // "work" matches the token already there, "home" is unknown and goes through
    // representedObjectForEditingString, and "banned" is made into an object and then refused,
    // which leaves two.
    editor->setText(QStringLiteral("work, home, banned"));
    window->endEditingFor(field);
    // The existing token keeps its object; typed text becomes new objects; refused ones are dropped.
    ASSERT_EQ(field->objects().size(), 2);
    EXPECT_EQ(field->objects().at(0), QVariant(work));
    EXPECT_EQ(field->objects().at(1).toMap().value("name"), "home");
    EXPECT_TRUE(field->objects().at(1).toMap().value("new").toBool());

    // Copy goes through the delegate's writer; paste without a reader takes the string as typed text.
    field->setEditable(true);
    // No editing is going on here, so the copy covers all the tokens.
    field->copy(nullptr);
    Pasteboard& general = Pasteboard::generalPasteboard();
    EXPECT_EQ(general.stringForType("CVTagsPboardType"), "work|home");
    // Declaring types replaces what the pasteboard held, so the paste finds only the plain string
    // and not the tags copied above.
    general.declareTypes({ PasteboardType::String }, nullptr);
    general.setString(QStringLiteral(" trip ,, banned, ski"), PasteboardType::String);
    field->paste(nullptr);
    // The pasted string is split and trimmed like typed text, its empty piece and "banned" are
    // dropped, and the rest is added after the existing tokens.
    EXPECT_EQ(field->tokens(), QStringList({ "work", "home", "trip", "ski" }));
    field->cut(nullptr);
    EXPECT_TRUE(field->objects().isEmpty());
    // Cut writes all four tokens through the same hook before it removes them.
    EXPECT_EQ(general.stringForType("CVTagsPboardType"), "work|home|trip|ski");
}

TEST_F(ControlsTest, ATokenPressedAndDraggedGoesOutThroughTheHook)
{
    // Accepts the drag as a copy and keeps the text found under the tags' own type, the same type
    // that the delegate writes and that is registered below.
    struct Drop : View {
        using View::View;
        QString received;
        unsigned draggingEntered(const DraggingInfo&) override { return DragOperation::Copy; }
        bool performDragOperation(const DraggingInfo& info) override
        {
            received = info.pasteboard->stringForType("CVTagsPboardType");
            return true;
        }
    };
    auto* field = new TokenField(QRectF(10, 10, 250, 22));
    Tags tags;
    field->setTokenDelegate(&tags);
    field->setObjectValue(QVariantList { QVariantMap { { "name", "work" } }, QVariantMap { { "name", "home" } } });
    auto* drop = new Drop(QRectF(10, 100, 200, 80));
    drop->registerForDraggedTypes({ "CVTagsPboardType" });
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(drop);
    window->makeKeyAndOrderFront(nullptr);
    // Plays the drag without a real mouse, ending at the given point of the window, 50 across and
    // 40 down in the drop view. Ownership passes on in the next line; the raw pointer stays for
    // counting runs.
    auto* runner = new ScriptedDragRunner(window.get(), { drop->mapTo(window.get(), QPoint(50, 40)) });
    auto previous = DragSession::installRunner(std::unique_ptr<DragSession::Runner>(runner));
    // value(1) gives an empty rectangle if there is no second token, which the assertion below
    // catches before the centre is used.
    const QRectF second = field->tokenRects().value(1);
    ASSERT_FALSE(second.isEmpty());
    auto press = [&](Event::Type type) {
        return Event::mouseEvent(type, field->convertPointToView(second.center(), nullptr), 0, Event::currentTimestamp(),
                                 window.get());
    };
    Application& application = Application::sharedApplication();
    // The drag event is at the very point of the press, and that is enough to start a drag: the
    // field asks for no minimum distance.
    application.postEvent(press(Event::Type::LeftMouseDragged), false);
    field->mouseDown(press(Event::Type::LeftMouseDown));
    EXPECT_EQ(runner->runs(), 1);
    // Only the token under the mouse travels, not the whole list "work|home".
    EXPECT_EQ(drop->received, "home");
    // A press that turns into a drag must not open the editor.
    EXPECT_EQ(field->currentEditor(), nullptr);
    // A press released where it was edits instead.
    application.postEvent(press(Event::Type::LeftMouseUp), false);
    field->mouseDown(press(Event::Type::LeftMouseDown));
    EXPECT_EQ(runner->runs(), 1);
    EXPECT_NE(field->currentEditor(), nullptr);
    // Puts the former runner back for later tests. The scripted one is released here, so the raw
    // pointer must not be used any more.
    DragSession::installRunner(std::move(previous));
}

TEST_F(ControlsTest, PathControlsShowComponentsAndTellWhichWasClicked)
{
    auto* path = new PathControl(QRectF(0, 0, 400, 22));
    window->contentView()->addSubview(path);
    // Cleaned of doubled and trailing slashes, because the count of components below relies on the
    // number of slashes.
    const QString folder = QDir::cleanPath(test::makeTemporaryFolder());
    QDir().mkpath(folder + "/Library/Notes");
    path->setURL(QUrl::fromLocalFile(folder + "/Library/Notes"));
    const QList<PathComponentCell*> cells = path->pathComponentCells();
    // One component for the root, one for each slash in the folder's path, and two for "Library"
    // and "Notes". For a folder "/tmp/x" that is 1 + 2 + 2 = 5.
    ASSERT_EQ(cells.size(), folder.count('/') + 3);
    EXPECT_EQ(cells.first()->stringValue(), "/");
    EXPECT_EQ(cells.last()->stringValue(), "Notes");
    EXPECT_EQ(cells.last()->url(), QUrl::fromLocalFile(folder + "/Library/Notes"));
    // The URL of a component is the path up to and including it, not that of the whole control.
    EXPECT_EQ(cells.at(cells.size() - 2)->url(), QUrl::fromLocalFile(folder + "/Library"));

    // Cells of the program's own: groups as represented objects.
    std::vector<std::unique_ptr<PathComponentCell>> own;
    for (const char* name : { "Library", "Projects", "Corvale" }) {
        auto cell = std::make_unique<PathComponentCell>();
        cell->setStringValue(QString::fromLatin1(name));
        cell->setRepresentedObject(QString::fromLatin1(name).toLower());
        own.push_back(std::move(cell));
    }
    // The control takes ownership and shows these cells in place of those made from the URL. The
    // pointers fetched earlier are not used from here on.
    path->setPathComponentCells(std::move(own));
    uitest::Responder target;
    path->setTarget(&target);
    path->setAction(QStringLiteral("search:"));
    path->setDoubleAction(QStringLiteral("renameGroup:"));
    window->makeKeyAndOrderFront(nullptr);
    PathComponentCell* second = path->pathComponentCells().at(1);
    // The rectangle is in the view's own coordinates, while QTest wants those of the widget, hence
    // the conversion.
    const QPoint at = path->toWidget(path->rectOfPathComponentCell(second).center()).toPoint();
    QTest::mouseClick(path, Qt::LeftButton, {}, at);
    EXPECT_EQ(path->clickedPathComponentCell(), second);
    EXPECT_EQ(path->clickedPathComponentCell()->representedObject(), "projects");
    QTest::mouseDClick(path, Qt::LeftButton, {}, at);
    // The single click sends the action, and the double click adds only the double action, so
    // there are two entries and not three.
    EXPECT_EQ(target.received, QStringList({ "search:", "renameGroup:" }));
    QTest::mouseClick(path, Qt::LeftButton, {}, QPoint(399, 10)); // past the last component
    // A click on empty space clears the clicked component instead of leaving the last one, and it
    // sends nothing.
    EXPECT_EQ(path->clickedPathComponentCell(), nullptr);
    EXPECT_EQ(target.received.size(), 2);
}

TEST_F(ControlsTest, TheRecorderTakesCombinationsWithModifiersAndClears)
{
    auto* recorder = new KeyComboRecorder(QRectF(0, 0, 150, 22));
    Recorded recorded;
    recorder->setDelegate(&recorded);
    window->contentView()->addSubview(recorder);
    window->makeKeyAndOrderFront(nullptr);
    QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier); // not recording yet
    EXPECT_TRUE(recorded.combos.isEmpty());
    // A click is what starts the recording; until then keys are ignored.
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());
    QTest::keyClick(recorder, Qt::Key_K); // a plain key is not a combination
    EXPECT_TRUE(recorder->isRecording());
    QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier); // Qt's Ctrl is command
    ASSERT_EQ(recorded.combos.size(), 1);
    EXPECT_FALSE(recorder->isRecording());
    // Qt's Control modifier arrives as the command flag, so the pair pressed is stored as command
    // and shift.
    EXPECT_EQ(recorded.combos[0].flags, quint64(Event::CommandKeyMask | Event::ShiftKeyMask));
    EXPECT_FALSE(recorded.combos[0].isEmpty());
    // The modifier signs have a fixed order, shift before command, followed by the key.
    EXPECT_EQ(recorder->keyComboString(), QString::fromUtf8("\u21E7\u2318K"));
    QTest::mouseClick(recorder, Qt::LeftButton);
    QTest::keyClick(recorder, Qt::Key_Escape); // stops without a change
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorded.combos.size(), 1);
    QTest::mouseClick(recorder, Qt::LeftButton);
    // While recording, Backspace without modifiers clears the stored combination instead of being
    // recorded, and the delegate is told with the key code -1.
    QTest::keyClick(recorder, Qt::Key_Backspace);
    ASSERT_EQ(recorded.combos.size(), 2);
    EXPECT_EQ(recorded.combos[1].keyCode, -1);
    EXPECT_TRUE(recorder->keyCombo().isEmpty());

    struct Case {
        quint64 flags;
        int carbon;
    };
    // Each row is checked in both directions, so the mapping must lose nothing. Shift with
    // Alternate, for example, gives 512 | 2048 = 2560 and back again, and no modifiers give 0.
    const QList<Case> cases = {
        { Event::CommandKeyMask, 256 },
        { Event::ShiftKeyMask | Event::AlternateKeyMask, 512 | 2048 },
        { Event::ControlKeyMask | Event::CommandKeyMask, 4096 | 256 },
        { 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyComboRecorder::carbonModifiersFromFlags(c.flags), c.carbon);
        EXPECT_EQ(KeyComboRecorder::flagsFromCarbonModifiers(c.carbon), c.flags);
    }
}

TEST_F(ControlsTest, EditableImageViewsPasteCutAndDelete)
{
    auto* view = new ImageView(QRectF(0, 0, 64, 64));
    uitest::Responder target;
    view->setTarget(&target);
    // Only the number of actions received is checked at the end, so the name itself does not
    // matter here.
    view->setAction(QStringLiteral("changeColor:"));
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    Pasteboard& general = Pasteboard::generalPasteboard();
    general.declareTypes({ PasteboardType::Png }, nullptr);
    QByteArray png;
    {
        // The inner scope ends the buffer's use of the byte array before the bytes go to the
        // pasteboard.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
    }
    general.setData(png, PasteboardType::Png);
    view->paste(nullptr); // not editable: nothing
    EXPECT_TRUE(view->image().isNull());
    view->setEditable(true);
    view->paste(nullptr);
    ASSERT_FALSE(view->image().isNull());
    EXPECT_EQ(QColor(view->image().bitmap().pixel(2, 2)), QColor(Qt::red));
    // "delete:" reaches delete_ through the action names.
    EXPECT_TRUE(Application::respondsToAction(view, QStringLiteral("delete:")));
    view->cut(nullptr);
    EXPECT_TRUE(view->image().isNull());
    // Cut puts the image on the pasteboard as TIFF, although it came in as PNG. The next paste has
    // to read that form.
    EXPECT_FALSE(general.availableTypeFromArray({ PasteboardType::Tiff }).isEmpty());
    // Data that is no image changes nothing.
    view->paste(nullptr);
    ASSERT_FALSE(view->image().isNull());
    general.declareTypes({ PasteboardType::Png }, nullptr);
    // The declared type promises a PNG but the bytes cannot be decoded. The view must keep the
    // image it has rather than become empty.
    general.setData("not an image", PasteboardType::Png);
    view->paste(nullptr);
    EXPECT_FALSE(view->image().isNull());
    view->delete_(nullptr);
    EXPECT_TRUE(view->image().isNull());
    // The paste into the view while it was not editable and the paste of unreadable data sent
    // nothing, since neither changed the image.
    EXPECT_EQ(target.received.size(), 4); // paste, cut, paste, delete
}
