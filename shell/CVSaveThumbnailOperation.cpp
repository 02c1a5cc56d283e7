/*
 * Copies what it needs from the item when it is created, so that main can later write the
 * thumbnail and save the store without going back to the CVItem.
 */
#include "shell/CVSaveThumbnailOperation.h"

#include "model/CVItem.h"
#include "shell/CVThumbnailsManager.h"

std::shared_ptr<CVSaveThumbnailOperation> CVSaveThumbnailOperation::saveThumbnailOperationForItem(
    CVThumbnailsManager* manager, CVItem* item, const QImage& image, bool isWebThumbnail)
{
    auto operation = std::make_shared<CVSaveThumbnailOperation>();
    operation->m_manager = manager;
    operation->m_itemIdentifier = item->identifier();
    operation->m_thumbnailImage = image;
    operation->m_fileModificationDate = item->dateModified();
    operation->m_isWebThumbnail = isWebThumbnail;
    return operation;
}

void CVSaveThumbnailOperation::main()
{
    if (isCancelled() || !m_manager)
        return;
    // A failed write leaves nothing new to commit, so the save is skipped.
    if (!m_manager->writeThumbnail(m_itemIdentifier, m_thumbnailImage, m_fileModificationDate, m_isWebThumbnail))
        return;
    // Asked again because cancellation may arrive during the write.
    if (!isCancelled())
        m_manager->saveCacheDataFile();
}
