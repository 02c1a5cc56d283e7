#include "content/core/CVPlugInContentService.h"

#include "content/core/CVPlugInManager.h"

// Keeps only a reference, so the manager must outlive the service.
CVPlugInContentService::CVPlugInContentService(const CVPlugInManager& manager)
    : m_manager(manager)
{
}

int CVPlugInContentService::itemTypeForFileAtPath(const QString& path)
{
    return m_manager.itemTypeForFileAtPath(path);
}

QImage CVPlugInContentService::cachedIconImageForItem(CVItem* item)
{
    return m_standIn.cachedIconImageForItem(item);
}

void CVPlugInContentService::generateNewThumbnailForItem(CVItem* item)
{
    m_standIn.generateNewThumbnailForItem(item);
}

QString CVPlugInContentService::suggestedBookmarkFilename(const QString& name, const QUrl& url)
{
    return m_standIn.suggestedBookmarkFilename(name, url);
}

bool CVPlugInContentService::writeBookmark(const QString& name, const QUrl& url, const QString& path)
{
    return m_standIn.writeBookmark(name, url, path);
}
