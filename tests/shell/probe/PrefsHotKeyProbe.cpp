// Runs the Import preferences pane under a real X server for the tests (the test program itself runs on
// the offscreen platform, which has no hot keys): reads commands on standard input and answers one line
// each on standard output.
//   available                    -> "yes" or "no", then whether the recorder is on and the pane's note
//   record CHARACTER FLAGS       -> the stored combination ("keyCode modifiers", or "none"), then the
//                                   alerts shown so far: "ok KEY MODIFIERS ALERTS"
//   clear, reset                 -> the same answer
//   waiting                      -> "waiting" and the hot keys waiting for another program's key
// A pressed import hot key writes "pressed".
#include "platform/core/UserDefaults.h"
#include "platform/desktop/HotKeyCenter.h"
#include "platform/desktop/KeyCombination.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "shell/CVAppController.h"
#include "shell/CVImportPrefsController.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString stored(platform::ScriptedPresenter* presenter)
{
    const QVariant value = platform::UserDefaults::standardUserDefaults().objectForKey(CVImportPrefsController::ImportHotKeyComboKey);
    QString combination = QStringLiteral("none");
    if (value.typeId() == QMetaType::QVariantMap) {
        const auto key = platform::KeyCombination::fromDictionary(value.toMap());
        combination = QStringLiteral("%1 %2").arg(key.keyCode).arg(key.modifiers);
    }
    return QStringLiteral("ok %1 %2").arg(combination).arg(presenter->presentations().size());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CVAppController::registerValueTransformers();
    auto scripted = std::make_unique<platform::ScriptedPresenter>();
    platform::ScriptedPresenter* presenter = scripted.get();
    platform::Presenter::install(std::move(scripted));
    auto pane = std::make_unique<CVImportPrefsController>(nullptr, nullptr, [] { say(QStringLiteral("pressed")); });
    pane->view();

    auto handle = [&](const QStringList& words) {
        if (words.value(0) == QLatin1String("available")) {
            say(QStringLiteral("%1 %2 %3").arg(platform::HotKeyCenter::sharedCenter()->isAvailable() ? "yes" : "no")
                    .arg(pane->hotKeyRecorder()->isEnabled() ? "on" : "off").arg(pane->hotKeyNote()->stringValue()));
        } else if (words.value(0) == QLatin1String("record") && words.size() == 3) {
            platform::KeyCombo combo{words[2].toULongLong(nullptr, 16), 1, words[1]};
            pane->hotKeyRecorder()->setKeyCombo(combo);
            pane->keyComboDidChange(pane->hotKeyRecorder(), combo);
            say(stored(presenter));
        } else if (words.value(0) == QLatin1String("clear")) {
            pane->hotKeyRecorder()->clearKeyCombo();
            pane->keyComboDidChange(pane->hotKeyRecorder(), platform::KeyCombo());
            say(stored(presenter));
        } else if (words.value(0) == QLatin1String("reset")) {
            pane->revertToInitialValues();
            say(stored(presenter));
        } else if (words.value(0) == QLatin1String("waiting")) {
            QStringList waiting = platform::HotKeyCenter::sharedCenter()->waitingIdentifiers();
            waiting.prepend(QStringLiteral("waiting"));
            say(waiting.join(QLatin1Char(' ')));
        } else {
            say(QStringLiteral("error unknown command"));
        }
    };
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
