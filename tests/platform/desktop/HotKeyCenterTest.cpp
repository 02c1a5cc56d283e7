/*
 * Checks how key combinations are stored and how global hot keys are grabbed, refused, retried and
 * released. The X tests start a private X server and run the hot key code in a separate probe
 * process whose DISPLAY points at it, so the test's own connection can act as the keyboard and as
 * a competing program. Commands and answers are single lines, and key presses arrive as lines of
 * their own on the same channel. Each expected line therefore has to be read before the next
 * command, or ask() would return the older one.
 */
#include "platform/desktop/HotKeyCenter.h"

#include "tests/platform/desktop/DesktopProbe.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <csignal>

using platform::Error;
using platform::HotKeyCenter;
using platform::KeyCombination;
using test::PrivateXServer;

TEST(KeyCombination, StoredDictionaries)
{
    struct Row {
        QVariantMap stored;
        int keyCode;
        int modifiers;
        bool empty;
    };
    // Negative modifiers count as none, so -4 reads back as 0. A missing or non-numeric key code
    // becomes -1, which makes the combination empty even when modifiers are present, as in the
    // Shift row.
    const Row rows[] = {
        { { { "keyCode", int(Qt::Key_K) }, { "modifiers", int(Qt::ControlModifier | Qt::AltModifier) } },
            Qt::Key_K, int(Qt::ControlModifier | Qt::AltModifier), false },
        { { { "keyCode", int(Qt::Key_F5) }, { "modifiers", 0 } }, Qt::Key_F5, 0, false },
        { { { "keyCode", int(Qt::Key_F5) }, { "modifiers", -4 } }, Qt::Key_F5, 0, false },
        { { { "keyCode", -1 }, { "modifiers", int(Qt::ShiftModifier) } }, -1, int(Qt::ShiftModifier), true },
        { { { "modifiers", 0 } }, -1, 0, true },
        { { { "keyCode", QStringLiteral("nonsense") } }, -1, 0, true },
    };
    for (const Row& row : rows) {
        const KeyCombination combination = KeyCombination::fromDictionary(row.stored);
        EXPECT_EQ(combination.keyCode, row.keyCode);
        EXPECT_EQ(combination.effectiveModifiers(), row.modifiers);
        EXPECT_EQ(combination.isEmpty(), row.empty);
        // Writing out and reading back must give an equal combination, for the empty and corrected
        // rows too.
        EXPECT_EQ(KeyCombination::fromDictionary(combination.dictionary()), combination);
    }
}

TEST(HotKeyCenter, WithoutAnXDisplayHotKeysAreNotAvailable)
{
    // The expected reason names the offscreen platform, so this test relies on the test program
    // itself running under it.
    HotKeyCenter center;
    Error why;
    EXPECT_FALSE(center.isAvailable(&why));
    EXPECT_EQ(why.code(), HotKeyCenter::NotAvailable);
    EXPECT_TRUE(why.localizedFailureReason().contains(QStringLiteral("offscreen")));
    Error error;
    EXPECT_FALSE(center.registerHotKey(
        QStringLiteral("CVImportHotKey"), { Qt::Key_K, int(Qt::ControlModifier) }, [] {}, &error));
    EXPECT_EQ(error.code(), HotKeyCenter::NotAvailable);
    EXPECT_TRUE(center.identifiers().isEmpty());
}

namespace {

// Key and modifiers travel as decimal numbers: Key_K with Control and Alt gives "register
// CVImportHotKey 75 201326592".
QString registerCommand(const QString& identifier, int key, Qt::KeyboardModifiers modifiers)
{
    return QStringLiteral("register %1 %2 %3").arg(identifier).arg(key).arg(int(modifiers));
}

} // namespace

TEST(HotKeyCenter, GrabsUnderXReachTheProgramAndAreLetGoWhenUnregistered)
{
    PrivateXServer server;
    ASSERT_TRUE(server.connection()) << "Xvfb did not start";
    test::DesktopProbe probe({ { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb") },
        { QStringLiteral("DISPLAY"), QString::fromUtf8(server.display()) } });
    // The probe writes this line unasked; reading it first keeps it from being taken for the
    // answer to the first command.
    ASSERT_EQ(probe.line(), QStringLiteral("ready"));
    ASSERT_EQ(probe.ask(QStringLiteral("available")), QStringLiteral("yes"));

    ASSERT_EQ(probe.ask(registerCommand("CVImportHotKey", Qt::Key_K, Qt::ControlModifier | Qt::AltModifier)),
        QStringLiteral("ok"));
    ASSERT_EQ(probe.ask(registerCommand("CVShelfNoteKey", Qt::Key_F7, Qt::NoModifier)), QStringLiteral("ok"));

    server.press(XK_k, { XK_Control_L, XK_Alt_L });
    EXPECT_EQ(probe.line(), QStringLiteral("pressed CVImportHotKey"));
    server.press(XK_F7, {});
    EXPECT_EQ(probe.line(), QStringLiteral("pressed CVShelfNoteKey"));
    // With Num Lock on the combination still works; with another modifier it is another combination.
    server.press(XK_k, { XK_Num_Lock, XK_Control_L, XK_Alt_L });
    // Num Lock is a toggle, so it is pressed once more to undo the press above; otherwise the
    // following presses would still carry it.
    server.press(XK_Num_Lock, {});
    EXPECT_EQ(probe.line(), QStringLiteral("pressed CVImportHotKey"));
    server.press(XK_k, { XK_Control_L });
    // An empty line means nothing came within 500 ms. A press wrongly matched without Alt would
    // show up here as a "pressed" line.
    EXPECT_EQ(probe.line(500), QString());

    // The same combination twice in the program, and an unknown key, are refused with a reason.
    EXPECT_TRUE(probe.ask(registerCommand("CVShelfFindKey", Qt::Key_F7, Qt::NoModifier))
                    .startsWith(QStringLiteral("error %1").arg(HotKeyCenter::CombinationTaken)));
    EXPECT_TRUE(probe.ask(registerCommand("CVShelfFindKey", Qt::Key_unknown, Qt::NoModifier))
                    .startsWith(QStringLiteral("error %1").arg(HotKeyCenter::KeyUnknown)));

    // Once let go, another program can take the combination.
    ASSERT_EQ(probe.ask(QStringLiteral("unregister CVImportHotKey")), QStringLiteral("ok"));
    Display* x = server.connection();
    const int keycode = XKeysymToKeycode(x, XK_k);
    // Static because Xlib takes a plain function pointer, so the lambda below cannot capture a
    // local. It is reset separately since a static keeps its value when the test is repeated in
    // one process.
    static bool refused;
    refused = false;
    // Settles earlier requests first, so that an error from one of them goes to the previous
    // handler and is not counted as a refusal.
    XSync(x, False);
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* event) {
        refused = refused || event->error_code == BadAccess;
        return 0;
    });
    XGrabKey(x, keycode, ControlMask | Mod1Mask, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync);
    // XGrabKey only queues a request, and a refusal comes back later as a BadAccess error. The
    // round trip makes it arrive while the temporary handler is still installed.
    XSync(x, False);
    XSetErrorHandler(previous);
    EXPECT_FALSE(refused);
    server.press(XK_k, { XK_Control_L, XK_Alt_L });
    // The test's connection now holds the grab, so the press goes there and the probe has to stay
    // silent.
    EXPECT_EQ(probe.line(500), QString()) << "the released key no longer reaches the program";
    XUngrabKey(x, keycode, ControlMask | Mod1Mask, DefaultRootWindow(x));
    XSync(x, False);
}

TEST(HotKeyCenter, ACombinationAnotherProgramHoldsIsRefusedAndTakenOnceFree)
{
    PrivateXServer server;
    ASSERT_TRUE(server.connection()) << "Xvfb did not start";
    Display* x = server.connection();
    const int keycode = XKeysymToKeycode(x, XK_j);
    XGrabKey(x, keycode, ControlMask | ShiftMask, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync);
    // The probe uses another connection, so the grab must have reached the server before the probe
    // tries the same keys; otherwise the probe could win.
    XSync(x, False);

    test::DesktopProbe probe({ { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb") },
        { QStringLiteral("DISPLAY"), QString::fromUtf8(server.display()) } });
    ASSERT_EQ(probe.line(), QStringLiteral("ready"));
    // Sent before any registration, so the setting is already in force when the refused hot key
    // starts waiting.
    ASSERT_EQ(probe.ask(QStringLiteral("retry 50")), QStringLiteral("ok"));
    const QString answer
        = probe.ask(registerCommand("CVShelfLibraryKey", Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier));
    // The space after the number ends it, so a longer code beginning with the same digits would
    // not match.
    EXPECT_TRUE(answer.startsWith(QStringLiteral("error %1 ").arg(HotKeyCenter::CombinationTaken)))
        << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("another program")));
    // While the other program holds it, the key stays its own.
    server.press(XK_j, { XK_Control_L, XK_Shift_L });
    EXPECT_EQ(probe.line(500), QString());

    // Once the other program lets it go, the waiting hot key takes it and answers it.
    XUngrabKey(x, keycode, ControlMask | ShiftMask, DefaultRootWindow(x));
    XSync(x, False);
    // This line is unasked: the refused registration was kept and tried again. The long limit only
    // bounds the wait, as line() returns once a line is there.
    EXPECT_EQ(probe.line(30000), QStringLiteral("registered CVShelfLibraryKey"));
    server.press(XK_j, { XK_Control_L, XK_Shift_L });
    EXPECT_EQ(probe.line(30000), QStringLiteral("pressed CVShelfLibraryKey"));

    // Let go while waiting, a hot key no longer waits for its key.
    XGrabKey(x, XKeysymToKeycode(x, XK_m), ControlMask, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync);
    XSync(x, False);
    EXPECT_TRUE(probe.ask(registerCommand("CVShelfNoteKey", Qt::Key_M, Qt::ControlModifier))
                    .startsWith(QStringLiteral("error %1 ").arg(HotKeyCenter::CombinationTaken)));
    // A refusal leaves the hot key on the waiting list. Unregistering must take it off again
    // although it never held a grab, which the bare "waiting" answer shows.
    EXPECT_EQ(probe.ask(QStringLiteral("waiting")), QStringLiteral("waiting CVShelfNoteKey"));
    ASSERT_EQ(probe.ask(QStringLiteral("unregister CVShelfNoteKey")), QStringLiteral("ok"));
    EXPECT_EQ(probe.ask(QStringLiteral("waiting")), QStringLiteral("waiting"));
    XUngrabKey(x, XKeysymToKeycode(x, XK_m), ControlMask, DefaultRootWindow(x));
    XSync(x, False);
}
