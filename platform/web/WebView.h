#pragma once

#include "platform/web/WebArchive.h"
#include "platform/web/WebDelegates.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QWebEngineView;

namespace platform {

class WebFrame;
class WebPage;
class WebPreferences;

// A view that shows a web page, on screen or offscreen (a view that is never shown still loads, lays
// out and renders its page). Stored content (file requests, data and HTML strings) is served through
// the stored-content scheme with scripts off and no way out to the network or to local files; live pages
// (http and https requests) run with the engine's defaults but reach neither local files nor the
// program's own schemes. Every call and every callback happens on the main thread.
//
// The preferences' user style sheet is added to every page (and its frames) as a style element once the
// document is parsed, by a script of the program's own world; open pages follow a change at once.
//
// openExternally hands an address to the desktop only for a click (user input in the view within 1.5 s) on an
// http, https or mailto link; window.open makes no window. Synchronous questions (archive, inner HTML, find)
// wait in a local event loop with a time limit. Views use the engine's default off-the-record profile.
class WebView : public QWidget {
    Q_OBJECT

public:
    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    // Whether the view shows content of a MIME type itself, and whether it shows it as a document.
    static bool canShowMIMEType(const QString& mimeType);
    static bool canShowMIMETypeAsHTML(const QString& mimeType);

    WebFrame* mainFrame() const { return m_mainFrame.get(); }
    // The address of the main frame's page as its loader named it (the file, not the served address).
    QUrl mainFrameURL() const { return m_mainFrameUrl; }
    QString mainFrameTitle() const { return m_title; }
    QIcon mainFrameIcon() const { return m_icon; }
    bool isLoading() const { return m_loading; }
    double estimatedProgress() const { return m_estimatedProgress; }

    WebPreferences* preferences() const { return m_preferences; }
    void setPreferences(WebPreferences* preferences);
    void setPreferencesIdentifier(const QString& identifier);
    QString mediaStyle() const { return m_mediaStyle; }
    void setMediaStyle(const QString& style);

    WebFrameLoadDelegate* frameLoadDelegate() const { return m_frameLoadDelegate; }
    void setFrameLoadDelegate(WebFrameLoadDelegate* delegate) { m_frameLoadDelegate = delegate; }
    WebResourceLoadDelegate* resourceLoadDelegate() const { return m_resourceLoadDelegate; }
    void setResourceLoadDelegate(WebResourceLoadDelegate* delegate) { m_resourceLoadDelegate = delegate; }
    WebPolicyDelegate* policyDelegate() const { return m_policyDelegate; }
    WebUIDelegate* uiDelegate() const { return m_uiDelegate; }
    void setUIDelegate(WebUIDelegate* delegate) { m_uiDelegate = delegate; }
    void setPolicyDelegate(WebPolicyDelegate* delegate) { m_policyDelegate = delegate; }

    void reload();
    void stopLoading();

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // Text zoom, in steps.
    bool canMakeTextLarger() const;
    bool canMakeTextSmaller() const;
    bool canMakeTextStandardSize() const;
    void makeTextLarger();
    void makeTextSmaller();
    void makeTextStandardSize();
    // A pinch: magnifications add up until they pass ±0.25, which makes the text one step larger or
    // smaller (the sum starts again only when a step was taken).
    void magnify(double magnification);
    double accumulatedMagnification() const { return m_magnification; }

    // Finds the next (or previous) occurrence of string, selects it and scrolls it into view; true when
    // one was found. Without wrap, a search that would start over at the other end finds nothing.
    virtual bool searchFor(const QString& string, bool forward, bool caseSensitive, bool wrap);
    bool findNext(const QString& string) { return searchFor(string, true, false, true); }
    bool findPrevious(const QString& string) { return searchFor(string, false, false, true); }
    QString selectedText() const;
    void clearSelection();

    // Opens url in the program the desktop chooses for it, but only for a link the user clicked and only
    // for http, https and mailto; false when it is not opened.
    bool openExternally(const QUrl& url, bool userInitiated);
    // Replaces the desktop's opener (tests).
    void setExternalOpener(std::function<bool(const QUrl&)> opener) { m_externalOpener = std::move(opener); }

    // Runs script in the program's own script world (it runs also when the page's scripts are off) and
    // waits for its value, at most timeoutMs.
    QVariant evaluateScript(const QString& script, int timeoutMs = 10000) const;
    // The rendered page.
    QImage renderedImage();

    QWebEngineView* engineView() const { return m_engineView; }

Q_SIGNALS:
    void estimatedProgressChanged(double progress);
    void titleChanged(const QString& title);
    void iconChanged(const QIcon& icon);
    void loadingChanged(bool loading);
    // The user typed into (or dropped onto) the page while it is editable.
    void contentEdited();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WebFrame;
    friend class WebPage;

    // Loading, for WebFrame.
    void loadUrl(const QUrl& url);
    // folder: whose files the stored page may load beside its own resources (see WebContentScheme).
    void loadStored(const WebArchive& archive, const QUrl& displayUrl, const QString& folder = QString());
    void applySettings(bool storedContent);
    // Brings the page's style-sheet script, and the open page, up to the preferences' style sheet.
    void applyUserStyleSheet();
    void loadDidStart();
    void loadDidEnd(bool ok, const QString& errorString, int errorCode, bool httpError, bool cancelled);
    bool wasUserInitiated() const;
    void showContextMenu(const QPoint& position);

    QWebEngineView* m_engineView = nullptr;
    WebPage* m_page = nullptr;
    std::unique_ptr<WebFrame> m_mainFrame;
    WebPreferences* m_preferences = nullptr;
    QString m_mediaStyle;
    // The style sheet text the page's script adds; null until the first application.
    QString m_userStyleSheet;
    bool m_userStyleSheetApplied = false;
    WebFrameLoadDelegate* m_frameLoadDelegate = nullptr;
    WebResourceLoadDelegate* m_resourceLoadDelegate = nullptr;
    WebPolicyDelegate* m_policyDelegate = nullptr;
    WebUIDelegate* m_uiDelegate = nullptr;
    std::function<bool(const QUrl&)> m_externalOpener;
    QUrl m_mainFrameUrl;
    QUrl m_publishedUrl;
    QString m_title;
    QIcon m_icon;
    bool m_loading = false;
    bool m_storedContent = false;
    bool m_editable = false;
    bool m_stopRequested = false;
    double m_estimatedProgress = 0;
    double m_magnification = 0;
    QString m_lastFindString;
    int m_lastFindActive = 0;
    QElapsedTimer m_lastUserInput;
};

} // namespace platform
