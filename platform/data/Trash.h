#pragma once

#include "platform/core/Error.h"

#include <QString>

namespace platform {

// The desktop's trash as freedesktop.org lays it out: the home trash
// ($XDG_DATA_HOME/Trash) for items on its file system, the top-directory trash (.Trash/$uid or
// .Trash-$uid) for items on other file systems. Items are moved, never copied across file systems.
class Trash {
public:
    // Moves the item into the trash with its .trashinfo record; a name already in the trash gets a
    // number ("Report.2.pdf"). resultPath receives the item's path inside the trash.
    static bool moveToTrash(const QString& path, QString* resultPath = nullptr, Error* error = nullptr);
    // Whether path lies inside a trash's "files" folder (the trashed items and everything in them).
    static bool isInTrash(const QString& path);
    // The home trash folder ($XDG_DATA_HOME/Trash).
    static QString homeTrash();
};

} // namespace platform
