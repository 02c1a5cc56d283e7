#pragma once

#include <QString>

// An exception as it is offered to the handler: its type name, its reason and the return addresses
// of the stack where it was raised, in hexadecimal separated by blanks.
struct HVNException {
    QString name;
    QString reason;
    QString stackTrace;
};

// Makes exceptions readable in the log. The shared handler takes over from the runtime's handling of
// uncaught C++ exceptions: each one is offered to exceptionHandler(), which writes a numbered,
// demangled stack trace to standard error; then the runtime's own termination runs (its message, then
// abort), and the fatal-signal handler installed alongside writes the crash log.
class HVNExceptionHandler {
public:
    static HVNExceptionHandler& sharedHandler();

    // False when the trace was written here; true to leave the exception to the runtime's own logging
    // (no trace, or nothing in it that names an address).
    bool exceptionHandler(const HVNException& exception) const;

    HVNExceptionHandler(const HVNExceptionHandler&) = delete;
    HVNExceptionHandler& operator=(const HVNExceptionHandler&) = delete;

private:
    HVNExceptionHandler();
};
