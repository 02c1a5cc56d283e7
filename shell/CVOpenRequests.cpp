/*
 * Acts on links and files handed to the program from outside. openLink picks a handler by scheme;
 * item and group links share openObjectLink, which may switch libraries before looking the object
 * up. Opened files first pass through sortOpenedFiles, which only sorts paths into lists, and
 * importFilesDraggedOntoIcon then imports, opens or reports what the lists hold. Imports from
 * files and from action links both end in submitImport. Windows, shelf and library switching are
 * reached through the controller given to setAppController, and code using it copes with null.
 */
#include "shell/CVOpenRequests.h"

#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileImportJob.h"
#include "exchange/CVImportInfo.h"
#include "exchange/CVImportPathCheck.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVKnownLibraries.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryFile.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/window/Window.h"
#include "shell/CVAppController.h"
#include "shell/CVApplicationActions.h"
#include "shell/CVGroupsController.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"
#include "shelf/CVShelfController.h"
#include "shell/CVStandInLog.h"
#include "shell/CVWindowAlertPresenter.h"
#include "util/CVLinkParts.h"
#include "util/CVStringExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUrlQuery>

#include <sys/stat.h>
#include <unistd.h>

using platform::formatString;
using platform::localizedString;
using util::logLine;

namespace {

// A print import file holds a short list of paths; anything larger is not one.
constexpr qint64 MaximumPrintImportFileSize = 1 << 20;
// Tested before parsing, so a file above 1,048,576 bytes is never read into memory as a property
// list.
constexpr qint64 MaximumItemRecordFileSize = 1 << 20;

// Returns a reference to the static pointer, so setAppController can assign through it. The
// controller is not owned here: whoever sets it must keep it alive or set null again.
CVAppController*& controllerSlot()
{
    static CVAppController* controller = nullptr;
    return controller;
}

bool importLogging()
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(CVFileCopyJob::CVFileImportLoggingKey);
}

// The setting is looked up on each call, so logging can be switched while the program runs.
// Callers build their text in either case.
void debugLine(const QString& line)
{
    if (importLogging())
        logLine(line);
}

CVLibraryController* libraryController()
{
    CVAppController* controller = controllerSlot();
    return controller ? controller->libraryController() : nullptr;
}

// Empty when no store is open. Code comparing a file's identifier with it must first rule out an
// empty one, or a file without an identifier would match a closed library.
QString openStoreUUID()
{
    const platform::PersistentStore* store = CVLibraryManager::sharedManager().persistentStore();
    return store ? store->identifier() : QString();
}

// Waits for the answer and returns the value of the button pressed. An empty list of buttons gives
// a single OK.
int runModalAlert(const QString& message, const QString& informative, const QStringList& buttons = {})
{
    CVWindowAlertPresenter presenter;
    return presenter.runModalAlert({message, informative, buttons.isEmpty() ? QStringList{localizedString("OK")} : buttons});
}

// On the library window as a sheet when it is shown and free, otherwise modally.
void showAlert(const QString& message, const QString& informative)
{
    CVLibraryController* controller = libraryController();
    platform::Window* window = controller ? controller->window() : nullptr;
    // A window takes one sheet at a time, so an alert raised while another sheet is still attached
    // runs modally instead.
    if (window && window->isVisible() && !window->attachedSheet()) {
        // The sheet outlasts this function, so the handler holds a share of the alert to keep it
        // alive until the answer arrives.
        auto alert = std::make_shared<platform::Alert>();
        alert->setMessageText(message);
        alert->setInformativeText(informative);
        alert->addButtonWithTitle(localizedString("OK"));
        platform::Presenter::shared().beginAlertSheet(*alert, *window, [alert](qint64) {});
        return;
    }
    runModalAlert(message, informative);
}

bool isLibraryStoreFile(const QString& path)
{
    // Goes by the last suffix alone, with case counting; the file is not opened.
    return QFileInfo(path).suffix() == CVLibraryManager::CVLibraryFileType;
}

// The private folder rules: a real folder (no link), this user's, readable by nobody else.
bool isPrivateFolderOfUser(const QString& path)
{
    struct stat info = {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // lstat describes a link itself, so a link to a folder fails the first test. The mask 077
    // covers all rights of group and others: mode 0700 leaves 0 and passes, 0750 leaves 050 and is
    // refused.
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

bool isRegularFileOfUser(const QString& path)
{
    struct stat info = {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // Links, folders and pipes are refused, even a link to a regular file of the same user. The
    // access rights are not looked at here, only the type and the owner.
    return S_ISREG(info.st_mode) && info.st_uid == getuid();
}

bool hasPDFContent(const QString& path)
{
    QFile file(path);
    // A file shorter than five bytes gives a shorter read and so does not match.
    return file.open(QIODevice::ReadOnly) && file.read(5) == QByteArrayLiteral("%PDF-");
}

// The item a record file names, when it belongs to the open library; the other-library flag otherwise.
CVItem* itemForRecordFile(const QString& path, bool* otherLibrary)
{
    *otherLibrary = false;
    if (QFileInfo(path).size() > MaximumItemRecordFileSize)
        return nullptr;
    // A file that holds no dictionary gives an empty map and thus an empty identifier, which also
    // sets the other-library flag. Null with the flag unset means the file was too large or its
    // item was not found.
    const QVariantMap record = platform::PropertyList::fromFile(path).toMap();
    const QString storeUUID = record.value(CVOpenRequests::CVItemRecordStoreUUIDKey).toString();
    const QString uri = record.value(CVOpenRequests::CVItemRecordObjectURIKey).toString();
    if (storeUUID.isEmpty() || storeUUID != openStoreUUID()) {
        *otherLibrary = true;
        return nullptr;
    }
    return CVItem::itemWithURIRepresentationString(uri);
}

CVItem* itemForEncryptedFile(const QString& path)
{
    // Unarchiving is limited to the plain value classes, since the file comes from outside and
    // needs to hold no more than a dictionary of strings.
    const QVariant archive = platform::KeyedUnarchiver::unarchiveObjectWithFile(path, platform::KeyedUnarchiver::valueClasses());
    const QVariantMap map = archive.toMap();
    const QString storeID = map.value(QStringLiteral("PersistentStoreID")).toString();
    // Null stands both for another library's file and for an item that is gone; the caller's alert
    // names both cases.
    if (storeID.isEmpty() || storeID != openStoreUUID())
        return nullptr;
    return CVItem::itemWithURIRepresentationString(map.value(QStringLiteral("URIRepresentationString")).toString());
}

bool isDirectory(const QString& path)
{
    const QFileInfo info(path);
    // On macOS a package such as an application is a folder on disk but counts as a file here.
    return info.isDir() && !info.isBundle();
}

} // namespace

void CVOpenRequests::setAppController(CVAppController* controller) { controllerSlot() = controller; }

CVAppController* CVOpenRequests::appController() { return controllerSlot(); }

// -- Links

void CVOpenRequests::openLink(const QUrl& url)
{
    // QUrl gives schemes in lower case, so the constants must be lower case too. Links with
    // another scheme are ignored without an alert.
    const QString scheme = url.scheme();
    if (scheme == CVItemLinkScheme)
        openItemLink(url);
    else if (scheme == CVGroupLinkScheme)
        openGroupLink(url);
    else if (scheme == CVActionLinkScheme)
        openActionLink(url);
}

// Each way in notes itself in the start-up order log, so the order of the start-up steps can be read
// back.
void CVOpenRequests::openItemLink(const QUrl& url)
{
    CVStandInLog::record(QStringLiteral("CVOpenRequests openItemLink ") + url.toString());
    openObjectLink(url, false);
}

void CVOpenRequests::openGroupLink(const QUrl& url)
{
    CVStandInLog::record(QStringLiteral("CVOpenRequests openGroupLink ") + url.toString());
    openObjectLink(url, true);
}

void CVOpenRequests::openObjectLink(const QUrl& url, bool group)
{
    const std::optional<CVLinkParts::ObjectLink> parts = CVLinkParts::objectLinkParts(url);
    // A malformed link is only logged; the alerts below are for well-formed links whose library or
    // object cannot be reached.
    if (!parts) {
        logLine(formatString(group ? "Invalid Group URL: %@" : "Invalid Item URL: %@", url.toString()));
        return;
    }
    const QString storeUUID = parts->storeUUID;
    const QString linkIdentifier = parts->linkIdentifier;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    // The store's identifiers are upper-case UUIDs; hosts come back lower-cased from the URL parser.
    if (storeUUID.compare(openStoreUUID(), Qt::CaseInsensitive) != 0) {
        const CVKnownLibraries known(manager.librariesPath());
        QString aliasName;
        const QVariantMap entries = known.entries();
        // The keys are walked one by one because a map lookup would respect case, and the
        // identifier from the link may be in lower case.
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            if (it.key().compare(storeUUID, Qt::CaseInsensitive) == 0)
                aliasName = it.value().toString();
        // Stays empty unless each step succeeds. An entry such as "../Other" is turned down
        // because its file name part is "Other". The names "." and ".." equal their own file name
        // part and so need tests of their own.
        QString libraryPath;
        // The entry names one file of the libraries folder, never a path.
        if (!aliasName.isEmpty() && aliasName == QFileInfo(aliasName).fileName() && aliasName != QLatin1String(".") &&
            aliasName != QLatin1String("..")) {
            const QString aliasPath = QDir(known.librariesFolder()).filePath(aliasName);
            if (QFileInfo::exists(aliasPath))
                libraryPath = CVKnownLibraries::resolvedLibraryPath(aliasPath);
        }
        // One test for four failures: an unknown identifier, an entry that is no plain file name,
        // a missing alias, and an alias whose library is gone.
        if (libraryPath.isEmpty() || !QFileInfo::exists(libraryPath)) {
            runModalAlert(group ? localizedString("The group link cannot be opened because its library cannot be found.")
                                : localizedString("The item link cannot be opened because its library cannot be found."),
                          localizedString("If you know where the library might be, try opening it in Corvale and then using the link again."));
            return;
        }
        // Switching closes the open library, so the user is asked first, and any answer but Switch
        // ends the link with nothing changed.
        const int answer = runModalAlert(
            group ? localizedString("That group link refers to a group in another library. Switch to that library?")
                  : localizedString("That item link refers to an item in another library. Switch to that library?"),
            group ? localizedString("If you choose to switch, Corvale will close this library and open the one referred to by the group link.")
                  : localizedString("If you choose to switch, Corvale will close this library and open the one referred to by the item link."),
            {localizedString("Switch"), localizedString("Cancel")});
        if (answer != CVAlertPresenter::FirstButtonReturn)
            return;
        CVAppController* controller = appController();
        // If the switch fails, the old library may still be open, and looking the identifier up
        // there would search the wrong library.
        if (!controller || !controller->switchToLibrary(libraryPath))
            return;
    }
    // Read only now, because a switch above replaces the open library; a pointer fetched earlier
    // would belong to the old one.
    CVLibrary* library = manager.library();
    CVLibraryController* window = libraryController();
    if (group) {
        CVGroup* found = library ? library->groupWithLinkIdentifier(linkIdentifier) : nullptr;
        if (!found) {
            runModalAlert(localizedString("That linked group could not be found"),
                          localizedString("The group could have been deleted since the link was made."));
            return;
        }
        // Without a library window the link ends here quietly, although the group was found.
        if (window) {
            window->showGroups(nullptr);
            if (CVGroupsController* groups = window->groupsController())
                groups->selectGroup(found);
            window->libraryItemsController()->showGroupTab();
        }
        return;
    }
    // Items follow the same course as groups: an alert when the identifier is unknown, else a tab
    // for the item if there is a window.
    CVItem* found = library ? library->itemWithLinkIdentifier(linkIdentifier) : nullptr;
    if (!found) {
        runModalAlert(localizedString("That linked item could not be found"),
                      localizedString("The item could have been deleted since the link was made."));
        return;
    }
    if (window)
        window->libraryItemsController()->showTabForItem(found, true);
}

QMap<QString, QString> CVOpenRequests::actionLinkParameters(const QUrl& url)
{
    return CVLinkParts::actionLinkParameters(url);
}

void CVOpenRequests::openActionLink(const QUrl& link)
{
    CVStandInLog::record(QStringLiteral("CVOpenRequests openActionLink ") + link.toString());
    const QMap<QString, QString> parameters = actionLinkParameters(link);
    const QString kind = parameters.value(QStringLiteral("kind"));
    const QString name = parameters.value(QStringLiteral("name"));
    const QString urlString = parameters.value(QStringLiteral("url")).trimmed();
    // A link from an empty page has nothing to save, so it ends without the alert used for
    // incomplete links.
    if (urlString.isEmpty() || urlString == QLatin1String("about:blank") || urlString == QLatin1String("/"))
        return;
    // Only web addresses are taken from a link.
    const QUrl url = CVLinkParts::bookmarkletWebAddress(urlString);
    // A refused address is logged but does not return: being invalid, it fails both branches
    // below, info stays null and the alert appears.
    if (url.isEmpty())
        logLine(formatString("Refused a bookmarklet link to %@: only http and https addresses are taken.", urlString));
    std::shared_ptr<CVImportInfo> info;
    // For archives and PDFs only the wish is noted here. The name may be empty, unlike for a
    // bookmark.
    if (url.isValid() && (kind == QLatin1String("WebArchive") || kind == QLatin1String("WebPDF"))) {
        info = CVImportInfo::importInfoWithType(CVImportInfo::WebLink);
        info->setSingleItemName(name);
        info->setWebContentURL(url);
        info->setWebLinkImportAction(kind == QLatin1String("WebArchive") ? CVImportInfo::WebArchive : CVImportInfo::WebPDF);
    } else if (url.isValid() && kind == QLatin1String("Bookmark") && !name.isEmpty() &&
               CVLibraryManager::sharedManager().library()) {
        // A bookmark is made at once, which is why this branch needs a name and an open library.
        // The info carries the finished item along to submitImport.
        info = CVImportInfo::importInfoWithType(CVImportInfo::ActionLinkBookmark);
        info->setWebLinkImportAction(CVImportInfo::Bookmark);
        if (CVItem* item = CVItem::bookmarkItemWithName(name, url, nullptr)) {
            info->setCreatedItems({item});
            CVImportGroup* importGroup = CVImportGroup::importGroupWithItemType(6, {item});
            // Saving comes before the notification, so its receivers run after the save of the new
            // item and its import group was requested.
            CVLibraryManager::sharedManager().saveLibrary();
            if (importGroup)
                CVApplicationActions::postNotificationForImportGroup(importGroup);
        } else {
            // Drops the half-filled info so that a bookmark that could not be made ends in the
            // alert below.
            info.reset();
        }
    }
    if (!info) {
        runModalAlert(localizedString("Invalid Bookmarklet"),
                      localizedString("The bookmarklet did not contain all the necessary information to create a new item."));
        return;
    }
    submitImport(info);
}

// -- Opened files

QString CVOpenRequests::printSpoolFolderPath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Some systems have no runtime folder. Joining the name to an empty path would give a folder
    // relative to the current one, so the result stays empty and printImportFilenames refuses the
    // request.
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(CVPrintSpoolFolderName);
}

std::optional<QStringList> CVOpenRequests::printImportFilenames(const QString& printImportFile)
{
    // Accepts a request as a whole or not at all: a single bad entry gives nullopt. The request
    // file must lie directly in the spool folder, as its parent is compared with the folder
    // itself. All these tests come before the content is read.
    const QString spool = printSpoolFolderPath();
    const QString folder = QFileInfo(printImportFile).absolutePath();
    if (spool.isEmpty() || !isPrivateFolderOfUser(spool) || QDir::cleanPath(folder) != QDir::cleanPath(spool) ||
        !isRegularFileOfUser(printImportFile) || QFileInfo(printImportFile).size() > MaximumPrintImportFileSize) {
        logLine(formatString("Refused a print import file outside the print spool folder %@: %@", spool, printImportFile));
        return std::nullopt;
    }
    const QVariant contents = platform::PropertyList::fromFile(printImportFile);
    const QVariantMap dictionary = contents.toMap();
    // The types are tested because toMap and toList turn a wrong value into an empty one, which
    // would look like a valid request for no files. A list that really is empty is accepted.
    if (contents.typeId() != QMetaType::QVariantMap || dictionary.value(CVPrintImportFilenamesKey).typeId() != QMetaType::QVariantList) {
        logLine(formatString("Refused a print import file that lists no files: %@", printImportFile));
        return std::nullopt;
    }
    QStringList filenames;
    for (const QVariant& value : dictionary.value(CVPrintImportFilenamesKey).toList()) {
        const QString path = value.toString();
        // The tests run from left to right and stop at the first failure. Opening the file comes
        // last, after it is known to be a regular file, because opening a named pipe, for example,
        // could block. The type test is needed since toString would also turn a number into text.
        const bool accepted = value.typeId() == QMetaType::QString && QDir::isAbsolutePath(path) &&
                              QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0 &&
                              isRegularFileOfUser(path) && HSExtensions::isPathInsideFolder(path, spool) &&
                              QDir::cleanPath(path) != QDir::cleanPath(spool) && hasPDFContent(path);
        if (!accepted) {
            logLine(formatString("Refused a print import file naming %@, which is no PDF file of the print spool folder: %@",
                                 path, printImportFile));
            return std::nullopt;
        }
        filenames.append(QDir::cleanPath(path));
    }
    return filenames;
}

// Sorts without importing, opening or alerting; it only reads files and writes log lines. The
// first rule that fits a path decides: missing, library file, known item, encrypted file, refused
// path, and last a plain import.
CVOpenRequests::OpenedFiles CVOpenRequests::sortOpenedFiles(const QStringList& originalPaths)
{
    OpenedFiles sorted;
    QStringList paths = originalPaths;
    sorted.operationType = int(platform::UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("DefaultFileImportAction")));
    // A stored setting outside the range from Copy to Move falls back to Move.
    if (sorted.operationType < CVFileImportJob::Copy || sorted.operationType > CVFileImportJob::Move)
        sorted.operationType = CVFileImportJob::Move;
    // A print request counts only when it is the sole path. When it is refused, printImport stays
    // false, so the caller leaves the request file in place.
    if (paths.size() == 1 && QFileInfo(paths.first()).suffix() == CVPrintImportFileType) {
        const std::optional<QStringList> filenames = printImportFilenames(paths.first());
        if (!filenames) {
            sorted.refusedFiles = paths;
            return sorted;
        }
        debugLine(formatString("Importing print files: %@", filenames->join(QStringLiteral(", "))));
        paths = *filenames;
        // The helper's spool files are the program's to remove once copied in: a move imports them as
        // copies and deletes only what was copied.
        sorted.operationType = CVFileImportJob::Move;
        sorted.printImport = true;
    }
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    CVLibrary* library = manager.library();
    const QString libraryFolder = manager.libraryFolderPath();
    for (const QString& path : std::as_const(paths)) {
        const QFileInfo info(path);
        // exists() follows links and is false for a link whose target is gone; the second test
        // lets such a link go on to the rules below.
        if (!info.exists() && !info.isSymLink()) {
            logLine(formatString("Cannot open %@: there is no file at that path.", path));
            sorted.refusedFiles.append(path);
            continue;
        }
        // The type holds for the whole batch: one folder among three paths turns the linking of
        // all three into copying, including paths sorted before it.
        if (isDirectory(path) && sorted.operationType == CVFileImportJob::Link) {
            debugLine(formatString("Importing a directory file as a copy: %@", path));
            sorted.operationType = CVFileImportJob::Copy;
        }
        // A library file overrides the rest of the batch. With a PDF followed by a library file,
        // the PDF is first listed for import and then dropped again, and paths after the library
        // are not looked at.
        if (isLibraryStoreFile(path)) {
            debugLine(formatString("Opening library file: %@", path));
            // Canonical paths resolve links, so the open library is recognised under another path
            // too. libraryToOpen then stays empty and no switch takes place.
            if (QFileInfo(path).canonicalFilePath() != QFileInfo(manager.libraryFilename()).canonicalFilePath())
                sorted.libraryToOpen = path;
            sorted.filesToImport.clear();
            sorted.itemsToOpen.clear();
            sorted.unopenableEncryptedFiles.clear();
            sorted.otherLibraryFiles.clear();
            return sorted;
        }
        CVItem* item = nullptr;
        if (info.suffix() == CVItemRecordFileType) {
            bool otherLibrary = false;
            item = itemForRecordFile(path, &otherLibrary);
            if (otherLibrary) {
                logLine(formatString("Attempted to open metadata item for another library: %@", path));
                sorted.otherLibraryFiles.append(path);
                continue;
            }
        } else if (library) {
            // A file that already belongs to an item is opened rather than imported a second time.
            item = library->itemWithFilename(info.absoluteFilePath());
        }
        if (item) {
            debugLine(formatString("Item found for filename, will open instead of import: %@", path));
            sorted.itemsToOpen.append(item);
            continue;
        }
        // Comes after the item lookup, so an encrypted file that the library knows by its path is
        // opened through its item without unarchiving it.
        if (CVExtensions::isEncryptedFile(path)) {
            debugLine(formatString("Imported file is encrypted: %@", path));
            if (CVItem* encrypted = itemForEncryptedFile(path)) {
                debugLine(formatString("Opening encrypted file: %@", path));
                sorted.itemsToOpen.append(encrypted);
            } else {
                debugLine(formatString("Invalid encrypted file found: %@", path));
                sorted.unopenableEncryptedFiles.append(path);
            }
            continue;
        }
        // A file of the library that belongs to no item is never imported into the library again, and
        // a folder holding the library would bring the library into itself.
        if (const CVImportPathCheck::Refusal refusal = CVImportPathCheck::refusalForPath(path, libraryFolder);
            refusal != CVImportPathCheck::Refusal::None) {
            logLine(formatString("Will not import %@: %@.", path, CVImportPathCheck::logReason(refusal)));
            sorted.refusedFiles.append(path);
            // Such a folder goes into two lists, as the caller shows an alert for it; other
            // refusals are only logged.
            if (refusal == CVImportPathCheck::Refusal::HoldsLibraryFolder)
                sorted.foldersHoldingLibrary.append(path);
            continue;
        }
        if (!sorted.otherLibraryFiles.contains(path)) {
            debugLine(formatString("Will import file: %@", path));
            sorted.filesToImport.append(path);
        }
    }
    return sorted;
}

void CVOpenRequests::importFilesDraggedOntoIcon(const QStringList& paths)
{
    CVStandInLog::record(QStringLiteral("CVOpenRequests importFilesDraggedOntoIcon ") + paths.join(QLatin1Char(' ')));
    if (paths.isEmpty()) {
        debugLine(QStringLiteral("No files to import."));
        return;
    }
    debugLine(formatString("Importing files: %@", paths.join(QStringLiteral(", "))));
    // Kept because sortOpenedFiles replaces the request by the PDF files it names. The condition
    // matches the one used there, so whenever printImport is set this list holds exactly one path.
    const QStringList printImport = paths.size() == 1 && QFileInfo(paths.first()).suffix() == CVPrintImportFileType
                                        ? paths
                                        : QStringList();
    const OpenedFiles sorted = sortOpenedFiles(paths);
    if (sorted.printImport) {
        // The request is read: its file goes now, its PDF files once the import has copied them.
        QFile::remove(printImport.first());
    }
    // Switching ends the call, as the paths were sorted against the library that is being left.
    if (!sorted.libraryToOpen.isEmpty()) {
        debugLine(formatString("Opening library: %@", sorted.libraryToOpen));
        if (CVAppController* controller = appController())
            controller->switchToLibrary(sorted.libraryToOpen);
        return;
    }
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    // With no library open, the files to import are passed over without an alert.
    if (!sorted.filesToImport.isEmpty() && library) {
        debugLine(formatString("Filtered files to import: %@", sorted.filesToImport.join(QStringLiteral(", "))));
        auto info = CVImportInfo::importInfoWithType(CVImportInfo::Files);
        // One info carries the whole batch, so all its files share the operation type and go to
        // the library group.
        info->setFileImportOperationType(sorted.operationType);
        info->setTargetGroup(library->libraryGroup());
        info->setFilenames(sorted.filesToImport);
        submitImport(info);
    }
    if (!sorted.itemsToOpen.isEmpty())
        if (CVLibraryController* controller = libraryController())
            controller->libraryItemsController()->showTabsForItems(sorted.itemsToOpen);
    if (!sorted.unopenableEncryptedFiles.isEmpty()) {
        QString names;
        // Puts one file name per line, without its folder, below the message.
        for (const QString& path : sorted.unopenableEncryptedFiles)
            names += QFileInfo(path).fileName() + QLatin1Char('\n');
        showAlert(localizedString("The following encrypted files could not be opened because they either do not belong to this library or the original items cannot be found:"),
                  names);
    }
    // One alert covers all files of other libraries, while each folder holding the library gets
    // its own alert with its path.
    if (!sorted.otherLibraryFiles.isEmpty())
        showAlert(localizedString("Some of the items could not be opened because they belong to another library."), QString());
    for (const QString& folder : sorted.foldersHoldingLibrary)
        showAlert(localizedString("You cannot import a folder that contains the current library folder."),
                  CVImportPathCheck::message(CVImportPathCheck::Refusal::HoldsLibraryFolder, folder));
}

void CVOpenRequests::submitImport(const std::shared_ptr<CVImportInfo>& info)
{
    // With the option on, the shelf receives the info and performImport is not called here. If
    // there is no controller or no shelf, the import runs directly, so the option cannot swallow
    // it.
    if (platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("CVShelfShowOptionsForImports"))) {
        CVAppController* controller = appController();
        if (controller && controller->shelfController()) {
            debugLine(formatString("Showing shelf to import files: %@", info->filenames().join(QStringLiteral(", "))));
            controller->shelfController()->showImportViewWithImportInfo(info);
            return;
        }
    }
    info->performImport();
}
