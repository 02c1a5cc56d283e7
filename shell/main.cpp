#include "platform/ui/app/Application.h"
#include "shell/CVAppController.h"
#include "shell/CVScriptingClient.h"
#include "shell/CVServicesProvider.h"
#include "shell/CVSingleInstance.h"
#include "shell/CVTerminationSignals.h"
#include "platform/ui/window/Window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

platform::Application* g_application = nullptr;
CVAppController* g_controller = nullptr;

// Code that ends the process with exit() from inside the event loop (the window system's library when
// the display goes away) skips the quit sequence: the library is saved and closed here, in order, rather
// than left open. The windows are not touched: by now the window system and parts of the toolkit are gone.
void quitAtExit()
{
    if (!g_application || !g_controller || g_application->isTerminated() || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    CVAppController* controller = std::exchange(g_controller, nullptr);
    controller->saveAndCloseLibraryAtExit();
    // The rest of the program's statics would now go in no particular order, the library's objects
    // telling windows that can no longer draw: with the library closed nothing is left to keep, and the
    // process ends here as it was going to, with a failure status (the quit sequence did not run).
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace

// Program entry: one running program per user. A later start hands its files and links to the running
// program and ends; otherwise the application runs with its delegate, which does everything else when
// launching finishes.
int main(int argc, char* argv[])
{
    // "corvale --add FILE..." and the other service options call the running program over the session
    // bus and end; they need no display.
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        if (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
            QCoreApplication client(argc, argv);
            int status = CVServicesProvider::runCommandLine(arguments);
            if (status < 0)
                status = CVScriptingClient::runCommandLine(arguments);
            if (status >= 0)
                return status;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvale"));
    QApplication::setOrganizationDomain(QStringLiteral("halvern.com"));

    QStringList paths;
    QList<QUrl> urls;
    CVSingleInstance::parseArguments(QApplication::arguments().mid(1), &paths, &urls);
    CVSingleInstance instance;
    if (instance.handOverToRunningInstance(paths, urls))
        return 0;
    // Two starts at the same moment: the one that could not take the socket hands over to the other.
    if (!instance.listen() && instance.handOverToRunningInstance(paths, urls))
        return 0;

    platform::Application& application = platform::Application::sharedApplication();
    CVAppController controller;
    application.setDelegate(&controller);
    // Registered after the program's shared managers exist, so it runs before their destructors.
    g_application = &application;
    g_controller = &controller;
    std::atexit(quitAtExit);
    // Files and links of later starts, and this start's own, are held by the application until launching
    // has finished.
    instance.setHandler([&application, &controller](const QStringList& files, const QList<QUrl>& links) {
        application.openFiles(files);
        application.openURLs(links);
        application.activateIgnoringOtherApps(true);
        // Started again with nothing to open: as a click on the program's icon.
        if (files.isEmpty() && links.isEmpty() && !application.isTerminated()) {
            const QList<platform::Window*> windows = application.windows();
            const bool visible = std::any_of(windows.begin(), windows.end(), [](platform::Window* w) { return w->isVisible(); });
            controller.applicationShouldHandleReopen(application, visible);
        }
    });
    application.openFiles(paths);
    application.openURLs(urls);

    // Closing the last window quits through the delegate's quit sequence, as the Quit command does.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &controller, &CVAppController::lastWindowDidClose);

    // The session's end and Ctrl+C in a terminal quit through the same sequence.
    CVTerminationSignals signals([&application]() {
        if (!application.isTerminated())
            application.terminate(nullptr);
    });

    // CORVALE_QUIT_AFTER_MS lets scripted runs start the program and see it quit by itself.
    // Handlers run last registered first, and the launch makes more of the program's statics (the bus
    // connection, the search indexes) that are gone before a handler registered earlier runs: once the
    // launch has ended, the handler is registered again, to run ahead of their destructors (the earlier
    // one then finds nothing left to do).
    QTimer::singleShot(0, &application, [] { std::atexit(quitAtExit); });

    const int quitAfter = qEnvironmentVariableIntValue("CORVALE_QUIT_AFTER_MS");
    if (quitAfter > 0)
        QTimer::singleShot(quitAfter, &application, [&application]() { application.terminate(nullptr); });
    const int code = application.run();
    g_controller = nullptr;
    g_application = nullptr;
    application.setDelegate(nullptr);
    return code;
}
