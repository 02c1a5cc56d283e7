#pragma once

#include "platform/desktop/PictureDecoder.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class PictureDecoderProcess;

// The thumbnail of a file: an image of at most the asked size (128 x 128 for icons), or nothing. The
// program's own renderers come first: whatever renderers are registered for an extension (files and
// packages alike: notes, through the note generator) or a MIME type, image files through the image
// readers, the first page of a PDF through the PDF engine and movies' poster frames (MoviePosterFrame);
// then the desktop's thumbnailers (FreedesktopThumbnailer) for every other type. Pictures, PDF pages and
// poster frames are decoded by the picture decoder program (PictureDecoderProcess), at the lowest priority: a file that
// makes the decoder crash, hang or answer with a picture larger than the one asked for gets no picture
// from it (and one log line), and the next file is decoded by a fresh process. In icon mode an opaque
// picture is drawn as a sheet on a transparent square, with a thin border and a soft shadow, the way a
// file icon shows a document; a picture with transparency is kept as it is.
//
// Files in the folder set by setExcludedFolder (decrypted viewing copies) are never rendered.
// Thread-safe: render from background work; register renderers on the main thread before asking.
class ThumbnailService {
public:
    static constexpr int IconSize = 128;
    // Pixels per side above which a picture is not decoded (it would need more memory than a thumbnail
    // is worth); the decoder reads the size from the file's header first.
    static constexpr int ImageSideLimit = PictureDecoder::SideLimit;
    // How long the decoder may take over one file, by default.
    static constexpr int DecodeTimeLimitMs = 10000;
    using Renderer = std::function<QImage(const QString& path, int size)>;

    ThumbnailService();
    ~ThumbnailService();
    static ThumbnailService& shared();

    // renderer for mimeType and the types that inherit from it, tried before the built-in ones.
    void registerRenderer(const QString& mimeType, Renderer renderer);
    // renderer for files and packages (folders) whose extension is extension (any case, without the
    // dot), tried before everything else; a folder gets a thumbnail only through such a renderer.
    void registerExtensionRenderer(const QString& extension, Renderer renderer);
    void setExcludedFolder(const QString& folder);
    // Whether the desktop's thumbnailers are asked for types no renderer of the program's takes.
    void setUsesDesktopThumbnailers(bool uses);
    void setDecodeTimeLimit(int milliseconds);

    QImage thumbnailForFile(const QString& path, int size = IconSize, bool iconMode = true) const;

    // The picture scaled to fit size and, in icon mode, drawn as a sheet (see above).
    static QImage iconStyledImage(const QImage& picture, int size);
    // A picture file decoded and scaled to fit size, and the first page of a PDF, through the decoder.
    QImage imageFileThumbnail(const QString& path, int size) const;
    QImage pdfFirstPageThumbnail(const QString& path, int size) const;
    // The decoder processes this service keeps.
    PictureDecoderProcess& decoder() const { return *m_decoder; }

private:
    QImage renderedImage(const QString& path, int size) const;
    QImage decodedThumbnail(PictureDecoder::Kind kind, const QString& path, int size) const;

    mutable std::mutex m_mutex;
    QList<std::pair<QString, Renderer>> m_renderers;
    QHash<QString, Renderer> m_extensionRenderers;
    QString m_excludedFolder;
    bool m_usesDesktopThumbnailers = true;
    int m_decodeTimeLimit = DecodeTimeLimitMs;
    std::unique_ptr<PictureDecoderProcess> m_decoder;
};

} // namespace platform
