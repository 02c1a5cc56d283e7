/*
 * Produces a file's thumbnail by trying sources in order until one gives a non-null image.
 * thumbnailForFile turns away excluded files, tries the renderer registered for the extension,
 * then leaves the rest to renderedImage, which goes through MIME type renderers, the decoder
 * process and the desktop's thumbnailers. What comes back is shrunk to fit and, in icon mode,
 * styled. The mutex guards the renderers and settings; they are copied out under it and used after
 * it is released, because rendering can be slow and a renderer may call the service again.
 */
#include "platform/desktop/ThumbnailService.h"

#include "platform/desktop/FreedesktopThumbnailer.h"
#include "platform/desktop/PictureDecoderProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>

#include <algorithm>

namespace platform {

namespace {

// Compares canonical paths, so a symbolic link that leads into the folder counts as inside it. The
// folder itself counts as inside too.
bool isInsideFolder(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; the cleaned absolute path
    // stands in for it.
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString base = canonicalFolder.isEmpty() ? QDir::cleanPath(folder) : canonicalFolder;
    // The added slash keeps siblings apart: with base "/tmp/view", "/tmp/view/a.png" matches but
    // "/tmp/viewer/a.png" does not.
    return canonical == base || canonical.startsWith(base + QLatin1Char('/'));
}

// An alpha channel alone does not make a picture transparent, so the pixels are examined. Alpha
// from 250 to 255 passes as opaque, and the first pixel below that ends the scan.
bool hasTransparency(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    // The loop reads each pixel as one 32-bit QRgb, which is valid only in a format laid out that
    // way.
    const QImage probe = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < probe.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
        for (int x = 0; x < probe.width(); ++x)
            if (qAlpha(line[x]) < 250)
                return true;
    }
    return false;
}

} // namespace

ThumbnailService::ThumbnailService()
    : m_decoder(std::make_unique<PictureDecoderProcess>())
{
}

// Defined here because the header only forward-declares PictureDecoderProcess, and unique_ptr
// needs the complete type to delete it.
ThumbnailService::~ThumbnailService() = default;

ThumbnailService& ThumbnailService::shared()
{
    static ThumbnailService service;
    return service;
}

void ThumbnailService::registerRenderer(const QString& mimeType, Renderer renderer)
{
    std::lock_guard lock(m_mutex);
    // Prepended so that, of two renderers for the same type, renderedImage tries the newer first;
    // the older one still gets its turn if that returns a null image.
    m_renderers.prepend({mimeType, std::move(renderer)});
}

void ThumbnailService::registerExtensionRenderer(const QString& extension, Renderer renderer)
{
    std::lock_guard lock(m_mutex);
    // Unlike the MIME type list, this keeps one renderer per extension: a second registration
    // replaces the first.
    m_extensionRenderers.insert(extension.toLower(), std::move(renderer));
}

void ThumbnailService::setExcludedFolder(const QString& folder)
{
    std::lock_guard lock(m_mutex);
    // An empty folder excludes nothing, as isInsideFolder then answers false.
    m_excludedFolder = folder;
}

void ThumbnailService::setUsesDesktopThumbnailers(bool uses)
{
    std::lock_guard lock(m_mutex);
    m_usesDesktopThumbnailers = uses;
}

void ThumbnailService::setDecodeTimeLimit(int milliseconds)
{
    std::lock_guard lock(m_mutex);
    m_decodeTimeLimit = milliseconds;
}

// Blocks until the decoder answers or fails. A failure becomes a null image, which renderedImage
// takes as a sign to try the next source for movies and pictures.
QImage ThumbnailService::decodedThumbnail(PictureDecoder::Kind kind, const QString& path, int size) const
{
    int timeLimit = DecodeTimeLimitMs;
    {
        // The lock covers just the copy; held during decode(), it would stall other callers for as
        // long as the time limit.
        std::lock_guard lock(m_mutex);
        timeLimit = m_decodeTimeLimit;
    }
    PictureDecoder::Request request;
    request.kind = kind;
    // The path is read by another process, so it must not depend on this one's working directory.
    request.path = QFileInfo(path).absoluteFilePath();
    request.size = size;
    const std::optional<PictureDecoderProcess::Answer> answer = m_decoder->decode(request, timeLimit);
    return answer ? answer->result.image : QImage();
}

QImage ThumbnailService::imageFileThumbnail(const QString& path, int size) const
{
    return decodedThumbnail(PictureDecoder::Kind::Image, path, size);
}

QImage ThumbnailService::pdfFirstPageThumbnail(const QString& path, int size) const
{
    return decodedThumbnail(PictureDecoder::Kind::PDF, path, size);
}

QImage ThumbnailService::iconStyledImage(const QImage& picture, int size)
{
    if (picture.isNull())
        return {};
    if (hasTransparency(picture)) {
        if (picture.width() <= size && picture.height() <= size)
            return picture;
        return picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // A sheet with room for its border and shadow.
    const int margin = std::max(2, size / 32);
    // With size 128 the margin is 4, so a 200 x 100 picture gets a 120 x 60 sheet and a 128 x 68
    // icon. Smaller opaque pictures are enlarged the same way. A 1000 x 1 picture would scale to
    // height 0, hence the minimum of one pixel.
    const QSize sheet = picture.size().scaled(size - 2 * margin, size - 2 * margin, Qt::KeepAspectRatio)
                            .expandedTo(QSize(1, 1));
    QImage icon(sheet + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The sheet sits one pixel above the middle, leaving more room below it for the shadow.
    const QRect sheetRect(QPoint(margin, margin - 1 > 0 ? margin - 1 : 0), sheet);
    // Draws the shadow as stacked rectangles, largest first. For margin 4 the alphas are 15, 17,
    // 22 and 36, and since they overlap, the shadow darkens towards the sheet.
    for (int step = margin; step > 0; --step) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 28 / step + 8));
        painter.drawRect(sheetRect.adjusted(-step + 1, -step + 2, step - 1, step));
    }
    painter.drawImage(sheetRect, picture);
    painter.setPen(QColor(0, 0, 0, 70));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel past its right and bottom edges, so it is
    // reduced by one to keep the border on the sheet.
    painter.drawRect(sheetRect.adjusted(0, 0, -1, -1));
    painter.end();
    return icon;
}

// Returns a null image when no source has a picture. The file's own type is tried against the
// whole renderer list before its ancestors, so a renderer for the exact type beats a newer one for
// a parent type.
QImage ThumbnailService::renderedImage(const QString& path, int size) const
{
    QList<std::pair<QString, Renderer>> renderers;
    bool usesDesktop = true;
    {
        std::lock_guard lock(m_mutex);
        renderers = m_renderers;
        usesDesktop = m_usesDesktopThumbnailers;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QStringList names{type.name()};
    names << type.allAncestors();
    for (const QString& name : names)
        for (const auto& [mimeType, renderer] : renderers)
            if (mimeType == name)
                if (QImage image = renderer(path, size); !image.isNull())
                    return image;
    // A PDF ends here even when decoding fails, whereas movies and pictures without a result go on
    // to the desktop's thumbnailers.
    if (type.inherits(QStringLiteral("application/pdf")))
        return pdfFirstPageThumbnail(path, size);
    if (type.name().startsWith(QLatin1String("video/")))
        if (QImage image = decodedThumbnail(PictureDecoder::Kind::Movie, path, size); !image.isNull())
            return image;
    if (type.name().startsWith(QLatin1String("image/")) &&
        QImageReader::supportedMimeTypes().contains(type.name().toLatin1()))
        if (QImage image = imageFileThumbnail(path, size); !image.isNull())
            return image;
    if (!usesDesktop)
        return {};
    return FreedesktopThumbnailer::shared().thumbnailForFile(path, size);
}

QImage ThumbnailService::thumbnailForFile(const QString& path, int size, bool iconMode) const
{
    {
        std::lock_guard lock(m_mutex);
        // Checked before anything opens the file, and so ahead of the registered renderers as
        // well.
        if (isInsideFolder(path, m_excludedFolder))
            return {};
    }
    const QFileInfo info(path);
    if (size <= 0 || !info.exists())
        return {};
    Renderer byExtension;
    {
        std::lock_guard lock(m_mutex);
        // value() gives an empty function for an unregistered extension, which the test below
        // treats as no renderer.
        byExtension = m_extensionRenderers.value(info.suffix().toLower());
    }
    QImage image;
    if (byExtension)
        image = byExtension(path, size);
    // A null image from the extension's renderer also leads here, but a folder stops at that
    // renderer.
    if (image.isNull() && info.isFile())
        image = renderedImage(path, size);
    if (image.isNull())
        return {};
    // Renderers are not bound to respect size, so a larger image is shrunk; a smaller one is left
    // as it is.
    if (image.width() > size || image.height() > size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return iconMode ? iconStyledImage(image, size) : image;
}

} // namespace platform
