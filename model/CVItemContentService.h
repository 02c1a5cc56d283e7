#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

class CVItem;

// What items need of the content plug-ins and the thumbnail cache, which belong to later parts of the
// program: the item type a file name or file maps to, and an item's cached or freshly made thumbnail.
// Those parts take this place when they exist (setShared); until then CVItemContentServiceStandIn
// answers: types from the file-type table, no thumbnails.
class CVItemContentService {
public:
    virtual ~CVItemContentService() = default;

    // The service in place: the one set, or the stand-in.
    static CVItemContentService& shared();
    // Puts service in place (null puts the stand-in back). Not owned; keep it alive while it is set.
    static void setShared(CVItemContentService* service);

    // The item type (1 to 7) of the file at path, or of a bare file name by its extension; 2 (document)
    // for anything no format claims.
    virtual int itemTypeForFileAtPath(const QString& path) = 0;
    // The icon of the item's stored thumbnail, or a null image.
    virtual QImage cachedIconImageForItem(CVItem* item) = 0;
    // Drops the item's cached thumbnail and queues a new one.
    virtual void generateNewThumbnailForItem(CVItem* item) = 0;
    // The file name a bookmark of name and url suggests (sanitised, with the bookmark extension), and
    // writing that bookmark file; false when it cannot be written.
    virtual QString suggestedBookmarkFilename(const QString& name, const QUrl& url) = 0;
    virtual bool writeBookmark(const QString& name, const QUrl& url, const QString& path) = 0;
    // Reads the bookmark file at path in any format bookmarks were ever written in (a property list with
    // "URL" and, optionally, "public.url-name") and writes it back in the current one; false when it does
    // not read as a bookmark or cannot be written.
    virtual bool rewriteBookmarkInCurrentFormat(const QString& path);
};
