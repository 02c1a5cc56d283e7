#include "model/CVImportService.h"

#include "util/LogLine.h"

#include <atomic>

namespace {

std::atomic<CVImportService*> installedService = nullptr;

class CVImportServiceStandIn : public CVImportService {
public:
    QList<CVItem*> importPromisedFiles(const PromisedFiles& request) override
    {
        util::logLine(QStringLiteral("No import service: promised files of import %1 are not imported").arg(request.importToken));
        return {};
    }
    bool downloadWebLink(const QUrl& url, CVGroup*, WebLinkAction) override
    {
        util::logLine(QStringLiteral("No download service: %1 is not downloaded").arg(url.toDisplayString()));
        return false;
    }
};

} // namespace

CVImportService& CVImportService::shared()
{
    if (CVImportService* service = installedService.load())
        return *service;
    // Made at the first call that finds no service set.
    static CVImportServiceStandIn standIn;
    return standIn;
}

void CVImportService::setShared(CVImportService* service)
{
    installedService.store(service);
}
