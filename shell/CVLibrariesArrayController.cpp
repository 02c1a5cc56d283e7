/*
 * Runs the list of libraries: it sorts and selects the rows, fills each table cell, and creates,
 * opens, renames, trashes and syncs libraries. Create, open, rename, trash and sync each ask in a
 * sheet and finish in a matching DidEnd method; those that hold a row look it up again first,
 * since the list can change while the sheet is open. The rows belong to the panel given to the
 * constructor, and are reached through its index methods. Creating, opening and double-clicking
 * all end in selectAndSwitch. Rename and trash work on the disk first and on the row and the
 * known-libraries list afterwards, so a refused move leaves both untouched.
 */
#include "shell/CVLibrariesArrayController.h"

#include "model/CVKnownLibraries.h"
#include "model/CVLibraryFile.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/data/FileManager.h"
#include "platform/data/LinkRecord.h"
#include "platform/ui/app/Application.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/OpenPanel.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/window/Window.h"
#include "shell/CVLibraryFileTableCell.h"
#include "shell/CVLibraryManagerPanel.h"
#include "shell/CVRenameLibraryPanel.h"
#include "util/ApplicationExtensions.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The path with the home folder shown as "~".
QString abbreviatingWithTilde(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // With the home folder /home/u, the path /home/u/Docs/A is cut after its first 7 characters,
    // which leaves /Docs/A and so gives ~/Docs/A. The slash after the home folder is kept on
    // purpose.
    if (HSExtensions::pathHasPrefix(path, home))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// A library folder may be moved to the trash or renamed only when it is a folder of its own: never the file system's
// root, the home folder, the program's data or documents folder, or a folder that holds one of these or
// of the user's standard folders (a store file chosen from the documents folder would otherwise take the
// whole documents folder with it).
bool isLibraryFolderOfItsOwn(const QString& folder)
{
    const QFileInfo info(folder);
    // isDir follows links and answers true for a link to a folder, so links need a test of their
    // own.
    if (!info.isDir() || info.isSymLink())
        return false;
    // The canonical path has links and dot parts resolved, so the comparisons below are between
    // real places, however each path was written. Qt answers an empty string when the path does
    // not exist.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || canonical == QDir::rootPath())
        return false;
    const QStandardPaths::StandardLocation locations[] = {
        QStandardPaths::HomeLocation,     QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation,
        QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation,     QStandardPaths::MoviesLocation,
        QStandardPaths::PicturesLocation, QStandardPaths::GenericDataLocation, QStandardPaths::GenericConfigLocation,
    };
    // One standard location can stand for several folders, so whole lists are added and not single
    // paths.
    QStringList protectedFolders { HSExtensions::applicationSupportFolder(), HSExtensions::userDocumentsFolder() };
    for (const QStandardPaths::StandardLocation location : locations)
        protectedFolders += QStandardPaths::standardLocations(location);
    for (const QString& standard : protectedFolders) {
        const QString standardCanonical = QFileInfo(standard).canonicalFilePath();
        // A standard folder that does not exist on this machine has no canonical path and cannot
        // lie inside the candidate.
        if (standardCanonical.isEmpty())
            continue;
        // The direction matters: the question is whether a protected folder lies inside the
        // candidate, not the reverse. /home/u/Documents/Lib passes although it is inside
        // Documents, while /home/u is refused because Documents is inside it.
        if (standardCanonical == canonical || HSExtensions::pathHasPrefix(standardCanonical, canonical))
            return false;
    }
    return true;
}

// Builds a new object at every call, on the path the manager gives at that moment. Code that makes
// several changes in a row keeps one instance, as relinkRenamedLibrary does.
CVKnownLibraries knownLibraries()
{
    return CVKnownLibraries(CVLibraryManager::sharedManager().librariesPath());
}

} // namespace

// The panel is kept as a plain pointer and used without a null test, so it must outlive this
// controller.
CVLibrariesArrayController::CVLibrariesArrayController(CVLibraryManagerPanel* panel)
    : m_panel(panel)
    , m_systemSyncEnabled([] { return true; })
{
    setAvoidsEmptySelection(true);
    setSelectsInsertedObjects(true);
}

CVLibrariesArrayController::~CVLibrariesArrayController()
{
    platform::unbindAll(this);
}

void CVLibrariesArrayController::awakeFromNib()
{
    // The name descriptor below refers to this comparison by its name only, so it is registered
    // before the descriptors are set.
    HSExtensions::registerFilenameCompare();
    // The false asks for descending order, and as true ranks above false the open library comes to
    // the top. The name decides among the others.
    setSortDescriptors(QList<platform::SortDescriptor> {
        platform::SortDescriptor(QStringLiteral("isCurrent"), false),
        platform::SortDescriptor(QStringLiteral("name"), true, QStringLiteral("filenameCompare:")) });
    if (CVLibraryFile* library = m_panel->currentLibrary())
        setSelectedObjects({ platform::fromObject(library) });
    // The table comes from setLibrariesTable, which has to be called before this method or double
    // clicks are not connected.
    if (m_librariesTable)
        m_librariesTable->setDoubleAction([this](platform::TableView* table) { rowDoubleClicked(table); });
    updateSyncCheckbox();
}

CVLibraryFile* CVLibrariesArrayController::selectedLibraryFile() const
{
    const QVariantList selected = selectedObjects();
    // Only the first selected object counts. An empty selection and an object of another class
    // both give null, so callers have one case to test.
    return selected.isEmpty() ? nullptr : dynamic_cast<CVLibraryFile*>(platform::toObject(selected.first()));
}

bool CVLibrariesArrayController::canModifySelection() const
{
    const CVLibraryFile* library = selectedLibraryFile();
    // This value is also offered to bindings through accessors. The remove and rename actions
    // repeat the test themselves and do not rely on a disabled button.
    return library && !library->isCurrent();
}

bool CVLibrariesArrayController::setSelectionIndexes(const QList<qsizetype>& indexes)
{
    const bool changed = ArrayController::setSelectionIndexes(indexes);
    // Refreshed whatever the base class answers, because an unchanged index can stand for another
    // row after the list was rearranged.
    updateSyncCheckbox();
    return changed;
}

// Compares pointers and never follows the one it is given, so it can be asked about a row that
// left the list while a sheet was open. Callers must therefore ask it before they call anything on
// the row.
bool CVLibrariesArrayController::isListed(const CVLibraryFile* library) const
{
    if (!library)
        return false;
    for (qsizetype i = 0; i < m_panel->countOfLibraries(); ++i)
        if (m_panel->objectInLibrariesAtIndex(i) == library)
            return true;
    return false;
}

// Combines the test on the folder's place with one on the other rows. For a library in /L/A,
// another store at /L/A/B/B.x blocks the move, since it would be carried along.
bool CVLibrariesArrayController::ownsItsFolder(const CVLibraryFile* library) const
{
    const QString folder = library->directoryPath();
    if (!isLibraryFolderOfItsOwn(folder))
        return false;
    // Nor may another library go with it.
    const QString storePath = library->path();
    for (qsizetype i = 0; i < m_panel->countOfLibraries(); ++i) {
        const CVLibraryFile* other = m_panel->objectInLibrariesAtIndex(i);
        const QString otherPath = other->path();
        // A second row for the same store does not count as another library: it names the very
        // files being moved.
        if (other != library && !other->isLibraryAtPath(storePath) && HSExtensions::pathHasPrefix(otherPath, folder))
            return false;
    }
    return true;
}

// The row is selected first because switchLibrary gets neither a row nor a sender, so the
// selection is what carries the choice.
void CVLibrariesArrayController::selectAndSwitch(CVLibraryFile* library)
{
    setSelectedObjects({ platform::fromObject(library) });
    m_panel->switchLibrary(nullptr);
}

void CVLibrariesArrayController::runAlert(const QString& message, const QString& informative)
{
    // The alert can live on the stack because runModal returns only after it was answered; the
    // sheet in beginAlertSheet outlasts its call and cannot.
    platform::Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.addButtonWithTitle(platform::localizedString(QStringLiteral("OK")));
    alert.runModal();
}

void CVLibrariesArrayController::beginAlertSheet(const QString& message, const QString& informative,
                                                 const QStringList& buttons, std::function<void(qint64)> done)
{
    auto* alert = new platform::Alert;
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    // The order of the titles is part of the contract: callers compare the answer with
    // FirstButtonReturn, so the confirming title has to come first in the list.
    for (const QString& title : buttons)
        alert->addButtonWithTitle(platform::localizedString(title));
    alert->beginSheetModalForWindow(m_panel->window(), [done = std::move(done)](platform::Alert* sheet, qint64 code, const QVariant&) {
        // deleteLater only schedules the deletion, so the alert still exists while its own
        // callback runs, and done is free to show another alert.
        sheet->deleteLater();
        done(code);
    });
}

// --- Create

void CVLibrariesArrayController::add(QObject*)
{
    // One panel at a time: the pending one's end still refers to it.
    if (m_panelPending) {
        platform::Application::sharedApplication().beep();
        return;
    }
    m_panelPending = true;
    // The panel stays owned after its sheet has ended and is freed when the next one replaces it
    // or with this controller. That way it is not destroyed from inside its own callback.
    m_savePanel = std::make_unique<platform::SavePanel>();
    platform::SavePanel* panel = m_savePanel.get();
    panel->setMessage(platform::localizedString(QStringLiteral("Choose where to save the new library:")));
    panel->setPrompt(platform::localizedString(QStringLiteral("Create")));
    panel->setCanCreateDirectories(true);
    // Makes panelValidateURL the judge of the chosen name while the panel is still open, so the
    // user can correct it there.
    panel->setDelegate(this);
    panel->setDirectoryURL(QUrl::fromLocalFile(HSExtensions::userDocumentsFolder()));
    panel->beginSheetModalForWindow(m_panel->window(), [this, panel](qint64 code) { addLibrarySheetDidEnd(panel, code); });
}

bool CVLibrariesArrayController::panelValidateURL(platform::SavePanel* panel, const QUrl& url, platform::Error*)
{
    // Opening needs a file that exists, so the test for a name already taken applies to saving
    // only.
    if (panel->isOpenPanel())
        return true;
    const QFileInfo chosen(url.toLocalFile());
    // The test uses the sanitized name, so a name that collides only after its unfit characters
    // were changed is refused too.
    const QString name = HSExtensions::stringSanitizedForFileName(chosen.fileName());
    const QFileInfo target(QDir(chosen.path()).filePath(name));
    // exists follows links and answers false for a link whose target is gone, hence the separate
    // link test. A name with nothing left after sanitizing is refused as well, and the alert then
    // shows it as it was typed.
    if (name.isEmpty() || target.exists() || target.isSymLink()) {
        runAlert(platform::formatString(platform::localizedString(QStringLiteral("\"%@\" already exists in this location.")),
                                        name.isEmpty() ? chosen.fileName() : name),
                 platform::localizedString(QStringLiteral("Please choose another name and try again.")));
        return false;
    }
    return true;
}

void CVLibrariesArrayController::addLibrarySheetDidEnd(platform::SavePanel* panel, qint64 returnCode)
{
    // Cleared before the answer is looked at, so a cancelled panel also frees the way; otherwise
    // every later create or open would only beep.
    m_panelPending = false;
    if (returnCode != platform::SavePanel::OKButton)
        return;
    // The new library folder, and in it the store named after the folder; the loader makes both.
    const QString storePath = CVLibraryFile::libraryFilePathForLibraryFolder(panel->URL().toLocalFile());
    if (storePath.isEmpty())
        return;
    CVLibraryFile* row = m_panel->addLibrary(CVLibraryFile::libraryFileWithLibraryFilePath(storePath));
    // Goes on with the row the panel answered and not with the object handed to it, because
    // selection works on rows of the list.
    selectAndSwitch(row);
}

// --- Open

void CVLibrariesArrayController::openLibrary(QObject*)
{
    // The flag is shared with add, as both keep their panel in m_savePanel: storing a second one
    // would destroy the first while its sheet is open.
    if (m_panelPending) {
        platform::Application::sharedApplication().beep();
        return;
    }
    m_panelPending = true;
    auto openPanel = std::make_unique<platform::OpenPanel>();
    platform::OpenPanel* panel = openPanel.get();
    panel->setMessage(platform::localizedString(QStringLiteral("Choose the Corvale Library to open:")));
    panel->setAllowedFileTypes({ CVLibraryManager::CVLibraryFileType });
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    m_savePanel = std::move(openPanel);
    panel->beginSheetModalForWindow(m_panel->window(), [this, panel](qint64 code) { openLibraryPanelDidEnd(panel, code); });
}

void CVLibrariesArrayController::openLibraryPanelDidEnd(platform::SavePanel* panel, qint64 returnCode)
{
    m_panelPending = false;
    if (returnCode != platform::SavePanel::OKButton)
        return;
    const QString chosen = panel->URL().toLocalFile();
    if (chosen.isEmpty())
        return;
    // A store that is already listed is switched to through its existing row, so opening it again
    // does not add a second one.
    for (qsizetype i = 0; i < m_panel->countOfLibraries(); ++i) {
        CVLibraryFile* row = m_panel->objectInLibrariesAtIndex(i);
        if (row->isLibraryAtPath(chosen)) {
            selectAndSwitch(row);
            return;
        }
    }
    selectAndSwitch(m_panel->addLibrary(CVLibraryFile::libraryFileWithLibraryFilePath(chosen)));
}

// --- Move to the trash

void CVLibrariesArrayController::remove(QObject*)
{
    CVLibraryFile* library = selectedLibraryFile();
    if (!library || library->isCurrent()) {
        platform::Application::sharedApplication().beep();
        return;
    }
    // The callback holds the bare row pointer for as long as the sheet is open, which is why the
    // end method looks it up in the list before using it.
    beginAlertSheet(platform::formatString(platform::localizedString(
                        QStringLiteral("Are you sure you want to delete the \"%@\" library?")), library->name()),
                    platform::localizedString(
                        QStringLiteral("The library and all its files will be moved to the Trash. This cannot be undone.")),
                    { QStringLiteral("Remove"), QStringLiteral("Cancel") },
                    [this, library](qint64 code) { removeLibraryAlertDidEnd(library, code); });
}

void CVLibrariesArrayController::removeLibraryAlertDidEnd(CVLibraryFile* library, qint64 returnCode)
{
    if (returnCode != platform::Alert::FirstButtonReturn || !isListed(library) || library->isCurrent())
        return;
    // All of this is read before the move. The UUID is looked up by the store's path, where
    // nothing is left afterwards, and the row itself leaves the list further down.
    const QString name = library->name();
    const QString storePath = library->path();
    const QString folder = library->directoryPath();
    const QString storeUUID = CVKnownLibraries::storeUUIDForLibraryAtPath(storePath);
    platform::Error error;
    // The refusal is decided before anything is moved. The log gets the reason, while the user
    // sees the same alert as for a failed move.
    const bool trashable = ownsItsFolder(library);
    if (!trashable)
        util::logLine(platform::formatString(QStringLiteral("Not moving %@ to the trash: it is not a library folder of its own"), folder));
    if (!trashable || !HSExtensions::moveItemAtPathToTrash(folder, &error)) {
        runAlert(platform::formatString(platform::localizedString(QStringLiteral("The library \"%@\" could not be deleted.")), name),
                 platform::localizedString(QStringLiteral("An unknown error occurred.")));
        return;
    }
    // The link file goes only once the folder is in the trash, so a failed move leaves the library
    // reachable. A failure to remove the link is ignored.
    if (library->hasAliasFile() && !library->aliasFilePath().isEmpty())
        platform::FileManager::defaultManager().removeItem(library->aliasFilePath(), nullptr);
    for (qsizetype i = 0; i < m_panel->countOfLibraries(); ++i)
        if (m_panel->objectInLibrariesAtIndex(i) == library) {
            // The loop stops here because the later indexes have shifted and the row may no longer
            // exist.
            m_panel->removeObjectFromLibrariesAtIndex(i);
            break;
        }
    // Entries are removed by UUID, so a store that gave none leaves the list alone. A failed
    // update is only logged, as the library has already been moved.
    if (!storeUUID.isEmpty()) {
        platform::Error listError;
        if (!knownLibraries().removeEntryForStoreUUID(storeUUID, &listError))
            util::logLine(platform::formatString(QStringLiteral("Unable to update the list of libraries: %@"),
                                                 listError.localizedDescription()));
    }
}

// --- Rename

void CVLibrariesArrayController::renameLibrary(QObject*)
{
    CVLibraryFile* library = selectedLibraryFile();
    if (!library || library->isCurrent()) {
        platform::Application::sharedApplication().beep();
        return;
    }
    // Made at the first rename and reused for later ones.
    if (!m_renameLibraryPanel)
        m_renameLibraryPanel = std::make_unique<CVRenameLibraryPanel>();
    m_renameLibraryPanel->showRenameSheetOnWindow(
        m_panel->window(), library, [this](CVRenameLibraryPanel* panel, qint64 code) { renameSheetDidEnd(panel, code); });
}

void CVLibrariesArrayController::renameSheetDidEnd(CVRenameLibraryPanel* panel, qint64 returnCode)
{
    CVLibraryFile* library = panel->libraryFile();
    // isListed stands before isCurrent so that a row which went away while the sheet was open is
    // not followed.
    if (returnCode != 1 || !isListed(library) || library->isCurrent() || !panel->canRename())
        return;
    const QString oldName = library->name();
    const QString newName = panel->name();
    const QString oldFolder = library->directoryPath();
    const QString oldStoreName = QFileInfo(library->path()).fileName();
    // The folder stays beside its old place, and both the folder and the store take the new name.
    // With the store extension x, renaming /L/A/A.x to B gives the folder /L/B and the store
    // /L/B/B.x.
    const QString newFolder = QDir(QFileInfo(oldFolder).path()).filePath(newName);
    const QString newStoreName = newName + QLatin1Char('.') + CVLibraryManager::CVLibraryFileType;
    const QString newStorePath = QDir(newFolder).filePath(newStoreName);
    // A row made from a store path may still have a link file of its own from an earlier opening.
    const QString aliasPath = library->hasAliasFile() ? library->aliasFilePath()
                                                     : knownLibraries().aliasFilePathForLibrary(library->path());
    const auto failed = [&](const platform::Error& error) {
        runAlert(platform::formatString(platform::localizedString(QStringLiteral("The library \"%@\" could not be rename.")), oldName),
                 error.localizedDescription());
    };

    platform::FileManager& files = platform::FileManager::defaultManager();
    platform::Error error;
    if (!ownsItsFolder(library)) {
        // The error is built by hand so that this refusal reaches the user through the same alert
        // as a failed move.
        failed(platform::Error::make(platform::FileManager::ErrorDomain, 513,
                                     platform::formatString(platform::localizedString(QStringLiteral(
                                                                "The folder \u201c%@\u201d holds more than this library.")),
                                                            QFileInfo(oldFolder).fileName())));
        return;
    }
    if (!files.moveItem(oldFolder, newFolder, &error)) {
        failed(error);
        return;
    }
    // The folder has already moved, so the store is looked for under its old name in the new
    // folder. The second move is skipped when the store happens to have the new name already.
    if (oldStoreName != newStoreName && !files.moveItem(QDir(newFolder).filePath(oldStoreName), newStorePath, &error)) {
        // Put the folder back, so the library stays whole under its old name.
        platform::Error undoError;
        if (!files.moveItem(newFolder, oldFolder, &undoError))
            util::logLine(platform::formatString(QStringLiteral("Unable to move %@ back to %@: %@"), newFolder, oldFolder,
                                                 undoError.localizedDescription()));
        // The user is shown the error that stopped the rename; a failure to put the folder back
        // goes to the log only.
        failed(error);
        return;
    }

    const QString storeUUID = CVKnownLibraries::storeUUIDForLibraryAtPath(newStorePath);
    if (!aliasPath.isEmpty()) {
        const QString newAliasPath = relinkRenamedLibrary(aliasPath, newStorePath, storeUUID);
        // A row with a link file is led by that link and takes its new path, while a row without
        // one is given the store path below. If relinking failed, the row keeps its old link path.
        if (library->hasAliasFile() && !newAliasPath.isEmpty())
            library->setAliasFilePath(newAliasPath);
    }
    if (!library->hasAliasFile())
        library->setLibraryFilePath(newStorePath);
    // The new name can change the row's place in the sorted list.
    rearrangeObjects();
}

QString CVLibrariesArrayController::relinkRenamedLibrary(const QString& aliasPath, const QString& newStorePath,
                                                        const QString& storeUUID)
{
    CVKnownLibraries known = knownLibraries();
    platform::Error error;
    const QString newStoreName = QFileInfo(newStorePath).fileName();
    const QString newAliasPath = known.renameAliasFile(aliasPath, newStoreName, storeUUID, &error);
    // Without the renamed link file there is nothing to rewrite, so the method stops. Failures
    // after this point are only logged and the new path is still answered, because the file
    // already bears its new name.
    if (newAliasPath.isEmpty()) {
        util::logLine(platform::formatString(QStringLiteral("Unable to rename the link to %@: %@"), newStorePath,
                                             error.localizedDescription()));
        return QString();
    }
    // The link is written again for the new place, so it no longer depends on finding the moved store.
    if (!platform::LinkRecord::writeLink(newStorePath, newAliasPath, &error))
        util::logLine(platform::formatString(QStringLiteral("Unable to update the link to %@: %@"), newStorePath,
                                             error.localizedDescription()));
    const QString newAliasName = QFileInfo(newAliasPath).fileName();
    // The list entry is written only when it does not yet name the new link file, which saves a
    // needless write.
    if (!storeUUID.isEmpty() && known.aliasFileNameForStoreUUID(storeUUID) != newAliasName
        && !known.setAliasFileNameForStoreUUID(newAliasName, storeUUID, &error))
        util::logLine(platform::formatString(QStringLiteral("Unable to update the list of libraries: %@"),
                                             error.localizedDescription()));
    return newAliasPath;
}

// --- Sync

void CVLibrariesArrayController::toggleSync(QObject*)
{
    CVLibraryFile* library = selectedLibraryFile();
    if (!library) {
        // With no row selected this sets the box to off, whatever the click did to it.
        updateSyncCheckbox();
        return;
    }
    // The row's own flag decides which question is asked, not the checkbox, whose state the click
    // may already have changed.
    if (library->syncEnabled())
        showDisableSyncAlertForLibrary(library);
    else
        showEnableSyncAlertForLibrary(library);
}

void CVLibrariesArrayController::showEnableSyncAlertForLibrary(CVLibraryFile* library)
{
    QString informative = platform::localizedString(
        QStringLiteral("Only one Library can be synced at a time. Enabling sync for this library will disable it for all others."));
    if (!m_systemSyncEnabled())
        informative += QStringLiteral("\n\n")
            + platform::localizedString(QStringLiteral("You will also need to enable syncing in MobileMe system preferences."));
    beginAlertSheet(platform::localizedString(QStringLiteral("Are you sure you want to enable MobileMe syncing for this library? ")),
                    informative, { QStringLiteral("Enable Sync"), QStringLiteral("Cancel") },
                    [this, library](qint64 code) { enableSyncAlertDidEnd(library, code); });
}

void CVLibrariesArrayController::showDisableSyncAlertForLibrary(CVLibraryFile* library)
{
    beginAlertSheet(platform::localizedString(QStringLiteral("Are you sure you want to disable MobileMe syncing for this library? ")),
                    platform::localizedString(QStringLiteral(
                        "If you disable syncing now and then enable it again, the next sync may be much slower.")),
                    { QStringLiteral("Disable Sync"), QStringLiteral("Cancel") },
                    [this, library](qint64 code) { disableSyncAlertDidEnd(library, code); });
}

void CVLibrariesArrayController::enableSyncAlertDidEnd(CVLibraryFile* library, qint64 returnCode)
{
    if (returnCode == platform::Alert::FirstButtonReturn && isListed(library)) {
        // Every other row, shown or not, first: only one library syncs.
        for (qsizetype i = 0; i < m_panel->countOfLibraries(); ++i) {
            CVLibraryFile* row = m_panel->objectInLibrariesAtIndex(i);
            if (row != library)
                row->setSyncEnabled(false);
        }
        // Switched on last, so that at no moment two libraries are marked for sync.
        library->setSyncEnabled(true);
    }
    // Runs after a cancelled sheet too, which brings the box back to the row's real flag.
    updateSyncCheckbox();
}

void CVLibrariesArrayController::disableSyncAlertDidEnd(CVLibraryFile* library, qint64 returnCode)
{
    if (returnCode == platform::Alert::FirstButtonReturn && isListed(library))
        library->setSyncEnabled(false);
    updateSyncCheckbox();
}

void CVLibrariesArrayController::updateSyncCheckbox()
{
    if (!m_syncCheckbox)
        return;
    const CVLibraryFile* library = selectedLibraryFile();
    m_syncCheckbox->setState(library && library->syncEnabled() ? platform::Cell::OnState : platform::Cell::OffState);
}

// --- Table

void CVLibrariesArrayController::rowDoubleClicked(QObject*)
{
    if (!m_librariesTable)
        return;
    const qsizetype row = m_librariesTable->clickedRow();
    // The clicked row counts in the sorted order shown, so it is looked up in the arranged objects
    // and not in the panel's own list, whose order can differ.
    const QVariantList arranged = arrangedObjects();
    if (row < 0 || row >= arranged.size())
        return;
    auto* library = dynamic_cast<CVLibraryFile*>(platform::toObject(arranged.at(row)));
    if (!library || library->isCurrent())
        return;
    selectAndSwitch(library);
}

void CVLibrariesArrayController::willDisplayDataCell(platform::TableView* tableView, platform::Cell* cell,
                                                     platform::TableColumn*, qsizetype row)
{
    auto* libraryCell = dynamic_cast<CVLibraryFileTableCell*>(cell);
    const QVariantList arranged = arrangedObjects();
    if (!libraryCell || row < 0 || row >= arranged.size())
        return;
    const auto* library = dynamic_cast<const CVLibraryFile*>(platform::toObject(arranged.at(row)));
    if (!library)
        return;
    const QString path = library->path();
    platform::Image icon = platform::Image::iconForFile(path);
    libraryCell->setImage(icon);
    libraryCell->setPathString(abbreviatingWithTilde(path));
    // Both styles are set explicitly, so a dark background from an earlier call does not stay on a
    // row that is not selected.
    libraryCell->setBackgroundStyle(tableView && tableView->isRowSelected(row) ? platform::Cell::BackgroundStyle::Dark
                                                                               : platform::Cell::BackgroundStyle::Light);
}

void CVLibrariesArrayController::selectionDidChange(platform::TableView*)
{
    updateSyncCheckbox();
}

QStringList CVLibrariesArrayController::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // Both keys depend on the arranged objects as well, since the same index can lead to another
    // library after sorting, adding or removing.
    if (key == QLatin1String("canModifySelection") || key == QLatin1String("hasSelectedLibrary"))
        return { QStringLiteral("selectionIndexes"), QStringLiteral("arrangedObjects") };
    return ArrayController::keyPathsForValuesAffectingValueForKey(key);
}

const platform::KeyValueAccessors* CVLibrariesArrayController::accessors() const
{
    // The table is built once, at the first call, on top of the base class's accessors.
    // hasSelectedLibrary has no method of its own and is computed in place.
    static const platform::Accessors<CVLibrariesArrayController> table =
        platform::Accessors<CVLibrariesArrayController>(ArrayController::accessors())
            .property("canModifySelection", &CVLibrariesArrayController::canModifySelection)
            .value("hasSelectedLibrary", [](const CVLibrariesArrayController* controller) {
                return QVariant(controller->selectedLibraryFile() != nullptr);
            });
    return &table;
}
