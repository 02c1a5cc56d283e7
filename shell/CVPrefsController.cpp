#include "shell/CVPrefsController.h"

#include "shell/CVStandInLog.h"

CVPrefsController::CVPrefsController() { CVStandInLog::record(QStringLiteral("CVPrefsController init")); }

void CVPrefsController::showPrefsWindow() { CVStandInLog::record(QStringLiteral("CVPrefsController showPrefsWindow")); }
