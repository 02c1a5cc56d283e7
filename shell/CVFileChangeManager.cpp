#include "shell/CVFileChangeManager.h"

#include "shell/CVStandInLog.h"

CVFileChangeManager* CVFileChangeManager::sharedManager()
{
    static CVFileChangeManager instance;
    CVStandInLog::record(QStringLiteral("CVFileChangeManager sharedManager"));
    return &instance;
}

void CVFileChangeManager::performFullRescan() { CVStandInLog::record(QStringLiteral("CVFileChangeManager performFullRescan")); }

void CVFileChangeManager::saveFileChangeMetadata()
{
    CVStandInLog::record(QStringLiteral("CVFileChangeManager saveFileChangeMetadata"));
}
