#pragma once

#include "framework/HVNSWUpdateInfo.h"

#include "platform/ui/window/WindowController.h"
#include "platform/ui/window/WindowDelegate.h"

#include <QString>
#include <QUrl>

#include <memory>

class QWebEngineView;

namespace platform {
class ProgressIndicator;
class TextField;
class View;
}

// The window that tells of a new version: its release notes (a web page loaded from the record's
// updateInfoURL) and the buttons to download it, to be reminded later or to skip that version.
//
// The notes page may only show itself: a clicked link opens in the browser (http, https and mailto
// only), other navigation is refused, nothing can be dropped on it and its context menu offers only
// copying a link.
class HVNUpdateNotificationPanel : public platform::WindowController, public platform::WindowDelegate {
    Q_OBJECT

public:
    // How a navigation was started, as the web view reports it.
    enum class NavigationType { LinkClicked = 0, FormSubmitted = 1, BackForward = 2, Reload = 3, FormResubmitted = 4, Other = 5 };

    HVNUpdateNotificationPanel();
    ~HVNUpdateNotificationPanel() override;

    void showWindowForUpdateInfo(const HVNSWUpdateInfo& info);

    // Button actions.
    Q_INVOKABLE void downloadUpdate(QObject* sender);
    Q_INVOKABLE void remindLater(QObject* sender);
    Q_INVOKABLE void skipUpdate(QObject* sender);

    HVNSWUpdateInfo* updateInfo() const { return m_updateInfo.get(); }
    void setUpdateInfo(const HVNSWUpdateInfo& info) { m_updateInfo = info.copy(); }
    QString errorText() const { return m_errorText; }
    void setErrorText(const QString& text);

    // Web view delegate steps.
    void webViewDidFinishLoad();
    // A load that was cancelled (code -999) is ignored; any other failure shows the error view.
    void handleWebViewError(qint64 code, const QString& localizedDescription);
    // Whether the panel's own page may navigate; clicked links go to the browser instead.
    bool decidePolicyForNavigation(const QUrl& url, NavigationType type, bool isMainFrame);

    // The box's current view: "loadingView", "webContainerView" or "errorView".
    QString currentContentName() const;

    void windowWillClose(platform::Window* window) override;

protected:
    // The layout "UpdateNotificationPanel".
    std::unique_ptr<platform::Window> makeWindow() override;

private:
    void showContent(platform::View* view);

    platform::TextField* m_headingField = nullptr;
    platform::View* m_contentBox = nullptr;
    platform::ProgressIndicator* m_loadingProgress = nullptr;
    platform::View* m_loadingView = nullptr;
    platform::View* m_webContainerView = nullptr;
    QWebEngineView* m_webView = nullptr;
    platform::View* m_errorView = nullptr;
    platform::TextField* m_errorField = nullptr;
    std::unique_ptr<HVNSWUpdateInfo> m_updateInfo;
    QString m_errorText;
};
