/*
 * Keeps one process-wide list of recorded calls and one listener, both reached only under the same
 * mutex, so several threads may record and read.
 */
#include "shell/CVStandInLog.h"

#include <mutex>

namespace {

struct Log {
    std::mutex mutex;
    QStringList calls;
    CVStandInLog::Listener listener;
};

Log& log()
{
    static Log instance;
    return instance;
}

} // namespace

void CVStandInLog::record(const QString& call)
{
    Listener listener;
    {
        std::lock_guard<std::mutex> lock(log().mutex);
        log().calls.append(call);
        listener = log().listener;
    }
    // Called on a copy after the lock is released, so the listener can itself use calls() without
    // a deadlock.
    if (listener)
        listener(call);
}

QStringList CVStandInLog::calls()
{
    std::lock_guard<std::mutex> lock(log().mutex);
    return log().calls;
}

void CVStandInLog::clear()
{
    std::lock_guard<std::mutex> lock(log().mutex);
    log().calls.clear();
}

void CVStandInLog::setListener(Listener listener)
{
    std::lock_guard<std::mutex> lock(log().mutex);
    log().listener = std::move(listener);
}
