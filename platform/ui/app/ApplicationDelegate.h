#pragma once

#include "platform/core/Error.h"

#include <QList>
#include <QStringList>
#include <QUrl>

namespace platform {

class Application;

// The application's delegate. Every method has the platform's default answer; a delegate that is also a
// QObject ends the responder chain, so its invokable actions are found there.
class ApplicationDelegate {
public:
    enum class TerminateReply { Cancel = 0, Now = 1, Later = 2 };

    virtual ~ApplicationDelegate() = default;

    virtual void applicationWillFinishLaunching(Application& application) {}
    virtual void applicationDidFinishLaunching(Application& application) {}
    // Later holds the quit open until Application::replyToApplicationShouldTerminate.
    virtual TerminateReply applicationShouldTerminate(Application& application) { return TerminateReply::Now; }
    virtual void applicationWillTerminate(Application& application) {}
    // Files and links handed to the program: those that arrive before launching are held and given here
    // between will- and did-finish-launching.
    virtual void applicationOpenFiles(Application& application, const QStringList& paths) {}
    virtual void applicationOpenURLs(Application& application, const QList<QUrl>& urls) {}
    virtual void applicationDidBecomeActive(Application& application) {}
    virtual void applicationDidResignActive(Application& application) {}
    // The error that is shown in place of error.
    virtual Error applicationWillPresentError(Application& application, const Error& error) { return error; }
};

} // namespace platform
