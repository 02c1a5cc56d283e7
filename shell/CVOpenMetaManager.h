#pragma once

// Exports item tags into the tag extended attributes other tagging programs read.
// A stand-in until its own part of the program arrives: it notes each request in CVStandInLog.
class CVOpenMetaManager {
public:
    // The one instance, made on first use.
    static CVOpenMetaManager* sharedManager();

private:
    CVOpenMetaManager() = default;
};
