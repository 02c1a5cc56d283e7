/*
 * Renders a file's icon thumbnail in a queued operation and passes the picture to the thumbnails
 * manager on the main thread. The factory copies what main() needs from the item, so the rendering
 * works from the stored file name and alias flag alone. Apart from that, a static method runs the
 * external note generator for one note file and returns its picture directly.
 */
#include "shell/CVGenerateThumbnailOperation.h"

#include "content/EncryptedItemPlugIn/CVItemEncryption.h"
#include "content/QuickLookPlugIn/CVQuickLookPreviewOperation.h"
#include "model/CVItem.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/FreedesktopThumbnailer.h"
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
    // Keeps the operation alive for the block, which hands the manager a plain pointer to it.
    auto self = std::static_pointer_cast<CVGenerateThumbnailOperation>(shared_from_this());
    platform::MainThread::performAndWait([self, image]() mutable {
        if (self->m_isAlias)
            image = HSExtensions::iconWithAliasBadge(platform::Image(image)).bitmap();
        // Asked again here because a cancel may arrive while the block waits its turn on the main
        // thread.
        if (!self->isCancelled())
            CVThumbnailsManager::sharedManager()->generateThumbnailOperationDidGenerateThumbnail(self.get(), image);
    });
}

QImage CVGenerateThumbnailOperation::noteThumbnailForFile(const QString& path, int size)
{
    // An encrypted note is no package the generator can read, and it must not try.
    if (CVItemEncryption::isEncryptedFilename(path))
        return {};
    const QString generator = CVQuickLookPreviewOperation::noteGeneratorPath();
    if (generator.isEmpty())
        return {};
    platform::FreedesktopThumbnailer::Entry entry;
    entry.path = generator;
    // The thumbnailer placeholders stand for size, input and output. The "--" ends the options, so
    // a path that starts with a dash is still read as a path.
    entry.exec = {generator,          QStringLiteral("--thumbnail"), QStringLiteral("--icon-mode"),
                  QStringLiteral("--size"), QStringLiteral("%s"),  QStringLiteral("--"),
                  QStringLiteral("%i"), QStringLiteral("%o")};
    return platform::FreedesktopThumbnailer::shared().thumbnailWithEntry(entry, path, size, NoteThumbnailTimeLimit);
}
