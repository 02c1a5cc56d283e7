#pragma once

#include "platform/scripting/FrontmostProgram.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CVImportInfo;
struct ScriptOutcome;

namespace platform {
class OperationQueue;
}

// Imports what the frontmost program shows, through an import script written for that program. The
// import hot key calls performImport: the frontmost window's program (platform::FrontmostProgram) names
// the script, an executable file in the user's import scripts folder (CVLibraryManager::importScriptsPath,
// "$XDG_DATA_HOME/Corvale/Import Scripts") named after the window's WM_CLASS class name ("XTerm"), else
// its instance name ("xterm"). Only a regular file there (not a link out of the folder) that belongs to
// the user, is executable and is writable by nobody else is run: directly, with an argument vector and no
// shell ("--window ID --pid PID --program NAME"), in the home folder, stopped with its process group at
// TimeLimit or when it prints more than OutputLimit.
//
// What the script prints is read as data, one record a line (UTF-8; empty lines and lines starting with
// "#" are skipped):
//   URL                 a file URL (or an absolute path) names a file or folder to import, an http or
//   URL<TAB>NAME        https URL a web link, with the bookmark's or downloaded item's name
//   deleteFilesAfterImport    the files named are moved into the library (removed where they were)
// One bad record (an empty URL, a URL that is none, another scheme, a file that is missing or inside the
// library) stops the whole import before anything is imported. Web links win over files: with the
// web-link setting on bookmarks every link becomes a bookmark at once, in one import group; otherwise only
// the first link is downloaded. Files are copied, linked (folders are copied) or moved as the file import
// setting says. The one import request goes to the shelf's import options when "CVShelfShowOptionsForImports"
// is set, else it is performed at once. Failures are logged and beeped at.
//
// The script runs on a thread of its own; everything else happens on the main thread. One import runs
// at a time: the hot key pressed meanwhile is beeped at.
class CVScriptImportManager {
public:
    struct Record {
        QString url;
        QString name;
        bool deleteFilesAfterImport = false;
    };

    static constexpr int TimeLimit = 20000;
    static constexpr qint64 OutputLimit = 1024 * 1024;

    static CVScriptImportManager& sharedManager();
    CVScriptImportManager();
    ~CVScriptImportManager();

    // The script import of the frontmost program.
    void performImport();
    // The same for a program already found.
    void performImportForProgram(const platform::FrontmostProgram& program);

    // The script for program in the user's folder, or an empty string with the reason.
    QString scriptPathForProgram(const platform::FrontmostProgram& program, QString* why = nullptr) const;
    // The records of a script's output; none, with the reason, when it is no text.
    static QList<Record> parseRecords(const QByteArray& output, QString* why = nullptr);
    // Turns the records into one import request and hands it over; false (logged) when nothing was.
    bool importRecords(const QList<Record>& records);

    bool isRunning() const { return m_running; }
    // Told on the main thread at the end of every import the hot key started: whether something was
    // handed over, and the log line of the failure otherwise.
    void setDidEndHandler(std::function<void(bool imported, const QString& failure)> handler) { m_didEnd = std::move(handler); }
    // Where a request goes when the shelf is to show its options (the shell's shelf); none performs it.
    void setShelfImportHandler(std::function<void(const std::shared_ptr<CVImportInfo>&)> handler) { m_shelf = std::move(handler); }
    // For tests: a shorter time limit.
    void setTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }

private:
    void end(bool imported, const QString& failure);
    void scriptDidEnd(const QString& path, const ScriptOutcome& outcome);

    bool m_running = false;
    int m_timeLimit = TimeLimit;
    std::function<void(bool, const QString&)> m_didEnd;
    std::function<void(const std::shared_ptr<CVImportInfo>&)> m_shelf;
    std::unique_ptr<platform::OperationQueue> m_queue;
    std::shared_ptr<CVScriptImportManager*> m_self;
};
