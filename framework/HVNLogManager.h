#pragma once

#include <QString>

// One log file per launch in the program's log folder, named "<application>_<yyyy-MM-dd-HHmmss>.log".
// Creating the manager deletes the oldest of the program's earlier log files so that, with this
// launch's file, at most ten remain; files of other programs and the logs of import and export jobs
// (whose names have a blank after the application name) are never touched. The program then sends its
// standard error into this launch's file.
class HVNLogManager {
public:
    static constexpr int MaximumLogFiles = 10;

    static HVNLogManager& sharedManager();

    // Rotates the old files and fixes this launch's file name from the current local time.
    HVNLogManager();

    QString applicationLogFile() const { return m_applicationLogFile; }
    void setApplicationLogFile(const QString& path) { m_applicationLogFile = path; }

    // The log folder, created with its missing parents on every call (the path is answered either way).
    QString applicationLogDirectory() const;

    // Reopens standard error onto path, emptying an existing file. Nothing changes when the folder or
    // the file cannot be made: standard error then stays where it was.
    bool redirectStandardErrorToFileAtPath(const QString& path);

    // The name logs of this program start with: the application name and an underscore.
    static QString logFilePrefix();

    HVNLogManager(const HVNLogManager&) = delete;
    HVNLogManager& operator=(const HVNLogManager&) = delete;

private:
    void rotateLogs();

    QString m_applicationLogFile;
};
