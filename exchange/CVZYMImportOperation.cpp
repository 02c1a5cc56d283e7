/*
 * Copies a ZYM library into the open library: main() drives performImport(), which reads the
 * archive and then makes labels, tags, items, deleted items, groups and smart groups in one
 * managed object context, saved once at the end. The order of the steps matters, because labels
 * and items leave their object ID on the ZYM object they came from, and later steps find them
 * again through it. Files are copied while items are made, and m_copiedFiles lists them so that a
 * failed or cancelled run can delete them when it rolls the context back. The delegate and
 * notification observers are called on the main thread while the import waits.
 */
#include "exchange/CVZYMImportOperation.h"

#include "exchange/CVLibraryImportNotifications.h"
#include "exchange/CVZYMImportOperationDelegate.h"
#include "exchange/ZYMArchiveReader.h"
#include "exchange/ZYMCategory.h"
#include "exchange/ZYMGroup.h"
#include "exchange/ZYMItem.h"
#include "exchange/ZYMLibrary.h"
#include "exchange/ZYMRuleSet.h"
#include "exchange/ZYMRuleValue.h"
#include "exchange/ZYMSmartGroup.h"
#include "framework/HVNLogManager.h"
#include "model/CVFileChangeService.h"
#include "model/CVItem.h"
#include "model/CVItemContentService.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVNote.h"
#include "model/CVRootFolder.h"
#include "model/CVSmartGroup.h"
#include "model/CVTag.h"
#include "model/CVTrashFolder.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/FileManager.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/OutputStreamExtensions.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

using platform::formatString;
using platform::localizedString;

namespace {

// A ZYM note is a folder: its text is read from the file of this name inside it, its attributes
// from the file named next.
const QString ZYMNoteTextName = QStringLiteral("NoteText");
const QString ZYMNoteAttributesName = QStringLiteral("NoteAttributes");
// The extension a note's text file gets when it is copied, replacing the one in the ZYM file name.
const QString ZYMNoteExtension = QStringLiteral("cvnote");

// QFileInfo::exists() follows symbolic links and answers false when the target is gone, so the
// link itself is tested as well and a dangling link counts as present.
bool zymExistsAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

platform::Error zymImportError(qint64 code, const QString& description, const QString& reason = QString())
{
    return platform::Error::make(CVZYMImportOperation::CVZYMImportDomain, code, description, reason);
}

} // namespace

// The operation has to be owned by a shared_ptr, as it is here, because tell() and the report
// methods call shared_from_this().
std::shared_ptr<CVZYMImportOperation> CVZYMImportOperation::importOperationWithLibraryFilename(const QString& libraryFilename,
                                                                                           CVZYMImportOperationDelegate* delegate)
{
    auto operation = std::make_shared<CVZYMImportOperation>();
    operation->setLibraryFilename(libraryFilename);
    operation->setDelegate(delegate);
    return operation;
}

QString CVZYMImportOperation::operationClassName() const
{
    return QStringLiteral("CVZYMImportOperation");
}

// Writes nothing when the log file could not be opened, so the import runs on without its log.
void CVZYMImportOperation::log(const QString& line)
{
    if (m_logStream.isOpen())
        HSExtensions::writeLogLine(m_logStream, line);
}

// Runs call on the main thread and returns only when it is done, so the import stands still while
// the delegate reads its state. self keeps the operation alive for the length of the block.
// Without a delegate the call is skipped.
void CVZYMImportOperation::tell(const std::function<void(CVZYMImportOperationDelegate&)>& call)
{
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self, call] {
        if (m_delegate)
            call(*m_delegate);
    });
}

// Maps the result of performImport() to an outcome and its report. Saving happens here and nowhere
// else, so until then the whole import can be dropped by a rollback together with undoCopies().
void CVZYMImportOperation::main()
{
    m_begun = true;
    m_logStream.setFileName(QDir(HVNLogManager::sharedManager().applicationLogDirectory())
                                .filePath(CVZYMImportLogName + QStringLiteral(".log")));
    // Opened for appending, so the lines of earlier imports stay. Failing to open it is noted
    // elsewhere and does not stop the import.
    if (!m_logStream.open(QIODevice::WriteOnly | QIODevice::Append))
        util::logLine(formatString(QStringLiteral("Unable to open the ZYM import log: %@"), m_logStream.errorString()));
    platform::Error error;
    StepResult result = StepResult::Failed;
    // An exception out of a step becomes a failed result here, so that the rollback, the removal
    // of copies and the end report below still take place. Without this the file change checks
    // suspended by reportStart() would not be resumed.
    try {
        result = performImport(&error);
    } catch (const std::exception& exception) {
        log(QString::fromUtf8(exception.what()));
        error = zymImportError(CVZYMLibraryExceptionError, QString::fromUtf8(exception.what()));
        result = StepResult::Failed;
    }
    // A cancel that arrives after the last test inside performImport() still counts, since nothing
    // has been saved yet.
    if (result == StepResult::Done && isCancelled())
        result = StepResult::Cancelled;
    platform::ManagedObjectContext* context = managedObjectContext();
    if (result == StepResult::Done && context) {
        log(QStringLiteral("About to Save Library"));
        platform::Error saveError;
        bool saved = false;
        // A save that throws is handled like one that answers false: saved keeps its false and the
        // exception's text becomes the reported error.
        try {
            saved = context->save(&saveError);
        } catch (const std::exception& exception) {
            log(QString::fromUtf8(exception.what()));
            util::logLine(QString::fromUtf8(exception.what()));
            saveError = zymImportError(CVZYMLibraryExceptionError, QString::fromUtf8(exception.what()));
        }
        if (saved) {
            log(QStringLiteral("Saved Library"));
            log(QStringLiteral("*** Import Complete"));
            // The outcome is set before the report, so it is already in place when the delegate
            // and the observers are called.
            m_outcome = Outcome::Ended;
            reportEnd();
        } else {
            log(saveError.description());
            // The rollback drops the unsaved objects, but the files are already on disk and need
            // undoCopies() to remove them.
            context->rollback();
            undoCopies();
            m_outcome = Outcome::Failed;
            reportError(saveError);
        }
    } else if (result == StepResult::Cancelled) {
        // Nothing of a cancelled import stays: what it made is dropped and its copies removed.
        log(QStringLiteral("Cancelling"));
        if (context)
            context->rollback();
        undoCopies();
        log(QStringLiteral("*** Import Cancelled"));
        m_outcome = Outcome::Cancelled;
        reportCancellation();
    } else {
        // A step that failed without filling in an error gets the general one, so the delegate
        // receives something it can show.
        if (error.isNull())
            error = zymImportError(CVZYMLibraryOpenError, localizedString("ZYM library file could not be opened."));
        log(error.description());
        if (context)
            context->rollback();
        undoCopies();
        m_outcome = Outcome::Failed;
        reportError(error);
    }
    m_logStream.close();
    // Comes last, because the save, the rollback and the objects made by the steps all depend on
    // the context.
    releaseManagedObjectContext();
}

// Done means that everything was made but nothing is saved yet; main() does that. Failed comes
// with error filled in, while Cancelled leaves error alone.
CVZYMImportOperation::StepResult CVZYMImportOperation::performImport(platform::Error* error)
{
    log(formatString(QStringLiteral("*** Importing Library at Path: %@"), m_libraryFilename));
    // Comes before the checks that can fail, so an error report follows a start report and
    // finishOnMainThread() has a suspension to lift.
    reportStart();
    platform::ManagedObjectContext* context = managedObjectContext();
    CVLibrary* library = context ? threadedLibrary() : nullptr;
    if (!library) {
        platform::setError(error, zymImportError(CVZYMLibraryExceptionError, localizedString("No library is open.")));
        return StepResult::Failed;
    }

    ZYMArchiveReader reader;
    platform::Error readError;
    ZYMArchiveReader::Failure failure = ZYMArchiveReader::Failure::None;
    ZYMLibrary* zymLibrary = reader.readLibraryAtPath(m_libraryFilename, &readError, &failure);
    // Tested before the null check, so a read that came back empty after a cancel is reported as
    // cancelled and not as a failure.
    if (isCancelled())
        return StepResult::Cancelled;
    if (!zymLibrary) {
        platform::Error failed;
        // For an unknown class the reader's reason is itself the message. Other failures get the
        // general message, with the reason beside it and the path of the library attached.
        if (failure == ZYMArchiveReader::Failure::UnknownClass) {
            failed = zymImportError(CVZYMLibraryExceptionError, readError.localizedFailureReason());
        } else {
            failed = zymImportError(CVZYMLibraryOpenError, localizedString("ZYM library file could not be opened."),
                                    readError.localizedFailureReason());
            failed.setFilePath(m_libraryFilename);
        }
        platform::setError(error, failed);
        return StepResult::Failed;
    }
    // Checked before any object is made or file copied, so an old library is turned away with
    // nothing to undo.
    if (zymLibrary->version() < ZYMLibrary::FirstImportableVersion) {
        platform::setError(error, zymImportError(CVZYMLibraryVersionError,
                                                 localizedString("ZYM library must be from ZYM version 1.2 or later.")));
        return StepResult::Failed;
    }
    log(zymLibrary->description());

    // Labels and tags come before items, because addAttributesFromZYMItem() finds an item's label
    // through the ID importLabels() stored. In this and the following steps a false answer means
    // cancelled; an object that could not be made is logged or passed over instead.
    if (!importLabels(zymLibrary) || !importTags(zymLibrary))
        return StepResult::Cancelled;
    // Has to be set before importItems(): item files are looked up relative to this folder, and
    // copyIntoLibrary() refuses a source outside it.
    m_libraryFolder = QFileInfo(m_libraryFilename).absolutePath();
    if (!importItems(zymLibrary) || !importDeletedItems(zymLibrary))
        return StepResult::Cancelled;
    QList<platform::ManagedObject*> groups;
    // Both steps append to the same list, so plain groups come first and smart groups after them,
    // whatever their order in the ZYM library. They join the root folder below only once the last
    // cancel test has passed.
    if (!importGroups(zymLibrary, &groups) || !importSmartGroups(zymLibrary, &groups) || isCancelled())
        return StepResult::Cancelled;
    log(QStringLiteral("Adding Groups"));
    QList<CVItemGroup*> itemGroups;
    for (platform::ManagedObject* group : groups)
        if (auto* itemGroup = dynamic_cast<CVItemGroup*>(group))
            itemGroups << itemGroup;
    if (CVRootFolder* root = library->rootFolder())
        root->addGroups(itemGroups);
    return StepResult::Done;
}

// Makes a label for each category. On a cancel the loop stops and the labels made so far are still
// added to the library, which does no harm since the false answer leads main() to roll them back.
bool CVZYMImportOperation::importLabels(ZYMLibrary* zymLibrary)
{
    log(QStringLiteral("Importing Categories"));
    tell([this](CVZYMImportOperationDelegate& d) { d.importOperationDidStartImportingLabels(this); });
    platform::ManagedObjectContext* context = managedObjectContext();
    QList<CVLabel*> labels;
    for (ZYMCategory* category : zymLibrary->categories()) {
        log(category->description());
        auto* label = dynamic_cast<CVLabel*>(context->insertNewObjectForEntityForName(QStringLiteral("Label")));
        if (!label)
            continue;
        label->setName(category->name());
        // A category without a valid color leaves the label with the color it was created with.
        if (category->color().isValid())
            label->setColor(category->color());
        // Items and label rules reach the label later through this ID. The label is not saved yet,
        // so they look it up in this same context.
        category->setManagedObjectID(label->objectID());
        labels << label;
        if (isCancelled())
            break;
    }
    if (CVLibrary* library = threadedLibrary())
        library->addLabels(labels);
    return !isCancelled();
}

// Answers the tag for a name from the import's own map, else an existing one from the library,
// else a new one. The key is composed and case-folded, so "Café" written with a combining accent
// and "CAFÉ" both become "café" and share one tag. The name itself goes to the lookups, so a new
// tag keeps the spelling it was first met with.
CVTag* CVZYMImportOperation::tagNamed(const QString& name)
{
    // A tag made by this import has no items yet, so the lookup by name (tags with items) would not find
    // it: the import keeps its own tags and reuses them.
    const QString key = name.normalized(QString::NormalizationForm_C).toCaseFolded();
    if (CVTag* made = m_tags.value(key))
        return made;
    platform::ManagedObjectContext* context = managedObjectContext();
    CVTag* tag = CVTag::existingTagWithName(name, context);
    if (!tag)
        tag = CVTag::tagWithName(name, context);
    // A tag that could not be made is not remembered, so the next use of the name tries again.
    if (tag)
        m_tags.insert(key, tag);
    return tag;
}

// Fills the import's tag map from the library's full tag list before any item is made. Items call
// tagNamed() too, so a tag that appears only on an item is still created.
bool CVZYMImportOperation::importTags(ZYMLibrary* zymLibrary)
{
    log(QStringLiteral("Importing Tags"));
    tell([this](CVZYMImportOperationDelegate& d) { d.importOperationDidStartImportingTags(this); });
    for (const QString& key : zymLibrary->allTags().keys()) {
        // Surrounding spaces are removed first, so a name made of spaces alone counts as empty and
        // makes no tag.
        const QString name = key.trimmed();
        if (name.isEmpty())
            continue;
        log(formatString(QStringLiteral("<ZYM Tag: %@>"), name));
        tagNamed(name);
        if (isCancelled())
            return false;
    }
    return true;
}

// True only for paths strictly below the ZYM library folder. Both sides are cleaned before they
// are compared, so with the folder "/a/lib" neither "/a/lib" nor "/a/lib/." passes. While
// m_libraryFolder is empty nothing passes.
bool CVZYMImportOperation::isInsideLibraryFolder(const QString& path) const
{
    return !m_libraryFolder.isEmpty() && HSExtensions::isPathInsideFolder(path, m_libraryFolder)
           && QDir::cleanPath(path) != QDir::cleanPath(m_libraryFolder);
}

// Tests both ends before touching the disk: the source must lie below the ZYM library folder, the
// destination within the open library's folder. On false, error says which end was refused or why
// the copy failed.
bool CVZYMImportOperation::copyIntoLibrary(const QString& source, const QString& destination, platform::Error* error)
{
    if (!isInsideLibraryFolder(source)) {
        platform::setError(error, zymImportError(CVZYMLibraryOpenError,
                                                 formatString(localizedString("The file \"%@\" is not inside the ZYM library folder."), source)));
        return false;
    }
    if (!CVLibraryManager::sharedManager().isPathInsideLibraryFolder(destination)) {
        platform::setError(error, zymImportError(CVZYMLibraryOpenError,
                                                 formatString(localizedString("The file \"%@\" has no place in the library folder."), destination)));
        return false;
    }
    log(formatString(QStringLiteral("Copying \"%@\" to \"%@\""), source, destination));
    if (!HSExtensions::workaroundCopyItemAtPath(source, destination, error))
        return false;
    // Recorded only after the copy succeeded, because undoCopies() deletes whatever is on this
    // list.
    m_copiedFiles << destination;
    return true;
}

// Removes the files this import copied. One that cannot be removed is logged and the rest are
// still tried. The list is emptied either way, so a second call does nothing.
void CVZYMImportOperation::undoCopies()
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    for (const QString& path : std::as_const(m_copiedFiles)) {
        platform::Error error;
        if (manager.isPathInsideLibraryFolder(path) && !platform::FileManager::defaultManager().removeItem(path, &error))
            log(formatString(QStringLiteral("Unable to remove the copy \"%@\": %@"), path, error.description()));
    }
    m_copiedFiles.clear();
}

// Makes one item and copies its file into folder, for library items and deleted ones alike. On
// null, error is set, and the callers log it and go on to the next item, so one bad item does not
// end the import.
CVItem* CVZYMImportOperation::createItemFromZYMItem(ZYMItem* zymItem, const QString& folder, platform::Error* error)
{
    // A file name that is not plain is refused before any path is built from it.
    if (!zymItem->isPlainFilename()) {
        platform::setError(error, zymImportError(CVZYMLibraryOpenError,
                                                 formatString(localizedString("The file name \"%@\" of a ZYM item is not a plain file name."),
                                                              zymItem->filename())));
        return nullptr;
    }
    const QString source = QDir(m_libraryFolder).filePath(zymItem->libraryFilename());
    const QString displayName = HSExtensions::fileDisplayName(source);
    tell([this, displayName](CVZYMImportOperationDelegate& d) { d.importOperationWillImportItemWithName(this, displayName); });
    // Sanitizing comes before the search for a unique name, because it could turn a free name back
    // into one that is taken.
    const QString name = HSExtensions::makeFilenameUniqueInDirectory(HSExtensions::stringSanitizedForFileName(zymItem->filename()), folder);
    const QString destination = QDir(folder).filePath(name);
    if (name.isEmpty() || !HSExtensions::isPathInsideFolder(destination, folder)) {
        platform::setError(error, zymImportError(CVZYMLibraryOpenError,
                                                 formatString(localizedString("The file name \"%@\" of a ZYM item is not a plain file name."),
                                                              zymItem->filename())));
        return nullptr;
    }
    // The name may differ from the one in the ZYM library, so the ZYM item is told what its file
    // is called here.
    zymItem->setImportedFilename(name);
    // A missing file is no error: the item is still made with its name and attributes, and the log
    // notes the absence. A copy that fails does end this item.
    if (zymExistsAt(source)) {
        if (!copyIntoLibrary(source, destination, error))
            return nullptr;
    } else {
        log(formatString(QStringLiteral("Original file \"%@\" does not exist"), source));
    }
    CVItem* item = CVItem::itemWithItemType(zymItem->corvaleItemType(), name, managedObjectContext());
    if (!item) {
        platform::setError(error, zymImportError(CVZYMLibraryOpenError, formatString(localizedString("The item \"%@\" could not be made."), name)));
        return nullptr;
    }
    addAttributesFromZYMItem(zymItem, item);
    // Lets importGroups() find the item again when it fills the groups.
    zymItem->setManagedObjectID(item->objectID());
    return item;
}

// Turns a ZYM note, a folder, into a note item with a single file: only the text file is copied,
// under the note's own name. "Ideas.txt", for example, becomes "Ideas.cvnote" when that name is
// free in the folder.
CVItem* CVZYMImportOperation::createNoteItemFromZYMItem(ZYMItem* zymItem, const QString& folder, platform::Error* error)
{
    if (!zymItem->isPlainFilename()) {
        platform::setError(error, zymImportError(CVZYMLibraryOpenError,
                                                 formatString(localizedString("The file name \"%@\" of a ZYM item is not a plain file name."),
                                                              zymItem->filename())));
        return nullptr;
    }
    const QString noteFolder = QDir(m_libraryFolder).filePath(zymItem->libraryFilename());
    const QString text = QDir(noteFolder).filePath(ZYMNoteTextName);
    const QString base = HSExtensions::stringSanitizedForFileName(HSExtensions::stringByDeletingPathExtension(zymItem->filename()));
    // With an empty base the name would be just the extension. It is left empty instead, and the
    // test below refuses it.
    const QString name = base.isEmpty() ? QString()
                                        : HSExtensions::makeFilenameUniqueInDirectory(base + QLatin1Char('.') + ZYMNoteExtension, folder);
    const QString destination = QDir(folder).filePath(name);
    if (name.isEmpty() || !HSExtensions::isPathInsideFolder(destination, folder)) {
        platform::setError(error, zymImportError(CVZYMLibraryOpenError,
                                                 formatString(localizedString("The file name \"%@\" of a ZYM item is not a plain file name."),
                                                              zymItem->filename())));
        return nullptr;
    }
    zymItem->setImportedFilename(name);
    if (zymExistsAt(text)) {
        if (!copyIntoLibrary(text, destination, error))
            return nullptr;
        // When the note's folder is displayed under a name other than its file name, the copy gets
        // its extension hidden as well.
        if (HSExtensions::fileDisplayName(noteFolder) != QFileInfo(noteFolder).fileName())
            HSExtensions::setExtensionHidden(true, destination);
    } else {
        log(formatString(QStringLiteral("Original file \"%@\" does not exist"), text));
    }
    CVItem* item = CVItem::itemWithItemType(1, name, managedObjectContext());
    if (!item) {
        platform::setError(error, zymImportError(CVZYMLibraryOpenError, formatString(localizedString("The item \"%@\" could not be made."), name)));
        return nullptr;
    }
    addAttributesFromZYMItem(zymItem, item);
    zymItem->setManagedObjectID(item->objectID());
    const QString attributesPath = QDir(noteFolder).filePath(ZYMNoteAttributesName);
    // Attributes are optional: if the file is missing, lies outside the ZYM library folder or
    // cannot be read, the note keeps what it was created with and still counts as imported.
    if (auto* note = dynamic_cast<CVNote*>(item); note && QFileInfo(attributesPath).isFile() && isInsideLibraryFolder(attributesPath)) {
        if (std::optional<CVNoteAttributes> attributes = ZYMArchiveReader::noteAttributesAtPath(attributesPath))
            note->setNoteAttributes(*attributes);
    }
    return item;
}

// Carries label, tags, rating and comments over to the new item. It relies on importLabels()
// having run; a label that cannot be found is logged and the item stays without one.
void CVZYMImportOperation::addAttributesFromZYMItem(ZYMItem* zymItem, CVItem* item)
{
    platform::ManagedObjectContext* context = managedObjectContext();
    if (ZYMCategory* category = zymItem->category()) {
        // A null ID means that no label was made for this category, so the context is not asked.
        auto* label = category->managedObjectID().isNull() ? nullptr
                                                           : dynamic_cast<CVLabel*>(context->objectWithID(category->managedObjectID()));
        if (label)
            item->setLabel(label);
        else
            log(formatString(QStringLiteral("Cannot find label for ZYM Category: %@"), category->description()));
    }
    QList<CVTag*> tags;
    for (const QString& name : zymItem->tags()) {
        if (name.isEmpty())
            continue;
        // Names that differ only in case lead to the same CVTag, so the list is checked to hold
        // each tag once.
        if (CVTag* tag = tagNamed(name); tag && !tags.contains(tag))
            tags << tag;
    }
    if (!tags.isEmpty())
        item->addTags(tags);
    item->setRating(zymItem->rating());
    if (!zymItem->comments().isEmpty())
        item->setComments(zymItem->comments());
}

// Makes the items of the library group and adds them in one go after the loop. The answer is false
// only on a cancel; items that fail are logged and left out.
bool CVZYMImportOperation::importItems(ZYMLibrary* zymLibrary)
{
    log(QStringLiteral("Importing Library Items"));
    const QList<ZYMItem*> items = zymLibrary->libraryGroup() ? zymLibrary->libraryGroup()->items() : QList<ZYMItem*>();
    const QList<ZYMItem*> deleted = zymLibrary->trashGroup() ? zymLibrary->trashGroup()->items() : QList<ZYMItem*>();
    // Deleted items are counted too, because importDeletedItems() reports progress through the
    // same delegate call. Failed items are counted but not reported: with 10 items, 2 deleted ones
    // and 1 failure, 12 are announced and 11 calls follow.
    const quint64 count = quint64(items.size() + deleted.size());
    tell([this, count](CVZYMImportOperationDelegate& d) { d.importOperationWillStartImportingItems(this, count); });
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    QList<CVItem*> made;
    for (ZYMItem* zymItem : items) {
        log(zymItem->description());
        if (isCancelled())
            return false;
        platform::Error error;
        CVItem* item = nullptr;
        if (zymItem->itemType() == 1) {
            zymItem->setCorvaleItemType(1);
            item = createNoteItemFromZYMItem(zymItem, manager.libraryFolderPathForType(1), &error);
        } else {
            // A file is typed by its content; one that is not there (or not typed) keeps its mapped type.
            const QString source = QDir(m_libraryFolder).filePath(zymItem->libraryFilename());
            if (zymItem->isPlainFilename() && zymExistsAt(source) && isInsideLibraryFolder(source)) {
                const int type = CVItemContentService::shared().itemTypeForFileAtPath(source);
                // An answer outside 1 to 7 is ignored and the mapped type stays. The type must be
                // settled by now, because it chooses the folder the file is copied to.
                if (type >= 1 && type <= 7)
                    zymItem->setCorvaleItemType(type);
            }
            item = createItemFromZYMItem(zymItem, manager.libraryFolderPathForType(zymItem->corvaleItemType()), &error);
        }
        if (item) {
            item->updateAbsoluteFilename();
            // A note shows its name without the extension, as new notes do.
            if (item->itemType() == 1)
                item->setExtensionHidden(true);
            made << item;
            tell([this](CVZYMImportOperationDelegate& d) { d.importOperationDidImportItem(this); });
        } else {
            log(error.description());
        }
    }
    log(QStringLiteral("Adding items to Library Group"));
    if (CVLibrary* library = threadedLibrary(); library && library->libraryGroup())
        library->libraryGroup()->addItems(made);
    return !isCancelled();
}

// Does the same for the ZYM trash, but copies straight into the trash folder whatever the item's
// type. The type is therefore not worked out from the file's content and the mapped one is kept.
bool CVZYMImportOperation::importDeletedItems(ZYMLibrary* zymLibrary)
{
    log(QStringLiteral("Importing Deleted Items"));
    CVLibrary* library = threadedLibrary();
    CVTrashFolder* trash = library ? library->trashFolder() : nullptr;
    const QString folder = trash ? trash->absoluteFilename() : QString();
    const QList<ZYMItem*> items = zymLibrary->trashGroup() ? zymLibrary->trashGroup()->items() : QList<ZYMItem*>();
    QList<CVItem*> made;
    for (ZYMItem* zymItem : items) {
        log(zymItem->description());
        if (isCancelled())
            return false;
        // Without a trash folder to copy into, no deleted item is made and the import goes on with
        // the groups.
        if (folder.isEmpty())
            break;
        platform::Error error;
        CVItem* item = zymItem->itemType() == 1 ? createNoteItemFromZYMItem(zymItem, folder, &error)
                                                : createItemFromZYMItem(zymItem, folder, &error);
        if (item) {
            made << item;
            tell([this](CVZYMImportOperationDelegate& d) { d.importOperationDidImportItem(this); });
        } else {
            log(error.description());
        }
    }
    log(QStringLiteral("Adding deleted items to trash folder"));
    if (trash) {
        // The items join the trash before their absolute file names are updated, whereas
        // importItems() updates first. These files lie in the trash folder and not in the folder
        // of their type.
        trash->addItems(made);
        for (CVItem* item : made) {
            item->updateAbsoluteFilename();
            if (item->itemType() == 1)
                item->setExtensionHidden(true);
        }
    }
    return !isCancelled();
}

// Makes the plain groups and fills them with items imported earlier; smart groups are left to
// importSmartGroups(). The groups are only collected here, and performImport() attaches them.
bool CVZYMImportOperation::importGroups(ZYMLibrary* zymLibrary, QList<platform::ManagedObject*>* groups)
{
    log(QStringLiteral("Importing Groups"));
    tell([this](CVZYMImportOperationDelegate& d) { d.importOperationDidStartImportingGroups(this); });
    platform::ManagedObjectContext* context = managedObjectContext();
    for (ZYMGroup* zymGroup : zymLibrary->groups()) {
        if (zymGroup->groupType() != ZYMGroup::ZYMPlainGroupType)
            continue;
        if (isCancelled())
            return false;
        log(zymGroup->description());
        auto* group = dynamic_cast<CVItemGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
        if (!group) {
            log(QStringLiteral("Failed"));
            continue;
        }
        group->setName(zymGroup->name());
        QList<CVItem*> members;
        for (ZYMItem* zymItem : zymGroup->items()) {
            if (isCancelled())
                return false;
            // An item that was not imported has a null ID; it is logged and left out of the group.
            // A repeated item is dropped without a log line, since it was found and is already a
            // member.
            auto* item = zymItem->managedObjectID().isNull() ? nullptr : dynamic_cast<CVItem*>(context->objectWithID(zymItem->managedObjectID()));
            if (item && !members.contains(item))
                members << item;
            else if (!item)
                log(formatString(QStringLiteral("Cannot find ZYM Item to add to group with name \"%@\": %@"), zymGroup->name(),
                                 zymItem->description()));
        }
        group->addItems(members);
        log(QStringLiteral("Imported"));
        *groups << group;
    }
    return true;
}

// Builds the stored form of one smart group rule. A rule whose value cannot be carried over is
// still made, only without a value; null means that the rule object itself could not be created.
platform::ManagedObject* CVZYMImportOperation::savedRuleValueFromZYMRuleValue(ZYMRuleValue* zymRule)
{
    platform::ManagedObjectContext* context = managedObjectContext();
    platform::ManagedObject* rule = context->insertNewObjectForEntityForName(QStringLiteral("RuleValue"));
    if (!rule)
        return nullptr;
    const QString key = zymRule->corvaleKeyString();
    const int valueType = zymRule->corvaleValueType();
    rule->setValueForKey(key, QStringLiteral("keyString"));
    rule->setValueForKey(valueType, QStringLiteral("valueType"));
    rule->setValueForKey(int(zymRule->corvaleConditionType()), QStringLiteral("conditionType"));
    QVariant stored;
    // The two programs number item types differently, so the number is mapped and not copied.
    if (key == QLatin1String("itemType")) {
        stored = ZYMItem::corvaleItemTypeForZYMItemType(zymRule->value().toInt());
    } else if (key == QLatin1String("label")) {
        // A label rule keeps the label's identifier as its value.
        rule->setValueForKey(QStringLiteral("label"), QStringLiteral("savedValueKey"));
        // Here the rule's value is the category object itself. Its ID leads to the label made by
        // importLabels(), which must have run before.
        auto* category = dynamic_cast<ZYMCategory*>(platform::toObject(zymRule->value()));
        auto* label = category && !category->managedObjectID().isNull()
                          ? dynamic_cast<CVLabel*>(context->objectWithID(category->managedObjectID()))
                          : nullptr;
        if (label)
            stored = label->identifier();
        else
            log(formatString(QStringLiteral("Cannot find label for ZYM Category: %@"), zymRule->value().toString()));
    } else if (valueType == 1 || valueType == 2 || (valueType >= 6 && valueType <= 9)) {
        // Plain values only: an archived object of the predecessor never enters the store.
        if (!platform::toObject(zymRule->value()))
            stored = zymRule->value();
    }
    // Nothing is stored when no value was found: a label that is missing, a value that is an
    // object, or a value type the branches above do not take, such as 3 with an ordinary key.
    if (stored.isValid() && !stored.isNull())
        rule->setValueForKey(platform::KeyedArchiver::archivedDataWithRootObject(stored), QStringLiteral("value"));
    return rule;
}

// Makes a rule set, its rules and a group for each ZYM smart group, and appends the groups to the
// list that importGroups() began.
bool CVZYMImportOperation::importSmartGroups(ZYMLibrary* zymLibrary, QList<platform::ManagedObject*>* groups)
{
    log(QStringLiteral("Importing Smart Groups"));
    platform::ManagedObjectContext* context = managedObjectContext();
    for (ZYMGroup* zymGroup : zymLibrary->groups()) {
        auto* zymSmartGroup = dynamic_cast<ZYMSmartGroup*>(zymGroup);
        // Both the type number and the class have to agree, because the rule set is read through
        // the cast pointer.
        if (zymGroup->groupType() != ZYMGroup::ZYMSmartGroupType || !zymSmartGroup)
            continue;
        if (isCancelled())
            return false;
        log(zymGroup->description());
        platform::ManagedObject* ruleSet = context->insertNewObjectForEntityForName(QStringLiteral("RuleSet"));
        auto* group = dynamic_cast<CVSmartGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
        if (!ruleSet || !group) {
            log(QStringLiteral("Failed"));
            continue;
        }
        // A group without a rule set gets an empty one with matchAll false.
        ruleSet->setValueForKey(zymSmartGroup->ruleSet() && zymSmartGroup->ruleSet()->matchAll(), QStringLiteral("matchAll"));
        int order = 0;
        const QList<ZYMRuleValue*> rules = zymSmartGroup->ruleSet() ? zymSmartGroup->ruleSet()->ruleValues() : QList<ZYMRuleValue*>();
        for (ZYMRuleValue* zymRule : rules) {
            platform::ManagedObject* rule = savedRuleValueFromZYMRuleValue(zymRule);
            if (!rule) {
                log(formatString(QStringLiteral("Smart Group Rule Creation failed for ZYM Rule Value: %@"), zymRule->description()));
                continue;
            }
            // The counter moves only for rules that were made, so the order has no gaps: if the
            // second of three fails, the others get 0 and 1.
            rule->setValueForKey(order++, QStringLiteral("ruleOrder"));
            log(formatString(QStringLiteral("Created Rule Value: %@"), zymRule->description()));
            rule->setManagedValueForKey(platform::fromObject(ruleSet), QStringLiteral("ruleSet"));
        }
        group->setName(zymGroup->name());
        group->setRuleSet(ruleSet);
        log(QStringLiteral("Imported"));
        *groups << group;
    }
    return true;
}

// File change checks are suspended before anyone hears of the start and before the first file is
// copied. m_suspended records it for finishOnMainThread().
void CVZYMImportOperation::reportStart()
{
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self] {
        CVFileChangeService::shared().suspendFileChangeChecks();
        m_suspended = true;
        if (m_delegate)
            m_delegate->importOperationDidStart(this);
        platform::NotificationCenter::defaultCenter().postNotificationName(
            CVLibraryImportNotifications::CVLibraryImportOperationDidStartNotification, this);
    });
}

// Shared by the three end reports, which call it inside their main-thread block, after main() has
// saved or rolled back. The library is refreshed while file change checks are still off. Clearing
// m_suspended makes sure that one suspension is lifted just once.
void CVZYMImportOperation::finishOnMainThread()
{
    CVLibraryManager::sharedManager().refreshLibrary();
    if (m_suspended) {
        m_suspended = false;
        CVFileChangeService::shared().unsuspendFileChangeChecks();
    }
}

// The delegate hears of the error first, before the library is refreshed and checks resume; the
// end notification comes last. Its name is the same for all three outcomes, so it does not tell an
// observer how the import went.
void CVZYMImportOperation::reportError(const platform::Error& error)
{
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self, error] {
        if (m_delegate)
            m_delegate->importOperationDidEncounterError(this, error);
        util::logLine(formatString(QStringLiteral("%@\n%@"), error.description(), error.localizedFailureReason()));
        finishOnMainThread();
        platform::NotificationCenter::defaultCenter().postNotificationName(
            CVLibraryImportNotifications::CVLibraryImportOperationDidEndNotification, this);
    });
}

// Unlike reportError(), this refreshes the library before calling the delegate, which therefore
// finds the rolled-back state in place.
void CVZYMImportOperation::reportCancellation()
{
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self] {
        finishOnMainThread();
        if (m_delegate)
            m_delegate->importOperationDidCancel(this);
        platform::NotificationCenter::defaultCenter().postNotificationName(
            CVLibraryImportNotifications::CVLibraryImportOperationDidEndNotification, this);
    });
}

// After a successful import the observers are notified before the delegate, so
// importOperationDidEnd() is the last call made.
void CVZYMImportOperation::reportEnd()
{
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self] {
        finishOnMainThread();
        platform::NotificationCenter::defaultCenter().postNotificationName(
            CVLibraryImportNotifications::CVLibraryImportOperationDidEndNotification, this);
        if (m_delegate)
            m_delegate->importOperationDidEnd(this);
    });
}
