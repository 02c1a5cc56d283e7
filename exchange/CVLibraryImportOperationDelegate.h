#pragma once

#include "platform/core/Error.h"

#include <QString>

#include <optional>

class CVLibraryImportOperation;

// What the import of a library property list tells the sheet following it; each call arrives on the main
// thread while the operation waits. Every callback is optional; a delegate that cannot give an
// encryption password answers none.
class CVLibraryImportOperationDelegate {
public:
    virtual ~CVLibraryImportOperationDelegate() = default;
    virtual void libraryImportOperationDidStart(CVLibraryImportOperation*) {}
    virtual void libraryImportOperationWillImportRecordsOfType(CVLibraryImportOperation*, const QString&) {}
    virtual void libraryImportOperationWillImportRecords(CVLibraryImportOperation*, quint64, const QString&) {}
    virtual void libraryImportOperationDidImportRecord(CVLibraryImportOperation*) {}
    virtual std::optional<QString> libraryImportOperationNeedsEncryptionPassword(CVLibraryImportOperation*) { return std::nullopt; }
    virtual void libraryImportOperationDidEncounterError(CVLibraryImportOperation*, const platform::Error&) {}
    virtual void libraryImportOperationDidCancel(CVLibraryImportOperation*) {}
    virtual void libraryImportOperationDidEnd(CVLibraryImportOperation*) {}
};
