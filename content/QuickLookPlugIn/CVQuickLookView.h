#pragma once

#include "platform/desktop/PreviewRegistry.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class CVImageDisplayView;
class CVItem;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace platform {
class Movie;
class MoviePlayerView;
class PDFDocument;
class PDFView;
class ProgressIndicator;
} // namespace platform

// The generic preview of a file no other viewer shows. The platform's preview registry says which
// preview a file gets: text-like files as their text (web pages, until there is a web view here, as the
// text they show), images as the picture, mail messages as their headers and text, PDF documents in a
// viewer, movies and sounds in a player, anything else (and any file whose preview fails) as its icon with name, kind and
// size. The file is read, decoded or opened off the main thread while a progress view shows; a result
// arrives only for the file still shown and the newest request.
//
// It asks the preview registry and makes the preview on a worker (mail messages through CVMailMessage
// (GMime), images, the first megabyte of text-like files and, until a web view is here, the text web pages
// show), then a PDFView, a movie or sound player (made on first use), or the icon with name, kind and size
// when there is no preview or it fails; only the newest request for the file shown is applied.
class CVQuickLookView : public QWidget {
    Q_OBJECT

public:
    enum class Kind { None, Text, Image, MailMessage, Icon, PDF, Movie, Sound };
    // Text previews read at most this much of the file.
    static constexpr qint64 MaximumTextBytes = qint64(1024) * 1024;

    explicit CVQuickLookView(QWidget* parent = nullptr);
    ~CVQuickLookView() override;

    // Shows the preview of item's file (nothing for none); nothing happens for the file already shown.
    void setItem(CVItem* item);
    void setPath(const QString& path);
    // Drops what is pending and makes the current file's preview again.
    void reloadPreview();
    // Drops what is pending, stops a movie or sound and empties a PDF preview.
    void cancelPreview();

    // A preview not made within this bound shows the icon; its late result is dropped.
    static constexpr int DefaultPreviewTimeoutMs = 20000;
    static void setPreviewTimeoutMs(int milliseconds) { s_previewTimeoutMs = milliseconds; }
    // Whether a preview is still being made; previewDidFinish() tells when it is done.
    bool isLoading() const { return m_loading; }
    Kind kind() const { return m_kind; }
    // The text shown (text and mail previews) or the icon view's caption.
    QString text() const;
    QImage image() const;
    platform::PDFView* pdfView() const { return m_pdfView; }
    platform::Movie* movie() const { return m_movie.get(); }

    void highlightOccurrencesOfSearchString(const QString& string);
    void unhighlightSearchString();
    QString selectedText() const;

    bool canZoomActualSize() const;
    bool canZoomIn() const;
    bool canZoomOut() const;
    Q_INVOKABLE void zoomActualSize(QObject* sender);
    Q_INVOKABLE void zoomIn(QObject* sender);
    Q_INVOKABLE void zoomOut(QObject* sender);

    // What the worker makes of a file: the preview's kind and its text or picture. Any thread.
    struct Preview {
        Kind kind = Kind::Icon;
        QString text;
        QImage image;
    };
    static Preview makePreview(const QString& path, platform::PreviewRegistry::Kind registered);

Q_SIGNALS:
    void previewDidFinish();

private:
    void showLoading();
    void finish(Kind kind);
    void previewDidArrive(quint64 generation, const QString& path, const Preview& preview);
    void pdfDidArrive(quint64 generation, const QString& path, std::unique_ptr<platform::PDFDocument> document);
    void showMovie(bool sound);
    void showText(const QString& text);
    void showIcon();
    void clear();
    bool isTextShown() const { return m_kind == Kind::Text || m_kind == Kind::MailMessage; }

    QString m_path;
    Kind m_kind = Kind::None;
    bool m_loading = false;
    quint64 m_generation = 0;
    int m_zoomSteps = 0;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loadingView = nullptr;
    platform::ProgressIndicator* m_progressIndicator = nullptr;
    QPlainTextEdit* m_textView = nullptr;
    CVImageDisplayView* m_imageView = nullptr;
    platform::PDFView* m_pdfView = nullptr;
    std::unique_ptr<platform::PDFDocument> m_pdfDocument;
    platform::MoviePlayerView* m_movieView = nullptr;
    platform::MoviePlayerView* m_soundView = nullptr;
    std::unique_ptr<platform::Movie> m_movie;
    QWidget* m_iconView = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_captionLabel = nullptr;
    static inline int s_previewTimeoutMs = DefaultPreviewTimeoutMs;
};
