#pragma once

// Keeps item tags in the files' comments.
// A stand-in until its own part of the program arrives: it notes each request in CVStandInLog.
class CVMetadataManager {
public:
    // The one instance, made on first use.
    static CVMetadataManager* sharedManager();

private:
    CVMetadataManager() = default;
};
