/*
 * Replaces the C++ terminate handler with one that records a stack trace before the process ends.
 * Creating the shared object installs both this hook and the fatal-signal handler. On an uncaught
 * exception, the hook collects the frames, name and reason, stores a summary for the crash log and
 * prints the trace. It then calls the previous terminate handler, whose abort raises SIGABRT and
 * so starts the crash log.
 */
#include "framework/HVNExceptionHandler.h"

#include "framework/HVNCrashSignalHandler.h"
#include "framework/HVNStackTrace.h"

#include "platform/core/Format.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace {

std::terminate_handler g_previousTerminate = nullptr;
std::atomic<bool> g_terminating{false};

QString demangledTypeName(const std::type_info* type)
{
    // There is no type information when the exception did not come from C++; the name is then
    // empty.
    if (!type)
        return {};
    int status = 0;
    // The demangled name is allocated with malloc, so it is freed here after QString has copied
    // it. If demangling fails, the mangled name is used, and freeing null does nothing.
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString result = QString::fromUtf8(status == 0 && name ? name : type->name());
    std::free(name);
    return result;
}

void writeToStandardError(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

// The stack from the function that threw outwards: the unwinder, the runtime's terminate call and this
// handler are left out. Without a throw on the stack (terminate called directly) only this handler is.
std::vector<std::uintptr_t> framesOfTheThrow()
{
    std::vector<std::uintptr_t> frames = HVNStackTrace::capture();
    size_t first = std::min<size_t>(1, frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        Dl_info info {};
        // These are return addresses, which may already lie in the next function when the call was
        // the last instruction; one byte back is inside the caller. With __cxa_throw at index 2,
        // first becomes 3, the function that threw.
        if (::dladdr(reinterpret_cast<void*>(frames[i] - 1), &info) != 0 && info.dli_sname
            && (std::strcmp(info.dli_sname, "__cxa_throw") == 0 || std::strcmp(info.dli_sname, "__cxa_rethrow") == 0)) {
            first = i + 1;
            break;
        }
    }
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(first));
    return frames;
}

[[noreturn]] void terminateWithTrace()
{
    // A second exception while handling the first: no more attempts, just end.
    if (g_terminating.exchange(true))
        std::abort();

    HVNException exception;
    exception.stackTrace = HVNStackTrace::traceString(framesOfTheThrow());
    // Null when terminate was called without an exception; name and reason then stay empty and the
    // crash log's extra text is left alone.
    if (const std::exception_ptr current = std::current_exception()) {
        exception.name = demangledTypeName(abi::__cxa_current_exception_type());
        try {
            // Rethrowing is the way to reach what(). A thrown value not derived from
            // std::exception, such as an int, leaves the reason empty.
            std::rethrow_exception(current);
        } catch (const std::exception& caught) {
            exception.reason = QString::fromUtf8(caught.what());
        } catch (...) {
        }
        HVNCrashSignalHandler::setApplicationSpecificInformation(
            platform::formatString(QStringLiteral("Uncaught exception %@: %@"), exception.name, exception.reason).toUtf8());
    }
    // The result is not needed, because termination follows either way.
    HVNExceptionHandler::sharedHandler().exceptionHandler(exception);

    // The runtime's own handler says which exception it was and aborts.
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

} // namespace

// Nothing is hooked until the first call. The application name should be set before it, as the
// constructor passes it on for the crash file names.
HVNExceptionHandler& HVNExceptionHandler::sharedHandler()
{
    static HVNExceptionHandler handler;
    return handler;
}

HVNExceptionHandler::HVNExceptionHandler()
{
    g_previousTerminate = std::set_terminate(terminateWithTrace);
    HVNCrashSignalHandler::install(HVNCrashSignalHandler::crashLogDirectory(), QCoreApplication::applicationName());
}

bool HVNExceptionHandler::exceptionHandler(const HVNException& exception) const
{
    // This runs while the process is terminating, so a failure during parsing or naming is
    // reported here and not allowed to escape.
    try {
        if (exception.stackTrace.isEmpty())
            return true;
        std::vector<std::uintptr_t> addresses = HVNStackTrace::parseAddresses(exception.stackTrace);
        if (addresses.empty())
            return true;
        const std::string lines = HVNStackTrace::numberedLines(addresses);
        writeToStandardError(QByteArray::fromStdString(lines));
        return false;
    } catch (const std::exception& failure) {
        writeToStandardError(platform::formatString(QStringLiteral("Hot damn! We got an exception while logging an exception: %@\n"),
                                                    QString::fromUtf8(failure.what()))
                                 .toUtf8());
        return true;
    }
}
