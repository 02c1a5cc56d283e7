#include "model/CVFileChangeService.h"

#include <atomic>

namespace {

std::atomic<CVFileChangeService*> installedService = nullptr;

// No watcher yet: no linked file is known to lie outside the library folder.
class CVFileChangeServiceStandIn : public CVFileChangeService {
public:
    QSet<QString> aliasFileDirectories() const override { return {}; }
};

} // namespace

CVFileChangeService& CVFileChangeService::shared()
{
    if (CVFileChangeService* service = installedService.load())
        return *service;
    static CVFileChangeServiceStandIn standIn;
    return standIn;
}

void CVFileChangeService::setShared(CVFileChangeService* service)
{
    installedService.store(service);
}
