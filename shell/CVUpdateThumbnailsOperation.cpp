/*
 * Each batch of changes is moved into the operation's own members, so main() works on the save
 * queue without touching the main thread's tables; writing and committing are two separate calls
 * on the manager.
 */
#include "shell/CVUpdateThumbnailsOperation.h"

#include "shell/CVThumbnailsManager.h"

std::shared_ptr<CVUpdateThumbnailsOperation> CVUpdateThumbnailsOperation::updateThumbnailOperation(
    CVThumbnailsManager* manager, QHash<QString, QDateTime> accessDates, QHash<QString, QDateTime> fileDates,
    QSet<QString> deletedThumbnails)
{
    auto operation = std::make_shared<CVUpdateThumbnailsOperation>();
    operation->m_manager = manager;
    operation->m_accessDates = std::move(accessDates);
    operation->m_fileDates = std::move(fileDates);
    operation->m_deletedThumbnails = std::move(deletedThumbnails);
    return operation;
}

void CVUpdateThumbnailsOperation::main()
{
    if (isCancelled() || !m_manager)
        return;
    if (!m_manager->writeChanges(m_accessDates, m_fileDates, m_deletedThumbnails))
        return;
    // A cancel that arrives during writeChanges() skips only the pruning and commit.
    if (!isCancelled())
        m_manager->saveCacheDataFile();
}
