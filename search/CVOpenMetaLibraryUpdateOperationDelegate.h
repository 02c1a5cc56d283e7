#pragma once

class CVItem;
class CVOpenMetaLibraryUpdateOperation;

// Told how the library-wide tag export gets on (its activity row). Every call is made on the main thread
// while the job waits; an item is the main context's object, or null when the main context has not
// loaded it.
class CVOpenMetaLibraryUpdateOperationDelegate {
public:
    virtual ~CVOpenMetaLibraryUpdateOperationDelegate() = default;

    virtual void openMetaLibraryUpdateOperationWillStart(CVOpenMetaLibraryUpdateOperation*) {}
    virtual void openMetaLibraryUpdateOperationWillUpdateItems(CVOpenMetaLibraryUpdateOperation*, int /*count*/) {}
    virtual void openMetaLibraryUpdateOperationWillUpdateItem(CVOpenMetaLibraryUpdateOperation*, CVItem*) {}
    virtual void openMetaLibraryUpdateOperationDidUpdateItem(CVOpenMetaLibraryUpdateOperation*, CVItem*) {}
    virtual void openMetaLibraryUpdateOperationDidEnd(CVOpenMetaLibraryUpdateOperation*) {}
};
