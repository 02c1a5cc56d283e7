#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class CVLibraryController;
class CVServicesBusInterface;

// The program's services for other programs. The desktop has no Services menu: the services provider
// (the library window controller, set at start-up and after every library switch) answers the
// methods of a session-bus interface of the running program, and `corvale` options call them:
//
//   service "com.halvern.Corvale", object "/com/halvern/Corvale", interface "com.halvern.Corvale.Services"
//   AddFiles(as paths)  MoveFiles(as paths)  LinkFiles(as paths)
//   AddURL(s url, s title)  AddText(s text)  Search(s text)
//
// Only the session bus is used, and only callers of this user are answered. Paths are checked as
// opened files are: absolute, existing files or folders, neither inside the open library's folder nor
// holding it. AddText is answered once its note is made and saved (or with the reason it was not): the
// texts wait their turn, one a pass of the main loop, and the calls that come meanwhile are answered first.
//
// The services are CVLibraryController's addToLibrary, moveToLibrary, linkToLibrary and searchInLibrary
// (CVLibraryControllerServices.cpp), each on a pasteboard. The corvale
// --add/--move/--link/--add-url/--add-text/--search options run as a client that needs no display.
class CVServicesProvider {
public:
    static inline const QString ServiceName = QStringLiteral("com.halvern.Corvale");
    static inline const QString ObjectPath = QStringLiteral("/com/halvern/Corvale");
    static inline const QString InterfaceName = QStringLiteral("com.halvern.Corvale.Services");
    static inline const QString ErrorName = QStringLiteral("com.halvern.Corvale.Error");

    // The most the services take: longer texts, addresses and titles are refused with ErrorName and a
    // message that names the bound, before any work.
    static constexpr qsizetype MaximumTextLength = 4 * 1024 * 1024;
    static constexpr qsizetype MaximumURLLength = 64 * 1024;
    static constexpr qsizetype MaximumTitleLength = 4096;

    static void setServicesProvider(QObject* provider);
    static QObject* servicesProvider();

    // Puts the interface on the session bus (once). False, with a log line, when there is no session
    // bus or the name is taken.
    static bool registerOnSessionBus();
    static void unregisterFromSessionBus();

    // The paths of offered that may be imported; the others go to refused, each with a log line.
    static QStringList checkedFileNames(const QStringList& offered, QStringList* refused = nullptr);

    // The command-line options that call the services of the running program. Answers the exit status,
    // or -1 when the arguments name no service option (the program then starts as usual).
    static int runCommandLine(const QStringList& arguments);
};
