/*
 * Turns the engine's sandbox off when the process runs as root, because Chromium refuses to start
 * as root with it on. This must happen before the engine starts, when it reads the variable.
 */
#include "platform/web/WebEngineSandbox.h"

#include <QByteArray>

#include <cstdio>

#include <unistd.h>

namespace platform {

namespace {

// The engine's own switch for this, read when it starts.
constexpr char DisableSandboxVariable[] = "QTWEBENGINE_DISABLE_SANDBOX";

bool sandboxAlreadyOff()
{
    if (!qEnvironmentVariableIsEmpty(DisableSandboxVariable))
        return true;
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Compares whole words, so a longer switch containing this text does not match.
    return flags.split(' ').contains("--no-sandbox");
}

} // namespace

void WebEngineSandbox::prepareForEngineStart()
{
    static const bool prepared = [] {
        prepareForUser(::geteuid());
        return true;
    }();
    (void)prepared;
}

bool WebEngineSandbox::prepareForUser(uid_t effectiveUser)
{
    if (effectiveUser != 0 || sandboxAlreadyOff())
        return false;
    qputenv(DisableSandboxVariable, "1");
    const QByteArray line = RootLogLine.toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    return true;
}

} // namespace platform
