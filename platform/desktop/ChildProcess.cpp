#include "platform/desktop/ChildProcess.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// After the polite signal the group has this long before it is killed.
constexpr int TerminateGraceMs = 200;

// The error of code; text is the localized template, filled with the program and the limit.
Error childError(int code, const QString& program, const QString& text, const QString& reason = {},
    const QString& limit = {})
{
    return Error::make(
        ChildProcess::ErrorDomain, code, formatString(localizedString(text), program, limit), reason);
}

// Waits for pid for at most timeoutMs (forever when negative); answers whether it was reaped.
bool reap(pid_t pid, int* status, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const pid_t done = ::waitpid(pid, status, timeoutMs < 0 ? 0 : WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 && errno != EINTR)
            return false;
        if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs)
            return false;
        if (timeoutMs >= 0)
            ::usleep(2000);
    }
}

// A child that exits without reading its input must not end this program with SIGPIPE: the signal is
// held for the write and a pending one is taken back.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size)
{
    sigset_t pipe;
    sigset_t previous;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    const ssize_t n = ::write(fd, data, size);
    const int code = errno;
    if (n < 0 && code == EPIPE) {
        const timespec zero { 0, 0 };
        sigtimedwait(&pipe, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = code;
    return n;
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

ChildProcess::ChildProcess(const QString& program)
    : m_program(program)
{
}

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
    const QString couldNotStart = QStringLiteral("The program “%@” could not be started.");
    QString executable = m_program;
    if (!executable.contains(QLatin1Char('/')))
        executable = QStandardPaths::findExecutable(m_program);
    const QFileInfo info(executable);
    if (executable.isEmpty() || info.isDir() || !info.isExecutable()) {
        result.error = childError(FailedToStart, m_program, couldNotStart,
            localizedString(QStringLiteral("The program was not found or cannot be run.")));
        return result;
    }

    // The vector as the program receives it; the strings live until the spawn is done.
    // Absolute, since the child may start in another working directory.
    QList<QByteArray> arguments;
    // A low-priority child is started through nice, so it never runs a moment at the normal priority.
    const bool throughNice = m_lowPriority && QFileInfo(QStringLiteral("/usr/bin/nice")).isExecutable();
    if (throughNice)
        arguments << QByteArray("/usr/bin/nice") << QByteArray("-n") << QByteArray("19") << QByteArray("--");
    arguments << QFile::encodeName(info.absoluteFilePath());
    for (const QString& argument : argumentVector())
        arguments << QFile::encodeName(argument);
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int input[2] = { -1, -1 };
    int output[2] = { -1, -1 };
    int errors[2] = { -1, -1 };
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0
        || ::pipe2(errors, O_CLOEXEC) != 0) {
        const int code = errno;
        for (int* pair : { input, output, errors }) {
            closeFd(pair[0]);
            closeFd(pair[1]);
        }
        result.error = childError(
            FailedToStart, m_program, couldNotStart, QString::fromLocal8Bit(std::strerror(code)));
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    if (m_discardsOutput)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    const QByteArray directory = QFile::encodeName(m_workingDirectory);
    if (!m_workingDirectory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so stopping it reaches what it started; default signal handling.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(input[0]);
    closeFd(output[1]);
    closeFd(errors[1]);
    if (spawned != 0) {
        closeFd(input[1]);
        closeFd(output[0]);
        closeFd(errors[0]);
        result.error = childError(
            FailedToStart, m_program, couldNotStart, QString::fromLocal8Bit(std::strerror(spawned)));
        return result;
    }
    result.started = true;
    // Started through nice it ran low from its first instruction; otherwise it is lowered now.
    if (m_lowPriority && !throughNice)
        ::setpriority(PRIO_PGRP, id_t(pid), 19);

    int inputFd = input[1];
    int outFd = m_discardsOutput ? -1 : output[0];
    int errFd = errors[0];
    if (m_discardsOutput)
        closeFd(output[0]);
    qsizetype written = 0;
    if (m_input.isEmpty())
        closeFd(inputFd);
    else
        ::fcntl(inputFd, F_SETFL, O_NONBLOCK);

    // Reads until both streams end, the time runs out or a stream passes the limit; never holds more
    // than the limit of either stream.
    QElapsedTimer clock;
    clock.start();
    char buffer[16384];
    while (outFd >= 0 || errFd >= 0) {
        int wait = -1;
        if (m_timeLimit > 0) {
            wait = int(m_timeLimit - clock.elapsed());
            if (wait <= 0) {
                result.timedOut = true;
                break;
            }
        }
        pollfd fds[3];
        int count = 0;
        for (int fd : { outFd, errFd }) {
            if (fd >= 0)
                fds[count++] = { fd, POLLIN, 0 };
        }
        if (inputFd >= 0)
            fds[count++] = { inputFd, POLLOUT, 0 };
        const int ready = ::poll(fds, nfds_t(count), wait);
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count && ready > 0; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == inputFd) {
                const ssize_t n = writeWithoutSigpipe(
                    inputFd, m_input.constData() + written, size_t(m_input.size() - written));
                if (n > 0)
                    written += n;
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    closeFd(inputFd);
                if (written >= m_input.size())
                    closeFd(inputFd);
                continue;
            }
            QByteArray& kept = fds[i].fd == outFd ? result.standardOutput : result.standardError;
            const qint64 room = m_outputLimit - kept.size();
            const ssize_t n = ::read(fds[i].fd, buffer, size_t(std::min<qint64>(sizeof buffer, room + 1)));
            if (n > 0) {
                kept.append(buffer, qsizetype(std::min<qint64>(n, room)));
                if (n > room)
                    result.outputTruncated = true;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                closeFd(fds[i].fd == outFd ? outFd : errFd);
            }
        }
        if (result.outputTruncated)
            break;
    }
    closeFd(inputFd);
    closeFd(outFd);
    closeFd(errFd);

    int status = 0;
    if (result.timedOut || result.outputTruncated) {
        ::kill(-pid, SIGTERM);
        if (!reap(pid, &status, TerminateGraceMs)) {
            ::kill(-pid, SIGKILL);
            reap(pid, &status, -1);
        }
        // The leader is gone; whatever it left in its group goes too.
        ::kill(-pid, SIGKILL);
        if (result.timedOut)
            result.error = childError(TimedOut, m_program,
                QStringLiteral("The program “%@” was stopped after %@ seconds."), {},
                QString::number(m_timeLimit / 1000.0));
        else
            result.error = childError(OutputLimitExceeded, m_program,
                QStringLiteral("The program “%@” was stopped because it wrote more than %@ bytes."), {},
                QString::number(m_outputLimit));
        return result;
    }
    // Both streams ended: the child has exited or is about to; a child that closed its streams and
    // lives on is still held to the time limit.
    const int remaining = m_timeLimit > 0 ? std::max<int>(0, int(m_timeLimit - clock.elapsed())) : -1;
    if (!reap(pid, &status, remaining)) {
        result.timedOut = true;
        ::kill(-pid, SIGKILL);
        reap(pid, &status, -1);
        result.error = childError(TimedOut, m_program,
            QStringLiteral("The program “%@” was stopped after %@ seconds."), {},
            QString::number(m_timeLimit / 1000.0));
        return result;
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else
        result.crashed = true;
    return result;
}

} // namespace platform
