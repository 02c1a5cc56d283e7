/*
 * Keeps the process-wide pointer to the installed download service, without owning it.
 */
#include "exchange/CVDownloadService.h"

namespace {

CVDownloadService* installed = nullptr;

} // namespace

CVDownloadService* CVDownloadService::shared()
{
    return installed;
}

void CVDownloadService::setShared(CVDownloadService* service)
{
    installed = service;
}
