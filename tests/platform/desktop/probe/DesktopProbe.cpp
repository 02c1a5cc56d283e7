// Runs desktop services in a process of their own for the tests (the hot-key center under a real X
// server, the keychain without a session bus): reads commands on standard input and answers one line
// each on standard output.
//   register ID KEYCODE MODIFIERS   -> "ok" or "error CODE TEXT"
//   unregister ID                   -> "ok"
//   available                       -> "yes" or "no TEXT"
//   keychain-set SERVICE ACCOUNT PASSWORD, keychain-get SERVICE ACCOUNT
//                                   -> "ok [PASSWORD]" or "error CODE TEXT"
// A hot key that fires writes "pressed ID"; one that waited for another program to let its key go writes
// "registered ID" when it gets it. "retry MILLISECONDS" sets how often a waiting hot key is tried (-> "ok"); "waiting" answers "waiting" and
// the identifiers of the hot keys waiting for their key.
#include "platform/desktop/HotKeyCenter.h"
#include "platform/desktop/Keychain.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void handle(const QStringList& words)
{
    platform::HotKeyCenter* center = platform::HotKeyCenter::sharedCenter();
    if (words.value(0) == QLatin1String("register") && words.size() == 4) {
        const QString identifier = words[1];
        platform::Error error;
        if (center->registerHotKey(
                identifier, { words[2].toInt(), words[3].toInt() },
                [identifier] { say(QStringLiteral("pressed ") + identifier); }, &error))
            say(QStringLiteral("ok"));
        else
            say(QStringLiteral("error %1 %2").arg(error.code()).arg(error.localizedDescription()));
    } else if (words.value(0) == QLatin1String("unregister") && words.size() == 2) {
        center->unregisterHotKey(words[1]);
        say(QStringLiteral("ok"));
    } else if (words.value(0) == QLatin1String("retry") && words.size() == 2) {
        center->setRetryInterval(words[1].toInt());
        say(QStringLiteral("ok"));
    } else if (words.value(0) == QLatin1String("waiting")) {
        QStringList waiting = center->waitingIdentifiers();
        waiting.sort();
        waiting.prepend(QStringLiteral("waiting"));
        say(waiting.join(QLatin1Char(' ')));
    } else if (words.value(0) == QLatin1String("available")) {
        platform::Error why;
        say(center->isAvailable(&why) ? QStringLiteral("yes")
                                      : QStringLiteral("no ") + why.localizedFailureReason());
    } else if (words.value(0) == QLatin1String("keychain-set") && words.size() == 4) {
        platform::Error error;
        if (platform::Keychain::setGenericPassword(words[1], words[2], words[3], &error))
            say(QStringLiteral("ok"));
        else
            say(QStringLiteral("error %1 %2").arg(error.code()).arg(error.localizedDescription()));
    } else if (words.value(0) == QLatin1String("keychain-get") && words.size() == 3) {
        platform::Error error;
        const std::optional<QString> password
            = platform::Keychain::genericPassword(words[1], words[2], &error);
        if (password)
            say(QStringLiteral("ok ") + *password);
        else
            say(QStringLiteral("error %1 %2").arg(error.code()).arg(error.localizedDescription()));
    } else {
        say(QStringLiteral("error 0 unknown command"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QObject::connect(platform::HotKeyCenter::sharedCenter(), &platform::HotKeyCenter::hotKeyRegistered,
        [](const QString& identifier) { say(QStringLiteral("registered ") + identifier); });
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            handle(line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        }
    });
    say(QStringLiteral("ready"));
    return app.exec();
}
