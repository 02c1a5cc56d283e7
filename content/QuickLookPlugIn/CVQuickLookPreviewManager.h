#pragma once

#include "content/QuickLookPlugIn/CVQuickLookPreviewOperation.h"
#include "platform/core/OperationQueue.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

// Makes previews of files in the background, one at a time and in the order asked: each new operation
// waits for the one asked before it. A view cancels its requests before it asks again (the selection
// moved on) and when it goes away; a cancelled request reports nothing.
class CVQuickLookPreviewManager {
public:
    static CVQuickLookPreviewManager& sharedManager();

    CVQuickLookPreviewManager();
    ~CVQuickLookPreviewManager();
    CVQuickLookPreviewManager(const CVQuickLookPreviewManager&) = delete;
    CVQuickLookPreviewManager& operator=(const CVQuickLookPreviewManager&) = delete;

    std::shared_ptr<CVQuickLookPreviewOperation> generatePreviewForFile(const QString& path,
                                                                         CVQuickLookPreviewDelegate* delegate);
    // Every queued or running request of delegate is cancelled and loses its delegate.
    void cancelPreviewsForDelegate(CVQuickLookPreviewDelegate* delegate);

    platform::OperationQueue& operationQueue() { return m_operationQueue; }

private:
    void forgetFinished();

    platform::OperationQueue m_operationQueue;
    std::mutex m_mutex;
    QList<std::shared_ptr<CVQuickLookPreviewOperation>> m_operations;
};
