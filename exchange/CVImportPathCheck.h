#pragma once

#include <QString>

// The one rule every way of handing paths to an import follows (opened files, the session-bus services,
// Import Folders, the import job itself): nothing inside the open library's folder is imported as a new
// file, and no folder that holds the library folder is imported at all, which would copy the library
// into itself (and, as a move, take it apart). Both paths are compared with their links resolved.
class CVImportPathCheck {
public:
    enum class Refusal {
        None,
        // The path lies inside the library folder.
        InsideLibraryFolder,
        // The path is the library folder or a folder holding it.
        HoldsLibraryFolder,
    };

    // Against libraryFolder; no refusal when it is empty.
    static Refusal refusalForPath(const QString& path, const QString& libraryFolder);
    // Against the open library's folder (none when no library is open).
    static Refusal refusalForPath(const QString& path);
    // The refusal as a log line's reason: "it lies inside the library folder", "it holds the library
    // folder".
    static QString logReason(Refusal refusal);
    // The refusal as the user reads it, naming the path.
    static QString message(Refusal refusal, const QString& path);
};
