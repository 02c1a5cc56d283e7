/*
 * Hands out one shared manager and records each request for it.
 */
#include "shell/CVMetadataManager.h"

#include "shell/CVStandInLog.h"

CVMetadataManager* CVMetadataManager::sharedManager()
{
    static CVMetadataManager instance;
    CVStandInLog::record(QStringLiteral("CVMetadataManager sharedManager"));
    return &instance;
}

