#pragma once

#include <QString>

#include <sys/types.h>

namespace platform {

// How the web engine is started in this process. The engine runs its pages in sandboxed helper processes
// and refuses to start at all as the root user (containers, some live systems) unless its sandbox is
// turned off, which its documentation gives as the way to run it as root. The sandbox is turned off then,
// and only then, with one log line saying why; anyone else keeps it.
//
// Runs before the engine starts: the first web view asks for it.
class WebEngineSandbox {
public:
    // The log line written when the sandbox is turned off for the root user.
    static inline const QString RootLogLine = QStringLiteral(
        "Running as root: the web engine's sandbox is turned off, as the engine does not start with it for the root user.");

    // Settles the sandbox for this process once, before the engine starts; later calls do nothing.
    static void prepareForEngineStart();
    // For an effective user: turns the sandbox off when it is root (user 0) and the environment has not
    // turned it off already, writing RootLogLine; answers whether it turned it off.
    static bool prepareForUser(uid_t effectiveUser);
};

} // namespace platform
