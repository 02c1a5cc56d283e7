/*
 * Each call only writes a line with its own name to CVStandInLog; no window is made, shown or
 * closed here, and no note is saved. The calls keep no state and do not depend on one another, so
 * they may come in any order.
 */
#include "shell/CVShelfController.h"

#include "exchange/CVImportInfo.h"
#include "shell/CVStandInLog.h"

CVShelfController::CVShelfController() { CVStandInLog::record(QStringLiteral("CVShelfController init")); }

void CVShelfController::orderFront() { CVStandInLog::record(QStringLiteral("CVShelfController orderFront")); }

void CVShelfController::close() { CVStandInLog::record(QStringLiteral("CVShelfController close")); }

void CVShelfController::saveDocument(QObject*) { CVStandInLog::record(QStringLiteral("CVShelfController saveDocument")); }

void CVShelfController::showImportViewWithImportInfo(const std::shared_ptr<CVImportInfo>& info)
{
    // A null info is accepted and logs the name followed by a space; with the file names "a" and
    // "b" the line ends in "a b".
    CVStandInLog::record(QStringLiteral("CVShelfController showImportViewWithImportInfo ") +
                         (info ? info->filenames().join(QLatin1Char(' ')) : QString()));
}

void CVShelfController::makeKeyAndOrderFront() { CVStandInLog::record(QStringLiteral("CVShelfController makeKeyAndOrderFront")); }

void CVShelfController::showLibraryView(QObject*) { CVStandInLog::record(QStringLiteral("CVShelfController showLibraryView")); }

void CVShelfController::showLibraryViewAndFind(QObject*)
{
    CVStandInLog::record(QStringLiteral("CVShelfController showLibraryViewAndFind"));
}

void CVShelfController::showFavoritesView(QObject*) { CVStandInLog::record(QStringLiteral("CVShelfController showFavoritesView")); }

void CVShelfController::showNoteView(QObject*) { CVStandInLog::record(QStringLiteral("CVShelfController showNoteView")); }
