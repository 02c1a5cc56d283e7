#pragma once

#include "platform/core/Notification.h"

#include <QString>
#include <QStringList>

#include <functional>

class CVImportGroup;

namespace platform {
class DesktopNotifications;
class HotKeyCenter;
struct DesktopNotification;
}

// The program's reach beyond its windows: the global hot keys, the print helper's desktop entry (the
// stand-in for the print dialog's PDF services link), and the desktop notifications at the end of
// imports and exports. Main thread.
//
// The hot keys are "CVImportHotKeyCombo" and the four shelf combinations, through platform::HotKeyCenter (a
// log line and none where the display takes none); the print helper's desktop entry is written afresh at
// every start; the notices go through platform::DesktopNotifications under the five registered names.
class CVApplicationActions {
public:
    // The hot keys: identifier, the setting that holds its key combination, and the delegate action.
    struct HotKeyRow {
        QString identifier;
        QString settingsKey;
        QString action;
    };
    static const QList<HotKeyRow>& hotKeyRows();

    // The five notification names, in their registration order.
    static const QStringList& notificationNames();

    // Registers a hot key for each row whose setting holds a combination; each calls perform with its
    // row's action. Where the display server takes no hot keys (not X11) or refuses a combination, a
    // log line says so and that hot key is absent; one refused because another program holds its key is
    // taken, with a log line, once that program lets it go. Answers the identifiers registered or waiting
    // for their key.
    static QStringList registerHotKeys(std::function<void(const QString& action)> perform,
                                       platform::HotKeyCenter* center = nullptr);
    static void unregisterHotKeys(platform::HotKeyCenter* center = nullptr);

    // The print helper's desktop entry, written afresh at every start so it names the running copy's
    // helper ("<applications folder>/com.halvern.Corvale.SavePDF.desktop"). Failures are logged only.
    static QString printServiceEntryPath();
    static QString printServiceHelperPath();
    static void linkPrintService();

    // The desktop notification service with the program's name and registration; tests may install
    // their own (on a private bus), null puts the program's back.
    static void registerUserNotifications();
    static platform::DesktopNotifications& notifications();
    static void setNotifications(platform::DesktopNotifications* notifications);

    // The notice for a finished import or export notification (by its name and object); false when
    // nothing is posted (an import that counted nothing). What would be posted goes to notice.
    static bool notificationForImport(const platform::Notification& notification, platform::DesktopNotification* notice);
    static void postImportNotification(const platform::Notification& notification);
    // The notice of a bookmarklet's import group.
    static void postNotificationForImportGroup(CVImportGroup* group);
};
