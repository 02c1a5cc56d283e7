#pragma once

#include <memory>

class CVImportInfo;

namespace platform {
class Operation;
}

// What an import request needs of the web engine's downloads: a download job for the request's web link,
// into its target group, captured by its web-link action. The job reads the request's preferred item
// name, tags, label, rating and comments when it makes its item, and keeps the request for its life.
// Until the downloads install themselves (setShared) there is none, and web links are not imported.
class CVDownloadService {
public:
    virtual ~CVDownloadService() = default;

    // The service in place, or null.
    static CVDownloadService* shared();
    // Puts service in place (null removes it). Not owned; keep it alive while it is set. Main thread.
    static void setShared(CVDownloadService* service);

    // Main thread. The request's link is an http or https link.
    virtual void startDownload(const std::shared_ptr<CVImportInfo>& request) = 0;
    // The last download still to end, which a library import waits for; none by default.
    virtual std::shared_ptr<platform::Operation> dependencyForImportOperation() const { return nullptr; }
};
