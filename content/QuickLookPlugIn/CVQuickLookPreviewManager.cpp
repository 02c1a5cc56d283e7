/*
 * Queues preview requests so that they run one after another, and withdraws them for a delegate.
 * m_operations mirrors the unfinished part of the queue, and m_mutex guards that list.
 */
#include "content/QuickLookPlugIn/CVQuickLookPreviewManager.h"

CVQuickLookPreviewManager& CVQuickLookPreviewManager::sharedManager()
{
    static CVQuickLookPreviewManager manager;
    return manager;
}

CVQuickLookPreviewManager::CVQuickLookPreviewManager() : m_operationQueue(QStringLiteral("CVQuickLookPreviewManager")) {}

CVQuickLookPreviewManager::~CVQuickLookPreviewManager()
{
    {
        std::lock_guard lock(m_mutex);
        // Delegates are cleared before cancelling and waiting, so an operation that is just
        // finishing finds nobody to call.
        for (const auto& operation : m_operations)
            operation->setDelegate(nullptr);
    }
    m_operationQueue.cancelAllOperations();
    m_operationQueue.waitUntilAllOperationsAreFinished();
}

void CVQuickLookPreviewManager::forgetFinished()
{
    m_operations.removeIf([](const std::shared_ptr<CVQuickLookPreviewOperation>& operation) { return operation->isFinished(); });
}

std::shared_ptr<CVQuickLookPreviewOperation> CVQuickLookPreviewManager::generatePreviewForFile(
    const QString& path, CVQuickLookPreviewDelegate* delegate)
{
    auto operation = std::make_shared<CVQuickLookPreviewOperation>();
    operation->setDelegate(delegate);
    operation->setFilename(path);
    {
        std::lock_guard lock(m_mutex);
        // Finished operations go first, then the new one depends on the last left: with A running
        // and B queued, C waits for B.
        forgetFinished();
        if (!m_operations.isEmpty())
            operation->addDependency(m_operations.last());
        m_operations.append(operation);
    }
    m_operationQueue.addOperation(operation);
    return operation;
}

void CVQuickLookPreviewManager::cancelPreviewsForDelegate(CVQuickLookPreviewDelegate* delegate)
{
    std::lock_guard lock(m_mutex);
    for (const auto& operation : m_operations) {
        if (operation->delegate() != delegate)
            continue;
        operation->cancel();
        // An operation already past its cancel check still asks for its delegate before calling
        // it, and finds null.
        operation->setDelegate(nullptr);
    }
    forgetFinished();
}
