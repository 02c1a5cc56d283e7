#pragma once

#include "platform/core/Error.h"

#include <QString>

class CVZYMImportOperation;

// What a predecessor-library import tells the sheet following it; each call arrives on the main thread
// while the operation waits. Every callback is optional.
class CVZYMImportOperationDelegate {
public:
    virtual ~CVZYMImportOperationDelegate() = default;
    virtual void importOperationDidStart(CVZYMImportOperation*) {}
    virtual void importOperationDidStartImportingLabels(CVZYMImportOperation*) {}
    virtual void importOperationDidStartImportingTags(CVZYMImportOperation*) {}
    virtual void importOperationWillStartImportingItems(CVZYMImportOperation*, quint64) {}
    virtual void importOperationWillImportItemWithName(CVZYMImportOperation*, const QString&) {}
    virtual void importOperationDidImportItem(CVZYMImportOperation*) {}
    virtual void importOperationDidStartImportingGroups(CVZYMImportOperation*) {}
    virtual void importOperationDidEncounterError(CVZYMImportOperation*, const platform::Error&) {}
    virtual void importOperationDidCancel(CVZYMImportOperation*) {}
    virtual void importOperationDidEnd(CVZYMImportOperation*) {}
};
