#include "shell/CVZYMCustomLibraryImportPanel.h"

#include "platform/ui/window/Window.h"
#include "shell/CVStandInLog.h"

#include <QCoreApplication>
#include <QTimer>

CVZYMCustomLibraryImportPanel::CVZYMCustomLibraryImportPanel()
{
    CVStandInLog::record(QStringLiteral("CVZYMCustomLibraryImportPanel init"));
}

void CVZYMCustomLibraryImportPanel::showSheetOnWindow(platform::Window* window, const QString& folder,
                                                      std::function<void(int code)> didEnd)
{
    CVStandInLog::record(QStringLiteral("CVZYMCustomLibraryImportPanel showSheetOnWindow ") + folder);
    QObject* context = window ? static_cast<QObject*>(window) : QCoreApplication::instance();
    const int code = m_returnCode;
    QTimer::singleShot(0, context, [didEnd = std::move(didEnd), code]() {
        if (didEnd)
            didEnd(code);
    });
}
