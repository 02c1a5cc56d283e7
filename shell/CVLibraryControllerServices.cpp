// The library window controller as the program's services provider.

#include "shell/CVLibraryController.h"

#include "exchange/CVFileImportJob.h"
#include "exchange/CVDownloadService.h"
#include "exchange/CVImportInfo.h"
#include "items/CVListArrayController.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVOpenRequests.h"
#include "shell/CVServicesProvider.h"
#include "shell/CVLibraryToolbarController.h"
#include "shell/CVStandInLog.h"
#include "platform/ui/control/SearchField.h"
#include "search/CVSearchBarController.h"
#include "search/CVSearchRequest.h"

#include <QFileInfo>

namespace {

// Creating items from a service cannot be undone.
void endUndoableChanges()
{
    // Without an open context there is nothing to clear. Otherwise the whole undo stack goes,
    // including actions from before the service ran.
    if (platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext()) {
        // Pending changes are processed first, so that undo actions they register are already on
        // the stack when it is emptied. In the other order they could remain as undoable steps.
        context->processPendingChanges();
        if (platform::UndoManager* undo = context->undoManager())
            undo->removeAllActions();
    }
}

QString addFailure() { return platform::localizedString("An error occurred when trying to add to Corvale's library."); }

// Saves what a service added: a save that failed (a full disk) is the caller's error, never a success.
bool saveAddedItems(QString* error)
{
    // Callers test this result before they report success. The error pointer may be null, in which
    // case the failure shows in the return value alone.
    if (CVLibraryManager::sharedManager().saveLibrary())
        return true;
    if (error)
        *error = platform::localizedString("An error occurred saving the library.");
    return false;
}

// Builds one import request for the paths that pass checkedFileNames and hands it over. True means
// that the request was submitted, not that the files are already in the library. No usable path or
// no library gives the general add error, so callers need not test for either.
bool submitFiles(CVLibrary* library, const QStringList& offered, int operation, QString* error)
{
    QStringList refused;
    const QStringList paths = CVServicesProvider::checkedFileNames(offered, &refused);
    if (paths.isEmpty() || !library) {
        if (error)
            *error = addFailure();
        return false;
    }
    auto info = CVImportInfo::importInfoWithType(CVImportInfo::Files);
    info->setFileImportOperationType(operation);
    info->setTargetGroup(library->libraryGroup());
    info->setFilenames(paths);
    CVOpenRequests::submitImport(info);
    return true;
}

// True when at least one of the three types is on the pasteboard; addToLibrary uses it to choose
// between a link and picture data.
bool offersImage(const platform::Pasteboard& pasteboard)
{
    return !pasteboard.availableTypeFromArray({platform::PasteboardType::Tiff, platform::PasteboardType::Png,
                                               platform::PasteboardType::Pdf})
                .isEmpty();
}

} // namespace

// Tries the kinds of content in a fixed order: file names, then a web address, then any other
// data. The first kind that matches decides the result, and a failure there does not fall through
// to the next one.
bool CVLibraryController::addToLibrary(platform::Pasteboard& pasteboard, const QString&, QString* error)
{
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    if (!pasteboard.availableTypeFromArray({platform::PasteboardType::FileNames}).isEmpty())
        return submitFiles(library, pasteboard.fileNames(), CVFileImportJob::Copy, error);

    const QUrl url = pasteboard.url();
    const QString scheme = url.scheme().toLower();
    // A picture offered together with its web address fails this test on purpose and is added
    // below as data; without the image check it would become a bookmark or a page download.
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !offersImage(pasteboard)) {
        // The preference picks what a link turns into: WebArchive and WebPDF queue the page for
        // download, and every other value makes a bookmark.
        const qint64 action = platform::UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("DefaultWebLinkDragAction"));
        auto info = CVImportInfo::importInfoWithType(CVImportInfo::WebLink);
        info->setTargetGroup(library ? library->libraryGroup() : nullptr);
        if (action == CVImportInfo::WebArchive || action == CVImportInfo::WebPDF) {
            // Answered as added only when the page can be queued for download.
            if (!CVDownloadService::shared()) {
                if (error)
                    *error = platform::localizedString(QStringLiteral("Web pages cannot be downloaded now."));
                return false;
            }
            info->setWebLinkImportAction(int(action));
            info->setWebContentURL(url);
        } else {
            const QString title = pasteboard.stringForType(platform::PasteboardType::PublicUrlName);
            CVItem* bookmark = library ? CVItem::bookmarkItemWithName(title, url, nullptr) : nullptr;
            if (!bookmark)
                return false;
            // The bookmark item exists already, so the request carries it as a created item. A
            // page to download has no item yet, and its request carries the address instead.
            info->setWebLinkImportAction(CVImportInfo::Bookmark);
            info->setCreatedItems({bookmark});
            // The save comes before the request is submitted, so a bookmark that could not be
            // saved is not announced as an import.
            if (!saveAddedItems(error))
                return false;
        }
        CVOpenRequests::submitImport(info);
        endUndoableChanges();
        return true;
    }

    // Other data becomes items in the library group at once.
    CVGroup* libraryGroup = library ? library->libraryGroup() : nullptr;
    // An empty list is a valid argument here: finishAddingItems decides what it means.
    return finishAddingItems(addDataOnPasteboard(pasteboard, libraryGroup), error);
}

// Takes text that was already written to a prepared file, makes an item of it in the library group
// and then joins the same path as pasted data. The library group is checked before the item is
// made, since the item needs it as its destination.
bool CVLibraryController::addPreparedTextToLibrary(const CVItemPasteboard::PreparedFile& file, QString* error)
{
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    CVGroup* libraryGroup = library ? library->libraryGroup() : nullptr;
    if (!libraryGroup) {
        // No item will take the file over on this path, so it has to be given up here or it would
        // be left behind.
        CVItemPasteboard::discardPreparedFile(file);
        if (error)
            *error = addFailure();
        return false;
    }
    CVItem* item = CVItemPasteboard::itemFromPreparedFile(file, libraryGroup);
    if (!item) {
        if (error)
            *error = addFailure();
        return false;
    }
    // The item is registered with the group before finishAddingItems runs, because that step only
    // presents and saves what has already been added.
    CVGroupPasteboard::addImportedItems(libraryGroup, {item}, CVGroupPasteboard::importDataTypeForItems({item}));
    return finishAddingItems({item}, error);
}

// The common end of adding data and prepared text: present the items, save, then clear the undo
// stack. True needs both a successful save and at least one item.
bool CVLibraryController::finishAddingItems(const QList<CVItem*>& items, QString* error)
{
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    CVGroup* libraryGroup = library ? library->libraryGroup() : nullptr;
    // With import options switched on, the items go out as a CreatedItems request and the list
    // selection is left alone. With them off, the items are selected in the list directly.
    if (platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("CVShelfShowOptionsForImports"))) {
        if (!items.isEmpty()) {
            auto info = CVImportInfo::importInfoWithType(CVImportInfo::CreatedItems);
            info->setCreatedItems(items);
            info->setTargetGroup(libraryGroup);
            CVOpenRequests::submitImport(info);
        }
    } else if (items.isEmpty()) {
        if (error)
            *error = addFailure();
        return false;
    } else if (CVItemsArrayController* list = m_itemsController->itemsArrayController()) {
        // The list takes the new items in now (it would at the end of this pass) to select them.
        m_itemsController->bindItemsArrayControllersToSource();
        list->selectItems(items);
    }
    // Saving comes before the undo stack is cleared, so a failed save leaves the undo actions in
    // place.
    if (!saveAddedItems(error))
        return false;
    endUndoableChanges();
    // An empty list gets this far only with import options on, since the other branch has already
    // returned for it.
    return !items.isEmpty();
}

// Differs from adding files by the Move operation. A pasteboard without file names gives an empty
// list, which submitFiles turns into the add error.
bool CVLibraryController::moveToLibrary(platform::Pasteboard& pasteboard, const QString&, QString* error)
{
    return submitFiles(CVLibraryManager::sharedManager().library(), pasteboard.fileNames(), CVFileImportJob::Move, error);
}

bool CVLibraryController::linkToLibrary(platform::Pasteboard& pasteboard, const QString&, QString* error)
{
    const QStringList paths = pasteboard.fileNames();
    // One operation applies to the whole request. A single plain folder among the paths switches
    // all of them from Link to Copy: for a PDF and a folder offered together, both are copied. A
    // bundle is a directory too but keeps Link; QFileInfo recognises bundles on Apple platforms
    // only, so elsewhere every directory means Copy.
    int operation = CVFileImportJob::Link;
    for (const QString& path : paths)
        if (QFileInfo(path).isDir() && !QFileInfo(path).isBundle())
            operation = CVFileImportJob::Copy;
    return submitFiles(CVLibraryManager::sharedManager().library(), paths, operation, error);
}

// Runs the term through the window's own search, so the steps depend on their order: show the
// window, fill the field, search, and only then look for a problem with the term.
bool CVLibraryController::searchInLibrary(platform::Pasteboard& pasteboard, const QString&, QString* error)
{
    const QString term = pasteboard.stringForType(platform::PasteboardType::String);
    CVStandInLog::record(QStringLiteral("CVLibraryController searchInLibrary ") + term);
    showWindow(nullptr);
    // The term goes into the search field, and the search runs as if it had been typed there.
    if (m_toolbarController)
        m_toolbarController->searchField()->setStringValue(term);
    // The request's problem is read after this call, because before it the request could still
    // describe an earlier term.
    search(nullptr);
    // A term the search refuses is the caller's error, as the field shows it.
    const CVSearchRequest* request = m_searchBarController ? m_searchBarController->searchRequest() : nullptr;
    if (request && request->searchTermProblem() != platform::QueryTranslator::Problem::None) {
        if (error)
            *error = CVSearchRequest::descriptionForProblem(request->searchTermProblem());
        return false;
    }
    // True means that the term was accepted, or that there was no request to ask; it says nothing
    // about whether items were found.
    return true;
}
