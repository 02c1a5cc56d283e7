#pragma once

#include "content/QuickLookPlugIn/CVQuickLookPreviewOperation.h"

#include <QImage>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class CVImageDisplayView;
class CVItem;
class CVNoPreviewScrollView;
class CVNoPreviewView;
class CVQLWebContainerView;
class CVQLWebScrollView;
class CVQuickLookView;
class QStackedWidget;
class QTextEdit;

namespace platform {
class Movie;
class MoviePlayerView;
class PDFDocument;
class PDFView;
class ProgressIndicator;
class WebView;
} // namespace platform

// Told when the Quick Look view has put a display in place (the no-preview display included) or failed
// to build one.
class CVQuickLookViewDelegate {
public:
    virtual ~CVQuickLookViewDelegate() = default;
    virtual void quickLookViewDidLoadPreviewForItem(CVQuickLookView* view, CVItem* item) {}
    virtual void quickLookViewDidFailToLoadPreviewForItem(CVQuickLookView* view, CVItem* item) {}
};

// The preview of one item's file: text, picture, movie, sound, PDF, web page (with a header above it for
// mail messages) or, when there is none, the no-preview display with the file's icon and facts. The
// preview manager makes the preview in the background (one at a time, cancelled when the item changes)
// while a spinning indicator shows; only the newest request counts. No preview is asked for an encrypted
// item. Stored pages load through the program's stored-content scheme: no plug-ins, no scripts, nothing
// from file://; a clicked link opens outside the program.
class CVQuickLookView : public QWidget, public CVQuickLookPreviewDelegate {
    Q_OBJECT

public:
    enum class Kind { None, Text, Image, MailMessage, Icon, PDF, Movie, Sound, Web };

    explicit CVQuickLookView(QWidget* parent = nullptr);
    ~CVQuickLookView() override;

    CVItem* item() const { return m_item; }
    // Shows the preview of item's file; nothing for the item already shown; nil keeps the display.
    void setItem(CVItem* item);
    // The preview of a file that is no item's.
    void setPath(const QString& path);

    void zoomActualSize(QObject* sender);
    void zoomIn(QObject* sender);
    void zoomOut(QObject* sender);
    bool canZoomActualSize() const;
    bool canZoomIn() const;
    bool canZoomOut() const;

    // Cancels the requests and makes the preview again.
    void reloadPreview();
    // Cancels the requests, removes the web preview folder, pauses a movie or sound, empties a PDF.
    void cancelPreview();
    void showNoPreview();

    void highlightOccurrencesOfSearchString(const QString& string);
    void unhighlightSearchString();
    QString selectedText() const;

    QString previewType() const { return m_previewType; }
    void setPreviewType(const QString& type) { m_previewType = type; }
    CVQuickLookViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVQuickLookViewDelegate* delegate) { m_delegate = delegate; }

    // The preview manager's answers (main thread).
    void previewOperationDidLoadPreview(CVQuickLookPreviewOperation* operation, const QVariantMap& preview) override;
    void previewOperationDidFailToLoadPreviewForFile(CVQuickLookPreviewOperation* operation, const QString& path) override;

    // The rewritten page of a web preview: its "cid:" references pointed at the attachment files written
    // into the web preview folder (by name, relative to the page). Public for the tests.
    QByteArray generatePreviewHTMLForData(const QByteArray& data);
    // The program's own replacement for a style sheet a preview names; empty when there is none.
    static QString substituteStyleSheetForPath(const QString& path);

    // What is shown, for callers and tests.
    bool isLoading() const { return m_loading; }
    Kind kind() const { return m_kind; }
    QString text() const;
    QImage image() const;
    platform::PDFView* pdfView() const { return m_pdfView; }
    platform::Movie* movie() const { return m_movie.get(); }
    platform::MoviePlayerView* movieView() const { return m_movieView; }
    platform::WebView* standaloneWebView() const { return m_standaloneWebView; }
    CVQLWebContainerView* webContainerView() const { return m_webContainerView; }
    CVNoPreviewView* noPreviewView() const { return m_noPreviewView; }
    QString webContentTemporaryPath() const { return m_webContentTemporaryPath; }
    QMap<QString, QString> attachmentFiles() const { return m_attachmentFiles; }
    QWidget* currentDisplay() const;

Q_SIGNALS:
    // A display is in place (or the load failed); isLoading() is false.
    void previewDidFinish();

private:
    class WebDelegate;
    void startPreviewLoad();
    void showDisplay(QWidget* display, Kind kind);
    void showHTMLPreviewWithData(const QByteArray& data);
    void webPageDidLoad(platform::WebView* view);
    void showMovie(const QString& type);
    void removeWebContentFolder();
    bool webContentShown() const;
    platform::WebView* shownPageWebView() const;
    QString shownPath() const;

    QStackedWidget* m_contentBox = nullptr;
    QWidget* m_loadingView = nullptr;
    platform::ProgressIndicator* m_loadingProgress = nullptr;
    QTextEdit* m_textView = nullptr;
    CVImageDisplayView* m_imageView = nullptr;
    platform::MoviePlayerView* m_movieView = nullptr;
    platform::MoviePlayerView* m_soundView = nullptr;
    std::unique_ptr<platform::Movie> m_movie;
    CVQLWebScrollView* m_webContainerScrollView = nullptr;
    CVQLWebContainerView* m_webContainerView = nullptr;
    platform::WebView* m_standaloneWebView = nullptr;
    platform::PDFView* m_pdfView = nullptr;
    std::unique_ptr<platform::PDFDocument> m_pdfDocument;
    CVNoPreviewScrollView* m_noPreviewScrollView = nullptr;
    CVNoPreviewView* m_noPreviewView = nullptr;
    std::unique_ptr<WebDelegate> m_webDelegate;

    CVQuickLookViewDelegate* m_delegate = nullptr;
    QString m_webContentTemporaryPath;
    QMap<QString, QString> m_attachmentFiles;
    QVariantMap m_properties;
    CVItem* m_item = nullptr;
    QString m_path;
    QString m_previewType;
    Kind m_kind = Kind::None;
    bool m_loading = false;
    bool m_webPreviewPending = false;
    bool m_headerPending = false;
    bool m_pagePending = false;
    quint64 m_generation = 0;
};
