/*
 * Prepares a crash report in advance and writes it from inside a fatal-signal handler.
 * Installation copies the folder, names, version and UTC offset into fixed globals, warms up
 * backtrace, sets an alternate stack and only then registers the handler, which reads those
 * globals without allocating. The handler claims the crash through one atomic flag, writes the
 * header to the log and to standard error, then forks a child that turns the addresses into names.
 * If the child fails or runs out of time, the parent writes the raw frames itself. Last, the
 * default actions are restored and the signal is raised again.
 */
#include "framework/HVNCrashSignalHandler.h"

#include "framework/FileManagerExtensions.h"
#include "framework/HVNStackTrace.h"

#include "platform/data/ApplicationFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

// This list drives both registration and resetToDefault, so a signal added here is also restored
// before the final raise. Add its name to signalName too.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaximumFrames = 128;
constexpr int kChildTimeoutMilliseconds = 5000;

// Everything the handler needs is prepared here beforehand: it may not allocate.
char g_folder[4096];
char g_applicationName[256];
char g_programPath[4096];
char g_version[128];
char g_information[2048];
// Seconds to add to UTC to get local time. Measured once at installation, because time zone
// lookups are not async-signal-safe; a later change of offset does not show in the report.
long g_utcOffsetSeconds = 0;
std::atomic<bool> g_installed{false};
// Set by the first thread that enters the handler and not cleared again, since the process ends
// afterwards.
std::atomic<bool> g_handling{false};
// Static storage, so it is usable when the normal stack is exhausted. It has to hold the frame
// array and two Writer buffers of 8 KiB at once, and the forked child goes on running on its copy
// of it.
alignas(16) char g_alternateStack[64 * 1024];

void copyString(char* target, size_t capacity, const QByteArray& text)
{
    // One byte is kept for the terminator: a 300-byte name in the 256-byte buffer becomes 255
    // bytes and a zero. Longer text is cut silently.
    const size_t length = std::min(static_cast<size_t>(text.size()), capacity - 1);
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

// A fixed buffer that formats without allocating.
class Writer {
public:
    // Text beyond the end of the buffer is dropped without notice, so a full buffer shortens the
    // report but does not stop it.
    void text(const char* s)
    {
        while (*s && m_length < sizeof m_buffer)
            m_buffer[m_length++] = *s++;
    }
    // Digits come out lowest first, are padded with zeros and are then copied in reverse: 7 with
    // two minimum digits is stored as "7", "0" and written as "07". The 24 places are enough for
    // the 20 digits of the largest 64-bit value.
    void number(unsigned long value, int minimumDigits = 1)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < 24);
        while (count < minimumDigits && count < 24)
            digits[count++] = '0';
        while (count > 0 && m_length < sizeof m_buffer)
            m_buffer[m_length++] = digits[--count];
    }
    // The width is fixed at 16 digits, filled from the right: 42 gives 0x000000000000002a.
    void hex(unsigned long value)
    {
        text("0x");
        char digits[16];
        for (int i = 15; i >= 0; --i) {
            digits[i] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        }
        for (char digit : digits)
            if (m_length < sizeof m_buffer)
                m_buffer[m_length++] = digit;
    }
    // Local date and time from the offset measured at installation: "2026-12-16" + separator + "190503".
    void dateTime(time_t seconds, const char* dateSeparator, const char* timeSeparator)
    {
        long long local = static_cast<long long>(seconds) + g_utcOffsetSeconds;
        long long days = local / 86400;
        long long rest = local % 86400;
        // Division truncates towards zero, so a negative local time needs a borrowed day. With 0
        // seconds and an offset of -3600, rest goes from -3600 to 82800 and days from 0 to -1,
        // which is 23:00 on 1969-12-31.
        if (rest < 0) {
            rest += 86400;
            --days;
        }
        // Civil date from days since 1970-01-01 (proleptic Gregorian).
        days += 719468;
        // An era is 400 years, or 146097 days, counted from 1 March of year 0. The adjustment for
        // negative days makes the division round down. Day 0 becomes 719468, which is era 4 and
        // dayOfEra 135080.
        const long long era = (days >= 0 ? days : days - 146096) / 146097;
        const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
        // Takes out the leap days passed so far, so that each year counts 365 days: 135080 - 92 +
        // 3 - 0 = 134991, and divided by 365 that is year 369 of the era.
        const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        // Months are counted from March, which puts the leap day at the end of the year.
        // Continuing the example, dayOfYear 306 gives mp 10, day 1 and month 1.
        const unsigned mp = (5 * dayOfYear + 2) / 153;
        const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
        const unsigned month = mp < 10 ? mp + 3 : mp - 9;
        // January and February close a year that began in March, so they belong to the next civil
        // year: 369 + 1600 + 1 = 1970.
        const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
        number(static_cast<unsigned long>(year), 4);
        text("-");
        number(month, 2);
        text("-");
        number(day, 2);
        text(dateSeparator);
        number(static_cast<unsigned long>(rest / 3600), 2);
        text(timeSeparator);
        number(static_cast<unsigned long>(rest / 60 % 60), 2);
        text(timeSeparator);
        number(static_cast<unsigned long>(rest % 60), 2);
    }
    // Leaves the buffer unchanged, so the same report can go to several descriptors. A partial
    // write continues where it stopped and an interrupted one is repeated; any other failure ends
    // the output quietly.
    void writeTo(int fd) const
    {
        size_t done = 0;
        while (done < m_length) {
            const ssize_t n = ::write(fd, m_buffer + done, m_length - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
    const char* terminated()
    {
        // When the buffer is full, the last character gives way to the terminator.
        if (m_length >= sizeof m_buffer)
            m_length = sizeof m_buffer - 1;
        m_buffer[m_length] = '\0';
        return m_buffer;
    }
    void clear() { m_length = 0; }

private:
    char m_buffer[8192];
    size_t m_length = 0;
};

// Returns string literals because the handler cannot rely on strsignal being async-signal-safe.
// The default case is not reached for the signals registered here.
const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

void writeAll(int fd, const char* text)
{
    Writer writer;
    writer.text(text);
    writer.writeTo(fd);
}

void resetToDefault()
{
    for (const int signal : kFatalSignals) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

// Runs in the forked child, a copy of the crashed process with a single thread: here allocating and
// reading files is allowed, since at worst the child hangs or dies and the parent falls back.
[[noreturn]] void symbolicateInChild(void* const* frames, int count, int crashLog)
{
    // The child inherits g_handling already set. Without this reset, an abort in the child would
    // enter the handler again and pause there until the parent's time limit, instead of ending the
    // child at once.
    resetToDefault();
    std::vector<std::uintptr_t> addresses;
    addresses.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        addresses.push_back(reinterpret_cast<std::uintptr_t>(frames[i]));
    const std::string lines = HVNStackTrace::numberedLines(addresses);
    // The log descriptor is -1 when the file could not be opened; the trace then goes to standard
    // error alone.
    for (const int fd : {crashLog, STDERR_FILENO}) {
        if (fd < 0)
            continue;
        size_t done = 0;
        while (done < lines.size()) {
            const ssize_t n = ::write(fd, lines.data() + done, lines.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    }
    ::_exit(0);
}

bool symbolicatedByChild(void* const* frames, int count, int crashLog)
{
    // _Fork is used because, unlike fork, it runs no pthread_atfork handlers and is
    // async-signal-safe.
    const pid_t child = ::_Fork();
    if (child < 0)
        return false;
    if (child == 0)
        symbolicateInChild(frames, count, crashLog);
    const struct timespec pause = {0, 10 * 1000 * 1000};
    // Polls every 10 ms, so at most 500 times for the 5000 ms limit. The time is counted in pauses
    // rather than read from a clock, so the real wait can be somewhat longer.
    for (int waited = 0; waited < kChildTimeoutMilliseconds; waited += 10) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        // Only a normal exit with status 0 counts as success; a child killed by a signal sends the
        // caller to the raw frames.
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR)
            return false;
        ::nanosleep(&pause, nullptr);
    }
    ::kill(child, SIGKILL);
    // SIGKILL cannot be caught or blocked, so this blocking wait is expected to be short. It
    // collects the child so that no zombie remains.
    int status = 0;
    ::waitpid(child, &status, 0);
    return false;
}

void handleFatalSignal(int signal, siginfo_t* info, void* context)
{
    bool expected = false;
    // The exchange lets exactly one thread through, even when several crash together. The others
    // must not return, since they would run their faulting instruction again.
    if (!g_handling.compare_exchange_strong(expected, true)) {
        // Another thread is writing the crash log; it ends the process when done.
        for (;;)
            ::pause();
    }

    void* frames[kMaximumFrames];
    const int count = ::backtrace(frames, kMaximumFrames);
    // Start at the interrupted instruction, leaving out this handler and the signal trampoline.
    int first = 0;
    // The saved registers tell where the thread was interrupted. On other processors pc stays 0
    // and no frame is adjusted.
    const auto* ucontext = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    const auto pc = ucontext ? static_cast<std::uintptr_t>(ucontext->uc_mcontext.gregs[REG_RIP]) : 0;
#elif defined(__aarch64__)
    const auto pc = ucontext ? static_cast<std::uintptr_t>(ucontext->uc_mcontext.pc) : 0;
#else
    const std::uintptr_t pc = 0;
#endif
    // With frames {handler, trampoline, pc, caller}, first becomes 2 and the trace starts at the
    // crash. If pc is not among them, first stays 0 and the whole trace is kept.
    for (int i = 0; i < count; ++i) {
        if (reinterpret_cast<std::uintptr_t>(frames[i]) == pc) {
            first = i;
            break;
        }
    }
    // The faulting frame holds the instruction itself, not a return address; resolving looks one byte
    // back, so point one past it.
    if (first < count && pc != 0 && first > 0)
        frames[first] = reinterpret_cast<void*>(pc + 1);

    // Read once, so that the file name and the report carry the same time.
    const time_t now = ::time(nullptr);
    Writer writer;
    writer.text(g_folder);
    writer.text("/");
    writer.text(g_applicationName);
    writer.text("_");
    writer.dateTime(now, "-", "");
    writer.text("_");
    writer.number(static_cast<unsigned long>(::getpid()));
    writer.text(".crash");
    // Readable and writable by the owner alone, and a symbolic link at the final name is refused.
    // If opening fails, the report still goes to standard error.
    const int crashLog = ::open(writer.terminated(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);

    writer.clear();
    writer.text("Process:         ");
    writer.text(g_applicationName);
    writer.text(" [");
    writer.number(static_cast<unsigned long>(::getpid()));
    writer.text("]\nPath:            ");
    writer.text(g_programPath);
    writer.text("\nVersion:         ");
    writer.text(g_version);
    writer.text("\nDate/Time:       ");
    writer.dateTime(now, " ", ":");
    writer.text("\n\nException Type:  ");
    writer.text(signalName(signal));
    writer.text("\nException Codes: ");
    // siginfo_t keeps si_addr and si_pid in shared storage, so the signal decides which one is
    // read: the address for the fault signals, the sending process for SIGABRT.
    if (info && (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE)) {
        writer.text("code ");
        writer.number(static_cast<unsigned long>(info->si_code));
        writer.text(" at ");
        writer.hex(reinterpret_cast<unsigned long>(info->si_addr));
    } else if (info) {
        writer.text("sent by process ");
        writer.number(static_cast<unsigned long>(info->si_pid));
    }
    writer.text("\n");
    if (g_information[0]) {
        writer.text("\nApplication Specific Information:\n");
        writer.text(g_information);
        writer.text("\n");
    }
    writer.text("\nThread crashed:\n");
    // The header goes out before the fork, so it is already written whatever happens while the
    // frames are being named.
    if (crashLog >= 0)
        writer.writeTo(crashLog);
    writer.writeTo(STDERR_FILENO);

    if (!symbolicatedByChild(frames + first, count - first, crashLog)) {
        for (const int fd : {crashLog, static_cast<int>(STDERR_FILENO)}) {
            if (fd < 0)
                continue;
            writeAll(fd, "printing backtrace\n");
            ::backtrace_symbols_fd(frames + first, count - first, fd);
        }
    }
    if (crashLog >= 0) {
        ::fsync(crashLog);
        ::close(crashLog);
    }

    // Without this, the raise below would lead back into this handler, where g_handling is set,
    // and the process would wait forever.
    resetToDefault();
    // Pending until this handler returns (the signal is blocked here); then the default action ends the
    // process. A fault would also recur when the instruction runs again.
    ::raise(signal);
}

} // namespace

bool HVNCrashSignalHandler::install(const QString& crashLogDirectory, const QString& applicationName)
{
    if (!HVNExtensions::createDirectoryRecursivelyAtPath(crashLogDirectory))
        return false;
    copyString(g_folder, sizeof g_folder, QFile::encodeName(crashLogDirectory));
    QString name = applicationName;
    // The name becomes part of one file name, so a slash must not split it: "A/B" turns into
    // "A_B".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    copyString(g_applicationName, sizeof g_applicationName, name.toUtf8());
    char path[4096];
    // readlink adds no terminator, so the returned length bounds the copy. If it fails, the path
    // in the report is left blank.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    copyString(g_programPath, sizeof g_programPath, length > 0 ? QByteArray(path, static_cast<int>(length)) : QByteArray());
    copyString(g_version, sizeof g_version, QCoreApplication::applicationVersion().toUtf8());
    g_utcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();

    // The first call of backtrace loads the unwinder; doing it here keeps that out of the handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);

    // An alternate stack belongs to the thread that sets it, so install has to run on the thread
    // meant to survive a stack overflow. SA_ONSTACK below makes the handler use it.
    stack_t stack {};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = handleFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Blocks all five signals while the handler runs, so the raise at its end stays pending until
    // it returns.
    for (const int signal : kFatalSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : kFatalSignals) {
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    g_installed = true;
    return true;
}

QString HVNCrashSignalHandler::crashLogDirectory()
{
    return platform::ApplicationFolders::logs() + QStringLiteral("/CrashReporter");
}

bool HVNCrashSignalHandler::isInstalled()
{
    return g_installed;
}

// Replaces the earlier text and keeps at most 2047 bytes. Empty text removes the section from the
// report.
void HVNCrashSignalHandler::setApplicationSpecificInformation(const QByteArray& text)
{
    copyString(g_information, sizeof g_information, text);
}
