#include "shell/CVThumbnailsManager.h"

#include "shell/CVStandInLog.h"

CVThumbnailsManager* CVThumbnailsManager::sharedManager()
{
    static CVThumbnailsManager instance;
    CVStandInLog::record(QStringLiteral("CVThumbnailsManager sharedManager"));
    return &instance;
}

void CVThumbnailsManager::updateWebThumbnails() { CVStandInLog::record(QStringLiteral("CVThumbnailsManager updateWebThumbnails")); }
