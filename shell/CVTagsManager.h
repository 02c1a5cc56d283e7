#pragma once

// Coordinates automatic tagging of items from their text.
// A stand-in until its own part of the program arrives: it notes each request in CVStandInLog.
class CVTagsManager {
public:
    // The one instance, made on first use.
    static CVTagsManager* sharedManager();

private:
    CVTagsManager() = default;
};
