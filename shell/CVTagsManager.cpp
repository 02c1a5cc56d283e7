#include "shell/CVTagsManager.h"

#include "shell/CVStandInLog.h"

CVTagsManager* CVTagsManager::sharedManager()
{
    static CVTagsManager instance;
    CVStandInLog::record(QStringLiteral("CVTagsManager sharedManager"));
    return &instance;
}

