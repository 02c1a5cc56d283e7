/*
 * Shows a found update in a window with its release notes and three choices: skip, remind later or
 * download. The content box holds a loading, a web and an error view on top of each other, and
 * showContent() leaves one of them visible. showWindowForUpdateInfo() starts the load, and the
 * page's loadingChanged signal then leads to webViewDidFinishLoad() or handleWebViewError(). The
 * views are created in makeWindow(), so methods that need them call window() first. Skipping
 * stores the version number that HVNSWUpdateChecker compares against at its next check.
 */
#include "framework/HVNUpdateNotificationPanel.h"

#include "framework/HVNAlert.h"
#include "framework/HVNSWUpdateChecker.h"
#include "framework/HVNWidgetView.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/window/Window.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>

namespace {

using platform::localizedString;

// Hands each navigation request of the web page to the panel, which decides whether it may go
// ahead. The panel is not owned and has to outlive the page.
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
        // The standard menu is built just to learn whether "copy link" applies at the clicked
        // spot, and is never shown. The caller owns it, hence the delete below.
        QMenu* standard = createStandardContextMenu();
        QAction* copyLink = page()->action(QWebEnginePage::CopyLinkToClipboard);
        if (standard->actions().contains(copyLink) && copyLink->isEnabled()) {
            QMenu menu;
            menu.addAction(copyLink);
            // exec() returns once the menu is closed, so the menu can live on the stack.
            menu.exec(event->globalPos());
        }
        delete standard;
    }
};

void logLine(const QString& line)
{
    // The line break is part of the buffer, so text and line end go out in a single write.
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace

HVNUpdateNotificationPanel::HVNUpdateNotificationPanel() = default;

HVNUpdateNotificationPanel::~HVNUpdateNotificationPanel()
{
    // Asking first avoids creating a window during destruction just to clear its delegate.
    if (isWindowLoaded())
        window()->setDelegate(nullptr);
}

// Builds the window and all its views in code. Vertical positions count from the bottom: the
// buttons sit at 16 and the heading at 480 - 16 - 22 = 442. The autoresizing masks name the parts
// that may stretch, so the heading keeps to the top and the buttons to the bottom.
std::unique_ptr<platform::Window> HVNUpdateNotificationPanel::makeWindow()
{
    using platform::Button;
    using platform::TextAttributes;
    using platform::TextField;
    using platform::View;
    constexpr double width = 640;
    constexpr double height = 480;
    constexpr double margin = 16;
    auto window = std::make_unique<platform::Window>(
        QRectF(0, 0, width, height), platform::Window::Titled | platform::Window::Closable | platform::Window::Resizable);
    window->setObjectName(QStringLiteral("UpdateNotificationPanel"));
    window->setTitle(localizedString(QStringLiteral("Software Update")));
    window->setMinSize(QSizeF(400, 300));
    View* content = window->contentView();

    m_headingField = TextField::labelWithString(QString());
    m_headingField->setFont(TextAttributes::boldSystemFont(15));
    m_headingField->setFrame(QRectF(margin, height - margin - 22, width - 2 * margin, 22));
    m_headingField->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    content->addSubview(m_headingField);

    // The buttons with their margins take 16 + 24 + 12 = 52, so the box runs from 52 to 432 (380
    // high) and ends 10 below the heading.
    const double buttonsHeight = margin + 24 + 12;
    const QRectF boxFrame(margin, buttonsHeight, width - 2 * margin, height - margin - 22 - 10 - buttonsHeight);
    m_contentBox = new View(boxFrame);
    m_contentBox->setObjectName(QStringLiteral("contentBox"));
    m_contentBox->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    content->addSubview(m_contentBox);
    const QRectF inside(QPointF(0, 0), boxFrame.size());
    constexpr unsigned fill = View::WidthSizable | View::HeightSizable;

    m_loadingView = new View(inside);
    m_loadingView->setObjectName(QStringLiteral("loadingView"));
    m_loadingView->setAutoresizingMask(fill);
    // Centred in the 608 by 380 box, at 224 and 184; four flexible margins keep it centred when
    // the window grows.
    m_loadingProgress = new platform::ProgressIndicator(QRectF((inside.width() - 160) / 2, (inside.height() - 12) / 2, 160, 12));
    m_loadingProgress->setObjectName(QStringLiteral("loadingProgress"));
    m_loadingProgress->setIndeterminate(true);
    m_loadingProgress->setAutoresizingMask(View::MinXMargin | View::MaxXMargin | View::MinYMargin | View::MaxYMargin);
    m_loadingView->addSubview(m_loadingProgress);

    m_webView = new NotesView;
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setPage(new NotesPage(this, m_webView));
    m_webView->setAcceptDrops(false);
    m_webContainerView = new HVNWidgetView(m_webView, inside);
    m_webContainerView->setObjectName(QStringLiteral("webContainerView"));
    m_webContainerView->setAutoresizingMask(fill);

    m_errorView = new View(inside);
    m_errorView->setObjectName(QStringLiteral("errorView"));
    m_errorView->setAutoresizingMask(fill);
    m_errorField = TextField::labelWithString(QString());
    m_errorField->setObjectName(QStringLiteral("errorText"));
    m_errorField->setAlignment(platform::TextAlignment::Center);
    m_errorField->cell()->setLineBreakMode(platform::LineBreakMode::WordWrapping);
    m_errorField->setFrame(QRectF(20, inside.height() / 2 - 30, inside.width() - 40, 60));
    m_errorField->setAutoresizingMask(View::WidthSizable | View::MinYMargin | View::MaxYMargin);
    m_errorView->addSubview(m_errorField);

    // All three start hidden, so currentContentName() is empty until showContent() is first
    // called.
    for (View* view : {m_loadingView, m_webContainerView, m_errorView}) {
        m_contentBox->addSubview(view);
        view->setHidden(true);
    }

    // Clicks are sent to this panel by action name. The mask passed in picks the side the button
    // sticks to; MaxYMargin is added for all of them to hold them at the bottom.
    const auto button = [&](const QString& title, const char* name, const QString& action, const QRectF& frame,
                            unsigned mask) {
        auto* made = new Button(frame);
        made->setObjectName(QString::fromLatin1(name));
        made->setTitle(title);
        made->setTarget(this);
        made->setAction(action);
        made->setAutoresizingMask(mask | View::MaxYMargin);
        content->addSubview(made);
        return made;
    };
    button(localizedString(QStringLiteral("Skip This Version")), "skipUpdate", QStringLiteral("skipUpdate:"),
           QRectF(margin, margin, 170, 24), View::MaxXMargin);
    // Placed from the right edge: x = 640 - 16 - 120 - 8 - 170 = 326, so it ends at 496, 8 before
    // the download button at 504.
    button(localizedString(QStringLiteral("Remind Me Later")), "remindLater", QStringLiteral("remindLater:"),
           QRectF(width - margin - 120 - 8 - 170, margin, 170, 24), View::MinXMargin);
    Button* download = button(localizedString(QStringLiteral("Download")), "downloadUpdate", QStringLiteral("downloadUpdate:"),
                              QRectF(width - margin - 120, margin, 120, 24), View::MinXMargin);
    // The Return key triggers the download button.
    download->setKeyEquivalent(QStringLiteral("\r"));

    // With this as context object, the connection ends when the panel is destroyed, so the lambda
    // cannot run on a dead panel.
    QObject::connect(m_webView->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            webViewDidFinishLoad();
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            logLine(platform::formatString(QStringLiteral("error = %@"), info.errorString()));
            m_loadingProgress->stopAnimation(nullptr);
            // A failure reported with code 0 is passed on as -1, so that it still carries an error
            // code.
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
    // Needed for windowWillClose() to be called; the destructor clears it again.
    window->setDelegate(this);
    return window;
}

void HVNUpdateNotificationPanel::showContent(platform::View* view)
{
    for (platform::View* candidate : {m_loadingView, m_webContainerView, m_errorView})
        candidate->setHidden(candidate != view);
}

void HVNUpdateNotificationPanel::showWindowForUpdateInfo(const HVNSWUpdateInfo& info)
{
    // Has to come first: it makes sure the window exists, and the heading, progress and web views
    // used below are created with it.
    platform::Window* panel = window();
    panel->center();
    setUpdateInfo(info);
    m_headingField->setStringValue(platform::formatString(
        localizedString(QStringLiteral("A new version of %@ is available: %@")), info.productName(), info.versionString()));
    m_loadingProgress->startAnimation(nullptr);
    // The panel is reused for later updates, so this also hides the notes or error text of the
    // previous one.
    showContent(m_loadingView);
    m_webView->load(info.updateInfoURL());
    showWindow(nullptr);
}

void HVNUpdateNotificationPanel::webViewDidFinishLoad()
{
    // Called for its effect, not its result: the views below must exist even if no window has been
    // asked for yet.
    window();
    m_loadingProgress->stopAnimation(nullptr);
    showContent(m_webContainerView);
}

void HVNUpdateNotificationPanel::handleWebViewError(qint64 code, const QString& localizedDescription)
{
    // -999 stands for a cancelled load, which the loadingChanged handler passes for a stopped one.
    // It is not an error to show, so the current view stays.
    if (code == -999)
        return;
    window();
    setErrorText(localizedDescription);
    showContent(m_errorView);
}

void HVNUpdateNotificationPanel::setErrorText(const QString& text)
{
    m_errorText = text;
    // The field exists once makeWindow() has run; before that, just m_errorText is updated.
    if (m_errorField)
        m_errorField->setStringValue(text);
}

// Returns whether the panel itself may load the address. Clicked links go to the system's handler
// instead, and form submissions, going back or forward and reloads are refused, so the panel stays
// on the notes. Frames inside the page follow the same rule as the page.
bool HVNUpdateNotificationPanel::decidePolicyForNavigation(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (type == NavigationType::LinkClicked) {
        const QString scheme = url.scheme().toLower();
        const bool allowed = scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
        if (!allowed || !QDesktopServices::openUrl(url)) {
            platform::Application::sharedApplication().beep();
            HVNAlert::runModal(localizedString(QStringLiteral("Cannot Open Link")),
                               platform::formatString(localizedString(QStringLiteral("There was a problem opening the link %@.")),
                                                      url.toString(QUrl::FullyEncoded)));
        }
        return false;
    }
    return type == NavigationType::Other;
}

QString HVNUpdateNotificationPanel::currentContentName() const
{
    // The null check covers calls made before makeWindow() has created the views.
    for (platform::View* candidate : {m_loadingView, m_webContainerView, m_errorView}) {
        if (candidate && !candidate->isHidden())
            return candidate->objectName();
    }
    return {};
}

void HVNUpdateNotificationPanel::downloadUpdate(QObject*)
{
    // A record without a download address holds an invalid QUrl; the button then just closes the
    // panel.
    if (m_updateInfo && m_updateInfo->directDownloadURL().isValid())
        QDesktopServices::openUrl(m_updateInfo->directDownloadURL());
    close();
}

// Stores nothing, so the next check reports the same version again.
void HVNUpdateNotificationPanel::remindLater(QObject*)
{
    close();
}

void HVNUpdateNotificationPanel::skipUpdate(QObject*)
{
    // The checker reads this key back: after skipping 120, a record with 120 is no longer
    // announced, but 121 is.
    if (m_updateInfo)
        platform::UserDefaults::standardUserDefaults().setInteger(m_updateInfo->versionIdentifier(), HVNLastSWUpdateVersionKey);
    close();
}

void HVNUpdateNotificationPanel::windowWillClose(platform::Window*)
{
    // Ends a load still under way when the window closes; if it is then reported as stopped,
    // handleWebViewError() ignores it.
    if (m_webView)
        m_webView->stop();
}
