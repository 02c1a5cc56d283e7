/*
 * Exercises the library window on its own, with small delegates in place of the program's
 * controllers. The window passes close commands and drops to its delegate, and the tests compare
 * the delegate's counters and answers with what the window then does. Changes of the modifier keys
 * are observed through the notification centre instead.
 */
#include "shell/CVLibraryWindow.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/view/Event.h"

#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A delegate that answers the close question as told and counts what it was asked.
class Delegate : public CVLibraryWindowDelegate {
public:
    // Gives a definite answer each time, and the count tells a refused close apart from one that
    // was never asked about.
    std::optional<bool> libraryWindowShouldClose(CVLibraryWindow*) override
    {
        ++closeQuestions;
        return allowsClose;
    }
    // Refuses by default, so a window that closes anyway did not follow the delegate.
    bool allowsClose = false;
    int closeQuestions = 0;
};

// Only a delegate that answers the drag questions takes drops.
class DropDelegate : public CVLibraryWindowDelegate {
public:
    std::optional<unsigned> libraryWindowDragOperationForDraggingInfo(CVLibraryWindow*, const DraggingInfo&) override
    {
        return DragOperation::Copy;
    }
    std::optional<bool> libraryWindowPerformDragOperationForDraggingInfo(CVLibraryWindow*, const DraggingInfo&) override
    {
        ++drops;
        return true;
    }
    int drops = 0;
};

// The Close command asks the delegate; the close button and the command tagged 100 do not.
TEST(LibraryWindowTest, TheCloseCommandAsksTheDelegateButTheCloseButtonDoesNot)
{
    struct Case {
        const char* sender;
        bool allows;
        bool asked;
        bool closes;
    };
    // The last two cases refuse to close and yet expect the window to go, which proves that the
    // answer was not consulted. A missing sender is treated like a menu command and asks.
    const Case cases[] = {
        {"menu command", false, true, false},
        {"menu command", true, true, true},
        {"no sender", false, true, false},
        {"close button", false, false, true},
        {"tag 100", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        // A new window and delegate for each case keep the question count starting at zero and
        // undo the previous close.
        CVLibraryWindow window(QRectF(0, 0, 400, 300));
        Delegate delegate;
        delegate.allowsClose = c.allows;
        window.setLibraryDelegate(&delegate);
        window.makeKeyAndOrderFront(nullptr);
        MenuItem command(QStringLiteral("Close"), QStringLiteral("performClose:"));
        if (QLatin1String(c.sender) == QLatin1String("tag 100"))
            command.setTag(CVLibraryWindow::CVCloseWindowWithoutAskingTag);
        // The casts give the button and the menu item a common pointer type, which the conditional
        // expression needs.
        QObject* sender = QLatin1String(c.sender) == QLatin1String("close button") ? static_cast<QObject*>(window.closeButton())
                          : QLatin1String(c.sender) == QLatin1String("no sender")  ? nullptr
                                                                                   : &command;
        window.performClose(sender);
        EXPECT_EQ(delegate.closeQuestions, c.asked ? 1 : 0);
        EXPECT_EQ(window.isVisible(), !c.closes);
    }
    // Without a library delegate the command closes.
    CVLibraryWindow window(QRectF(0, 0, 400, 300));
    window.makeKeyAndOrderFront(nullptr);
    MenuItem command(QStringLiteral("Close"), QStringLiteral("performClose:"));
    window.performClose(&command);
    EXPECT_FALSE(window.isVisible());
}

// Pressing and releasing Option posts the flags twice, with the Option bit and then without it.
TEST(LibraryWindowTest, OptionPressedAndReleasedPostsTheFlagsTwice)
{
    CVLibraryWindow window(QRectF(0, 0, 400, 300));
    window.makeKeyAndOrderFront(nullptr);
    QApplication::setActiveWindow(&window);
    // Activation may arrive through the event loop, so the keys are sent only once the window is
    // active.
    ASSERT_TRUE(test::runUntil([&] { return window.isActiveWindow(); }));
    QList<quint64> posted;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    int marker = 0;
    // The address of marker serves merely as the observer's identity for the later removal.
    // Passing the window limits the observer to that window's postings.
    center.addObserver(&marker, CVLibraryWindow::CVLibraryWindowFlagsDidChangeNotification, &window, [&](const Notification& n) {
        posted.append(n.userInfo.value(CVLibraryWindow::CVLibraryWindowFlagsKey).toULongLong());
    });
    QTest::keyPress(&window, Qt::Key_Alt);
    // The release is sent with the Alt modifier set, yet the second posting must lack the Option
    // bit.
    QTest::keyRelease(&window, Qt::Key_Alt, Qt::AltModifier);
    // Removed before the test ends, because the callback refers to the local list.
    center.removeObserver(&marker);
    ASSERT_EQ(posted.size(), 2);
    // Masking leaves other flag bits out of the comparison; the Option bit itself is 0x80000.
    EXPECT_EQ(posted[0] & Event::AlternateKeyMask, 0x80000u);
    EXPECT_EQ(posted[1] & Event::AlternateKeyMask, 0u);
}

// Drops go to the delegate that answers for them and are refused without one; drags out of the window
// move or delete inside the program and copy or delete towards others.
TEST(LibraryWindowTest, DropsNeedADelegateThatTakesThem)
{
    CVLibraryWindow window(QRectF(0, 0, 400, 300));
    std::unique_ptr<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    DraggingInfo info;
    // A plain pointer: the unique pointer above keeps the pasteboard alive for all the drag calls.
    info.pasteboard = pasteboard.get();
    info.sourceOperationMask = DragOperation::Every;
    // Overrides only the close question, so the drag questions fall to the base class and the
    // result must match having no delegate at all.
    Delegate silent;
    for (CVLibraryWindowDelegate* delegate : {static_cast<CVLibraryWindowDelegate*>(nullptr), static_cast<CVLibraryWindowDelegate*>(&silent)}) {
        window.setLibraryDelegate(delegate);
        EXPECT_EQ(window.draggingEntered(info), DragOperation::None);
        // The preparation step accepts even here; the refusal comes from the empty operation on
        // entering and from the failed perform.
        EXPECT_TRUE(window.prepareForDragOperation(info));
        EXPECT_FALSE(window.performDragOperation(info));
    }
    DropDelegate taking;
    window.setLibraryDelegate(&taking);
    // Uses the update call where the loop used the enter call, so both are seen to follow the
    // delegate.
    EXPECT_EQ(window.draggingUpdated(info), DragOperation::Copy);
    EXPECT_TRUE(window.performDragOperation(info));
    EXPECT_EQ(taking.drops, 1);
    EXPECT_EQ(window.draggingSourceOperationMaskForLocal(true), DragOperation::Move | DragOperation::Delete);
    EXPECT_EQ(window.draggingSourceOperationMaskForLocal(false), DragOperation::Copy | DragOperation::Delete);
}

} // namespace
