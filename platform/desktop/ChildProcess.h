#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// What a finished child process left behind.
struct ChildProcessResult {
    bool started = false;
    // The status it exited with; -1 when it did not exit by itself (not started, crashed, stopped).
    int exitCode = -1;
    bool crashed = false; // ended by a signal it did not ask for
    bool timedOut = false; // stopped at the time limit
    bool outputTruncated = false; // stopped because a stream passed the output limit
    QByteArray standardOutput; // at most the output limit, in the order written
    QByteArray standardError;
    Error error; // why it did not start, or why it was stopped

    // Started, exited by itself with status 0 and was never cut short.
    bool succeeded() const { return started && !crashed && !timedOut && !outputTruncated && exitCode == 0; }
};

// Runs a helper program (text extractors, scripts) and waits for it. The program gets an argument
// vector, never a shell, so nothing in a file name can change what runs; file names follow a "--", so
// a name that starts with "-" is never read as an option. The child runs in a process group of its
// own, and stopping it (time limit, output limit) ends the whole group, grandchildren included.
// Blocks the calling thread, so call it from a background job unless the limit is short.
class ChildProcess {
public:
    static inline const QString ErrorDomain = QStringLiteral("NSCocoaErrorDomain");
    enum ErrorCode { FailedToStart = 1, TimedOut = 2, OutputLimitExceeded = 3 };

    explicit ChildProcess(const QString& program);

    const QString& program() const { return m_program; }
    // Options and their values, passed as they stand before the "--".
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }
    // File names, passed after a "--"; none means no "--".
    void setFileArguments(const QStringList& files) { m_files = files; }
    // The whole vector the program receives after its own name.
    QStringList argumentVector() const;

    // Milliseconds from the start after which the child is stopped; <= 0 waits for ever.
    void setTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }
    // Bytes kept of each of standard output and standard error; a child that writes more is stopped.
    void setOutputLimit(qint64 bytes) { m_outputLimit = bytes; }
    // Standard output goes to the null device (only standard error is read).
    void setDiscardsStandardOutput(bool discards) { m_discardsOutput = discards; }
    void setWorkingDirectory(const QString& directory) { m_workingDirectory = directory; }
    void setStandardInput(const QByteArray& input) { m_input = input; }
    // The child and what it starts run at the lowest scheduling priority, so background work such as
    // text extraction leaves the machine to the user.
    void setLowPriority(bool low) { m_lowPriority = low; }

    ChildProcessResult run() const;

private:
    QString m_program;
    QStringList m_arguments;
    QStringList m_files;
    QString m_workingDirectory;
    QByteArray m_input;
    int m_timeLimit = 30000;
    qint64 m_outputLimit = 16 * 1024 * 1024;
    bool m_discardsOutput = false;
    bool m_lowPriority = false;
};

} // namespace platform
