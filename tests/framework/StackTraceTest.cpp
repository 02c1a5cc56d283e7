/*
 * Checks that addresses turn into readable function names, and that a crash or an uncaught
 * exception leaves a usable trace. Small functions that must not be inlined supply frames with
 * known names. Crashes happen in a forked child: runCrashingChild sends its standard error to a
 * file, waits for it to die and gathers the signal, that output and the crash logs into a
 * ChildResult. The parent then compares these with the names it expects.
 */
#include "framework/HVNCrashSignalHandler.h"
#include "framework/HVNExceptionHandler.h"
#include "framework/HVNStackTrace.h"

#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The pointer itself is volatile, so the compiler has to load it at run time and cannot treat the
// write through it as a known null access.
int* volatile g_nowhere = nullptr;

// Not exported: only the executable's full symbol table can name these.
__attribute__((noinline)) void crashInsideParser(int value)
{
    *g_nowhere = value;
    asm volatile("" ::: "memory");
}

// Kept out of line so that the throwing function has a frame of its own to be named in the trace.
__attribute__((noinline)) void throwFromImporter(const char* reason)
{
    throw std::runtime_error(reason);
}

// Resolves an address inside its caller. If it were inlined, the return address would belong to
// the caller's caller and the test would see another name.
__attribute__((noinline)) std::string resolveFromHere()
{
    return HVNStackTrace::symbolicate(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

__attribute__((noinline)) QString captureTwoDeep()
{
    return HVNStackTrace::traceString(HVNStackTrace::capture());
}

__attribute__((noinline)) QString captureThreeDeep()
{
    QString trace = captureTwoDeep();
    // Work left after the call keeps it from becoming a tail call, which would drop this
    // function's frame from the trace.
    asm volatile("" ::: "memory");
    return trace;
}

// signal stays 0 when the child ended by itself. crashLog is filled only when exactly one log was
// found, so check the size of crashLogs before relying on it.
struct ChildResult {
    int signal = 0;
    QByteArray standardError;
    QStringList crashLogs;
    QByteArray crashLog;
};

// Runs body in a forked child whose standard error goes to a file, and collects what it left.
ChildResult runCrashingChild(const std::function<void(const QString& crashFolder)>& body)
{
    const QString root = test::makeTemporaryFolder(QStringLiteral("crash"));
    const QString crashFolder = root + QStringLiteral("/CrashReporter");
    const QByteArray errorPath = QFile::encodeName(root + QStringLiteral("/stderr.txt"));
    // Empties the stdio buffers so that the child does not start with a copy of output still
    // waiting here.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(errorPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        // Meant not to return. If it does, the child leaves at once with status 0, so it cannot go
        // on to run the remaining tests, and the parent sees signal 0.
        body(crashFolder);
        ::_exit(0);
    }
    ChildResult result;
    int status = 0;
    ::waitpid(child, &status, 0);
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.standardError = test::readFile(QFile::decodeName(errorPath));
    // A folder that was never made gives an empty list, which the callers' check for one log then
    // reports.
    result.crashLogs = QDir(crashFolder).entryList(QDir::Files);
    if (result.crashLogs.size() == 1)
        result.crashLog = test::readFile(crashFolder + QLatin1Char('/') + result.crashLogs.first());
    // The last part of the name is the child's process number, so a log written by another process
    // would not match.
    const QString expectedName = QStringLiteral("^%1_\\d{4}-\\d\\d-\\d\\d-\\d{6}_%2\\.crash$")
                                     .arg(QCoreApplication::applicationName())
                                     .arg(child);
    for (const QString& name : result.crashLogs)
        EXPECT_TRUE(QRegularExpression(expectedName).match(name).hasMatch()) << name.toStdString();
    return result;
}

} // namespace

TEST(StackTrace, ParsesTraceStrings)
{
    using Addresses = std::vector<std::uintptr_t>;
    // The prefix is optional and may have either case; "3d" is read as hexadecimal too.
    EXPECT_EQ(HVNStackTrace::parseAddresses(QStringLiteral("0x1f 0X2e  3d\n")), (Addresses {0x1f, 0x2e, 0x3d}));
    // Parsing ends at the first word that is no address. "frames" begins with a hexadecimal digit,
    // yet yields nothing, and 0x20 after it is not reached.
    EXPECT_EQ(HVNStackTrace::parseAddresses(QStringLiteral("0x10 frames 0x20")), (Addresses {0x10}));
    EXPECT_TRUE(HVNStackTrace::parseAddresses(QStringLiteral("no addresses")).empty());
    EXPECT_TRUE(HVNStackTrace::parseAddresses(QString()).empty());
    EXPECT_EQ(HVNStackTrace::traceString({0x10, 0xabc}), QStringLiteral("0x10 0xabc"));
}

TEST(StackTrace, NamesStaticExportedAndUnknownCode)
{
    // A function of this executable that no dynamic symbol names.
    const std::string local = HVNStackTrace::symbolicate(reinterpret_cast<std::uintptr_t>(&crashInsideParser) + 1);
    // The address given is the function's start plus one, hence the offset of 1. rfind with
    // position 0 tests for a prefix.
    EXPECT_EQ(local.rfind("(anonymous namespace)::crashInsideParser(int) (in test_framework) + 1", 0), 0u) << local;
    // A return address into the caller.
    EXPECT_NE(resolveFromHere().find("StackTrace_NamesStaticExportedAndUnknownCode_Test::TestBody() (in test_framework) + "),
              std::string::npos)
        << resolveFromHere();
    // An exported function of a shared library.
    const std::string qt = HVNStackTrace::symbolicate(reinterpret_cast<std::uintptr_t>(&QCoreApplication::applicationName) + 1);
    EXPECT_NE(qt.find("QCoreApplication::applicationName() (in libQt6Core.so.6) + 1"), std::string::npos) << qt;
    // Not code of any module.
    int onTheStack = 0;
    // A stack address is valid memory but lies in no module, so the result is the bare number
    // without " (in ".
    const std::string nowhere = HVNStackTrace::symbolicate(reinterpret_cast<std::uintptr_t>(&onTheStack));
    EXPECT_EQ(nowhere.rfind("0x", 0), 0u) << nowhere;
    EXPECT_EQ(nowhere.find(" (in "), std::string::npos);
}

TEST(ExceptionHandler, WritesANumberedTraceOrLeavesTheExceptionToTheRuntime)
{
    const HVNExceptionHandler& handler = HVNExceptionHandler::sharedHandler();
    {
        // Ends with its block, before the second capture takes over standard error. A trace
        // without addresses, whether empty or "none", makes the handler return true and write
        // nothing.
        test::StandardErrorCapture capture;
        EXPECT_TRUE(handler.exceptionHandler({QStringLiteral("std::runtime_error"), QStringLiteral("r"), QString()}));
        EXPECT_TRUE(handler.exceptionHandler({QStringLiteral("std::runtime_error"), QStringLiteral("r"), QStringLiteral("none")}));
        EXPECT_TRUE(capture.text().isEmpty());
    }
    test::StandardErrorCapture capture;
    EXPECT_FALSE(handler.exceptionHandler({QStringLiteral("std::runtime_error"), QStringLiteral("r"), captureThreeDeep()}));
    const QByteArray text = capture.text();
    // The innermost frame comes first and is the function that called capture; capture itself is
    // not listed.
    EXPECT_TRUE(text.startsWith("     1\t(anonymous namespace)::captureTwoDeep() (in test_framework) + ")) << text.constData();
    EXPECT_TRUE(text.contains("\n     2\t(anonymous namespace)::captureThreeDeep() (in test_framework) + ")) << text.constData();
}

TEST(CrashSignalHandler, ForkedChildThatCrashesLeavesAReadableCrashLog)
{
    // Installed in the child only, so the runner keeps its own signal handling.
    const ChildResult result = runCrashingChild([](const QString& crashFolder) {
        HVNCrashSignalHandler::install(crashFolder, QCoreApplication::applicationName());
        crashInsideParser(7);
    });
    // The process still dies of the original signal after the log is written, so whoever started
    // it can see why it ended.
    EXPECT_EQ(result.signal, SIGSEGV);
    ASSERT_EQ(result.crashLogs.size(), 1);
    const QByteArray log = result.crashLog;
    EXPECT_TRUE(log.contains("\nException Type:  SIGSEGV\nException Codes: code 1 at 0x0000000000000000\n")) << log.constData();
    // Frame 1 is the function that faulted; the signal handler's own frames do not come before it.
    EXPECT_TRUE(log.contains("\nThread crashed:\n     1\t(anonymous namespace)::crashInsideParser(int) (in test_framework) + "))
        << log.constData();
    EXPECT_TRUE(log.contains("\n     2\t"));
    EXPECT_FALSE(log.contains("printing backtrace"));
    // The same trace goes to standard error, that is into the launch's log file.
    EXPECT_TRUE(result.standardError.contains("     1\t(anonymous namespace)::crashInsideParser(int)")) << result.standardError.constData();
}

TEST(CrashSignalHandler, UncaughtExceptionIsTracedThenLoggedAsACrash)
{
    const ChildResult result = runCrashingChild([](const QString& crashFolder) {
        // Called for its effect; the returned reference is not needed.
        HVNExceptionHandler::sharedHandler();
        HVNCrashSignalHandler::install(crashFolder, QCoreApplication::applicationName());
        // Nothing may catch it, not even the test framework.
        []() noexcept { throwFromImporter("the archive is damaged"); }();
    });
    EXPECT_EQ(result.signal, SIGABRT);
    const QByteArray& errors = result.standardError;
    // Multiline matching lets ^ and $ stand for the ends of one line within the whole output. The
    // .* allows extra text between the signature and the module name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^     1\\t\\(anonymous namespace\\)::throwFromImporter\\(char const\\*\\).* \\(in test_framework\\) \\+ \\d+$"),
                                   QRegularExpression::MultilineOption)
                    .match(QString::fromUtf8(errors))
                    .hasMatch())
        << errors.constData();
    // The runtime's own message shows that its default termination still ran after the trace,
    // ending in the abort seen above.
    EXPECT_TRUE(errors.contains("terminate called after throwing an instance of 'std::runtime_error'"));
    EXPECT_TRUE(errors.contains("the archive is damaged"));
    ASSERT_EQ(result.crashLogs.size(), 1);
    EXPECT_TRUE(result.crashLog.contains("\nException Type:  SIGABRT\n"));
    // The crash log carries the exception's type and message as well, so it can be understood
    // without the standard error output.
    EXPECT_TRUE(result.crashLog.contains("\nApplication Specific Information:\nUncaught exception std::runtime_error: the archive is damaged\n"))
        << result.crashLog.constData();
    EXPECT_TRUE(result.crashLog.contains("throwFromImporter(char const*)"));
}
