#pragma once

#include "model/CVNoteAttributes.h"
#include "platform/core/Object.h"
#include "platform/data/ArchiveCoding.h"

// How a predecessor (ZYM) note was last viewed: the root object of the note folder's "NoteAttributes"
// archive. Its values bear the names of the program's note attributes, which the import fills from them.
class ZYMNoteAttributes : public platform::Object {
public:
    static inline const QString ClassName = QStringLiteral("ZYMNoteAttributes");

    QString className() const override { return ClassName; }

    // The eight values; without an archive they are the defaults (version 1000, white, no ruler, zero
    // rectangles and ranges, no typing attributes).
    CVNoteAttributes values;

    // The program's note attributes with the eight values copied by name (the zoom stays the default).
    CVNoteAttributes noteAttributes() const;

    static platform::ArchiveCoding archiveCoding();
};
