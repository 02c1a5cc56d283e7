#include "shell/CVGenerateThumbnailOperation.h"

#include "model/CVItem.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/ThumbnailService.h"
#include "platform/ui/drawing/Image.h"
#include "shell/CVThumbnailsManager.h"
#include "util/ui/ImageExtensions.h"

std::shared_ptr<CVGenerateThumbnailOperation> CVGenerateThumbnailOperation::generateThumbnailOperationForItem(CVItem* item)
{
    auto operation = std::make_shared<CVGenerateThumbnailOperation>();
    operation->m_item = item;
    operation->m_itemID = item->objectID();
    operation->m_filename = item->absoluteFilename();
    // Read here, on the main thread, where the item lives.
    operation->m_isAlias = item->isAlias();
    return operation;
}

void CVGenerateThumbnailOperation::main()
{
    if (isCancelled())
        return;
    QImage image = platform::ThumbnailService::shared().thumbnailForFile(
        m_filename, platform::ThumbnailService::IconSize, true);
    if (image.isNull() || isCancelled())
        return;
    auto self = std::static_pointer_cast<CVGenerateThumbnailOperation>(shared_from_this());
    platform::MainThread::performAndWait([self, image]() mutable {
        if (self->m_isAlias)
            image = HSExtensions::iconWithAliasBadge(platform::Image(image)).bitmap();
        if (!self->isCancelled())
            CVThumbnailsManager::sharedManager()->generateThumbnailOperationDidGenerateThumbnail(self.get(), image);
    });
}
