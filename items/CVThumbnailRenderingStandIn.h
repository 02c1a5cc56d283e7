#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace platform {
class OperationQueue;
class TableView;
}

// Renders the thumbnails the items lists show until the library's thumbnail cache takes over (which then
// replaces this class): an image file shows its own pixels scaled down, any other file a document icon
// marked with its extension. Rendering runs on a worker queue, never on the main thread, and only for
// what was asked last: each request replaces the one before, so rows scrolled past are not rendered.
// Finished images are kept in a bounded cache and announced to the handler on the main thread.
//
// Used on the main thread; only renderThumbnail runs on the worker.
//
// Requests cover only the visible rows and a margin (rowsToRequest), visible rows first; the cache holds
// 2,000 images at most.
class CVThumbnailRenderingStandIn {
public:
    struct Request {
        QString key;   // what the image is cached and announced under (the item's identifier)
        QString path;  // the file to show
        int side = 64; // the thumbnail's longest side in pixels
    };
    using Handler = std::function<void(const QString& key, const QImage& image)>;

    // Rows beyond the visible ones asked for in each direction.
    static constexpr qsizetype DefaultMargin = 10;
    // Images kept at most; the oldest go first.
    static constexpr qsizetype CacheLimit = 2000;

    explicit CVThumbnailRenderingStandIn(Handler handler);
    virtual ~CVThumbnailRenderingStandIn();
    CVThumbnailRenderingStandIn(const CVThumbnailRenderingStandIn&) = delete;
    CVThumbnailRenderingStandIn& operator=(const CVThumbnailRenderingStandIn&) = delete;

    // Asks for these thumbnails, in this order (visible rows first); whatever the previous request still
    // had waiting is dropped. Requests whose image is cached are answered from the cache at once.
    void requestThumbnails(const QList<Request>& requests);
    QImage cachedThumbnail(const QString& key) const { return m_cache.value(key); }
    void removeAllCachedThumbnails();

    // The rows to ask for: the visible rows first, then the margin's rows below and above them, nearest
    // first, all within the table's rows.
    static QList<qsizetype> rowsToRequest(qsizetype firstVisible, qsizetype lastVisible, qsizetype rowCount,
                                          qsizetype margin = DefaultMargin);
    static QList<qsizetype> rowsToRequest(const platform::TableView* table, qsizetype margin = DefaultMargin);

    // Waits (serving main-thread calls) until the worker is idle and its results are delivered.
    bool waitUntilIdle(int timeoutMs = 10000);
    // Drops what is asked for and waits for the worker to stop. A subclass that renders calls it from its
    // destructor, before its own part goes away.
    void stopRendering();

protected:
    // Runs on the worker: the image for one request (never null).
    virtual QImage renderThumbnail(const Request& request) const;

private:
    void deliver(quint64 generation, const QString& key, const QImage& image);

    Handler m_handler;
    std::unique_ptr<platform::OperationQueue> m_queue;
    std::shared_ptr<std::atomic<quint64>> m_generation;
    QHash<QString, QImage> m_cache;
    QList<QString> m_cacheOrder;
    std::shared_ptr<std::atomic<int>> m_pendingDeliveries;
};
