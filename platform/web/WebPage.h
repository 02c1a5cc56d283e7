#pragma once

#include <QWebEnginePage>

namespace platform {

class WebView;

// The engine page behind a web view: it turns the engine's navigation, new-window and resource requests
// into the view's policy and resource-load delegate calls, and keeps pages from showing dialogs.
class WebPage : public QWebEnginePage {
    Q_OBJECT

public:
    WebPage(QWebEngineProfile* profile, WebView* view);
    ~WebPage() override;

    WebView* webView() const { return m_view; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    class Interceptor;
    void newWindowWasRequested(QWebEngineNewWindowRequest& request);

    WebView* m_view;
    Interceptor* m_interceptor;
};

} // namespace platform
