#pragma once

#include "content/CVPlugInEditor.h"
#include "platform/core/Error.h"
#include "platform/web/WebDelegates.h"

#include <QPointer>
#include <QSizeF>
#include <QUrl>

#include <memory>

class QStackedWidget;

namespace platform {
class WebView;
}

inline const QString CVWebPDFEditorDomain = QStringLiteral("CVWebPDFEditor");

// The editor of a web page not yet kept as a PDF (a "cvpdfurl" placeholder). It shows a loading view
// while the page loads in a view of its own that is never shown, laid out at least as large as the
// settings "WebPDFMinWidth" and "WebPDFMinHeight" (or the placeholder's own sizes); once the page has
// loaded, the whole laid-out page is printed into one PDF page beside the placeholder, with the program's
// name as its creator, the page's title and its address as subject. Only then does the item move over
// to the PDF (shown from then on by the PDF editor), the placeholder go and the address join the
// comments. A page that fails, a frameset or a PDF that cannot be written shows an error page and leaves
// the placeholder and the item as they were; content that is no web page is offered for download, and
// the placeholder then goes to the trash.
//
// The page is loaded without plug-ins; nothing it loads is kept but the PDF.
class CVWebPDFEditor : public CVPlugInEditor, public platform::WebFrameLoadDelegate, public platform::WebPolicyDelegate {
    Q_OBJECT

public:
    enum ErrorCode : qint64 { NotAWebPageError = 1000, RenderingError = 1001, FramesetError = 1002 };

    CVWebPDFEditor(CVItem* item, CVPlugIn* plugIn);
    ~CVWebPDFEditor() override;

    QString nibName() const override { return QStringLiteral("WebPDFView"); }

    // Loads the page again (after an error).
    Q_INVOKABLE void reload(QObject* sender);

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QUrl originalURL() const { return m_originalURL; }
    void setOriginalURL(const QUrl& url) { m_originalURL = url; }
    bool isLoadingFromWeb() const { return m_loadingFromWeb; }

    // The size the page is laid out at before it is measured; empty until the view is made.
    QSizeF layoutSize() const;
    platform::WebView* offscreenWebView() const { return m_offscreenWebView; }
    platform::WebView* errorWebView() const { return m_errorWebView; }
    bool isShowingError() const;
    bool isShowingLoadingView() const;

    // WebFrameLoadDelegate.
    void didStartProvisionalLoad(platform::WebView* view, platform::WebFrame* frame) override;
    void didReceiveTitle(platform::WebView* view, const QString& title, platform::WebFrame* frame) override;
    void didReceiveServerRedirect(platform::WebView* view, const QUrl& url, platform::WebFrame* frame) override;
    void didFinishLoad(platform::WebView* view, platform::WebFrame* frame) override;
    void didFailProvisionalLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame* frame) override;
    void didFailLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame* frame) override;
    // WebPolicyDelegate.
    platform::WebPolicyDecision decidePolicyForMIMEType(platform::WebView* view, const QString& mimeType, const QUrl& url,
                                                        platform::WebFrame* frame) override;

protected:
    QWidget* loadView() override;
    // Asks whether to download content that is no web page; true for Download.
    virtual bool askToDownload();

private:
    bool isPlaceholder() const;
    void renderPDF();
    // Writes the PDF of the laid-out page and moves the item over to it; false with error when it cannot,
    // everything then as it was.
    bool writePDFFromWeb(platform::Error* error);
    void handleWebViewError(const platform::Error& error);
    void offerDownload();

    QPointer<QStackedWidget> m_contentBox;
    QPointer<QWidget> m_loadingView;
    QPointer<platform::WebView> m_errorWebView;
    std::unique_ptr<QWidget> m_offscreenWebViewContainer;
    QPointer<platform::WebView> m_offscreenWebView;
    QString m_title;
    QUrl m_originalURL;
    bool m_loadingFromWeb = false;
    bool m_rendering = false;
};
