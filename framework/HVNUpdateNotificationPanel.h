#pragma once

#include "framework/HVNSWUpdateInfo.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QLabel;
class QProgressBar;
class QStackedWidget;
class QWebEngineView;
class QWidget;

// The window that tells of a new version: its release notes (a web page loaded from the record's
// updateInfoURL) and the buttons to download it, to be reminded later or to skip that version.
//
// The notes page may only show itself: a clicked link opens in the browser (http, https and mailto
// only), other navigation is refused, nothing can be dropped on it and its context menu offers only
// copying a link.
class HVNUpdateNotificationPanel : public QObject {
    Q_OBJECT

public:
    // How a navigation was started, as the web view reports it.
    enum class NavigationType { LinkClicked = 0, FormSubmitted = 1, BackForward = 2, Reload = 3, FormResubmitted = 4, Other = 5 };

    HVNUpdateNotificationPanel();
    ~HVNUpdateNotificationPanel() override;

    void showWindowForUpdateInfo(const HVNSWUpdateInfo& info);

    // Button actions.
    void downloadUpdate();
    void remindLater();
    void skipUpdate();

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

    QWidget* window();
    // The box's current view: "loadingView", "webContainerView" or "errorView".
    QString currentContentName() const;

private:
    void loadUpdateNotificationPanelLayout();
    void windowWillClose();
    void closeWindow();

    std::unique_ptr<QWidget> m_window;
    QLabel* m_headingLabel = nullptr;
    QStackedWidget* m_contentBox = nullptr;
    QProgressBar* m_loadingProgress = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_webContainerView = nullptr;
    QWebEngineView* m_webView = nullptr;
    QWidget* m_errorView = nullptr;
    QLabel* m_errorLabel = nullptr;
    std::unique_ptr<HVNSWUpdateInfo> m_updateInfo;
    QString m_errorText;
};
