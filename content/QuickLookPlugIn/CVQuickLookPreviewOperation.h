#pragma once

#include "platform/core/Operation.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <optional>

class CVQuickLookPreviewOperation;

// Receives what a preview operation made, on the main thread, while the operation waits.
class CVQuickLookPreviewDelegate {
public:
    virtual ~CVQuickLookPreviewDelegate() = default;
    virtual void previewOperationDidLoadPreview(CVQuickLookPreviewOperation* operation, const QVariantMap& preview) = 0;
    virtual void previewOperationDidFailToLoadPreviewForFile(CVQuickLookPreviewOperation* operation,
                                                             const QString& path) = 0;
};

// Makes the preview of one file in the background and hands it to its delegate on the main thread.
//
// The preview is made by the program's own renderers: notes and rich text laid out in pages as a PDF,
// PDF documents as they are once the picture decoder program has opened them and drawn their first pages,
// pictures the image readers decode (in the decoder program, which hands back a PNG), movies (the player
// opens the file and shows their poster frame until they play) and sounds, web pages and web archives
// (shown by the web engine), mail messages (GMime; the headers above the text) and plain text. Other types
// get a large picture from the desktop's thumbnailer for them (FreedesktopThumbnailer, run as a child
// process within a time limit), shown as an image preview. Anything else, an encrypted item file, a
// decrypted viewing copy, a picture larger than MaximumImagePixels and a renderer that is still at work
// after the render time limit give no preview, with a log line; nothing is retried.
//
// A preview is a dictionary: "data" (never empty), "type" (one of validPreviewTypes()), "filename" (the
// previewed file), "dateCached" and, for some types, "properties" (for web content: "TextEncodingName",
// "MIMEType", "Attachments", "WebHeaders", "WebArchive", "AllowPlugIns", "AllowJavascript",
// "StyleSheetPath"; for plain text: "StringEncoding"; for movies, when one decodes: "PosterFrame", a PNG).
class CVQuickLookPreviewOperation : public platform::Operation {
public:
    static inline const QString DataKey = QStringLiteral("data");
    static inline const QString TypeKey = QStringLiteral("type");
    static inline const QString FilenameKey = QStringLiteral("filename");
    static inline const QString DateCachedKey = QStringLiteral("dateCached");
    static inline const QString PropertiesKey = QStringLiteral("properties");

    static inline const QString AudioType = QStringLiteral("public.audio");
    static inline const QString ImageType = QStringLiteral("public.image");
    static inline const QString MovieType = QStringLiteral("public.movie");
    static inline const QString PDFType = QStringLiteral("com.adobe.pdf");
    static inline const QString PlainTextType = QStringLiteral("public.plain-text");
    static inline const QString RTFType = QStringLiteral("public.rtf");
    static inline const QString HTMLType = QStringLiteral("public.html");

    // Property keys of web content and text previews.
    static inline const QString TextEncodingNameKey = QStringLiteral("TextEncodingName");
    static inline const QString MIMETypeKey = QStringLiteral("MIMEType");
    static inline const QString AttachmentsKey = QStringLiteral("Attachments");
    static inline const QString AttachmentDataKey = QStringLiteral("AttachmentData");
    static inline const QString WebHeadersKey = QStringLiteral("WebHeaders");
    static inline const QString WebArchiveKey = QStringLiteral("WebArchive");
    static inline const QString AllowPlugInsKey = QStringLiteral("AllowPlugIns");
    static inline const QString AllowJavascriptKey = QStringLiteral("AllowJavascript");
    static inline const QString StyleSheetPathKey = QStringLiteral("StyleSheetPath");
    static inline const QString StringEncodingKey = QStringLiteral("StringEncoding");
    static inline const QString PosterFrameKey = QStringLiteral("PosterFrame");
    // The platform string encoding numbers a text preview names.
    static constexpr int UTF8StringEncoding = 4;
    static constexpr int ISOLatin1StringEncoding = 5;

    // A PDF document's preview is made once the decoder program has drawn this many of its first pages.
    static constexpr int CheckedPDFPages = 100;
    // A picture with more pixels than this has no preview.
    static constexpr qint64 MaximumImagePixels = qint64(100) * 1000 * 1000;
    // Larger PDF documents, web pages and web archives have no preview.
    static constexpr qint64 MaximumDataSize = qint64(256) * 1024 * 1024;
    // A text preview holds at most this much of the file.
    static constexpr qint64 MaximumTextBytes = qint64(1024) * 1024;
    // Pixels per side of a movie's poster frame and of the picture a desktop thumbnailer makes.
    static constexpr int PreviewPictureSize = 1024;
    // How long a renderer may take before the file counts as having no preview.
    static constexpr int DefaultRenderTimeLimitMs = 30000;
    static void setRenderTimeLimitMs(int milliseconds);

    CVQuickLookPreviewOperation() = default;

    QString filename() const;
    void setFilename(const QString& filename);
    CVQuickLookPreviewDelegate* delegate() const;
    void setDelegate(CVQuickLookPreviewDelegate* delegate);

    void main() override;

    // The seven preview types, in the order a file's type is matched against them.
    static const QStringList& validPreviewTypes();

    // The preview of the file at path, or none (with a log line saying why). Any thread but the main one:
    // notes are laid out on the main thread while this waits.
    static std::optional<QVariantMap> generatePreview(const QString& path);
    // The note generator program notes are laid out by, in a process of its own (so a note that makes it
    // crash or hang costs only its preview); by default "corvale-quicklook" beside the program. Without
    // one, notes are laid out on the main thread.
    static QString noteGeneratorPath();
    static void setNoteGeneratorPath(const QString& path);
    // Stands in for generatePreview (a renderer that hangs or crashes, say); nothing restores the own one.
    static void setRendererForTesting(std::function<std::optional<QVariantMap>(const QString& path)> renderer);

private:
    void deliver(const std::optional<QVariantMap>& preview);

    mutable std::mutex m_mutex;
    QString m_filename;
    CVQuickLookPreviewDelegate* m_delegate = nullptr;
};
