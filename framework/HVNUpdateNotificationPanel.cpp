#include "framework/HVNUpdateNotificationPanel.h"

#include "framework/HVNAlert.h"
#include "framework/HVNSWUpdateChecker.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>

namespace {

using platform::localizedString;

class PanelWindow : public QWidget {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (onClose)
            onClose();
        QWidget::closeEvent(event);
    }
};

class NotesPage : public QWebEnginePage {
public:
    NotesPage(HVNUpdateNotificationPanel* panel, QObject* parent) : QWebEnginePage(parent), m_panel(panel) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return m_panel->decidePolicyForNavigation(url, panelType(type), isMainFrame);
    }

private:
    // A load the program starts, and the server's redirects of it, count as "other" navigation.
    static HVNUpdateNotificationPanel::NavigationType panelType(NavigationType type)
    {
        using Panel = HVNUpdateNotificationPanel::NavigationType;
        switch (type) {
        case NavigationTypeLinkClicked: return Panel::LinkClicked;
        case NavigationTypeFormSubmitted: return Panel::FormSubmitted;
        case NavigationTypeBackForward: return Panel::BackForward;
        case NavigationTypeReload: return Panel::Reload;
        case NavigationTypeTyped:
        case NavigationTypeRedirect:
        case NavigationTypeOther: return Panel::Other;
        }
        return Panel::Other;
    }

    HVNUpdateNotificationPanel* m_panel;
};

// Refuses drops and offers nothing but "copy link" in its context menu.
class NotesView : public QWebEngineView {
public:
    using QWebEngineView::QWebEngineView;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu* standard = createStandardContextMenu();
        QAction* copyLink = page()->action(QWebEnginePage::CopyLinkToClipboard);
        if (standard->actions().contains(copyLink) && copyLink->isEnabled()) {
            QMenu menu;
            menu.addAction(copyLink);
            menu.exec(event->globalPos());
        }
        delete standard;
    }
};

void logLine(const QString& line)
{
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace

HVNUpdateNotificationPanel::HVNUpdateNotificationPanel() = default;

HVNUpdateNotificationPanel::~HVNUpdateNotificationPanel()
{
    // A checker kept until process exit outlives the application object; its window cannot be destroyed then.
    if (!QCoreApplication::instance())
        (void)m_window.release();
}

QWidget* HVNUpdateNotificationPanel::window()
{
    if (!m_window)
        loadUpdateNotificationPanelLayout();
    return m_window.get();
}

void HVNUpdateNotificationPanel::loadUpdateNotificationPanelLayout()
{
    auto window = std::make_unique<PanelWindow>();
    window->onClose = [this] { windowWillClose(); };
    window->setObjectName(QStringLiteral("UpdateNotificationPanel"));
    window->setWindowTitle(localizedString(QStringLiteral("Software Update")));
    auto* layout = new QVBoxLayout(window.get());

    m_headingLabel = new QLabel;
    QFont bold = m_headingLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_headingLabel->setFont(bold);
    layout->addWidget(m_headingLabel);

    m_contentBox = new QStackedWidget;
    m_contentBox->setObjectName(QStringLiteral("contentBox"));
    m_loadingView = new QWidget;
    m_loadingView->setObjectName(QStringLiteral("loadingView"));
    auto* loadingLayout = new QVBoxLayout(m_loadingView);
    m_loadingProgress = new QProgressBar;
    m_loadingProgress->setObjectName(QStringLiteral("loadingProgress"));
    m_loadingProgress->setRange(0, 0);
    m_loadingProgress->setTextVisible(false);
    m_loadingProgress->setMaximumWidth(160);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(m_loadingProgress, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);

    m_webContainerView = new QWidget;
    m_webContainerView->setObjectName(QStringLiteral("webContainerView"));
    auto* webLayout = new QVBoxLayout(m_webContainerView);
    webLayout->setContentsMargins(0, 0, 0, 0);
    m_webView = new NotesView;
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setPage(new NotesPage(this, m_webView));
    m_webView->setAcceptDrops(false);
    webLayout->addWidget(m_webView);

    m_errorView = new QWidget;
    m_errorView->setObjectName(QStringLiteral("errorView"));
    auto* errorLayout = new QVBoxLayout(m_errorView);
    m_errorLabel = new QLabel;
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setTextFormat(Qt::PlainText);
    errorLayout->addStretch(1);
    errorLayout->addWidget(m_errorLabel);
    errorLayout->addStretch(1);

    m_contentBox->addWidget(m_loadingView);
    m_contentBox->addWidget(m_webContainerView);
    m_contentBox->addWidget(m_errorView);
    layout->addWidget(m_contentBox, 1);

    auto* buttons = new QHBoxLayout;
    auto* skip = new QPushButton(localizedString(QStringLiteral("Skip This Version")));
    skip->setObjectName(QStringLiteral("skipUpdate"));
    auto* later = new QPushButton(localizedString(QStringLiteral("Remind Me Later")));
    later->setObjectName(QStringLiteral("remindLater"));
    auto* download = new QPushButton(localizedString(QStringLiteral("Download")));
    download->setObjectName(QStringLiteral("downloadUpdate"));
    download->setDefault(true);
    buttons->addWidget(skip);
    buttons->addStretch(1);
    buttons->addWidget(later);
    buttons->addWidget(download);
    layout->addLayout(buttons);
    QObject::connect(skip, &QPushButton::clicked, this, &HVNUpdateNotificationPanel::skipUpdate);
    QObject::connect(later, &QPushButton::clicked, this, &HVNUpdateNotificationPanel::remindLater);
    QObject::connect(download, &QPushButton::clicked, this, &HVNUpdateNotificationPanel::downloadUpdate);

    QObject::connect(m_webView->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            webViewDidFinishLoad();
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            logLine(platform::formatString(QStringLiteral("error = %@"), info.errorString()));
            m_loadingProgress->hide();
            handleWebViewError(info.errorCode() == 0 ? -1 : info.errorCode(), info.errorString());
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // A cancelled load.
            handleWebViewError(-999, info.errorString());
            break;
        case QWebEngineLoadingInfo::LoadStartedStatus:
            break;
        }
    });
    window->resize(640, 480);
    m_window = std::move(window);
}

void HVNUpdateNotificationPanel::showWindowForUpdateInfo(const HVNSWUpdateInfo& info)
{
    QWidget* panel = window();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        panel->move(screen->availableGeometry().center() - panel->rect().center());
    setUpdateInfo(info);
    m_headingLabel->setText(platform::formatString(localizedString(QStringLiteral("A new version of %@ is available: %@")),
                                                   info.productName(), info.versionString()));
    m_loadingProgress->show();
    m_contentBox->setCurrentWidget(m_loadingView);
    m_webView->load(info.updateInfoURL());
    panel->show();
    panel->raise();
}

void HVNUpdateNotificationPanel::webViewDidFinishLoad()
{
    m_contentBox->setCurrentWidget(m_webContainerView);
}

void HVNUpdateNotificationPanel::handleWebViewError(qint64 code, const QString& localizedDescription)
{
    if (code == -999)
        return;
    setErrorText(localizedDescription);
    m_contentBox->setCurrentWidget(m_errorView);
}

void HVNUpdateNotificationPanel::setErrorText(const QString& text)
{
    m_errorText = text;
    if (m_errorLabel)
        m_errorLabel->setText(text);
}

bool HVNUpdateNotificationPanel::decidePolicyForNavigation(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (type == NavigationType::LinkClicked) {
        const QString scheme = url.scheme().toLower();
        const bool allowed = scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
        if (!allowed || !QDesktopServices::openUrl(url)) {
            QApplication::beep();
            HVNAlert::runModal(localizedString(QStringLiteral("Cannot Open Link")),
                               platform::formatString(localizedString(QStringLiteral("There was a problem opening the link %@.")),
                                                      url.toString(QUrl::FullyEncoded)),
                               {}, m_window.get());
        }
        return false;
    }
    return type == NavigationType::Other;
}

QString HVNUpdateNotificationPanel::currentContentName() const
{
    return m_contentBox && m_contentBox->currentWidget() ? m_contentBox->currentWidget()->objectName() : QString();
}

void HVNUpdateNotificationPanel::downloadUpdate()
{
    if (m_updateInfo && m_updateInfo->directDownloadURL().isValid())
        QDesktopServices::openUrl(m_updateInfo->directDownloadURL());
    closeWindow();
}

void HVNUpdateNotificationPanel::remindLater()
{
    closeWindow();
}

void HVNUpdateNotificationPanel::skipUpdate()
{
    if (m_updateInfo)
        platform::UserDefaults::standardUserDefaults().setInteger(m_updateInfo->versionIdentifier(), HVNLastSWUpdateVersionKey);
    closeWindow();
}

void HVNUpdateNotificationPanel::closeWindow()
{
    if (m_window)
        m_window->close();
}

void HVNUpdateNotificationPanel::windowWillClose()
{
    if (m_webView)
        m_webView->stop();
}
