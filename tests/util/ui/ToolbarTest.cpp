/*
 * Checks a toolbar whose items take their size from its size mode, the validation of such items by
 * their target, and an edit strip whose delegate decides which controls are enabled. The helpers
 * count or list each question they are asked, so a test can tell a call that was not made from an
 * answer that changed nothing. The strip validates on entering a window and again after a mouse
 * press, so that test has to let the event loop run between a press and its result.
 */
#include "platform/core/NotificationCenter.h"
#include "platform/ui/app/ToolbarItemValidation.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/toolbar/ToolbarDelegate.h"
#include "tests/util/ui/ControlsTestSupport.h"
#include "util/ui/CVEditToolbarView.h"
#include "util/ui/CVEditToolbarViewDelegate.h"
#include "util/ui/CVToolbar.h"
#include "util/ui/CVToolbarItem.h"

#include <QApplication>
#include <QMouseEvent>

#include "tests/support/TestHelpers.h"

using namespace platform;

namespace {

class ToolbarTest : public controlstest::ControlsTest {};

class Validator : public QObject, public ToolbarItemValidation {
    Q_OBJECT

public:
    bool answer = false;
    int asked = 0;
    bool validateToolbarItem(ToolbarItem*) override
    {
        ++asked;
        return answer;
    }
};

// Logs controls in the order asked, repeats included, and always gives a definite answer, so a
// control that was asked about ends up either enabled or disabled.
class EditorDelegate : public CVEditToolbarViewDelegate {
public:
    QList<Control*> asked;
    QSet<Control*> disabled;
    std::optional<bool> validateEditToolbarControl(Control* control) override
    {
        asked.append(control);
        return !disabled.contains(control);
    }
};

// Builds CVToolbarItems, as the library toolbar's layout does.
class Items : public ToolbarDelegate {
public:
    ToolbarItem* itemForItemIdentifier(Toolbar*, const QString& identifier, bool) override
    {
        auto* item = new CVToolbarItem(identifier);
        return item;
    }
    QStringList allowedItemIdentifiers(Toolbar*) override { return {QStringLiteral("Rating")}; }
    QStringList defaultItemIdentifiers(Toolbar*) override { return {QStringLiteral("Rating")}; }
};

// Sends a left press and release straight to the widget without waiting, so both have been handled
// when this returns and only deferred work is left for the event loop.
void pressMouse(QWidget* widget)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace

TEST_F(ToolbarTest, SizeChangesAreAnnouncedBeforeAndAfterEvenWhenTheModeStays)
{
    CVToolbar toolbar(QStringLiteral("CVTestToolbar"));
    QStringList heard;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Reads the mode from the toolbar while the notice is being delivered, which shows on which
    // side of the change each notice falls.
    const auto record = [&](const Notification& note) {
        heard.append(QStringLiteral("%1 %2 %3")
                         .arg(note.name == CVToolbarSizeWillChangeNotification ? "will" : "did")
                         .arg(note.userInfo.value(CVToolbarNewSizeKey).toInt())
                         .arg(int(toolbar.sizeMode())));
    };
    // The address of heard serves only as the observer's key, so one removeObserver call drops
    // both registrations before the captured locals go away.
    center.addObserver(&heard, CVToolbarSizeWillChangeNotification, &toolbar, record);
    center.addObserver(&heard, CVToolbarSizeDidChangeNotification, &toolbar, record);
    toolbar.setSizeMode(Toolbar::SizeMode::Small);
    // Setting Small (2) over Small still sends both notices, hence the last two entries, "will 2
    // 2" and "did 2 2".
    toolbar.setSizeMode(Toolbar::SizeMode::Small);
    center.removeObserver(&heard);
    // The will-notice still sees the old mode; both carry the new one.
    EXPECT_EQ(heard, (QStringList{"will 2 0", "did 2 2", "will 2 2", "did 2 2"}));
}

TEST_F(ToolbarTest, ItemsAreSquareForTheToolbarsSizeAndCopiesToo)
{
    struct Case {
        Toolbar::SizeMode mode;
        double side;
    };
    for (const Case& each : {Case{Toolbar::SizeMode::Small, 24}, Case{Toolbar::SizeMode::Regular, 32}, Case{Toolbar::SizeMode::Default, 32}}) {
        // Declared ahead of the toolbar so that the delegate is destroyed after it.
        Items items;
        CVToolbar toolbar(QStringLiteral("CVTestToolbar"));
        toolbar.setSizeMode(each.mode);
        toolbar.setDelegate(&items);
        ASSERT_EQ(toolbar.items().size(), 1);
        auto* item = static_cast<CVToolbarItem*>(toolbar.items().first());
        // No nib is loaded here, so the wake-up call is made by hand before the sizes are read.
        item->awakeFromNib();
        EXPECT_EQ(item->minSize(), QSizeF(each.side, each.side));
        EXPECT_EQ(item->maxSize(), QSizeF(each.side, each.side));
        // The copy for the customisation palette has the size of the toolbar it comes from.
        std::unique_ptr<ToolbarItem> copy(item->copy());
        EXPECT_EQ(copy->minSize(), QSizeF(each.side, each.side));
        EXPECT_EQ(copy->maxSize(), QSizeF(each.side, each.side));
        EXPECT_NE(dynamic_cast<CVToolbarItem*>(copy.get()), nullptr);
    }
}

TEST_F(ToolbarTest, OnlyItemsWithAControlAreValidatedByTheirTarget)
{
    Validator validator;
    CVToolbarItem withControl(QStringLiteral("Edit"));
    withControl.setView(new Button(QRectF(0, 0, 24, 24)));
    withControl.setTarget(&validator);
    withControl.validate();
    EXPECT_EQ(validator.asked, 1);
    EXPECT_FALSE(withControl.isEnabled());
    EXPECT_FALSE(static_cast<Button*>(withControl.view())->isEnabled());
    validator.answer = true;
    withControl.validate();
    EXPECT_TRUE(withControl.isEnabled());

    // A plain item, or a target that does not validate, leaves the item as it is.
    CVToolbarItem plain(QStringLiteral("Plain"));
    plain.setTarget(&validator);
    plain.setAction(QStringLiteral("changed:"));
    // Disabled first, so that a call reaching the validator, which now answers true, would show as
    // an enabled item and a third question.
    plain.setEnabled(false);
    plain.validate();
    EXPECT_EQ(validator.asked, 2);
    EXPECT_FALSE(plain.isEnabled());
    controlstest::Recorder other;
    CVToolbarItem unvalidated(QStringLiteral("Other"));
    unvalidated.setView(new Button(QRectF(0, 0, 24, 24)));
    unvalidated.setTarget(&other);
    unvalidated.setEnabled(false);
    unvalidated.validate();
    EXPECT_FALSE(unvalidated.isEnabled());
}

TEST_F(ToolbarTest, EditToolbarControlsAreValidatedWhileTheUserPressesUntilTheStripLeavesItsWindow)
{
    EditorDelegate delegate;
    auto* strip = new CVEditToolbarView(QRectF(0, 270, 400, 30));
    auto* bold = new Button(QRectF(4, 4, 24, 22));
    auto* italic = new Button(QRectF(30, 4, 24, 22));
    strip->addSubview(bold);
    strip->addSubview(italic);
    strip->setDelegate(&delegate);
    // Set before the strip enters the window, because that step already asks the delegate.
    delegate.disabled.insert(italic);
    content()->addSubview(strip);
    // Moving into the window validates at once.
    EXPECT_EQ(delegate.asked, (QList<Control*>{bold, italic}));
    EXPECT_TRUE(bold->isEnabled());
    EXPECT_FALSE(italic->isEnabled());
    EXPECT_TRUE(strip->hasPendingValidation());
    // Nothing more while nobody presses anything.
    test::runFor(20);
    EXPECT_EQ(delegate.asked.size(), 2);
    // Each press revalidates once it has been handled.
    delegate.disabled.clear();
    pressMouse(strip);  // (a button would run its own tracking loop)
    // The press only schedules the work: the count is still 2 when pressMouse returns and reaches
    // 4, two controls asked twice, once the event loop has run.
    EXPECT_EQ(delegate.asked.size(), 2);
    ASSERT_TRUE(test::runUntil([&] { return delegate.asked.size() == 4; }));
    EXPECT_TRUE(italic->isEnabled());
    EXPECT_TRUE(strip->hasPendingValidation());
    // Out of the window: no further validation.
    strip->removeFromSuperview();
    EXPECT_FALSE(strip->hasPendingValidation());
    pressMouse(strip);  // (a button would run its own tracking loop)
    test::runFor(20);
    EXPECT_EQ(delegate.asked.size(), 4);
    // The removed strip no longer has a superview to delete it, so the test does.
    delete strip;
}

TEST_F(ToolbarTest, AnEditToolbarWithoutADelegateAsksNothing)
{
    auto* strip = new CVEditToolbarView(QRectF(0, 0, 400, 30));
    auto* button = new Button(QRectF(4, 4, 24, 22));
    // Disabled first, so any validation that enabled the button would show.
    button->setEnabled(false);
    strip->addSubview(button);
    content()->addSubview(strip);
    EXPECT_FALSE(strip->hasPendingValidation());
    EXPECT_FALSE(button->isEnabled());
    // A delegate that does not validate leaves the controls alone.
    CVEditToolbarViewDelegate silent;
    strip->setDelegate(&silent);
    strip->validateControls(nullptr);
    EXPECT_FALSE(button->isEnabled());
    // The silent delegate lives on the stack while the strip stays in content(), so the pointer is
    // cleared before the delegate goes away.
    strip->setDelegate(nullptr);
    EXPECT_FALSE(strip->hasPendingValidation());
}

#include "ToolbarTest.moc"
