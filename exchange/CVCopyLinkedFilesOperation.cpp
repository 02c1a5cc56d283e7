/*
 * Replaces library links with copies of the files they lead to, and on request moves the originals
 * to the Trash. The run announces its start, takes the items one by one and finishes with either a
 * cancel or an end message; a failed item is reported and the next one is tried. Originals are
 * collected during the loop and go only after it, once the library has been saved. Delegate calls
 * and updates of the main context's items run on the main thread while the job waits.
 */
#include "exchange/CVCopyLinkedFilesOperation.h"

#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/Uuid.h"
#include "platform/data/FileManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <exception>

namespace {

const QString ItemsKey = QStringLiteral("items");

// QFileInfo::exists follows links and answers false for a link whose target is gone, so the second
// test is what finds a dangling link.
bool existsWithoutFollowing(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString joined(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

} // namespace

// The operation has to be owned by a shared pointer, because later steps call shared_from_this,
// which throws on an object that is not.
std::shared_ptr<CVCopyLinkedFilesOperation>
CVCopyLinkedFilesOperation::copyLinkedFilesOperationWithItemIDs(const QList<platform::ManagedObjectID>& itemIDs,
                                                                CVCopyLinkedFilesOperationDelegate* delegate)
{
    return std::make_shared<CVCopyLinkedFilesOperation>(itemIDs, delegate);
}

CVCopyLinkedFilesOperation::CVCopyLinkedFilesOperation(const QList<platform::ManagedObjectID>& itemIDs,
                                                       CVCopyLinkedFilesOperationDelegate* delegate)
    : m_itemIDs(itemIDs), m_delegate(delegate)
{
}

QString CVCopyLinkedFilesOperation::operationClassName() const { return QStringLiteral("CVCopyLinkedFilesOperation"); }

// For /lib/a/photo.jpg this gives .photo.jpg.cvtmpfile, a bare name without the folder.
QString CVCopyLinkedFilesOperation::temporaryNameForLinkFile(const QString& linkPath)
{
    return platform::formatString(".%@.cvtmpfile", QFileInfo(linkPath).fileName());
}

void CVCopyLinkedFilesOperation::tellDelegate(const std::function<void(CVCopyLinkedFilesOperationDelegate&)>& call)
{
    if (!m_delegate)
        return;
    // The operation stays alive for the call even when its queue lets go of it meanwhile.
    std::shared_ptr<platform::Operation> self = shared_from_this();
    // The delegate is tested again on the main thread, since it may have been cleared while the
    // call was waiting its turn. The first test only saves the trip.
    platform::MainThread::performAndWait([this, self, call] {
        if (m_delegate)
            call(*m_delegate);
    });
}

void CVCopyLinkedFilesOperation::informDelegateDidEncounterError(const platform::Error& error, const QString& itemName)
{
    util::logLine(platform::formatString("Error copying linked file %@: %@", itemName, error.localizedDescription()));
    tellDelegate([this, error, itemName](CVCopyLinkedFilesOperationDelegate& delegate) {
        delegate.copyLinkedFilesOperationDidEncounterError(this, error, itemName);
    });
}

// An exception abandons the remaining items and the move to the Trash, is reported with an empty
// item name, and is still followed by the closing message.
void CVCopyLinkedFilesOperation::main()
{
    tellDelegate([this](CVCopyLinkedFilesOperationDelegate& delegate) { delegate.copyLinkedFilesOperationDidStart(this); });
    try {
        performCopy();
    } catch (const std::exception& exception) {
        util::logLine(platform::formatString("Exception copying linked files: %@", QString::fromUtf8(exception.what())));
        informDelegateDidEncounterError(platform::Error::make(CVCopyLinkedFilesErrorDomain, CopyExceptionError,
                                                              QString::fromUtf8(exception.what())),
                                        QString());
    }
    if (isCancelled())
        tellDelegate([this](CVCopyLinkedFilesOperationDelegate& delegate) { delegate.copyLinkedFilesOperationDidCancel(this); });
    else
        tellDelegate([this](CVCopyLinkedFilesOperationDelegate& delegate) { delegate.copyLinkedFilesOperationDidEnd(this); });
}

void CVCopyLinkedFilesOperation::performCopy()
{
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    QStringList originals;
    // Originals that an item which stays linked still leads to never go to the trash.
    QSet<QString> stillLinked;
    // A cancel is noticed between items, so one that has begun is finished or undone first.
    for (const platform::ManagedObjectID& itemID : m_itemIDs) {
        if (isCancelled())
            break;
        auto* item = dynamic_cast<CVItem*>(context->existingObjectWithID(itemID));
        if (!item || item->isDeleted())
            continue;
        // An ordinary item of the library has nothing to bring in.
        if (!item->isAlias())
            continue;
        // Taken before the copy, so the messages and the list of failures use the name the item
        // had at the start.
        const QString name = item->name();
        tellDelegate([this, name](CVCopyLinkedFilesOperationDelegate& delegate) {
            delegate.copyLinkedFilesOperationWillCopyItemWithName(this, name);
        });
        QString original;
        platform::Error error;
        if (!copyItem(item, &original, &error)) {
            // copyItem fills in the original before its first check, so it is known for most
            // failures too. If two items lead to /pics/a.jpg and only the first is copied, the
            // path is in both lists and the file stays. Cleaned paths make /pics/./a.jpg count as
            // the same file.
            if (!original.isEmpty())
                stillLinked.insert(QDir::cleanPath(original));
            m_failedItemNames << name;
            informDelegateDidEncounterError(error, name);
            continue;
        }
        tellDelegate([this](CVCopyLinkedFilesOperationDelegate& delegate) { delegate.copyLinkedFilesOperationDidCopyItem(this); });
        // Several items may lead to one original, which should be moved only once.
        if (m_removeOriginals && !originals.contains(QDir::cleanPath(original)))
            originals << QDir::cleanPath(original);
    }
    // After a cancel no original is moved, not even those of items already copied.
    if (!m_removeOriginals || isCancelled())
        return;
    QStringList toTrash;
    for (const QString& original : originals)
        if (!stillLinked.contains(original))
            toTrash << original;
    if (!toTrash.isEmpty())
        saveMainContextAndTrash(toTrash);
}

// Swaps the link for a copy in three steps: copy under a hidden name, move the link aside, move
// the copy to the link's name. A failure at any step cleans up the partial copy and tries to leave
// the link where it was.
bool CVCopyLinkedFilesOperation::copyItem(CVItem* item, QString* original, platform::Error* error)
{
    platform::FileManager& files = platform::FileManager::defaultManager();
    const QString link = item->libraryAbsoluteFilename();
    const QString target = item->absoluteFilename();
    *original = target;
    const QString folder = QFileInfo(link).path();
    // Refuses an item with no target, one whose target is the link file itself, and one whose
    // target is gone. In the second case the copy would only duplicate the link.
    if (target.isEmpty() || QDir::cleanPath(target) == QDir::cleanPath(link) || !existsWithoutFollowing(target)) {
        platform::Error missing = platform::Error::make(
            platform::FileManager::ErrorDomain, 4,
            platform::formatString(platform::localizedString("The original file of \"%@\" cannot be found."), item->name()));
        missing.setFilePath(target);
        platform::setError(error, missing);
        return false;
    }

    // The copy is complete under a hidden name before the link makes way for it.
    const QString partial = joined(folder, platform::formatString(".%@.%@.partial", platform::Uuid::createString(),
                                                                  QFileInfo(link).fileName()));
    // The link has not been touched yet, so a failure costs nothing but the partial file. Its
    // removal is attempted without checking, as there may be none.
    if (!HSExtensions::workaroundCopyItemAtPath(target, partial, error)) {
        files.removeItem(partial);
        return false;
    }
    QString aside = joined(folder, temporaryNameForLinkFile(link));
    // The fixed name may already be taken in this folder, in which case a free one is used rather
    // than overwriting what is there.
    if (existsWithoutFollowing(aside))
        aside = joined(folder, HSExtensions::makeFilenameUniqueInDirectory(temporaryNameForLinkFile(link), folder));
    // Kept in its own variable so that the log line has the reason even when the caller passed no
    // error.
    platform::Error moveError;
    if (!files.moveItem(link, aside, &moveError)) {
        util::logLine(platform::formatString("Unable to move file at path while copying linked files %@: %@", link,
                                             moveError.localizedDescription()));
        files.removeItem(partial);
        platform::setError(error, moveError);
        return false;
    }
    // The link's name is empty at this moment. If the copy cannot take it, the link is moved back
    // so that the item still leads to its original; should that fail too, the link remains under
    // the aside name and the log tells where.
    if (!files.moveItem(partial, link, error)) {
        files.removeItem(partial);
        platform::Error restoreError;
        if (!files.moveItem(aside, link, &restoreError))
            util::logLine(platform::formatString("Unable to move file at path while copying linked files %@: %@", aside,
                                                 restoreError.localizedDescription()));
        return false;
    }

    // The item of the main context becomes an ordinary item of the library; this hand-over is not
    // abandoned on a cancel, since the file has already changed under it.
    const platform::ManagedObjectID itemID = item->objectID();
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([self, itemID] {
        // The main context has its own object for the item, apart from the one this job holds. It
        // may be gone by now, and then there is nothing to update.
        if (CVItem* shown = liveMainContextObjectWithID<CVItem>(itemID)) {
            shown->updateAbsoluteFilename();
            shown->updateIconImage();
        }
    });
    item->updateAbsoluteFilename();
    platform::Error removeError;
    // The copy is already in place, so a leftover link file is only logged and the item still
    // counts as copied.
    if (!files.removeItem(aside, &removeError))
        util::logLine(platform::formatString("Unable to remove file at path while copying linked files %@: %@", aside,
                                             removeError.localizedDescription()));
    return true;
}

// Answers false when the originals were not touched at all, and true once the loop has run, even
// if some of them could not be moved.
bool CVCopyLinkedFilesOperation::saveMainContextAndTrash(const QStringList& originals)
{
    // The items must point at their copies in the saved library before their originals go.
    // The hand-over owns what it writes: it may still run after a cancel has ended the wait.
    struct Outcome {
        bool saved = false;
        QString libraryFolder;
    };
    auto outcome = std::make_shared<Outcome>();
    // No object IDs are passed; the hand-over serves only to save the library and fetch its
    // folder.
    const bool applied = handOverObjectIDs({}, [outcome](const ObjectIDSets&) {
        CVLibraryManager& manager = CVLibraryManager::sharedManager();
        // Stays false when no library is open, which keeps the originals in place.
        outcome->saved = manager.library() && manager.saveLibrary();
        outcome->libraryFolder = manager.libraryFolderPath();
    });
    // The order of the tests matters: if the hand-over was not applied it may still be writing the
    // outcome, so the outcome must not be read then.
    if (!applied || !outcome->saved || isCancelled())
        return false;
    const QString libraryFolder = outcome->libraryFolder;
    for (const QString& original : originals) {
        // A link that led into the library leads to another item's file, which stays.
        if (!libraryFolder.isEmpty() && HSExtensions::pathHasPrefix(original, libraryFolder)) {
            util::logLine(platform::formatString("Not moving a file inside the library to Trash %@", original));
            continue;
        }
        platform::Error error;
        // One failure does not stop the rest, and only files really moved are recorded. Cancelling
        // is not checked inside this loop, so once begun it goes through the whole list.
        if (HSExtensions::moveItemAtPathToTrash(original, &error))
            m_trashedOriginals << original;
        else
            util::logLine(platform::formatString("Error moving item at path to Trash %@: %@", original,
                                                 error.localizedDescription()));
    }
    return true;
}
