#include "platform/desktop/ChildProcess.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

// Slices of waiting: output is moved out of the pipes and checked against the limit this often.
constexpr int WaitSliceMs = 20;
// After the polite signal the group has this long before it is killed.
constexpr int TerminateGraceMs = 200;

void stopGroup(QProcess& process)
{
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGTERM);
    if (!process.waitForFinished(TerminateGraceMs)) {
        if (pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        process.waitForFinished(-1);
    } else if (pid > 0) {
        // The leader is gone; whatever it left in its group goes too.
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    }
}

// Moves what the pipe holds into out, keeping at most limit bytes; answers whether more came.
bool drain(QProcess& process, QProcess::ProcessChannel channel, QByteArray& out, qint64 limit)
{
    process.setReadChannel(channel);
    const QByteArray chunk = process.readAll();
    if (chunk.isEmpty())
        return false;
    const qint64 room = limit - out.size();
    if (chunk.size() <= room) {
        out += chunk;
        return false;
    }
    if (room > 0)
        out += chunk.left(room);
    return true;
}

} // namespace

ChildProcess::ChildProcess(const QString& program) : m_program(program) {}

QStringList ChildProcess::argumentVector() const
{
    QStringList vector = m_arguments;
    if (!m_files.isEmpty()) {
        vector << QStringLiteral("--");
        vector << m_files;
    }
    return vector;
}

ChildProcessResult ChildProcess::run() const
{
    ChildProcessResult result;
    QString executable = m_program;
    if (!executable.contains(QLatin1Char('/')))
        executable = QStandardPaths::findExecutable(m_program);
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable() || QFileInfo(executable).isDir()) {
        result.error = Error::make(ErrorDomain, FailedToStart,
                                   formatString(localizedString(QStringLiteral("The program “%@” could not be started.")),
                                                m_program),
                                   localizedString(QStringLiteral("The program was not found or cannot be run.")));
        return result;
    }

    QProcess process;
    process.setProgram(executable);
    process.setArguments(argumentVector());
    if (!m_workingDirectory.isEmpty())
        process.setWorkingDirectory(m_workingDirectory);
    if (m_discardsOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    // A group of its own, so stopping it reaches what it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(5000)) {
        result.error = Error::make(ErrorDomain, FailedToStart,
                                   formatString(localizedString(QStringLiteral("The program “%@” could not be started.")),
                                                m_program),
                                   process.errorString());
        return result;
    }
    result.started = true;
    if (!m_input.isEmpty())
        process.write(m_input);
    process.closeWriteChannel();

    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(WaitSliceMs);
        bool over = drain(process, QProcess::StandardOutput, result.standardOutput, m_outputLimit);
        over = drain(process, QProcess::StandardError, result.standardError, m_outputLimit) || over;
        if (over) {
            result.outputTruncated = true;
            result.error = Error::make(ErrorDomain, OutputLimitExceeded,
                                       formatString(localizedString(QStringLiteral("The program “%@” was stopped because it wrote more than %@ bytes.")),
                                                    m_program, QString::number(m_outputLimit)));
            break;
        }
        if (m_timeLimit > 0 && clock.elapsed() >= m_timeLimit && process.state() != QProcess::NotRunning) {
            result.timedOut = true;
            result.error = Error::make(ErrorDomain, TimedOut,
                                       formatString(localizedString(QStringLiteral("The program “%@” was stopped after %@ seconds.")),
                                                    m_program, QString::number(m_timeLimit / 1000.0)));
            break;
        }
    }
    if (process.state() != QProcess::NotRunning)
        stopGroup(process);
    if (!result.outputTruncated) {
        result.outputTruncated = drain(process, QProcess::StandardOutput, result.standardOutput, m_outputLimit)
                                 | drain(process, QProcess::StandardError, result.standardError, m_outputLimit);
        if (result.outputTruncated && result.error.isNull())
            result.error = Error::make(ErrorDomain, OutputLimitExceeded,
                                       formatString(localizedString(QStringLiteral("The program “%@” was stopped because it wrote more than %@ bytes.")),
                                                    m_program, QString::number(m_outputLimit)));
    }
    if (!result.timedOut && !result.outputTruncated) {
        if (process.exitStatus() == QProcess::CrashExit)
            result.crashed = true;
        else
            result.exitCode = process.exitCode();
    }
    return result;
}

} // namespace platform
