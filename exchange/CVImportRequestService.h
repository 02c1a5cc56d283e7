#pragma once

#include "model/CVImportService.h"
#include "platform/store/ManagedObjectID.h"

#include <memory>
#include <vector>

namespace platform {
class Timer;
}

// The import core behind drops on groups. Promised files are imported with one promised-file import
// request once every expected file has arrived in its folder (checked every half second; after
// PromiseWaitLimit the files that arrived are imported and the rest are logged). Downloads of web links
// wait for the download queue and are refused (logged) until it exists. Main thread.
class CVImportRequestService : public CVImportService {
public:
    static constexpr double PromiseCheckInterval = 0.5;
    static constexpr double PromiseWaitLimit = 300.0;

    CVImportRequestService();
    ~CVImportRequestService() override;

    // Puts one service of the program in place of the stand-in.
    static void install();

    QList<CVItem*> importPromisedFiles(const PromisedFiles& request) override;
    bool downloadWebLink(const QUrl& url, CVGroup* targetGroup, WebLinkAction action) override;

    // Checks the waiting promises now; answers how many are still waiting.
    int checkPromisedFiles();

private:
    // The target is kept by its ID: a group deleted or a library closed meanwhile gets nothing.
    struct Waiting {
        PromisedFiles request;
        platform::ManagedObjectID targetID;
        double waited = 0;
    };
    void import(const Waiting& waiting, const QStringList& arrived);

    std::vector<Waiting> m_waiting;
    std::shared_ptr<platform::Timer> m_timer;
};
