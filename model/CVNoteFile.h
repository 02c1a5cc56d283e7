#pragma once

#include "platform/core/Error.h"
#include "platform/data/FileWrapper.h"
#include "platform/text/AttributedString.h"

#include <QString>
#include <QVariantMap>

namespace platform {
class UndoManager;
}

// The file of a note: a package in the RTFD format ("TXT.rtf" and the attachments beside it), read and
// written only through the attributed-string RTFD conversion. A new file gets its extension hidden; a
// rewritten one keeps its creation date and whether its extension is hidden.
//
// It also tells untouched new notes.
class CVNoteFile {
public:
    static inline const QString DefaultNoteFontNameKey = QStringLiteral("DefaultNoteFontName");
    static inline const QString DefaultNoteFontSizeKey = QStringLiteral("DefaultNoteFontSize");
    static inline const QString DefaultNoteTextColorKey = QStringLiteral("DefaultNoteTextColor");

    // The name of new notes, "New Note", localised.
    static QString nameOfNewNote();
    // Whether the file at path is a note nobody has written into yet: its extension is "cvnote", its
    // name begins with nameOfNewNote() and its text is empty.
    static bool noteFileAtPathIsEmpty(const QString& path);
    // The attributes of the text of new notes: the font the settings name (the user font of 12 points
    // when no such font exists) and the text colour when one is set.
    static QVariantMap defaultNoteAttributes();

    // An empty note.
    CVNoteFile() = default;
    // The note at path; a package that cannot be read gives empty text (and a log line).
    explicit CVNoteFile(const QString& path);

    // A copy of the text only: no document attributes, no undo manager.
    CVNoteFile copy() const;

    const platform::AttributedString& noteText() const { return m_noteText; }
    // Registers the undo that sets the current text back first, when there is an undo manager.
    void setNoteText(const platform::AttributedString& text);
    const QVariantMap& documentAttributes() const { return m_documentAttributes; }
    void setDocumentAttributes(const QVariantMap& attributes) { m_documentAttributes = attributes; }
    platform::UndoManager* undoManager() const { return m_undoManager; }
    void setUndoManager(platform::UndoManager* undoManager) { m_undoManager = undoManager; }

    // Writes a package atomically, then gives it its attributes (above). False when the write failed;
    // the old file is then left as it was.
    static bool writeFileWrapper(const platform::FileWrapper& wrapper, const QString& path, platform::Error* error = nullptr);
    // The whole text as a package without document attributes.
    bool writeToFile(const QString& path, platform::Error* error = nullptr) const;

private:
    platform::AttributedString m_noteText;
    QVariantMap m_documentAttributes;
    platform::UndoManager* m_undoManager = nullptr;
};
