/*
 * Keeps decoded images in memory by file path, bounded both by count and by bytes. A map holds the
 * images with their files' modification dates, and a list orders the paths from least to most
 * recently used; the two must hold the same paths. Lookups and additions assert the main thread,
 * as the shared state has no lock.
 */
#include "content/ImagePlugIn/CVImageCache.h"

#include "platform/core/MainThread.h"

#include <QFileInfo>

#include <unistd.h>

namespace {

QDateTime modificationDate(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified() : QDateTime();
}

} // namespace

CVImageCache::Cache& CVImageCache::instance()
{
    static Cache cache;
    return cache;
}

qint64 CVImageCache::memoryLimit()
{
    if (instance().memoryLimitOverride > 0)
        return instance().memoryLimitOverride;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // A twentieth of physical memory, about 410 MiB on an 8 GiB machine, or 256 MiB if the system
    // does not tell.
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize / 20 : qint64(256) * 1024 * 1024;
}

std::optional<QImage> CVImageCache::cachedImageWithFilename(const QString& path)
{
    Q_ASSERT(platform::MainThread::isMainThread());
    Cache& cache = instance();
    if (!cache.order.contains(path))
        return std::nullopt;
    cache.order.removeOne(path);
    cache.order.append(path);
    const Entry& entry = cache.entries[path];
    // A file changed since it was cached counts as a miss, so the caller gets no outdated picture.
    if (entry.fileModificationDate != modificationDate(path))
        return std::nullopt;
    return entry.image;
}

void CVImageCache::addCachedImage(const QImage& image, const QString& path)
{
    Q_ASSERT(platform::MainThread::isMainThread());
    Cache& cache = instance();
    cache.entries.insert(path, Entry{image, modificationDate(path)});
    cache.order.removeOne(path);
    cache.order.append(path);
    // Each call adds at most one path, so dropping the oldest is enough.
    if (cache.order.size() > MaximumCount)
        removeCachedImageWithFilename(cache.order.first());

    // The decoded bytes: the image just added always stays, then the others from the most recently used
    // down; whichever would take the total over the bound goes.
    const qint64 limit = memoryLimit();
    qint64 total = image.sizeInBytes();
    QStringList marked;
    for (auto cached = cache.order.crbegin(); cached != cache.order.crend(); ++cached) {
        if (*cached == path)
            continue;
        const qint64 size = cache.entries.value(*cached).image.sizeInBytes();
        // With a limit of 100, a new image of 60 and older ones of 30, 20 and 10, the 20 goes and
        // the 10 still fits. Paths are only marked here, since removal would alter the list being
        // walked.
        if (total + size > limit)
            marked.append(*cached);
        else
            total += size;
    }
    for (const QString& cached : marked)
        removeCachedImageWithFilename(cached);
}

void CVImageCache::removeCachedImageWithFilename(const QString& path)
{
    instance().entries.remove(path);
    instance().order.removeOne(path);
}

void CVImageCache::removeAll()
{
    instance().entries.clear();
    instance().order.clear();
}
