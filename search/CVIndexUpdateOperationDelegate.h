#pragma once

class CVIndexUpdateOperation;
class CVItem;

// Told how an index update job gets on (its activity row). Every call is made on the main thread while
// the job waits; an item is the main context's object.
class CVIndexUpdateOperationDelegate {
public:
    virtual ~CVIndexUpdateOperationDelegate() = default;

    virtual void indexUpdateOperationWillStart(CVIndexUpdateOperation*) {}
    virtual void indexUpdateOperationWillIndexItems(CVIndexUpdateOperation*, int /*count*/) {}
    virtual void indexUpdateOperationWillIndexItem(CVIndexUpdateOperation*, CVItem*) {}
    virtual void indexUpdateOperationDidIndexItem(CVIndexUpdateOperation*, CVItem*) {}
    virtual void indexUpdateOperationWillRemoveDeletedItems(CVIndexUpdateOperation*) {}
    virtual void indexUpdateOperationDidEnd(CVIndexUpdateOperation*) {}
};
