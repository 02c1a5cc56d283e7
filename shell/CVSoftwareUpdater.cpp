#include "shell/CVSoftwareUpdater.h"

#include "platform/core/UserDefaults.h"
#include "shell/CVStandInLog.h"

using platform::UserDefaults;

CVSoftwareUpdater::CVSoftwareUpdater() { CVStandInLog::record(QStringLiteral("CVSoftwareUpdater init")); }

bool CVSoftwareUpdater::automaticallyChecksForUpdates() const
{
    return UserDefaults::standardUserDefaults().boolForKey(AutomaticChecksKey);
}

void CVSoftwareUpdater::setAutomaticallyChecksForUpdates(bool flag)
{
    UserDefaults::standardUserDefaults().setBool(flag, AutomaticChecksKey);
}

double CVSoftwareUpdater::updateCheckInterval() const
{
    return UserDefaults::standardUserDefaults().doubleForKey(CheckIntervalKey);
}

void CVSoftwareUpdater::setUpdateCheckInterval(double seconds)
{
    UserDefaults::standardUserDefaults().setDouble(seconds, CheckIntervalKey);
}

void CVSoftwareUpdater::checkForUpdates(QObject*) { CVStandInLog::record(QStringLiteral("CVSoftwareUpdater checkForUpdates")); }
