#pragma once

#include "platform/core/Error.h"

#include <QString>

class CVCopyLinkedFilesOperation;

// What a copy of linked files tells the sheet following it. Every call is optional (the defaults do
// nothing) and arrives on the main thread while the operation waits for it to return, so an answer asked
// for inside a call (the error alert) holds the operation until it is given.
class CVCopyLinkedFilesOperationDelegate {
public:
    virtual ~CVCopyLinkedFilesOperationDelegate() = default;

    virtual void copyLinkedFilesOperationDidStart(CVCopyLinkedFilesOperation*) {}
    virtual void copyLinkedFilesOperationWillCopyItemWithName(CVCopyLinkedFilesOperation*, const QString&) {}
    virtual void copyLinkedFilesOperationDidCopyItem(CVCopyLinkedFilesOperation*) {}
    // itemName is empty when the failure belongs to no one item.
    virtual void copyLinkedFilesOperationDidEncounterError(CVCopyLinkedFilesOperation*, const platform::Error&,
                                                           const QString& itemName) {}
    virtual void copyLinkedFilesOperationDidCancel(CVCopyLinkedFilesOperation*) {}
    virtual void copyLinkedFilesOperationDidEnd(CVCopyLinkedFilesOperation*) {}
};
