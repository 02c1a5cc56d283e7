#pragma once

#include <QImage>

class CVItem;

// Where items' thumbnails come from: the library's thumbnail cache, once the program has made it. The
// content service asks it for cached icons and new thumbnails; without one, items have no thumbnails.
// Main thread only.
class CVItemThumbnailSource {
public:
    virtual ~CVItemThumbnailSource() = default;

    // The one in place, or null. Not owned; keep it alive while it is set.
    static CVItemThumbnailSource* shared();
    static void setShared(CVItemThumbnailSource* source);

    // A copy of the item's cached thumbnail, or a null image.
    virtual QImage cachedIconImageForItem(CVItem* item) = 0;
    virtual bool hasCachedIconForItem(CVItem* item) = 0;
    // Drops what is cached for the item and queues a new thumbnail.
    virtual void generateNewThumbnailForItem(CVItem* item) = 0;
    // The item is no longer shown: a thumbnail of it that is queued and not yet begun is dropped, and the
    // item asks again the next time it is shown.
    virtual void withdrawThumbnailRequestForItem(CVItem* item) = 0;
};
