#include "shell/CVApplicationActions.h"

#include "shell/CVStandInLog.h"

void CVApplicationActions::registerHotKeys() { CVStandInLog::record(QStringLiteral("CVApplicationActions registerHotKeys")); }

void CVApplicationActions::linkPrintService() { CVStandInLog::record(QStringLiteral("CVApplicationActions linkPrintService")); }

void CVApplicationActions::registerUserNotifications()
{
    CVStandInLog::record(QStringLiteral("CVApplicationActions registerUserNotifications"));
}

void CVApplicationActions::postImportNotification(const QString& notificationName)
{
    CVStandInLog::record(QStringLiteral("CVApplicationActions postImportNotification ") + notificationName);
}
