#pragma once

#include <QString>

// What the model layer needs of the application delegate. The shell provides the real one; tests set a
// fake. Without one the answers below are those of a clean launch.
class CVApplicationServices {
public:
    virtual ~CVApplicationServices() = default;
    // Whether the support framework found a crash report of the previous run. The delegate clears it
    // before any library switch, so it affects only the first load of a launch: a lock file left at that
    // library is then removed without asking.
    virtual bool appDidCrashLastTime() const = 0;
    // Opens the library at path again as a library switch does (its windows made anew), after the library
    // manager closed it and put a backup or a recovered store in place of a damaged one. Called from the
    // event loop, never from inside a save. False when the application cannot (the program then ends).
    virtual bool reopenLibrary(const QString& path)
    {
        Q_UNUSED(path)
        return false;
    }
};
