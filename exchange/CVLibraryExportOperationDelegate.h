#pragma once

#include "platform/core/Error.h"

class CVLibraryExportOperation;

// What the export of another library tells the sheet following it; each call arrives on the main thread
// while the operation waits. Every callback is optional.
class CVLibraryExportOperationDelegate {
public:
    virtual ~CVLibraryExportOperationDelegate() = default;
    virtual void libraryExportOperationDidStart(CVLibraryExportOperation*) {}
    virtual void libraryExportOperationDidEncounterError(CVLibraryExportOperation*, const platform::Error&) {}
    virtual void libraryExportOperationDidCancel(CVLibraryExportOperation*) {}
    virtual void libraryExportOperationDidEnd(CVLibraryExportOperation*) {}
};
