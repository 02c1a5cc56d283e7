#include "shell/CVShelfController.h"

#include "shell/CVStandInLog.h"

CVShelfController::CVShelfController() { CVStandInLog::record(QStringLiteral("CVShelfController init")); }

void CVShelfController::orderFront() { CVStandInLog::record(QStringLiteral("CVShelfController orderFront")); }

void CVShelfController::close() { CVStandInLog::record(QStringLiteral("CVShelfController close")); }

void CVShelfController::saveDocument(QObject*) { CVStandInLog::record(QStringLiteral("CVShelfController saveDocument")); }
