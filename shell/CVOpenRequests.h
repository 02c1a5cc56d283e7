#pragma once

#include <QStringList>
#include <QUrl>

// What the program does with links and files handed to it from outside: item, group and bookmarklet
// links, and files to open or import. A stand-in until those arrive: it notes each request in
// CVStandInLog.
class CVOpenRequests {
public:
    // Dispatches a link by its scheme ("x-corvale-item", "x-corvale-group", "x-corvale"); other schemes
    // are ignored.
    static void openLink(const QUrl& url);
    static void openItemLink(const QUrl& url);
    static void openGroupLink(const QUrl& url);
    static void openActionLink(const QUrl& url);
    // Opens or imports files handed to the program.
    static void importFilesDraggedOntoIcon(const QStringList& paths);
};
