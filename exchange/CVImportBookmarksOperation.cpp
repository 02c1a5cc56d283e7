/*
 * Imports a bookmarks file into a new library folder, writing one bookmark file and making one
 * library item per link. The factory makes the receiving folder before the operation is queued;
 * main() then reads the file and walks its entries, with importFolder calling itself for nested
 * folders. Reading and writing files happens on the operation's thread, while library objects are
 * touched in blocks that run on the main thread as the operation waits. Between those blocks only
 * folder IDs and directory paths are carried, not object pointers. A cancel counts as success, so
 * it ends the import without an error.
 */
#include "exchange/CVImportBookmarksOperation.h"
#include "model/CVFileChangeService.h"

#include "content/BookmarkPlugIn/CVWebBookmarkFile.h"
#include "exchange/CVImportBookmarksOperationDelegate.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/FileManagerExtensions.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QUrl>

#include <climits>

#include <exception>

using platform::formatString;
using platform::localizedString;

namespace {

// Turns an ID back into a folder of the open library, to be called on the main thread. The result
// may be null on any call, since the user can delete the folder or close the library between two
// blocks.
CVFolder* mainContextFolder(const platform::ManagedObjectID& id)
{
    platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
    auto* folder = context && !id.isNull() ? dynamic_cast<CVFolder*>(context->existingObjectWithID(id)) : nullptr;
    return folder && !folder->isDeleted() ? folder : nullptr;
}

// A new folder of name made free in parent's directory; its ID (permanent) or none.
CVFolder* makeFolder(CVFolder* parent, const QString& name)
{
    platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
    const QString free = HSExtensions::makeFilenameUniqueInDirectory(name, parent->absoluteFilename());
    auto* folder = context ? dynamic_cast<CVFolder*>(context->insertNewObjectForEntityForName(QStringLiteral("Folder"))) : nullptr;
    if (!folder || free.isEmpty())
        return nullptr;
    // The import keeps only the folder's ID and looks it up again for each bookmark, so the ID has
    // to be final before the folder is handed out.
    context->obtainPermanentIDsForObjects({folder});
    // The directory is made by the name's change, so the folder needs its parent first.
    parent->addFoldersObject(folder);
    folder->setName(free);
    return folder;
}

} // namespace

// Without a given parent the root folder is used. When there is no parent at all, or the folder
// cannot be made, an operation still comes back, with a null folder ID; performImport turns that
// into an error, so the caller learns of it through the delegate.
std::shared_ptr<CVImportBookmarksOperation> CVImportBookmarksOperation::importBookmarksOperationForFile(const QString& path,
                                                                                                     CVFolder* parent)
{
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    if (!parent && library)
        parent = library->rootFolder();
    auto operation = std::make_shared<CVImportBookmarksOperation>();
    operation->m_bookmarksFilePath = path;
    if (!parent)
        return operation;
    if (CVFolder* folder = makeFolder(parent, localizedString("Imported Bookmarks"))) {
        // A folder placed directly in the root folder is also added to the library's own groups;
        // one inside another folder is reached through its parent alone.
        if (library && parent == library->rootFolder())
            library->addGroupsObject(folder);
        operation->m_bookmarksFolderID = folder->objectID();
        operation->m_bookmarksFolderPath = folder->absoluteFilename();
    }
    return operation;
}

QString CVImportBookmarksOperation::operationClassName() const
{
    return QStringLiteral("CVImportBookmarksOperation");
}

// Runs the call on the main thread and returns when it is done, so a delegate that shows a modal
// alert holds up the import. The operation must be owned by a shared_ptr, as the factory makes it,
// or shared_from_this() throws.
void CVImportBookmarksOperation::tell(const std::function<void(CVImportBookmarksOperationDelegate&)>& call)
{
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self, call] {
        if (m_delegate)
            call(*m_delegate);
    });
}

void CVImportBookmarksOperation::main()
{
    // The watch of the library's folders waits while the bookmark files are written; it resumes after
    // the end is told, however the import ended.
    platform::MainThread::performAndWait([] { CVFileChangeService::shared().suspendFileChangeChecks(); });
    tell([this](CVImportBookmarksOperationDelegate& d) { d.importBookmarksOperationWillStart(this); });
    platform::Error error;
    bool imported = false;
    // An exception from the import becomes an ordinary error here, so the end is still told and
    // the folder watch resumed.
    try {
        imported = performImport(&error);
    } catch (const std::exception& exception) {
        error = platform::Error::make(CVImportBookmarksErrorDomain, CVImportBookmarksExceptionError,
                                      QString::fromUtf8(exception.what()));
    }
    // The end is told after an error too, so a delegate gets both calls, the error first.
    if (!imported)
        tell([this, error](CVImportBookmarksOperationDelegate& d) { d.importBookmarksOperationDidEncounterError(this, error); });
    tell([this](CVImportBookmarksOperationDelegate& d) { d.importBookmarksOperationDidEnd(this); });
    platform::MainThread::performAndWait([] { CVFileChangeService::shared().unsuspendFileChangeChecks(); });
}

bool CVImportBookmarksOperation::performImport(platform::Error* error)
{
    if (isCancelled())
        return true;
    if (m_bookmarksFolderID.isNull()) {
        platform::setError(error, platform::Error::make(CVImportBookmarksErrorDomain, CVImportBookmarksFolderNotFoundError,
                                                        localizedString("The folder for the bookmarks could not be made.")));
        return false;
    }
    CVBookmarkFileReader reader;
    reader.setCancelCheck([this] { return isCancelled(); });
    const bool read = reader.readFile(m_bookmarksFilePath, error);
    // Both counts are stored before the delegate hears of them, because it asks the operation for
    // skippedLinksCount() during that call.
    m_bookmarksCount.store(reader.bookmarksCount());
    m_skippedLinksCount.store(reader.skippedLinksCount());
    // Checked before the result of the read: a read broken off by the cancel check may report
    // failure, and that must not be shown to the user as an error.
    if (isCancelled())
        return true;
    if (!read)
        return false;
    const quint64 count = reader.bookmarksCount();
    tell([this, count](CVImportBookmarksOperationDelegate& d) { d.importBookmarksOperationWillImportBookmarks(this, count); });
    // Entries at the top of the file go straight into the receiving folder. The first failure
    // stops the whole import, and what was imported before it stays.
    for (const CVBookmarkFileReader::Entry& entry : reader.items()) {
        if (isCancelled())
            return true;
        const bool done = entry.isFolder ? importFolder(entry, m_bookmarksFolderID, error)
                                         : importBookmark(entry, m_bookmarksFolderPath, m_bookmarksFolderID, error);
        if (!done)
            return false;
    }
    return true;
}

// Makes the folder under the parent in one block on the main thread, then imports its contents
// from the operation's thread, depth first and in the order of the file. The block can fill the
// local variables by reference because performAndWait does not return before it has finished.
bool CVImportBookmarksOperation::importFolder(const CVBookmarkFileReader::Entry& entry, const platform::ManagedObjectID& parentID,
                                              platform::Error* error)
{
    platform::ManagedObjectID folderID;
    QString directory;
    platform::Error failure;
    platform::MainThread::performAndWait([&] {
        CVFolder* parent = mainContextFolder(parentID);
        if (!parent) {
            failure = platform::Error::make(CVImportBookmarksErrorDomain, CVImportBookmarksFolderNotFoundError,
                                            formatString(localizedString("Parent folder with ID %@ cannot be found."),
                                                         parentID.URIRepresentation().toString()));
            return;
        }
        // Folders nested so deep that a path inside them would pass what the file system takes (with room
        // for a bookmark's own name) are not made: what they hold goes into the deepest folder that fits.
        const QString name = HSExtensions::stringSanitizedForFileName(entry.name);
        // Counted in UTF-8 bytes, as the limits are, with 1 for the separator. With a NAME_MAX of
        // 255 and a PATH_MAX of 1024, a folder path of 767 bytes gives 1023 and is made; one of
        // 768 gives 1024 and is not, so its entries go into the parent.
        if (QDir(parent->absoluteFilename()).filePath(name).toUtf8().size() + NAME_MAX + 1 >= PATH_MAX) {
            folderID = parentID;
            directory = parent->absoluteFilename();
            return;
        }
        if (CVFolder* folder = makeFolder(parent, name)) {
            folderID = folder->objectID();
            directory = folder->absoluteFilename();
        }
    });
    // A null ID with no failure set means that the parent was found but makeFolder returned
    // nothing, so the general message is filled in here.
    if (folderID.isNull()) {
        if (failure.isNull())
            failure = platform::Error::make(CVImportBookmarksErrorDomain, CVImportBookmarksFolderNotFoundError,
                                            formatString(localizedString("The folder \"%@\" could not be made."), entry.name));
        platform::setError(error, failure);
        return false;
    }
    for (const CVBookmarkFileReader::Entry& item : entry.items) {
        // Returning true unwinds the nested calls without an error; each level above makes the
        // same check before its next entry.
        if (isCancelled())
            return true;
        const bool done = item.isFolder ? importFolder(item, folderID, error) : importBookmark(item, directory, folderID, error);
        if (!done)
            return false;
    }
    return true;
}

// Writes the bookmark file first and makes the library item second, so an item is not added for a
// file that could not be written. The name is made free in the directory, so two links with the
// same title do not overwrite each other.
bool CVImportBookmarksOperation::importBookmark(const CVBookmarkFileReader::Entry& entry, const QString& directory,
                                                const platform::ManagedObjectID& folderID, platform::Error* error)
{
    std::unique_ptr<CVWebBookmarkFile> bookmark = CVWebBookmarkFile::bookmarkWithName(entry.name, QUrl(entry.url));
    const QString name = bookmark ? HSExtensions::makeFilenameUniqueInDirectory(
                                        HSExtensions::stringSanitizedForFileName(bookmark->suggestedFilename()), directory)
                                  : QString();
    const QString path = QDir(directory).filePath(name);
    // The order of the tests matters: a bookmark that could not be made leaves the name empty,
    // which stops the chain before the null pointer is used. The title comes from the imported
    // file, so the path is checked to lie inside the directory before anything is written.
    if (name.isEmpty() || !HSExtensions::isPathInsideFolder(path, directory) || !bookmark->writeToFile(path)) {
        platform::setError(error, platform::Error::make(CVImportBookmarksErrorDomain, CVImportBookmarksCannotSaveError,
                                                        formatString(localizedString("Cannot save bookmark to %@."), path)));
        return false;
    }
    HSExtensions::setExtensionHidden(true, path);
    platform::Error failure;
    platform::MainThread::performAndWait([&] {
        // Looked up afresh for every bookmark, since the folder or the library may have gone while
        // the file was being written.
        CVFolder* folder = mainContextFolder(folderID);
        CVLibrary* library = CVLibraryManager::sharedManager().library();
        if (!folder || !library) {
            failure = platform::Error::make(CVImportBookmarksErrorDomain, CVImportBookmarksFolderNotFoundError,
                                            formatString(localizedString("Folder with ID %@ cannot be found."),
                                                         folderID.URIRepresentation().toString()));
            return;
        }
        CVItem* item = CVItem::itemWithItemType(CVBookmarkItemType, name, folder->managedObjectContext());
        if (!item) {
            failure = platform::Error::make(CVImportBookmarksErrorDomain, CVImportBookmarksCannotSaveError,
                                            formatString(localizedString("Cannot save bookmark to %@."), path));
            return;
        }
        // The item joins its folder, the group of the whole library and, where there is one, the
        // bookmarks group.
        folder->addItemsObject(item);
        library->libraryGroup()->addItemsObject(item);
        if (CVItemTypeGroup* bookmarks = library->bookmarksGroup())
            bookmarks->addItemsObject(item);
        if (!entry.tags.isEmpty())
            item->setTagsString(entry.tags);
        if (!entry.description.isEmpty())
            item->setComments(entry.description);
        // Called directly and not through tell(), as this block is already on the main thread. It
        // comes last so that the delegate sees the item with its groups, tags and comments set.
        if (m_delegate)
            m_delegate->importBookmarksOperationDidImportBookmark(this, item);
    });
    if (!failure.isNull()) {
        platform::setError(error, failure);
        return false;
    }
    return true;
}
