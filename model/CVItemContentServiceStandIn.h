#pragma once

#include "model/CVItemContentService.h"

#include <QHash>

#include <mutex>

// Item types from the file-type table (notes, bookmarks and web archives by their formats, then images,
// movies and sounds, everything else a document); no thumbnails (it counts the requests); bookmark files
// in the current bookmark format.
class CVItemContentServiceStandIn : public CVItemContentService {
public:
    int itemTypeForFileAtPath(const QString& path) override;
    QImage cachedIconImageForItem(CVItem* item) override;
    void generateNewThumbnailForItem(CVItem* item) override;
    // Bookmarks as binary property lists with "URL" and, with a name, "public.url-name".
    QString suggestedBookmarkFilename(const QString& name, const QUrl& url) override;
    bool writeBookmark(const QString& name, const QUrl& url, const QString& path) override;

    int thumbnailRequests() const { return m_thumbnailRequests; }

private:
    static int lookUpItemType(const QString& path, const QString& extension);

    std::mutex m_mutex; // the types by extension
    QHash<QString, int> m_typesByExtension;
    int m_thumbnailRequests = 0;
};
