#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>

namespace platform {

class GraphicsContext;
enum class CompositingOperation;

// An image with a size in points, drawn upright in flipped and unflipped views. Named images come from the
// registered image folders and the ":/images" resources; names ending in "Template" are template images,
// drawn tinted. A copy shares the pixels until one side changes.
class Image {
public:
    Image() = default;
    explicit Image(const QImage& bitmap, const QString& name = {});
    // A transparent image of a size, to draw into.
    explicit Image(const QSizeF& size);

    static Image imageNamed(const QString& name);
    static Image imageWithContentsOfFile(const QString& path);
    static Image imageWithData(const QByteArray& data);
    // An image drawn by paint into a fresh context of the size (unflipped unless flipped is set).
    static Image drawn(const QSizeF& size, bool flipped, const std::function<void(GraphicsContext&)>& paint);

    // Folders searched by imageNamed, after the ones added before.
    static void addImageSearchPath(const QString& folder);
    // Makes name answer image (replacing a found file of that name).
    static void registerImage(const QString& name, const Image& image);

    // The icon of a file type (an extension or a type identifier) or of a file, from the installed file-type
    // service, else a generic document or folder icon.
    static Image iconForFileType(const QString& type);
    static Image iconForFile(const QString& path);
    using FileTypeIconProvider = std::function<Image(const QString& typeOrPath, bool isPath)>;
    static void setFileTypeIconProvider(FileTypeIconProvider provider);

    bool isNull() const { return m_bitmap.isNull(); }
    bool isValid() const { return !isNull(); }
    QString name() const { return m_name; }
    QSizeF size() const { return m_size; }
    // Changes the size the image is drawn at, not its pixels.
    void setSize(const QSizeF& size) { m_size = size; }
    bool isTemplate() const { return m_template; }
    void setTemplate(bool isTemplate) { m_template = isTemplate; }

    // The pixels, premultiplied ARGB.
    const QImage& bitmap() const { return m_bitmap; }
    QPixmap pixmap() const;
    QIcon icon() const;
    QByteArray pngRepresentation() const;
    QByteArray tiffRepresentation() const;
    // A copy whose pixels are exactly size (in points at one pixel per point).
    Image resized(const QSizeF& size) const;
    // The image filled with colour where it is opaque (how template images take their colour).
    Image tinted(const QColor& color) const;

    // Drawing in the current graphics context.
    void drawInRect(const QRectF& rect) const;
    void drawInRect(const QRectF& rect, const QRectF& fromRect, CompositingOperation operation, double fraction) const;
    void drawAtPoint(const QPointF& point, const QRectF& fromRect, CompositingOperation operation, double fraction) const;

    bool operator==(const Image& other) const;

private:
    QImage m_bitmap;
    QSizeF m_size;
    QString m_name;
    bool m_template = false;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Image)
