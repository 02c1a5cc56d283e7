/*
 * Hands out the one shared instance and logs each request for it.
 */
#include "shell/CVOpenMetaManager.h"

#include "shell/CVStandInLog.h"

CVOpenMetaManager* CVOpenMetaManager::sharedManager()
{
    static CVOpenMetaManager instance;
    CVStandInLog::record(QStringLiteral("CVOpenMetaManager sharedManager"));
    return &instance;
}

