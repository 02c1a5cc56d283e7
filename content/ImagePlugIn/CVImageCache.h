#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

// The process-wide cache of the images the image viewers decoded, so that moving between images shows
// them at once. It holds the five most recently used, and fewer when together they would take more than a
// twentieth of the machine's memory (the one just added always stays, older ones make room). An entry answers only while its
// file keeps the modification date it had when the image was cached. Main thread only.
class CVImageCache {
public:
    static constexpr int MaximumCount = 5;

    // The cached image of path when its file is unchanged; marks path most recently used either way.
    static std::optional<QImage> cachedImageWithFilename(const QString& path);
    static void addCachedImage(const QImage& image, const QString& path);
    static void removeCachedImageWithFilename(const QString& path);
    static QStringList cachedFilenames() { return instance().order; }

    // The bound on decoded bytes; physical memory / 20 unless set (tests set it and put 0 back).
    static qint64 memoryLimit();
    static void setMemoryLimit(qint64 bytes) { instance().memoryLimitOverride = bytes; }
    static void removeAll();

private:
    struct Entry {
        QImage image;
        QDateTime fileModificationDate;
    };
    struct Cache {
        QHash<QString, Entry> entries;
        // Least recently used first; each path once.
        QStringList order;
        qint64 memoryLimitOverride = 0;
    };
    static Cache& instance();
};
