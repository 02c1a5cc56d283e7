#pragma once

// What the model layer needs of the application delegate. The shell provides the real one; tests set a
// fake. Without one the answers below are those of a clean launch.
class CVApplicationServices {
public:
    virtual ~CVApplicationServices() = default;
    // Whether the support framework found a crash report of the previous run. The delegate clears it
    // before any library switch, so it affects only the first load of a launch: a lock file left at that
    // library is then removed without asking.
    virtual bool appDidCrashLastTime() const = 0;
};
