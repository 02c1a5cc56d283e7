/*
 * Answers item types, thumbnails and bookmark files for callers that reach it through shared(),
 * which hands out the service that was set or else one fallback object built on first use. A type
 * query tries fixed extensions first, then the file-type table, and answers for bare names are
 * kept under a mutex. Thumbnail calls go on to a separately set source; without one they yield a
 * null image or only raise a counter. Rewriting a bookmark reads a property list and ends in the
 * virtual writeBookmark(), so the service in place decides the format written.
 */
#include "model/CVItemContentServiceStandIn.h"
#include "model/CVItemThumbnailSource.h"

#include "model/CVLibraryConstants.h"
#include "platform/core/PropertyList.h"
#include "platform/data/FileTypes.h"
#include "util/StringExtensions.h"

#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace {
// Atomic, so shared() can read it on one thread while another replaces it. A reference taken
// earlier from shared() still points to the old service after a change.
std::atomic<CVItemContentService*> sharedService{nullptr};

CVItemContentServiceStandIn& standIn()
{
    static CVItemContentServiceStandIn service;
    return service;
}
} // namespace

CVItemContentService& CVItemContentService::shared()
{
    CVItemContentService* service = sharedService.load();
    return service ? *service : standIn();
}

void CVItemContentService::setShared(CVItemContentService* service)
{
    sharedService.store(service);
}

bool CVItemContentService::rewriteBookmarkInCurrentFormat(const QString& path)
{
    // Bookmark files are small; anything larger is not one.
    if (QFileInfo(path).size() > 1024 * 1024)
        return false;
    // Content that is no dictionary turns into an empty map here, so its URL comes out empty and
    // the check below refuses it.
    const QVariantMap bookmark = platform::PropertyList::fromFile(path).toMap();
    const QUrl url(bookmark.value(QStringLiteral("URL")).toString());
    if (!url.isValid() || url.isEmpty())
        return false;
    return writeBookmark(bookmark.value(QStringLiteral("public.url-name")).toString(), url, path);
}

int CVItemContentServiceStandIn::itemTypeForFileAtPath(const QString& path)
{
    // Only the last path component counts, in lower case: "a.d/Photo.JPG" gives "jpg", and a dot
    // in a folder name has no effect.
    const QString extension = HSExtensions::pathExtension(QFileInfo(path).fileName()).toLower();
    // A bare name is typed by its extension alone, so each extension is looked up once.
    const bool bareName = !path.contains(QLatin1Char('/'));
    // Paths with a slash bypass the kept answers, because two files with the same extension may
    // hold different content.
    if (bareName) {
        std::lock_guard lock(m_mutex);
        if (auto found = m_typesByExtension.constFind(extension); found != m_typesByExtension.constEnd())
            return *found;
    }
    // The lookup runs without the lock, so two threads may both look up a new extension; the later
    // insert just replaces the entry.
    const int type = lookUpItemType(path, extension);
    if (bareName) {
        std::lock_guard lock(m_mutex);
        m_typesByExtension.insert(extension, type);
    }
    return type;
}

// The fixed extensions win over content, so an "rtf" file is a note whatever it holds. After them
// the first matching test decides: a type conforming to both PDF and image is a document.
int CVItemContentServiceStandIn::lookUpItemType(const QString& path, const QString& extension)
{
    // The program's own formats first.
    if (extension == QLatin1String("cvnote") || extension == QLatin1String("rtfd") || extension == QLatin1String("rtf"))
        return CVNoteItemType;
    if (extension == QLatin1String("webloc") || extension == QLatin1String("url") || extension == QLatin1String("cvbookmark"))
        return CVBookmarkItemType;
    if (extension == QLatin1String("webarchive"))
        return CVWebPageItemType;
    // A bare name is typed by its extension, an existing file by what it holds.
    // (identifierForFile answers nothing for a path where no file is, after one look.)
    QString type = path.contains(QLatin1Char('/')) ? platform::FileTypes::identifierForFile(path) : QString();
    if (type.isEmpty())
        type = platform::FileTypes::identifierForExtension(extension);
    if (type.isEmpty())
        return CVDocumentItemType;
    if (platform::FileTypes::conformsTo(type, platform::FileTypes::Pdf))
        return CVDocumentItemType;
    if (platform::FileTypes::conformsTo(type, platform::FileTypes::Image))
        return CVImageItemType;
    if (platform::FileTypes::conformsTo(type, platform::FileTypes::Movie))
        return CVMovieItemType;
    if (platform::FileTypes::conformsTo(type, platform::FileTypes::Audio))
        return CVSoundItemType;
    return CVDocumentItemType;
}

namespace {

CVItemThumbnailSource* sharedThumbnailSource = nullptr;

} // namespace

CVItemThumbnailSource* CVItemThumbnailSource::shared()
{
    return sharedThumbnailSource;
}

void CVItemThumbnailSource::setShared(CVItemThumbnailSource* source)
{
    sharedThumbnailSource = source;
}

QImage CVItemContentServiceStandIn::cachedIconImageForItem(CVItem* item)
{
    if (CVItemThumbnailSource* source = CVItemThumbnailSource::shared())
        return source->cachedIconImageForItem(item);
    return QImage();
}

void CVItemContentServiceStandIn::generateNewThumbnailForItem(CVItem* item)
{
    ++m_thumbnailRequests;
    if (CVItemThumbnailSource* source = CVItemThumbnailSource::shared())
        source->generateNewThumbnailForItem(item);
}

QString CVItemContentServiceStandIn::suggestedBookmarkFilename(const QString& name, const QUrl& url)
{
    QString base = name;
    if (base.isEmpty() || base.startsWith(QLatin1String("http://")))
        base = url.host().isEmpty() ? url.toString() : url.host();
    const QString scheme = url.scheme().toLower();
    const QString extension = scheme == QLatin1String("mailto") ? QStringLiteral("mailloc")
                              : scheme == QLatin1String("ftp") ? QStringLiteral("ftploc")
                                                              : QStringLiteral("webloc");
    QString sanitized = HSExtensions::stringSanitizedForFileName(base + QLatin1Char('.') + extension);
    // An empty base would leave just ".webloc", a hidden file without a name, so it becomes
    // "Bookmark.webloc".
    if (sanitized.isEmpty() || sanitized.startsWith(QLatin1Char('.')))
        sanitized = QStringLiteral("Bookmark.") + extension;
    return sanitized;
}

bool CVItemContentServiceStandIn::writeBookmark(const QString& name, const QUrl& url, const QString& path)
{
    QVariantMap bookmark{{QStringLiteral("URL"), url.toString()}};
    if (!name.isEmpty())
        bookmark.insert(QStringLiteral("public.url-name"), name);
    return platform::PropertyList::writeToFile(bookmark, path, platform::PropertyListFormat::Binary, true);
}
