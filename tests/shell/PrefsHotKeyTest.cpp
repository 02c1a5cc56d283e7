#include "platform/core/UserDefaults.h"
#include "platform/desktop/HotKeyCenter.h"
#include "platform/desktop/KeyCombination.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/view/Event.h"
#include "shell/CVAppController.h"
#include "shell/CVImportPrefsController.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TestHelpers.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

const quint64 ProbeControl = platform::Event::CommandKeyMask; // the Control key of a PC keyboard
const quint64 ProbeAlt = platform::Event::AlternateKeyMask;

// Whether another client holds the key with Control and Alt: our own grab of it is refused.
bool controlAltKeyIsTaken(Display* connection, KeySym keysym)
{
    static bool refused = false;
    refused = false;
    XSync(connection, False);
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent* event) {
        if (event->error_code == BadAccess)
            refused = true;
        return 0;
    });
    const int keycode = XKeysymToKeycode(connection, keysym);
    const ::Window root = DefaultRootWindow(connection);
    XGrabKey(connection, keycode, ControlMask | Mod1Mask, root, True, GrabModeAsync, GrabModeAsync);
    XSync(connection, False);
    if (!refused)
        XUngrabKey(connection, keycode, ControlMask | Mod1Mask, root);
    XSync(connection, False);
    XSetErrorHandler(previous);
    return refused;
}

// The probe's ungrab reaches the server on its own connection: the key is free once the server has
// taken it, which the test waits for.
bool keyBecomesFree(Display* connection, KeySym keysym)
{
    return test::runUntil([&] { return !controlAltKeyIsTaken(connection, keysym); });
}

// The pane in a program of its own on the X server (probe/PrefsHotKeyProbe.cpp).
class PrefsProbe {
public:
    PrefsProbe(const QByteArray& display, const QString& configFolder)
    {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(display));
        variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        variables.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
        m_process.setProcessEnvironment(variables);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(test::programPath("prefs_hotkey_probe"), QStringList());
    }
    ~PrefsProbe()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    QString line(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QString ask(const QString& command)
    {
        m_process.write((command + QLatin1Char('\n')).toUtf8());
        return line();
    }

private:
    QProcess m_process;
};

QString combinationAnswer(int key, int modifiers, int alerts)
{
    return QStringLiteral("ok %1 %2 %3").arg(key).arg(modifiers).arg(alerts);
}

} // namespace

// A combination recorded in the pane is grabbed at once and the one before it let go; one another
// program holds is refused, told, and the previous hot key stays; clearing lets the key go.
TEST(PrefsHotKeyTest, RecordedHotKeyIsGrabbedAndTheOldOneReleased)
{
    test::PrivateXServer server;
    ASSERT_TRUE(server.connection()) << "Xvfb did not start";
    PrefsProbe probe(server.display(), test::makeTemporaryFolder(QStringLiteral("prefs-config")));
    ASSERT_EQ(probe.line(), QStringLiteral("ready"));
    EXPECT_EQ(probe.ask(QStringLiteral("available")), QStringLiteral("yes on"));
    const int controlAlt = int(Qt::ControlModifier | Qt::AltModifier);
    const QString flags = QString::number(ProbeControl | ProbeAlt, 16);

    EXPECT_EQ(probe.ask(QStringLiteral("record k ") + flags), combinationAnswer(Qt::Key_K, controlAlt, 0));
    EXPECT_TRUE(controlAltKeyIsTaken(server.connection(), XK_k));

    EXPECT_EQ(probe.ask(QStringLiteral("record j ") + flags), combinationAnswer(Qt::Key_J, controlAlt, 0));
    EXPECT_TRUE(controlAltKeyIsTaken(server.connection(), XK_j));
    EXPECT_TRUE(keyBecomesFree(server.connection(), XK_k));

    // Another program holds Control+Alt+L.
    Display* other = XOpenDisplay(server.display().constData());
    ASSERT_TRUE(other);
    const ::Window root = DefaultRootWindow(other);
    XGrabKey(other, XKeysymToKeycode(other, XK_l), ControlMask | Mod1Mask, root, True, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    EXPECT_EQ(probe.ask(QStringLiteral("record l ") + flags), combinationAnswer(Qt::Key_J, controlAlt, 1));
    EXPECT_TRUE(controlAltKeyIsTaken(server.connection(), XK_j));
    // The refused one does not wait to be taken later.
    EXPECT_EQ(probe.ask(QStringLiteral("waiting")), QStringLiteral("waiting"));
    XCloseDisplay(other);

    EXPECT_EQ(probe.ask(QStringLiteral("clear")), QStringLiteral("ok none 1"));
    EXPECT_TRUE(keyBecomesFree(server.connection(), XK_j));

    // A reset lets the hot key go as well.
    EXPECT_EQ(probe.ask(QStringLiteral("record k ") + flags), combinationAnswer(Qt::Key_K, controlAlt, 1));
    EXPECT_EQ(probe.ask(QStringLiteral("reset")), QStringLiteral("ok none 1"));
    EXPECT_TRUE(keyBecomesFree(server.connection(), XK_k));
}

// Without X (the tests' offscreen platform stands for Wayland) the recorder is off and the pane says why;
// the stored combination stays for a session that has hot keys, and the reset writes the pane's values.
TEST(PrefsHotKeyTest, WithoutXTheRecorderIsOffAndTheResetWritesThePanesValues)
{
    CVAppController::registerValueTransformers();
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const QVariantMap stored = platform::KeyCombination{int(Qt::Key_K), int(Qt::ControlModifier | Qt::AltModifier)}.dictionary();
    defaults.setObject(stored, CVImportPrefsController::ImportHotKeyComboKey);
    CVImportPrefsController pane(nullptr);
    pane.view();
    EXPECT_FALSE(pane.hotKeyRecorder()->isEnabled());
    EXPECT_TRUE(pane.hotKeyNote()->stringValue().startsWith(QStringLiteral("Hot keys work only in an X11 session"))) << pane.hotKeyNote()->stringValue().toStdString();
    EXPECT_EQ(pane.hotKeyRecorder()->keyComboString(), QString(QChar(0x2325)) + QChar(0x2318) + QStringLiteral("K"));
    EXPECT_EQ(defaults.objectForKey(CVImportPrefsController::ImportHotKeyComboKey).toMap(), stored);

    const QVariantMap resetValues = {{QStringLiteral("AutoImportFiles"), true}, {QStringLiteral("CVShelfShowOptionsForImports"), false},
                                     {QStringLiteral("DefaultTextImportType"), 0}, {QStringLiteral("DefaultFileImportAction"), 0},
                                     {QStringLiteral("ImportSpotlightComments"), true}, {QStringLiteral("ImportSpotlightKeywords"), false},
                                     {QStringLiteral("ImportOpenMetaTags"), true}, {QStringLiteral("DefaultWebLinkDragAction"), 0},
                                     {QStringLiteral("DefaultWebTextImportType"), 0}};
    for (auto it = resetValues.begin(); it != resetValues.end(); ++it)
        defaults.setObject(it->typeId() == QMetaType::fromType<bool>().id() ? QVariant(!it->toBool()) : QVariant(2), it.key());
    pane.revertToInitialValues();
    for (auto it = resetValues.begin(); it != resetValues.end(); ++it) {
        EXPECT_EQ(defaults.objectForKey(it.key()).toLongLong(), it->toLongLong()) << it.key().toStdString();
        defaults.removeObjectForKey(it.key());
    }
    EXPECT_FALSE(defaults.objectForKey(CVImportPrefsController::ImportHotKeyComboKey).isValid());
    EXPECT_TRUE(pane.hotKeyRecorder()->keyCombo().isEmpty());

    // The recorder's combinations and the stored ones convert both ways.
    struct Case {
        QString characters;
        quint64 flags;
        int key;
        int modifiers;
    };
    const QList<Case> cases = {
        {QStringLiteral("k"), ProbeControl | ProbeAlt, Qt::Key_K, int(Qt::ControlModifier | Qt::AltModifier)},
        {QString(QChar(0xF704 + 4)), 0, Qt::Key_F5, 0},
        {QStringLiteral("1"), ProbeControl | platform::Event::ShiftKeyMask, Qt::Key_1, int(Qt::ControlModifier | Qt::ShiftModifier)},
        {QStringLiteral(";"), platform::Event::ControlKeyMask, Qt::Key_Semicolon, int(Qt::MetaModifier)},
    };
    for (const Case& c : cases) {
        const platform::KeyCombination combination = CVImportPrefsController::combinationForKeyCombo({c.flags, 1, c.characters});
        EXPECT_EQ(combination.keyCode, c.key) << c.characters.toStdString();
        EXPECT_EQ(combination.modifiers, c.modifiers) << c.characters.toStdString();
        const platform::KeyCombo back = CVImportPrefsController::keyComboForCombination(combination);
        EXPECT_EQ(back.characters, c.characters);
        EXPECT_EQ(back.flags, c.flags);
    }
}
