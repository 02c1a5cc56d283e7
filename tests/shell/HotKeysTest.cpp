#include "platform/core/PropertyList.h"
#include "platform/desktop/HotKeyCenter.h"
#include "shell/CVApplicationActions.h"
#include "shell/CVDefaultPreferences.h"
#include "tests/shell/AppControllerFixture.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QVariantMap ImportCombination = {{QStringLiteral("keyCode"), int(Qt::Key_K)},
                                       {QStringLiteral("modifiers"), int(Qt::ControlModifier | Qt::AltModifier)}};

// A private X server on a display number it picks itself.
class PrivateXServer {
public:
    PrivateXServer()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_process.setProgram(QStringLiteral("Xvfb"));
        m_process.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const int writeEnd = fds[1];
        m_process.setChildProcessModifier([writeEnd] { ::fcntl(writeEnd, F_SETFD, 0); });
        m_process.start();
        ::close(fds[1]);
        QByteArray number;
        QDeadlineTimer deadline(10000);
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        while (!deadline.hasExpired() && !number.endsWith('\n')) {
            char c;
            if (::read(fds[0], &c, 1) == 1)
                number += c;
            else
                ::usleep(5000);
        }
        ::close(fds[0]);
        if (number.trimmed().isEmpty())
            return;
        m_display = ":" + number.trimmed();
        m_connection = XOpenDisplay(m_display.constData());
    }
    ~PrivateXServer()
    {
        if (m_connection)
            XCloseDisplay(m_connection);
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

    const QByteArray& display() const { return m_display; }
    Display* connection() const { return m_connection; }

    // Whether another client holds Control+Alt+K: our own grab of it is refused.
    bool importKeyIsTaken()
    {
        static bool refused = false;
        refused = false;
        XSync(m_connection, False);
        auto* previous = XSetErrorHandler([](Display*, XErrorEvent* event) {
            if (event->error_code == BadAccess)
                refused = true;
            return 0;
        });
        const int keycode = XKeysymToKeycode(m_connection, XK_k);
        const Window root = DefaultRootWindow(m_connection);
        XGrabKey(m_connection, keycode, ControlMask | Mod1Mask, root, True, GrabModeAsync, GrabModeAsync);
        XSync(m_connection, False);
        if (!refused)
            XUngrabKey(m_connection, keycode, ControlMask | Mod1Mask, root);
        XSync(m_connection, False);
        XSetErrorHandler(previous);
        return refused;
    }

    void pressImportKey()
    {
        for (KeySym key : {XK_Control_L, XK_Alt_L, XK_k})
            XTestFakeKeyEvent(m_connection, XKeysymToKeycode(m_connection, key), True, 0);
        for (KeySym key : {XK_k, XK_Alt_L, XK_Control_L})
            XTestFakeKeyEvent(m_connection, XKeysymToKeycode(m_connection, key), False, 0);
        XSync(m_connection, False);
    }

private:
    QProcess m_process;
    QByteArray m_display;
    Display* m_connection = nullptr;
};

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
// it quits.
TEST_F(HotKeysTest, TheProgramGrabsItsHotKeyUnderX)
{
    PrivateXServer server;
    ASSERT_TRUE(server.connection()) << "Xvfb did not start";
    const QString root = test::makeTemporaryFolder(QStringLiteral("user"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"config/Corvale", "data", "cache", "state", "runtime"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Settings of this version already, so no start-up question holds the start-up open.
    ASSERT_TRUE(platform::PropertyList::writeToFile(QVariantMap{{QStringLiteral("CVImportHotKeyCombo"), ImportCombination},
                                                                {CVDefaultPreferences::VersionKey, CVDefaultPreferences::currentSettingsVersion}},
                                                    root + QStringLiteral("/config/Corvale/com.halvern.Corvale.plist"),
                                                    platform::PropertyListFormat::Xml, true));
    environment.insert(QStringLiteral("HOME"), root);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), root + QStringLiteral("/Documents"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(server.display()));
    environment.insert(QStringLiteral("CORVALE_QUIT_AFTER_MS"), QStringLiteral("6000"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    ASSERT_FALSE(server.importKeyIsTaken());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(CORVALE_PROGRAM), {root + QStringLiteral("/Documents/Corvale/Default/Corvale.cvlibrary")});
    ASSERT_TRUE(program.waitForStarted(5000));
    EXPECT_TRUE(test::runUntil([&] { return server.importKeyIsTaken() || program.state() == QProcess::NotRunning; }, 20000));
    EXPECT_TRUE(server.importKeyIsTaken());
    server.pressImportKey();
    EXPECT_TRUE(test::runUntil([&] { return logText(root).contains(QStringLiteral("The import hot key was pressed")); }, 5000));

    const bool ended = test::runUntil([&] { return program.state() == QProcess::NotRunning; }, 30000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(server.importKeyIsTaken());
    EXPECT_FALSE(logText(root).contains(QStringLiteral("not available on this display")));
}

// The shelf's hot keys do nothing, not even bring the program forward, while the shelf is off.
TEST_F(HotKeysTest, ShelfHotKeysNeedTheShelf)
{
    presenter->answerAlert(1001); // the start-up question
    launchOn(newLibraryPath(QStringLiteral("Keys")));
    platform::UserDefaults& settings = platform::UserDefaults::standardUserDefaults();
    settings.setBool(false, QStringLiteral("ShowShelf"));
    CVStandInLog::clear();
    controller->shelfLibraryHotKeyActivate(nullptr);
    controller->shelfNoteHotKeyActivate(nullptr);
    EXPECT_TRUE(CVStandInLog::calls().isEmpty()) << CVStandInLog::calls().join(QLatin1Char('\n')).toStdString();

    settings.setBool(true, QStringLiteral("ShowShelf"));
    controller->shelfFindHotKeyActivate(nullptr);
    controller->shelfNoteHotKeyActivate(nullptr);
    EXPECT_EQ(CVStandInLog::calls(), (QStringList{QStringLiteral("CVShelfController makeKeyAndOrderFront"),
                                                  QStringLiteral("CVShelfController showLibraryViewAndFind"),
                                                  // the note pane first, then the window
                                                  QStringLiteral("CVShelfController showNoteView"),
                                                  QStringLiteral("CVShelfController makeKeyAndOrderFront")}));
}
