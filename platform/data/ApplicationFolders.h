#pragma once

#include <QString>

namespace platform {

// The per-user folders of the program, after the XDG base directories. Only temporary() creates its
// folder; the others are answered as paths and left for their callers to create.
class ApplicationFolders {
public:
    static inline const QString ApplicationName = QStringLiteral("Corvale");

    // $XDG_DATA_HOME/Corvale (~/.local/share/Corvale).
    static QString applicationSupport();
    // $XDG_CACHE_HOME/Corvale (~/.cache/Corvale).
    static QString caches();
    // $XDG_STATE_HOME/Corvale/Logs (~/.local/state/Corvale/Logs).
    static QString logs();
    // $XDG_CONFIG_HOME/Corvale (~/.config/Corvale).
    static QString configuration();
    // The user's documents folder: $XDG_DOCUMENTS_DIR, else its user-dirs.dirs entry, else ~/Documents.
    static QString documents();
    // A folder only this user can enter (0700): $XDG_RUNTIME_DIR/Corvale when the runtime folder is
    // usable, else a fresh mkdtemp folder under the system temporary folder. Created on first use and
    // the same for the rest of the process; empty when neither can be made.
    static QString temporary();
};

} // namespace platform
