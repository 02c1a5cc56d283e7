#pragma once

// Watches the library's folders and imports files placed in them.
// A stand-in until its own part of the program arrives: it notes each request in CVStandInLog.
class CVFileChangeManager {
public:
    // The one instance, made on first use.
    static CVFileChangeManager* sharedManager();

    // Forgets the recorded folder state and rescans every watched folder.
    void performFullRescan();
    // Stores the watcher's position and the watched paths with the library.
    void saveFileChangeMetadata();
private:
    CVFileChangeManager() = default;
};
