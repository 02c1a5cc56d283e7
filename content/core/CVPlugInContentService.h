#pragma once

#include "model/CVItemContentService.h"
#include "model/CVItemContentServiceStandIn.h"

class CVPlugInManager;

// The model's content service answered by the plug-in registry: item types of files and bare file names
// come from the registry's formats and type rules. Thumbnails and bookmark files still come from the
// model's stand-in until the thumbnail cache and the bookmark file format take their places.
class CVPlugInContentService : public CVItemContentService {
public:
    explicit CVPlugInContentService(const CVPlugInManager& manager);

    int itemTypeForFileAtPath(const QString& path) override;
    QImage cachedIconImageForItem(CVItem* item) override;
    void generateNewThumbnailForItem(CVItem* item) override;
    QString suggestedBookmarkFilename(const QString& name, const QUrl& url) override;
    bool writeBookmark(const QString& name, const QUrl& url, const QString& path) override;

private:
    const CVPlugInManager& m_manager;
    CVItemContentServiceStandIn m_standIn;
};
