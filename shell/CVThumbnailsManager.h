#pragma once

// The thumbnail cache of the open library.
// A stand-in until its own part of the program arrives: it notes each request in CVStandInLog.
class CVThumbnailsManager {
public:
    // The one instance, made on first use.
    static CVThumbnailsManager* sharedManager();

    // Queues thumbnails for web items that lack one.
    void updateWebThumbnails();
private:
    CVThumbnailsManager() = default;
};
