#include "pdfservice/AppController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

// A display to show alerts and the program on; the offscreen and minimal platforms show nothing.
bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

qint64 runAlert(const AppController::Alert& alert)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    const QStringList buttons = alert.buttons.isEmpty() ? QStringList{QObject::tr("OK")} : alert.buttons;
    QList<QPushButton*> made;
    for (qsizetype i = 0; i < buttons.size(); ++i)
        made.append(box.addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    box.setDefaultButton(made.first());
    box.exec();
    const qsizetype chosen = made.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return 1000 + (chosen < 0 ? buttons.size() - 1 : chosen);
}

} // namespace

// "Save PDF to Corvale": started with the printed PDF files, hands them to the program and ends. Without a
// display (a print queue's hook) it runs without a window kit and tells of failures on standard error.
int main(int argc, char* argv[])
{
    const bool display = hasDisplay();
    std::unique_ptr<QCoreApplication> application;
    if (display)
        application = std::make_unique<QApplication>(argc, argv);
    else
        application = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Save PDF to Corvale"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("halvern.com"));

    AppController controller;
    controller.setCanStartProgram(display);
    if (display) {
        controller.setAlertPresenter(runAlert);
        controller.setURLOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
    }
    return controller.applicationOpenFiles(QCoreApplication::arguments().mid(1));
}
