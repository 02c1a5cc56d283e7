#pragma once

#include <QtGlobal>

// What stands in the way of a copy node at its destination; 0 is no conflict.
enum CVFileCopyConflictType : quint64 {
    CVFileCopyNoConflict = 0,
    // Something of the same kind that can be deleted (a file over a file, a folder over a directory).
    CVFileCopyConflictExistingDeletable = 1,
    // A file would replace a directory.
    CVFileCopyConflictFileOverDirectory = 2,
    // A folder would replace a file or a file package.
    CVFileCopyConflictFolderOverFile = 3,
    // What is at the destination cannot be deleted.
    CVFileCopyConflictNotDeletable = 4,
    // A file with the same contents already has that name in the item type's folder.
    CVFileCopyConflictSameContents = 5,
    // The file is already in the library (link imports).
    CVFileCopyConflictAlreadyInLibrary = 6,
};

// Codes 2, 3, 4 and 6 cannot be resolved by replacing.
inline bool isIrresolvableFileCopyConflict(quint64 type)
{
    return type == CVFileCopyConflictFileOverDirectory || type == CVFileCopyConflictFolderOverFile ||
           type == CVFileCopyConflictNotDeletable || type == CVFileCopyConflictAlreadyInLibrary;
}
