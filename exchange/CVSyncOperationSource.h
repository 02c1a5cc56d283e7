#pragma once

#include <memory>

namespace platform {
class Operation;
}

// What the file copy manager asks of the sync manager: its current sync operation. The sync service in
// place (CVSyncService::shared()) answers it when it is also a CVSyncOperationSource; an import added
// while that operation executes waits for it to end.
class CVSyncOperationSource {
public:
    virtual ~CVSyncOperationSource() = default;
    // The sync operation being run or about to run, or none.
    virtual std::shared_ptr<platform::Operation> currentOperation() const = 0;
};
