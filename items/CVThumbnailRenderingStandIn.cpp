#include "items/CVThumbnailRenderingStandIn.h"

#include "platform/core/MainThread.h"
#include "platform/core/OperationQueue.h"
#include "platform/ui/table/TableView.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace platform;

namespace {

constexpr int MinimumLabelPixels = 6;

// A sheet with a folded corner and the file's extension on it; drawn into an image, so any thread may.
QImage documentIcon(const QString& path, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = side * 0.72, height = side * 0.9;
    const QRectF sheet((side - width) / 2, (side - height) / 2, width, height);
    const double fold = width * 0.28;
    QPainterPath outline;
    outline.moveTo(sheet.topLeft());
    outline.lineTo(sheet.right() - fold, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + fold);
    outline.lineTo(sheet.bottomRight());
    outline.lineTo(sheet.bottomLeft());
    outline.closeSubpath();
    painter.setPen(QPen(QColor(150, 150, 150), std::max(1.0, side / 48.0)));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawPath(outline);
    QPainterPath corner;
    corner.moveTo(sheet.right() - fold, sheet.top());
    corner.lineTo(sheet.right() - fold, sheet.top() + fold);
    corner.lineTo(sheet.right(), sheet.top() + fold);
    painter.setBrush(QColor(220, 220, 220));
    painter.drawPath(corner);
    const QString extension = QFileInfo(path).suffix().toUpper();
    if (!extension.isEmpty() && side >= 24) {
        // The whole extension: the type shrinks until it fits across the sheet, and only an extension too
        // long for the smallest size is cut, with an ellipsis.
        const QRectF label = sheet.adjusted(2, height * 0.45, -2, -2);
        QFont font;
        font.setBold(true);
        int pixels = std::max(MinimumLabelPixels, int(side / 6.5));
        font.setPixelSize(pixels);
        while (pixels > MinimumLabelPixels && QFontMetricsF(font).horizontalAdvance(extension) > label.width())
            font.setPixelSize(--pixels);
        painter.setFont(font);
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetricsF(font).elidedText(extension, Qt::ElideRight, label.width()));
    }
    return image;
}

} // namespace

CVThumbnailRenderingStandIn::CVThumbnailRenderingStandIn(Handler handler)
    : m_handler(std::move(handler)),
      m_queue(std::make_unique<OperationQueue>(QStringLiteral("Thumbnail rendering"))),
      m_generation(std::make_shared<std::atomic<quint64>>(0)),
      m_pendingDeliveries(std::make_shared<std::atomic<int>>(0))
{
    m_queue->setMaxConcurrentOperationCount(1);
}

CVThumbnailRenderingStandIn::~CVThumbnailRenderingStandIn()
{
    // Results still on their way during the wait are not announced to an owner that is going away.
    m_handler = nullptr;
    stopRendering();
    MainThread::cancelPendingCalls(this);
}

void CVThumbnailRenderingStandIn::stopRendering()
{
    ++*m_generation;
    m_queue->cancelAllOperations();
    m_queue->waitUntilAllOperationsAreFinished();
}

void CVThumbnailRenderingStandIn::requestThumbnails(const QList<Request>& requests)
{
    const quint64 generation = ++*m_generation;
    m_queue->cancelAllOperations();
    QList<Request> missing;
    for (const Request& request : requests) {
        const auto found = m_cache.constFind(request.key);
        if (found != m_cache.constEnd()) {
            if (m_handler)
                m_handler(request.key, *found);
        } else if (!request.path.isEmpty()) {
            missing.append(request);
        }
    }
    if (missing.isEmpty())
        return;
    // The hand-over owns copies; the worker stops as soon as a newer request replaces this one.
    auto current = m_generation;
    auto pending = m_pendingDeliveries;
    m_queue->addOperationWithBlock([this, missing, generation, current, pending] {
        for (const Request& request : missing) {
            if (current->load() != generation)
                return;
            const QImage image = renderThumbnail(request);
            const QString key = request.key;
            ++*pending;
            MainThread::performLater(
                [this, generation, key, image, pending] {
                    --*pending;
                    deliver(generation, key, image);
                },
                this);
        }
    });
}

void CVThumbnailRenderingStandIn::deliver(quint64, const QString& key, const QImage& image)
{
    // A result of an older request is still worth keeping: its file was rendered all the same.
    if (!m_cache.contains(key)) {
        m_cacheOrder.append(key);
        while (m_cacheOrder.size() > CacheLimit)
            m_cache.remove(m_cacheOrder.takeFirst());
    }
    m_cache.insert(key, image);
    if (m_handler)
        m_handler(key, image);
}

void CVThumbnailRenderingStandIn::removeAllCachedThumbnails()
{
    m_cache.clear();
    m_cacheOrder.clear();
}

QImage CVThumbnailRenderingStandIn::renderThumbnail(const Request& request) const
{
    const int side = std::max(1, request.side);
    QImageReader reader(request.path);
    reader.setAutoTransform(true);
    if (reader.canRead()) {
        const QSize size = reader.size();
        // A reader scales what it decodes in the file's own pixel format, and a one-bit image (line art,
        // scans, anything saved with two colours) scaled in one bit keeps whole pixels only: it turns into
        // black-and-white noise. Such images, and those whose format is known only once read, are read
        // whole and scaled below in full colour.
        const QImage::Format format = reader.imageFormat();
        const bool scalesInItsOwnFormat = format != QImage::Format_Invalid && format != QImage::Format_Mono
            && format != QImage::Format_MonoLSB;
        if (scalesInItsOwnFormat && size.isValid() && (size.width() > side || size.height() > side))
            reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
        QImage image = reader.read();
        if (!image.isNull()) {
            // Scaled in full colour, so the pixels of the thumbnail average those of the image.
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
            if (image.width() > side || image.height() > side)
                image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            return image;
        }
    }
    return documentIcon(request.path, side);
}

QList<qsizetype> CVThumbnailRenderingStandIn::rowsToRequest(qsizetype firstVisible, qsizetype lastVisible,
                                                            qsizetype rowCount, qsizetype margin)
{
    QList<qsizetype> rows;
    if (rowCount <= 0)
        return rows;
    firstVisible = std::clamp<qsizetype>(firstVisible, 0, rowCount - 1);
    lastVisible = std::clamp<qsizetype>(lastVisible, firstVisible, rowCount - 1);
    for (qsizetype row = firstVisible; row <= lastVisible; ++row)
        rows.append(row);
    for (qsizetype step = 1; step <= margin; ++step) {
        if (lastVisible + step < rowCount)
            rows.append(lastVisible + step);
        if (firstVisible - step >= 0)
            rows.append(firstVisible - step);
    }
    return rows;
}

QList<qsizetype> CVThumbnailRenderingStandIn::rowsToRequest(const TableView* table, qsizetype margin)
{
    if (!table)
        return {};
    const QList<qsizetype> visible = table->rowsInRect(table->visibleRect());
    if (visible.isEmpty())
        return rowsToRequest(0, 0, table->numberOfRows(), margin);
    const auto [first, last] = std::minmax_element(visible.begin(), visible.end());
    return rowsToRequest(*first, *last, table->numberOfRows(), margin);
}

bool CVThumbnailRenderingStandIn::waitUntilIdle(int timeoutMs)
{
    return MainThread::waitUntil(
        [this] { return m_queue->operationCount() == 0 && m_pendingDeliveries->load() == 0; }, timeoutMs);
}
