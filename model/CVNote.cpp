/*
 * Creates notes as a package on disk plus an item in the store, and keeps each note's view state.
 * Both public creators end in insertNote, which chooses the directory, writes the file, inserts
 * the item and then joins it to its groups. The view state has two forms, the decoded value in
 * m_noteAttributes and the archive in the store, and reading prefers the decoded one.
 */
#include "model/CVNote.h"

#include "model/CVFolder.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVNoteFile.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/data/FileManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/CVStringExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>

CVNote::CVNote() = default;
CVNote::~CVNote() = default;

CVNote* CVNote::insertNote(const QString& name, const platform::AttributedString& text, CVGroup* group,
                           platform::ManagedObjectContext* context, platform::Error* error)
{
    // Without a context the shared manager supplies both the library and the context;
    // noteWithString comes this way when it has no group.
    CVLibraryManager& manager = context ? CVLibraryManager::managerForContext(context) : CVLibraryManager::sharedManager();
    CVLibrary* library = manager.library();
    if (!context)
        context = manager.managedObjectContext();
    if (!context) {
        platform::setError(error, platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), 4,
                                                        platform::localizedString("No library is open."),
                                                        platform::localizedString("Open a library and try again.")));
        return nullptr;
    }
    auto* folder = dynamic_cast<CVFolder*>(group);
    // The cast is null for a missing group as well as for one that is no folder, so both cases use
    // the notes folder.
    const QString directory = folder ? folder->absoluteFilename() : manager.libraryFolderPathForType(CVNoteItemType);
    const QString filename =
        HSExtensions::makeFilenameUniqueInDirectory(name + QLatin1Char('.') + CVLibrary::CVNoteFileExtension, directory);
    // An empty directory must not reach the concatenation, which would give a path at the file
    // system root such as "/New Note.cvnote". Cleaning resolves ".." parts before the check that
    // the path lies inside the library.
    const QString path = directory.isEmpty() || filename.isEmpty() ? QString() : QDir::cleanPath(directory + QLatin1Char('/') + filename);
    if (path.isEmpty() || !manager.isPathInsideLibraryFolder(path)) {
        platform::setError(error, platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), 4,
                                                        platform::localizedString("The note has no place in the library."),
                                                        platform::formatString(platform::localizedString("The folder %@ is not inside the library."), directory)));
        return nullptr;
    }
    // The file first: a note whose file cannot be written never enters the library.
    CVNoteFile file;
    file.setNoteText(text);
    platform::Error writeError;
    if (!file.writeToFile(path, &writeError)) {
        util::logLine(platform::formatString(QStringLiteral("Unable to save note to %@"), path));
        platform::setError(error, writeError);
        return nullptr;
    }
    auto* note = dynamic_cast<CVNote*>(CVItem::itemWithItemType(CVNoteItemType, filename, context));
    // The file already exists here, so it is removed again when no item can be made for it.
    if (!note) {
        platform::FileManager::defaultManager().removeItem(path);
        return nullptr;
    }
    context->obtainPermanentIDsForObjects({note});
    if (group && group->canAcceptNewItems())
        group->addItemsObject(note);
    if (library) {
        // The comparison keeps a note made directly in the library group from being added to it
        // twice.
        if (CVLibraryGroup* libraryGroup = library->libraryGroup(); libraryGroup && libraryGroup != group)
            libraryGroup->addItemsObject(note);
    }
    note->updateAbsoluteFilename();
    note->setExtensionHidden(true);
    return note;
}

CVNote* CVNote::noteItemInGroup(CVGroup* group, platform::ManagedObjectContext* context)
{
    // No error is passed on, so callers learn of a failure only from the null result.
    return insertNote(CVNoteFile::nameOfNewNote(), platform::AttributedString(), group, context);
}

CVNote* CVNote::noteWithString(const QString& string, CVGroup* group, platform::Error* error)
{
    QString name = string.isEmpty() ? QString() : CVExtensions::generateFilename(string);
    // Covers both an empty string and a text from which no filename could be made.
    if (name.isEmpty())
        name = CVNoteFile::nameOfNewNote();
    return insertNote(name, platform::AttributedString(string, CVNoteFile::defaultNoteAttributes()), group,
                      group ? group->managedObjectContext() : nullptr, error);
}

std::optional<CVNoteAttributes> CVNote::noteAttributes() const
{
    // Once setNoteAttributes has run on this object its value wins, and the archive is not decoded
    // again.
    if (m_noteAttributes)
        return m_noteAttributes;
    return CVNoteAttributes::fromArchivedData(noteAttributesData());
}

void CVNote::setNoteAttributes(const CVNoteAttributes& attributes)
{
    willChangeValueForKey(NoteAttributesKey);
    m_noteAttributes = attributes;
    didChangeValueForKey(NoteAttributesKey);
    // The archive is stored under its own key, outside the notification pair for the decoded
    // value. A failed archiving stores empty data, which reads back as no attributes.
    setManagedValueForKey(attributes.archivedData(), NoteAttributesDataKey);
}

QByteArray CVNote::noteAttributesData() const
{
    return managedValueForKey(NoteAttributesDataKey).toByteArray();
}

bool CVNote::isEmptyAndUnchanged() const
{
    if (isEncrypted())
        return false;
    if (CVFolder* current = folder(); current && current->isTrashFolder())
        return false;
    const QString path = absoluteFilename();
    // A missing package would read as empty text, so without this test a lost file with the
    // default name would pass for an untouched note.
    if (path.isEmpty() || !platform::FileManager::defaultManager().fileExists(path))
        return false;
    return CVNoteFile::noteFileAtPathIsEmpty(path);
}
