#pragma once

#include <QByteArray>
#include <QString>

// Writes a crash log when the process dies of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE or
// SIGABRT): the process, the signal and a numbered, demangled stack trace, in a file of the crash-log
// folder named "<application>_<date-time>_<pid>.crash". The same trace goes to standard error, so it
// also lands in this launch's log file. The crash reporter offers these files at the next launch.
//
// The signal handler itself makes only async-signal-safe calls (open, write, backtrace warmed up at
// installation, _Fork, waitpid, nanosleep, kill). Naming the frames needs memory and file reads, so a
// forked child does it while the handler waits for at most five seconds; when the child fails or
// hangs (a crash inside the allocator, say), the handler writes the raw frames after the line
// "printing backtrace" instead. Afterwards the signal is raised again with its default action, so the
// process still ends as the signal says (core file, exit status).
//
// The signal path makes only async-signal-safe calls; symbolising runs in a forked child with a time limit.
// Crash logs go to "Logs/CrashReporter/".
class HVNCrashSignalHandler {
public:
    // Creates the folder and installs the handlers; the main thread gets an alternate signal stack so a
    // stack overflow is reported too. Installing again replaces the folder and the name.
    static bool install(const QString& crashLogDirectory, const QString& applicationName);
    static bool isInstalled();

    // The crash-log folder of the program: "CrashReporter" in its log folder.
    static QString crashLogDirectory();

    // Extra lines for the next crash log, such as the exception that is about to end the process.
    static void setApplicationSpecificInformation(const QByteArray& text);
};
