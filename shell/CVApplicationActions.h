#pragma once

// The program's reach beyond its windows: the global hot keys, the link into the print dialog's PDF
// services, and the desktop notifications. A stand-in until those arrive: it notes each request in
// CVStandInLog.
#include <QString>

class CVApplicationActions {
public:
    static void registerHotKeys();
    static void linkPrintService();
    static void registerUserNotifications();
    // A desktop notification for a finished import (of files, a web link, the pasteboard or a watched
    // folder), by the notification's name.
    static void postImportNotification(const QString& notificationName);
};
