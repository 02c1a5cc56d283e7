#include <QApplication>
#include <QLabel>
#include <QTimer>

// Program entry. For now the program opens its window and quits cleanly when asked; the application
// delegate takes over the start-up sequence as the shell grows.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvale"));
    QApplication::setOrganizationDomain(QStringLiteral("halvern.com"));

    QLabel window(QStringLiteral("Corvale"));
    window.setWindowTitle(QStringLiteral("Corvale"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(480, 320);
    window.show();

    // CORVALE_QUIT_AFTER_MS lets scripted runs start the program and see it quit by itself.
    const int quitAfter = qEnvironmentVariableIntValue("CORVALE_QUIT_AFTER_MS");
    if (quitAfter > 0)
        QTimer::singleShot(quitAfter, &app, &QApplication::quit);
    return app.exec();
}
