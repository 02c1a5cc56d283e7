#pragma once

#include "model/CVItem.h"
#include "model/CVNoteAttributes.h"
#include "platform/text/AttributedString.h"

#include <optional>

// A note: an item of type 1, kept as a rich-text package, with the note's own attributes
// ("noteAttributesData" and its transient decoded form "noteAttributes") for the note editor.
//
// noteItemInGroup and noteWithString write the file before inserting the note, so a file that cannot be
// written leaves no item.
class CVNote : public CVItem {
public:
    static inline const QString NoteAttributesDataKey = QStringLiteral("noteAttributesData");
    static inline const QString NoteAttributesKey = QStringLiteral("noteAttributes");

    CVNote();
    ~CVNote() override;

    // A new empty note in group: its file, "New Note" made unique, is written in the folder's directory
    // when group is a folder, else in the notes folder; it joins group when the group takes new items,
    // and the library group. Null, with nothing left behind, when the file cannot be written.
    static CVNote* noteItemInGroup(CVGroup* group, platform::ManagedObjectContext* context);
    // A note holding a plain string in the default note attributes, named after the start of its text.
    // Null, with a log line, error set and nothing left behind, when its file cannot be written.
    static CVNote* noteWithString(const QString& string, CVGroup* group, platform::Error* error = nullptr);

    // The view state: the value last set, else decoded from the store (nothing when there is no data or
    // the data is damaged; the decoded value is not kept).
    std::optional<CVNoteAttributes> noteAttributes() const;
    // Keeps the value and stores its archive.
    void setNoteAttributes(const CVNoteAttributes& attributes);
    QByteArray noteAttributesData() const;

    // Whether the note is still as New Note made it: not encrypted, not in the trash, its file there,
    // carrying the default name and no text.
    bool isEmptyAndUnchanged() const;

private:
    static CVNote* insertNote(const QString& name, const platform::AttributedString& text, CVGroup* group,
                              platform::ManagedObjectContext* context, platform::Error* error = nullptr);

    std::optional<CVNoteAttributes> m_noteAttributes;
};
