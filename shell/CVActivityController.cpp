#include "shell/CVActivityController.h"

#include "shell/CVStandInLog.h"

CVActivityController::CVActivityController() { CVStandInLog::record(QStringLiteral("CVActivityController init")); }

void CVActivityController::showWindow(QObject*) { CVStandInLog::record(QStringLiteral("CVActivityController showWindow")); }

void CVActivityController::close() { CVStandInLog::record(QStringLiteral("CVActivityController close")); }
