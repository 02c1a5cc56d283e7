#include "platform/core/PropertyList.h"
#include "platform/desktop/HotKeyCenter.h"
#include "shell/CVApplicationActions.h"
#include "shell/CVDefaultPreferences.h"
#include "shell/CVLibraryController.h"
#include "tests/shell/AppControllerFixture.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

const QVariantMap ImportCombination = {{QStringLiteral("keyCode"), int(Qt::Key_K)},
                                       {QStringLiteral("modifiers"), int(Qt::ControlModifier | Qt::AltModifier)}};

// Whether another client holds Control+Alt+K: our own grab of it is refused.
bool importKeyIsTaken(Display* connection)
{
    static bool refused = false;
    refused = false;
    XSync(connection, False);
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent* event) {
        if (event->error_code == BadAccess)
            refused = true;
        return 0;
    });
    const int keycode = XKeysymToKeycode(connection, XK_k);
    const Window root = DefaultRootWindow(connection);
    XGrabKey(connection, keycode, ControlMask | Mod1Mask, root, True, GrabModeAsync, GrabModeAsync);
    XSync(connection, False);
    if (!refused)
        XUngrabKey(connection, keycode, ControlMask | Mod1Mask, root);
    XSync(connection, False);
    XSetErrorHandler(previous);
    return refused;
}

QString logText(const QString& root)
{
    QString text;
    const QDir logs(root + QStringLiteral("/state/Corvale/Logs"));
    for (const QString& name : logs.entryList({QStringLiteral("Corvale_*.log")}))
        text += QString::fromUtf8(test::readFile(logs.filePath(name)));
    return text;
}

} // namespace

class HotKeysTest : public AppControllerFixture {};

// Without an X display (the tests' offscreen platform) the program says once why no hot key exists.
TEST_F(HotKeysTest, WithoutXTheProgramLogsAndRegistersNone)
{
    platform::UserDefaults::standardUserDefaults().setObject(ImportCombination, QStringLiteral("CVImportHotKeyCombo"));
    platform::HotKeyCenter center;
    test::StandardErrorCapture capture;
    const QStringList registered = CVApplicationActions::registerHotKeys([](const QString&) {}, &center);
    const QString output = QString::fromUtf8(capture.text());
    EXPECT_TRUE(registered.isEmpty());
    EXPECT_TRUE(center.identifiers().isEmpty());
    EXPECT_TRUE(output.contains(QStringLiteral("Global hot keys are not available on this display, none is registered")))
        << output.toStdString();
    // Without any combination nothing is tried and nothing is said.
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVImportHotKeyCombo"));
    test::StandardErrorCapture quiet;
    EXPECT_TRUE(CVApplicationActions::registerHotKeys([](const QString&) {}, &center).isEmpty());
    EXPECT_TRUE(quiet.text().isEmpty());
}

// The program under an X server takes the hot key the settings name, answers it, and lets it go when
// it quits. The key is pressed until the program's log shows it arrived (the grab comes late in the
// start-up), and only then is the grab looked at, so the test never holds the key while the program
// reaches for it.
TEST_F(HotKeysTest, TheProgramGrabsItsHotKeyUnderX)
{
    test::PrivateXServer server;
    ASSERT_TRUE(server.connection()) << "Xvfb did not start";
    const QString root = test::makeTemporaryFolder(QStringLiteral("user"));
    QProcessEnvironment environment = test::userEnvironment(root);
    QDir().mkpath(root + QStringLiteral("/config/Corvale"));
    // Settings of this version already, so no start-up question holds the start-up open.
    ASSERT_TRUE(platform::PropertyList::writeToFile(QVariantMap{{QStringLiteral("CVImportHotKeyCombo"), ImportCombination},
                                                                {CVDefaultPreferences::VersionKey, CVDefaultPreferences::currentSettingsVersion}},
                                                    root + QStringLiteral("/config/Corvale/com.halvern.Corvale.plist"),
                                                    platform::PropertyListFormat::Xml, true));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(server.display()));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    ASSERT_FALSE(importKeyIsTaken(server.connection()));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(test::programPath("corvale"), {root + QStringLiteral("/Documents/Corvale/Default/Corvale.cvlibrary")});
    ASSERT_TRUE(program.waitForStarted(30000));
    // The key starts the script import, which finds no active window on a bare server and says so.
    const QString pressed = QStringLiteral("No program to import from");
    // The outer limit only ends a hung start-up.
    QDeadlineTimer deadline(120000);
    while (!logText(root).contains(pressed) && program.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        server.press(XK_k, {XK_Control_L, XK_Alt_L});
        test::runUntil([&] { return logText(root).contains(pressed); }, 250);
    }
    const QString log = logText(root);
    EXPECT_TRUE(log.contains(pressed)) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("not available on this display"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("was refused"))) << log.toStdString();
    EXPECT_TRUE(importKeyIsTaken(server.connection()));

    // Quit as the session's end asks it to.
    program.terminate();
    const bool ended = program.waitForFinished(120000);
    if (!ended) {
        program.kill();
        program.waitForFinished(30000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(importKeyIsTaken(server.connection()));
}

// The shelf's hot keys do nothing, not even bring the program forward, while the shelf is off.
TEST_F(HotKeysTest, ShelfHotKeysNeedTheShelf)
{
    launchOn(newLibraryPath(QStringLiteral("Keys")));
    platform::UserDefaults& settings = platform::UserDefaults::standardUserDefaults();
    settings.setBool(false, QStringLiteral("ShowShelf"));
    CVStandInLog::clear();
    controller->shelfLibraryHotKeyActivate(nullptr);
    controller->shelfNoteHotKeyActivate(nullptr);
    EXPECT_TRUE(CVStandInLog::calls().isEmpty()) << CVStandInLog::calls().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(controller->shelfController()->window()->tabOpen());

    settings.setBool(true, QStringLiteral("ShowShelf"));
    controller->shelfFindHotKeyActivate(nullptr);
    controller->shelfNoteHotKeyActivate(nullptr);
    EXPECT_EQ(CVStandInLog::calls(), (QStringList{QStringLiteral("CVShelfBrowsePanes setSelectedView 0"),
                                                  QStringLiteral("CVShelfBrowsePanes makeSearchFieldFirstResponder"),
                                                  QStringLiteral("CVShelfBrowsePanes setSelectedView 2")}));
    // Opened on the note by the user's key: the shelf has the keyboard.
    CVShelfWindow* shelf = controller->shelfController()->window();
    EXPECT_TRUE(shelf->tabOpen());
    EXPECT_TRUE(shelf->isKeyWindow());
    // The note's key again closes the shelf, and does not take the keyboard back from where it went.
    controller->libraryController()->window()->makeKeyAndOrderFront(nullptr);
    controller->shelfNoteHotKeyActivate(nullptr);
    EXPECT_FALSE(shelf->tabOpen());
    EXPECT_FALSE(shelf->isKeyWindow());
}
