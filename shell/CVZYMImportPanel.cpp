/*
 * Logs the request and answers it from a zero timer, so didEnd runs after
 * showImportSheetOnWindow() has returned, not inside it.
 */
#include "shell/CVZYMImportPanel.h"

#include "platform/ui/window/Window.h"
#include "shell/CVStandInLog.h"

#include <QCoreApplication>
#include <QTimer>

CVZYMImportPanel& CVZYMImportPanel::sharedImportPanel()
{
    static CVZYMImportPanel panel;
    return panel;
}

void CVZYMImportPanel::showImportSheetOnWindow(platform::Window* window, const QString& path,
                                               std::function<void(int code)> didEnd)
{
    CVStandInLog::record(QStringLiteral("CVZYMImportPanel showImportSheetOnWindow ") + path);
    // With a window as context, destroying it before the timer fires drops the call to didEnd.
    QObject* context = window ? static_cast<QObject*>(window) : QCoreApplication::instance();
    QTimer::singleShot(0, context, [didEnd = std::move(didEnd)]() {
        if (didEnd)
            didEnd(0);
    });
}
