/*
 * Connects the application to three desktop services: global hot keys, a desktop entry that hands
 * PDF files to a helper program, and desktop notifications. Hot keys are driven by one table,
 * which registration filters by the user's settings and removal walks in full. Finished imports
 * and exports arrive as program notifications, are turned into a notice with title, text and name,
 * and are then posted through a shared service that can be replaced. The notice names must match
 * the list registered with that service. Failures are logged and not passed on as errors.
 */
#include "shell/CVApplicationActions.h"

#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileExportJob.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVImportGroup.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/Object.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/desktop/DesktopNotification.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/desktop/HotKeyCenter.h"
#include "platform/desktop/KeyCombination.h"
#include "shell/CVStandInLog.h"
#include "util/ApplicationExtensions.h"
#include "util/LogLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <memory>

using platform::formatString;
using platform::localizedString;
using util::logLine;

namespace {

// linkPrintService replaces whatever stands under this file name. Changing it would leave an entry
// installed under the former name in place, next to the new one.
const QString PrintServiceEntryName = QStringLiteral("com.halvern.Corvale.SavePDF.desktop");
const QString PrintServiceHelperName = QStringLiteral("Save PDF to Corvale");

// Returns a reference to the pointer, so that setNotifications can assign through it and
// notifications() can read it. Null means that no replacement is installed.
platform::DesktopNotifications*& installedNotifications()
{
    static platform::DesktopNotifications* notifications = nullptr;
    return notifications;
}

// An argument of a desktop entry's Exec line, quoted as desktop entries require.
QString quotedExecArgument(const QString& argument)
{
    // The helper's file name contains spaces, and without the surrounding quotes its path would be
    // split into several arguments.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // A percent sign is a field code in an Exec line; a literal one is doubled.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Only the plural text is formatted with the number; the singular must spell out its "1". Zero
// takes the plural, as in "0 items exported".
QString countText(quint64 count, const char* one, const char* several)
{
    return count == 1 ? localizedString(QString::fromLatin1(one))
                      : formatString(localizedString(QString::fromLatin1(several)), qulonglong(count));
}

} // namespace

// Registration and removal both walk this table, so a new hot key needs just a row here.
// Identifiers must be unique, because the hot key center is asked about keys and releases them by
// identifier.
const QList<CVApplicationActions::HotKeyRow>& CVApplicationActions::hotKeyRows()
{
    static const QList<HotKeyRow> rows = {
        {QStringLiteral("CVImportHotKey"), QStringLiteral("CVImportHotKeyCombo"), QStringLiteral("importHotKeyActivate:")},
        {QStringLiteral("CVShelfLibraryKey"), QStringLiteral("CVShelfLibraryKeyCombo"), QStringLiteral("shelfLibraryHotKeyActivate:")},
        {QStringLiteral("CVShelfFindKey"), QStringLiteral("CVShelfFindKeyCombo"), QStringLiteral("shelfFindHotKeyActivate:")},
        {QStringLiteral("CVShelfFavoritesKey"), QStringLiteral("CVShelfFavoritesKeyCombo"), QStringLiteral("shelfFavoritesHotKeyActivate:")},
        {QStringLiteral("CVShelfNoteKey"), QStringLiteral("CVShelfNoteKeyCombo"), QStringLiteral("shelfNoteHotKeyActivate:")},
    };
    return rows;
}

// The names set by notificationForImport must appear here, translated by the same calls. The list
// is built on first use and then kept, so a later change of language does not reach it.
const QStringList& CVApplicationActions::notificationNames()
{
    static const QStringList names = {localizedString("Import Item"), localizedString("Import Items"),
                                      localizedString("Automatic Import"), localizedString("Export Item"),
                                      localizedString("Export Items")};
    return names;
}

// -- Hot keys

QStringList CVApplicationActions::registerHotKeys(std::function<void(const QString& action)> perform,
                                                  platform::HotKeyCenter* center)
{
    // Returns the identifiers of the keys that are registered or waiting, so a key left out of the
    // result was either not set or finally refused. A null center means the shared one.
    CVStandInLog::record(QStringLiteral("CVApplicationActions registerHotKeys"));
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    QList<HotKeyRow> wanted;
    for (const HotKeyRow& row : hotKeyRows()) {
        const QVariant stored = defaults.objectForKey(row.settingsKey);
        // A setting that is absent, is not a dictionary or holds an empty combination counts as no
        // hot key and is passed over without a log line.
        if (stored.typeId() == QMetaType::QVariantMap && !platform::KeyCombination::fromDictionary(stored.toMap()).isEmpty())
            wanted.append(row);
    }
    QStringList registered;
    // Returning before the center is touched means that a user without hot keys neither causes the
    // shared center to be fetched nor sees a log line about an unavailable display.
    if (wanted.isEmpty())
        return registered;
    if (!center)
        center = platform::HotKeyCenter::sharedCenter();
    platform::Error why;
    if (!center->isAvailable(&why)) {
        logLine(formatString("Global hot keys are not available on this display, none is registered: %@", why.localizedDescription()));
        return registered;
    }
    // A key another program holds is taken once that program lets it go; the log says when.
    if (!center->property("CVLogsWaitingHotKeys").toBool()) {
        center->setProperty("CVLogsWaitingHotKeys", true);
        QObject::connect(center, &platform::HotKeyCenter::hotKeyRegistered, center, [](const QString& identifier) {
            logLine(formatString("The hot key %@ is registered: its key is free now", identifier));
        });
    }
    for (const HotKeyRow& row : std::as_const(wanted)) {
        const auto combination = platform::KeyCombination::fromDictionary(defaults.objectForKey(row.settingsKey).toMap());
        platform::Error error;
        // The lambda outlives this loop and the wanted list, so it captures its own copy of the
        // action. Capturing row, which is a reference, would leave it dangling.
        const QString action = row.action;
        if (center->registerHotKey(row.identifier, combination, [perform, action]() { if (perform) perform(action); }, &error)) {
            registered.append(row.identifier);
        } else if (center->waitingIdentifiers().contains(row.identifier)) {
            registered.append(row.identifier);
            logLine(formatString("The hot key %@ was refused by the display server: %@ It is taken as soon as the key is free.",
                                 row.identifier, error.localizedDescription()));
        } else {
            logLine(formatString("The hot key %@ was refused by the display server: %@", row.identifier, error.localizedDescription()));
        }
    }
    return registered;
}

void CVApplicationActions::unregisterHotKeys(platform::HotKeyCenter* center)
{
    if (!center)
        center = platform::HotKeyCenter::sharedCenter();
    // Goes through all rows and not only those set at present, since the settings may have changed
    // after registration and a key taken earlier must still be released.
    for (const HotKeyRow& row : hotKeyRows())
        center->unregisterHotKey(row.identifier);
}

// -- Print service

QString CVApplicationActions::printServiceEntryPath()
{
    // An empty result means that the system names no writable folder for applications;
    // linkPrintService then stops without doing anything.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(PrintServiceEntryName);
}

QString CVApplicationActions::printServiceHelperPath()
{
    // The helper is expected next to the running executable, so the entry has to be written again
    // after the program has been moved.
    return QDir(QCoreApplication::applicationDirPath()).filePath(PrintServiceHelperName);
}

// Writes the desktop entry afresh on each call, which keeps its Exec path in line with the
// program's present place.
void CVApplicationActions::linkPrintService()
{
    CVStandInLog::record(QStringLiteral("CVApplicationActions linkPrintService"));
    const QString entry = printServiceEntryPath();
    if (entry.isEmpty())
        return;
    const QString folder = QFileInfo(entry).absolutePath();
    platform::Error error;
    if (!QFileInfo(folder).isDir() && !platform::FileManager::defaultManager().createDirectory(folder, true, &error)) {
        logLine(formatString("Cannot create directory at \"%@\": %@", folder, error.localizedDescription()));
        return;
    }
    // exists() follows links and is false for a broken one, hence the separate link test. The link
    // has to go first because QSaveFile would otherwise write to the file it points to.
    if (QFileInfo(entry).isSymLink() || QFileInfo(entry).exists()) {
        if (!QFile::remove(entry)) {
            logLine(formatString("Cannot remove %@: %@", entry, QStringLiteral("the file could not be removed")));
            return;
        }
    }
    // The three texts go into a single arg() call, which fills all places in one pass. With
    // chained calls, a "%1" inside a path could be taken for a place marker. %F is left alone
    // because no digit follows the percent sign.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nComment=%2\nExec=%3 %F\n"
                                        "MimeType=application/pdf;\nNoDisplay=true\nTerminal=false\n")
                             .arg(localizedString("Save PDF to Corvale"), localizedString("Imports printed PDF files into Corvale"),
                                  quotedExecArgument(printServiceHelperPath()));
    QSaveFile file(entry);
    // The checks run in order and stop at the first failure, so commit is reached only after a
    // full write. Until then the text is in a temporary file, and a failed write leaves no partial
    // entry behind.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        logLine(formatString("Unable to install Save PDF to Corvale link: %@", file.errorString()));
}

// -- Desktop notifications

platform::DesktopNotifications& CVApplicationActions::notifications()
{
    // An installed replacement takes precedence, and the session bus service is not even created
    // while one is in place. The program's own service is built on first need and belongs to qApp
    // as its child.
    if (platform::DesktopNotifications* installed = installedNotifications())
        return *installed;
    static platform::DesktopNotifications* program = new platform::DesktopNotifications(QDBusConnection::sessionBus(), qApp);
    return *program;
}

// Stores the bare pointer without taking ownership: the caller must keep the object alive while it
// is installed. Null brings back the program's own service.
void CVApplicationActions::setNotifications(platform::DesktopNotifications* notifications)
{
    installedNotifications() = notifications;
}

// Must run before notices are posted if the service is to know their names; the same list is given
// for both arguments of setRegistration.
void CVApplicationActions::registerUserNotifications()
{
    CVStandInLog::record(QStringLiteral("CVApplicationActions registerUserNotifications"));
    platform::DesktopNotifications& service = notifications();
    service.setApplicationName(HSExtensions::applicationName());
    service.setRegistration(notificationNames(), notificationNames());
}

// Fills the notice and returns true, or returns false when there is nothing to tell. The first
// fields are reset before any test, so the notice may be changed even on false and should be
// ignored then. The pointer must not be null.
bool CVApplicationActions::notificationForImport(const platform::Notification& notification, platform::DesktopNotification* notice)
{
    notice->priority = 0;
    notice->sticky = false;
    notice->iconName.clear();
    if (notification.name == CVFileCopyJob::CVFileCopyJobDidEndNotification) {
        // The cast yields null both for a missing object and for one of another type, so either
        // ends without a notice.
        auto* job = dynamic_cast<CVFileCopyJob*>(notification.object);
        if (!job)
            return false;
        // Import is tested first; whatever is not an import job is reported as an export further
        // down.
        if (auto* import = dynamic_cast<CVFileImportJob*>(job)) {
            const quint64 count = quint64(import->importedItems().size() + import->importedFolders().size());
            if (count == 0)
                return false;
            notice->title = localizedString("Import Complete");
            notice->description = count == 1 ? localizedString("1 item imported")
                                             : formatString(localizedString("%lu items imported"), qulonglong(job->numberOfFilesToCopy()));
            notice->name = localizedString(count == 1 ? "Import Item" : "Import Items");
            return true;
        }
        // Only what reached the destination counts as exported: a file that failed and was skipped does not.
        auto* exportJob = dynamic_cast<CVFileExportJob*>(job);
        // An export of 3 files with 1 skipped gives 2 and the text "2 items exported"; if none
        // arrived, no notice appears. A copy job of another kind has no such count and uses its
        // planned number, where zero is not filtered out.
        const quint64 files = exportJob ? exportJob->numberOfFilesExported() : job->numberOfFilesToCopy();
        if (exportJob && files == 0)
            return false;
        notice->title = localizedString("Export Complete");
        notice->description = countText(files, "1 item exported", "%lu items exported");
        notice->name = localizedString(files == 1 ? "Export Item" : "Export Items");
        return true;
    }
    if (notification.name == QLatin1String("CVItemsImportedFromPasteboardNotification") ||
        notification.name == QLatin1String("CVWebLinkImportDidEndNotification")) {
        auto* group = dynamic_cast<CVImportGroup*>(notification.object);
        if (!group)
            return false;
        notice->title = localizedString("Import Complete");
        notice->description = formatString(localizedString("%@ imported"), group->dataTypeString());
        // Here the text names the kind of data and not a number. The singular name covers a group
        // with one item and an empty one.
        notice->name = localizedString(group->items().size() < 2 ? "Import Item" : "Import Items");
        return true;
    }
    const bool items = notification.name == QLatin1String("CVItemsAutomaticallyImportedNotification");
    if (items || notification.name == QLatin1String("CVFoldersAutomaticallyImportedNotification")) {
        // A missing or unreadable count becomes 0, which still produces a notice, worded "0 items
        // imported".
        const quint64 count = quint64(notification.userInfo.value(QStringLiteral("count")).toULongLong());
        notice->title = localizedString("Automatic Import");
        notice->description = items ? countText(count, "1 item imported", "%lu items imported")
                                    : countText(count, "1 folder imported", "%lu folders imported");
        notice->name = localizedString("Automatic Import");
        return true;
    }
    return false;
}

void CVApplicationActions::postImportNotification(const platform::Notification& notification)
{
    platform::DesktopNotification notice;
    if (!notificationForImport(notification, &notice))
        return;
    platform::Error error;
    // A notice that cannot be delivered is only logged, so the import or export it reports is not
    // affected.
    if (!notifications().post(notice, &error))
        logLine(formatString("No desktop notification for \"%@\": %@", notice.title, error.localizedDescription()));
}

void CVApplicationActions::postNotificationForImportGroup(CVImportGroup* group)
{
    // Wraps the group in a notification so that it takes the same path as a pasteboard import. A
    // null group fails the cast there, and nothing is posted.
    postImportNotification({QStringLiteral("CVItemsImportedFromPasteboardNotification"), group, {}});
}
