#pragma once

#include "platform/core/Operation.h"

#include <QDateTime>
#include <QImage>
#include <QString>

class CVItem;
class CVThumbnailsManager;

// Writes one thumbnail into the cache's store (on the cache's save queue): the entry of itemIdentifier
// gets the image, the file date and the web flag (its last-access date is kept), then the store is pruned
// and committed. Cancelled before it runs, it writes nothing.
class CVSaveThumbnailOperation : public platform::Operation {
public:
    static std::shared_ptr<CVSaveThumbnailOperation> saveThumbnailOperationForItem(CVThumbnailsManager* manager,
                                                                                   CVItem* item, const QImage& image,
                                                                                   bool isWebThumbnail);
    QString itemIdentifier() const { return m_itemIdentifier; }
    QImage thumbnailImage() const { return m_thumbnailImage; }
    QDateTime fileModificationDate() const { return m_fileModificationDate; }

    void main() override;

private:
    CVThumbnailsManager* m_manager = nullptr;
    QString m_itemIdentifier;
    QImage m_thumbnailImage;
    QDateTime m_fileModificationDate;
    bool m_isWebThumbnail = false;
};
