/*
 * Describes the note format, makes the editor and the preferences controller, and turns pasted or
 * plain text into new note packages. A pasteboard import uses two methods that accept the same
 * three types: suggestedNameForDataOfType() gives the file name and writeDataOfType() writes the
 * package. textFileWriter() joins naming and writing for a plain string in a function that can run
 * later. Packages made either way have their extension hidden.
 */
#include "content/NotePlugIn/CVNotePlugIn.h"

#include "content/NotePlugIn/CVNotePlugInPrefsController.h"
#include "content/NotePlugIn/CVNoteEditor.h"
#include "content/TextPlugIn/CVTextPlugIn.h"
#include "model/CVNoteFile.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "util/CVStringExtensions.h"
#include "util/StringExtensions.h"

#include <QDir>
#include "content/core/CVTextExportFormats.h"
#include "platform/core/LocalizedString.h"
#include "platform/data/FileTypes.h"

CVPlugInFormatList CVNotePlugIn::supportedFileFormats()
{
    return {std::make_shared<CVPlugInFormat>(QStringList{QStringLiteral("cvnote"), platform::FileTypes::Note},
                                             platform::localizedString(QStringLiteral("Corvale Note")),
                                             classIdentifier(), 1)};
}

CVPlugInFormatList CVNotePlugIn::exportableFileFormats()
{
    if (m_exportFormats.isEmpty())
        m_exportFormats = CVTextExportFormats();
    return m_exportFormats;
}

CVPlugInEditor* CVNotePlugIn::editorForItem(CVItem* item)
{
    return new CVNoteEditor(item, this);
}

QString CVNotePlugIn::suggestedNameForDataOfType(const QString& type, platform::Pasteboard& pasteboard)
{
    QString text;
    if (type == platform::PasteboardType::Rtf || type == platform::PasteboardType::Rtfd) {
        platform::AttributedString rich;
        // If the rich text cannot be read, text stays empty and the name falls back to that of a
        // new note. An empty result is kept for types that are not taken at all.
        if (CVTextPlugIn::attributedStringFromPasteboard(type, pasteboard, &rich))
            text = rich.string().trimmed();
    } else if (type == platform::PasteboardType::String) {
        text = pasteboard.stringForType(type);
    } else {
        return QString();
    }
    QString name = CVExtensions::generateFilename(text);
    if (name.isEmpty())
        name = CVNoteFile::nameOfNewNote();
    return name + QStringLiteral(".cvnote");
}

bool CVNotePlugIn::writeDataOfType(const QString& type, platform::Pasteboard& pasteboard, const QString& path)
{
    platform::AttributedString text;
    if (type == platform::PasteboardType::Rtf || type == platform::PasteboardType::Rtfd) {
        // Rich text brings its own attributes, while a plain string has none and is given the
        // default note attributes below.
        if (!CVTextPlugIn::attributedStringFromPasteboard(type, pasteboard, &text))
            return false;
    } else if (type == platform::PasteboardType::String) {
        text = platform::AttributedString(pasteboard.stringForType(type), CVNoteFile::defaultNoteAttributes());
    } else {
        return false;
    }
    CVNoteFile note;
    note.setNoteText(text);
    if (!note.writeToFile(path))
        return false;
    // Set after the write, because the flag belongs to the file on disk, which must exist first.
    platform::FileAttributes hidden;
    hidden.extensionHidden = true;
    platform::FileManager::defaultManager().setAttributes(hidden, path);
    return true;
}

// The returned function owns copies of the text, attributes and fallback name, so it does not
// depend on this plug-in object or on later changes to the settings. It gives back the name of the
// file it made, or an empty string when the note could not be written.
CVPlugIn::TextFileWriter CVNotePlugIn::textFileWriter(const QString& text)
{
    // The note's look and fallback name are the settings' of now, read here on the main thread.
    return [text, attributes = CVNoteFile::defaultNoteAttributes(), fallback = CVNoteFile::nameOfNewNote()](
               const QString& folder, QString* error) -> QString {
        QString name = CVExtensions::generateFilename(text);
        if (name.isEmpty())
            name = fallback;
        // The name is cleaned with its extension on, so the result is the complete file name: "Buy
        // milk" is passed in as "Buy milk.cvnote".
        name = HSExtensions::stringSanitizedForFileName(name + QStringLiteral(".cvnote"));
        const QString path = QDir(folder).filePath(name);
        CVNoteFile note;
        note.setNoteText(platform::AttributedString(text, attributes));
        platform::Error failure;
        if (name.isEmpty() || !note.writeToFile(path, &failure)) {
            if (error)
                *error = failure.localizedDescription();
            platform::FileManager::defaultManager().removeItem(path);
            return QString();
        }
        platform::FileAttributes hidden;
        hidden.extensionHidden = true;
        platform::FileManager::defaultManager().setAttributes(hidden, path);
        // Only the name is returned, not the path, as the caller supplied the folder.
        return name;
    };
}

CVPlugInPrefsViewController* CVNotePlugIn::prefsViewController() { return new CVNotePlugInPrefsController; }
