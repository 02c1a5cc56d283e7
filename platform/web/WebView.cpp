/*
 * Drives one Qt WebEngine page on behalf of a widget. A load sets the address, title and script
 * rules first; the engine's signals then come back through loadDidStart and loadDidEnd, which
 * update the state, emit the view's signals and tell the delegates that are set. Views share one
 * profile, made on first use, whose download handler finds the right view through the page.
 * Scripts and searches turn the engine's asynchronous answers into return values by running a
 * local event loop, so other events can run during such a call. The event filter on the engine's
 * widgets supplies pinches and the time of the last user input.
 */
#include "platform/web/WebView.h"

#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Workspace.h"
#include "platform/web/WebContentScheme.h"
#include "platform/web/WebEngineSandbox.h"
#include "platform/web/WebFrame.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPreferences.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNativeGestureEvent>
#include <QEventLoop>
#include <QMenu>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

namespace platform {

namespace {

// The scheme must be known to the engine before the application object exists.
const bool schemeRegistered = [] {
    WebContentScheme::registerScheme();
    return true;
}();

// Must stay in ascending order: larger and smaller are reached by moving one index up or down.
constexpr double zoomSteps[] = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
constexpr int zoomStepCount = int(sizeof(zoomSteps) / sizeof(zoomSteps[0]));

// Gives the index of the step nearest to factor, so a factor between steps still has a place in
// the table. For 1.2 the distance to 1.1 is 0.1 and to 1.25 is 0.05, so the result is 7.
int zoomIndex(double factor)
{
    int best = 0;
    for (int i = 1; i < zoomStepCount; ++i) {
        if (std::abs(zoomSteps[i] - factor) < std::abs(zoomSteps[best] - factor))
            best = i;
    }
    return best;
}

QWebEngineProfile* sharedProfile()
{
    static QWebEngineProfile* profile = [] {
        Q_UNUSED(schemeRegistered)
        // The engine starts with its first profile.
        WebEngineSandbox::prepareForEngineStart();
        QWebEngineProfile* made = QWebEngineProfile::defaultProfile();
        // Cache and cookies stay in memory, so neither outlives the process.
        made->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        WebContentScheme::installHandler(made);
        // The profile is shared, so this one connection serves the downloads of every view. A
        // request from a page that is not a WebPage is left unaccepted, which the engine treats as
        // a refusal.
        QObject::connect(made, &QWebEngineProfile::downloadRequested, made, [](QWebEngineDownloadRequest* download) {
            auto* page = qobject_cast<WebPage*>(download->page());
            if (!page)
                return;
            if (download->isSavePageDownload()) {
                download->accept();
                return;
            }
            // Content the view cannot show: the policy delegate hears of it; the view never downloads.
            WebView* view = page->webView();
            // Stands in when no delegate is set, so the call below needs no null check. It has to
            // live until the end of the handler because delegate may point to it.
            WebPolicyDelegate fallback;
            WebPolicyDelegate* delegate = view->policyDelegate() ? view->policyDelegate() : &fallback;
            delegate->decidePolicyForMIMEType(view, download->mimeType(), WebContentScheme::originalUrl(download->url()),
                                              view->mainFrame());
            // Comes after the delegate's turn, and happens whatever the delegate decided.
            download->cancel();
        });
        return made;
    }();
    return profile;
}

} // namespace

WebView::WebView(QWidget* parent)
    : QWidget(parent)
{
    // The profile first: it starts the engine, which is prepared for this process before anything else.
    QWebEngineProfile* profile = sharedProfile();
    m_engineView = new QWebEngineView(this);
    m_page = new WebPage(profile, this);
    m_engineView->setPage(m_page);
    // Makes the engine view emit customContextMenuRequested instead of opening its own menu, so
    // that showContextMenu can filter the items.
    m_engineView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_engineView, &QWidget::customContextMenuRequested, this, &WebView::showContextMenu);
    m_mainFrame = std::make_unique<WebFrame>(this, nullptr, QString(), false);
    setPreferences(WebPreferences::preferencesWithIdentifier(QStringLiteral("Corvale")));
    // setPreferences has just applied the rules for live pages, since m_storedContent starts out
    // false. This switches the new view to the stricter rules until loadUrl asks for a live page.
    applySettings(true);
    // A changed font or size reaches the open page at once.
    NotificationCenter::defaultCenter().addObserver(this, WebPreferences::ChangedNotification, nullptr,
                                                    [this](const Notification& notification) {
        // Changes to preferences with another identifier are ignored. Passing the remembered flag
        // keeps scripts off when the preferences change while a stored page is open.
        if (m_preferences && notification.userInfo.value(WebPreferences::IdentifierKey).toString() == m_preferences->identifier())
            applySettings(m_storedContent);
    });

    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            loadDidStart();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            loadDidEnd(true, QString(), 0, false, false);
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            loadDidEnd(false, info.errorString(), int(WebErrorCancelled), false, true);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // The meaning of the error code depends on the domain: in the HTTP domain it is the
            // server's status, such as 404, otherwise an engine error code.
            loadDidEnd(false, info.errorString(), info.errorCode(),
                       info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain,
                       info.errorCode() == -3 /* aborted */);
            break;
        }
    });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int percent) {
        // Turns 40 percent into 0.4. Progress that arrives outside a load is reported as 0, so a
        // late signal cannot bring the indicator back after loadDidEnd.
        m_estimatedProgress = m_loading ? percent / 100.0 : 0.0;
        Q_EMIT estimatedProgressChanged(m_estimatedProgress);
    });
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        // The engine names untitled pages after their address; such pages have no title.
        const QUrl url = m_page->url();
        // Without its scheme the address still begins with two slashes, which mid(2) removes to
        // match the form the engine uses as a title.
        const QString withoutScheme = url.toString(QUrl::RemoveScheme).mid(2);
        const bool untitled = title.isEmpty() || title == url.toString() || title == withoutScheme
            || title == url.toString(QUrl::RemoveScheme | QUrl::StripTrailingSlash).mid(2)
            || title.startsWith(QString::fromLatin1(WebContentScheme::Name)) || title == url.host() + url.path();
        const QString shown = untitled ? QString() : title;
        // Stored before anyone is told, so a delegate or slot that asks for mainFrameTitle gets
        // the new title.
        m_title = shown;
        if (m_frameLoadDelegate)
            m_frameLoadDelegate->didReceiveTitle(this, shown, m_mainFrame.get());
        Q_EMIT titleChanged(shown);
    });
    connect(m_page, &QWebEnginePage::iconChanged, this, [this](const QIcon& icon) {
        m_icon = icon;
        // A null icon still replaces the stored one and is signalled, but the delegate hears only
        // of real icons.
        if (m_frameLoadDelegate && !icon.isNull())
            m_frameLoadDelegate->didReceiveIcon(this, icon, m_mainFrame.get());
        Q_EMIT iconChanged(icon);
    });
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        // Only a new address during a load counts as a redirect. Stored content must be left out:
        // its served address differs from the display address in m_mainFrameUrl and would
        // overwrite it.
        if (!m_loading || WebContentScheme::isStoredContentUrl(url) || url == m_mainFrameUrl || url.isEmpty())
            return;
        // The server sent the page elsewhere.
        m_mainFrameUrl = url;
        if (m_frameLoadDelegate)
            m_frameLoadDelegate->didReceiveServerRedirect(this, url, m_mainFrame.get());
    });
    // The proxy is the widget that receives the input. It may not exist yet, in which case
    // eventFilter picks it up later.
    if (QWidget* proxy = m_engineView->focusProxy())
        proxy->installEventFilter(this);
    m_engineView->installEventFilter(this);
}

WebView::~WebView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // The signal handlers test these pointers, so clearing them first keeps signals sent while the
    // page is torn down from reaching delegates.
    m_frameLoadDelegate = nullptr;
    m_resourceLoadDelegate = nullptr;
    m_policyDelegate = nullptr;
    // Detaches the page before it is deleted, because the engine view is a child widget and
    // outlives this body.
    m_engineView->setPage(nullptr);
    delete m_page;
    WebContentScheme::withdraw(m_publishedUrl);
}

// Expects a bare type in any letter case. With a parameter attached, as in "text/html;
// charset=utf-8", the exact comparisons do not match.
bool WebView::canShowMIMEType(const QString& mimeType)
{
    const QString type = mimeType.toLower();
    return canShowMIMETypeAsHTML(type) || type.startsWith(QLatin1String("image/"))
        || type == QLatin1String("text/plain") || type == QLatin1String("text/css")
        || type == QLatin1String("application/javascript") || type == QLatin1String("text/javascript")
        || type == QLatin1String("application/json") || type == QLatin1String("application/x-webarchive")
        || type == QLatin1String("multipart/related");
}

bool WebView::canShowMIMETypeAsHTML(const QString& mimeType)
{
    const QString type = mimeType.toLower();
    return type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml")
        || type == QLatin1String("text/xml") || type == QLatin1String("application/xml")
        || type == QLatin1String("image/svg+xml");
}

// The preferences are not owned and must outlive their use here. Null is allowed: the engine's
// settings are then left as they are, apart from those that applySettings fixes itself.
void WebView::setPreferences(WebPreferences* preferences)
{
    m_preferences = preferences;
    applySettings(m_storedContent);
}

void WebView::setPreferencesIdentifier(const QString& identifier)
{
    setPreferences(WebPreferences::preferencesWithIdentifier(identifier));
}

void WebView::setMediaStyle(const QString& style) { m_mediaStyle = style; }

void WebView::applySettings(bool storedContent)
{
    // Remembered so that a later change of preferences can be applied with the same rules.
    m_storedContent = storedContent;
    QWebEngineSettings* settings = m_page->settings();
    if (m_preferences)
        m_preferences->applyTo(settings);
    // Stored pages never run their scripts; no page reaches local files, runs plug-ins or opens windows
    // by itself.
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled,
                           !storedContent && (!m_preferences || m_preferences->isJavaScriptEnabled()));
    // These fixed values come after applyTo so that the preferences cannot loosen them.
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    // With the viewer off, the engine turns a PDF into a download, which brings it to the policy
    // delegate through the profile's handler.
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
}

void WebView::loadUrl(const QUrl& url)
{
    m_stopRequested = false;
    WebContentScheme::withdraw(m_publishedUrl);
    // Cleared so that the next load or the destructor does not withdraw the same address again.
    m_publishedUrl = QUrl();
    // Set before the load starts, because the urlChanged handler compares against it to recognise
    // a redirect.
    m_mainFrameUrl = url;
    m_title.clear();
    if (WebContentScheme::isStoredContentUrl(url))
        applySettings(true);
    else
        applySettings(false);
    m_page->load(url);
}

// Two addresses are in play: the engine loads the published one, while m_mainFrameUrl keeps
// displayUrl for callers and delegates. The archive published before is withdrawn first, so a view
// holds at most one at a time.
void WebView::loadStored(const WebArchive& archive, const QUrl& displayUrl, const QString& folder)
{
    m_stopRequested = false;
    WebContentScheme::withdraw(m_publishedUrl);
    m_publishedUrl = WebContentScheme::publish(archive, folder);
    m_mainFrameUrl = displayUrl;
    m_title.clear();
    // Has to come before the load, or the page could begin under the script rules of the previous
    // one.
    applySettings(true);
    m_page->load(m_publishedUrl);
}

void WebView::reload()
{
    // Clears an earlier stop, which would otherwise make loadDidEnd report a failure of this load
    // as cancelled. Published content stays in place because the reload needs it.
    m_stopRequested = false;
    m_page->triggerAction(QWebEnginePage::Reload);
}

void WebView::stopLoading()
{
    if (!m_loading)
        return;
    // Set before the engine is told, so loadDidEnd sees a cancelled load even if the engine
    // reports the end at once or as an ordinary failure.
    m_stopRequested = true;
    m_page->triggerAction(QWebEnginePage::Stop);
}

void WebView::loadDidStart()
{
    m_loading = true;
    // A small starting value gives the indicator something to show before the engine's first
    // progress report.
    m_estimatedProgress = 0.1;
    Q_EMIT loadingChanged(true);
    Q_EMIT estimatedProgressChanged(m_estimatedProgress);
    if (m_frameLoadDelegate)
        m_frameLoadDelegate->didStartProvisionalLoad(this, m_mainFrame.get());
}

void WebView::loadDidEnd(bool ok, const QString& errorString, int errorCode, bool httpError, bool cancelled)
{
    // An end without a start, or a second end for the same load, is dropped, so delegates hear of
    // each load's end once.
    if (!m_loading)
        return;
    m_loading = false;
    m_estimatedProgress = 0;
    Q_EMIT loadingChanged(false);
    Q_EMIT estimatedProgressChanged(0);
    // Design mode belongs to a document, so every newly loaded one has to be switched again.
    if (ok && m_editable)
        evaluateScript(QStringLiteral("document.designMode = 'on'"));
    // The script call below waits in an event loop, and delegates run foreign code. Either may
    // delete this view or change its delegates, so both are checked again before further use.
    QPointer<WebView> guard(this);
    if (m_resourceLoadDelegate && (ok || httpError)) {
        WebURLResponse response;
        response.url = m_mainFrameUrl;
        // A success carries no status from the engine, so 200 is assumed for http and https and 0
        // for other schemes. After an HTTP error the code itself is the status, for example 404.
        response.statusCode = httpError ? errorCode : (m_mainFrameUrl.scheme().startsWith(QLatin1String("http")) ? 200 : 0);
        response.mimeType = ok ? evaluateScript(QStringLiteral("document.contentType"), 3000).toString() : QString();
        if (!guard || !m_resourceLoadDelegate)
            return;
        const QVariant identifier = m_resourceLoadDelegate->identifierForInitialRequest(this, m_mainFrameUrl);
        m_resourceLoadDelegate->didReceiveResponse(this, identifier, response);
    }
    if (!guard || !m_frameLoadDelegate)
        return;
    if (ok) {
        m_frameLoadDelegate->didFinishLoad(this, m_mainFrame.get());
        return;
    }
    Error error;
    // Cancellation is tested first, so a stopped load is reported as cancelled whatever code the
    // engine gave.
    if (cancelled || m_stopRequested)
        error = Error::make(WebURLErrorDomain, WebErrorCancelled, errorString.isEmpty() ? QStringLiteral("cancelled") : errorString);
    else if (httpError)
        error = Error::make(WebURLErrorDomain, -1011,
                            QStringLiteral("The server answered with status %1.").arg(errorCode));
    else
        error = Error::make(WebURLErrorDomain, errorCode == 0 ? -1 : errorCode,
                            errorString.isEmpty() ? QStringLiteral("The page could not be loaded.") : errorString);
    m_frameLoadDelegate->didFailProvisionalLoad(this, error, m_mainFrame.get());
}

void WebView::setEditable(bool editable)
{
    // Skips a script call that would make the caller wait for nothing. The flag also matters
    // later: loadDidEnd applies it to pages loaded afterwards.
    if (m_editable == editable)
        return;
    m_editable = editable;
    evaluateScript(editable ? QStringLiteral("document.designMode = 'on'") : QStringLiteral("document.designMode = 'off'"));
}

bool WebView::canMakeTextLarger() const { return zoomIndex(m_page->zoomFactor()) < zoomStepCount - 1; }
bool WebView::canMakeTextSmaller() const { return zoomIndex(m_page->zoomFactor()) > 0; }
// Compares the exact factor, not the nearest step: 1.02 lies nearest to 1.0 but can still be
// reset.
bool WebView::canMakeTextStandardSize() const { return m_page->zoomFactor() != 1.0; }

// Steps from the nearest entry, not from the factor itself: 1.2 counts as 1.25 and so becomes 1.5.
void WebView::makeTextLarger()
{
    if (canMakeTextLarger())
        m_page->setZoomFactor(zoomSteps[zoomIndex(m_page->zoomFactor()) + 1]);
}

void WebView::makeTextSmaller()
{
    if (canMakeTextSmaller())
        m_page->setZoomFactor(zoomSteps[zoomIndex(m_page->zoomFactor()) - 1]);
}

void WebView::makeTextStandardSize() { m_page->setZoomFactor(1.0); }

void WebView::magnify(double magnification)
{
    m_magnification += magnification;
    if (m_magnification > 0.25 && canMakeTextLarger()) {
        makeTextLarger();
        // The excess is dropped, not carried over: two pinches of 0.2 add up to 0.4, give one
        // step, and the sum is 0 again.
        m_magnification = 0;
    } else if (m_magnification < -0.25 && canMakeTextSmaller()) {
        makeTextSmaller();
        m_magnification = 0;
    }
}

// Waits up to five seconds for the engine's result, then works out from the match positions
// whether the search went around. Events are handled during the wait, so callers must expect their
// own state to change.
bool WebView::searchFor(const QString& string, bool forward, bool caseSensitive, bool wrap)
{
    // An empty string would make the engine clear its current find instead of searching.
    if (string.isEmpty())
        return false;
    QWebEnginePage::FindFlags flags;
    if (!forward)
        flags |= QWebEnginePage::FindBackward;
    if (caseSensitive)
        flags |= QWebEnginePage::FindCaseSensitively;
    struct State {
        QEventLoop loop;
        bool done = false;
        int matches = 0;
        int active = 0;
    };
    // Shared with the callback, so it stays alive if the answer arrives after this method has
    // given up.
    auto state = std::make_shared<State>();
    m_page->findText(string, flags, [state](const QWebEngineFindTextResult& result) {
        state->matches = result.numberOfMatches();
        state->active = result.activeMatch();
        state->done = true;
        state->loop.quit();
    });
    QTimer::singleShot(5000, &state->loop, &QEventLoop::quit);
    // The callback may already have run inside findText. Its quit would then have come before
    // exec, and the loop would sit until the timer fired.
    if (!state->done)
        state->loop.exec();
    const bool done = state->done;
    const int matches = state->matches;
    const int active = state->active;
    if (!done || matches == 0) {
        // Forgets the search, so the next one cannot be mistaken for a continuation that wrapped.
        m_lastFindString.clear();
        return false;
    }
    // The engine always wraps; without wrap, a search that went around to the other end found nothing.
    const bool sameSearch = m_lastFindString == string && m_lastFindActive > 0;
    // Going forward from match 3 of 5, a result of 1 means the search wrapped. Equality counts
    // too: with a single match, searching again gives 1 after 1.
    const bool wrapped = sameSearch && (forward ? active <= m_lastFindActive : active >= m_lastFindActive);
    m_lastFindString = string;
    // Recorded even when false is returned, because the engine has already moved to that match.
    // After wrapping from 3 to 1, the next forward search gives 2 and counts as found.
    m_lastFindActive = active;
    return wrap || !wrapped;
}

QString WebView::selectedText() const { return m_page->selectedText(); }

void WebView::clearSelection()
{
    // Searching for an empty string ends the engine's find and its highlighting; the script then
    // removes the page's own selection.
    m_page->findText(QString());
    evaluateScript(QStringLiteral("window.getSelection().removeAllRanges()"));
}

bool WebView::openExternally(const QUrl& url, bool userInitiated)
{
    // Lower-cased so that the comparison with the allowed schemes ignores case. Anything else,
    // such as file, is refused even for a click.
    const QString scheme = url.scheme().toLower();
    if (!userInitiated
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return false;
    return m_externalOpener ? m_externalOpener(url) : Workspace::openUrl(url);
}

void WebView::showContextMenu(const QPoint& position)
{
    if (!m_engineView->lastContextMenuRequest())
        return;
    // Owns the engine's menu, which must stay alive until exec returns: the menu shown below only
    // borrows its actions.
    std::unique_ptr<QMenu> standard(m_engineView->createStandardContextMenu());
    // Several engine actions may share a tag: the three for a new window or tab look the same to
    // the delegate.
    const std::pair<QWebEnginePage::WebAction, int> tags[] = {
        {QWebEnginePage::OpenLinkInThisWindow, WebMenuItemTagOpenLink},
        {QWebEnginePage::OpenLinkInNewWindow, WebMenuItemTagOpenLinkInNewWindow},
        {QWebEnginePage::OpenLinkInNewTab, WebMenuItemTagOpenLinkInNewWindow},
        {QWebEnginePage::OpenLinkInNewBackgroundTab, WebMenuItemTagOpenLinkInNewWindow},
        {QWebEnginePage::DownloadLinkToDisk, WebMenuItemTagDownloadLinkToDisk},
        {QWebEnginePage::CopyLinkToClipboard, WebMenuItemTagCopyLinkToClipboard},
        {QWebEnginePage::DownloadImageToDisk, WebMenuItemTagDownloadImageToDisk},
        {QWebEnginePage::DownloadMediaToDisk, WebMenuItemTagDownloadImageToDisk},
        {QWebEnginePage::CopyImageToClipboard, WebMenuItemTagCopyImageToClipboard},
        {QWebEnginePage::Back, WebMenuItemTagGoBack},
        {QWebEnginePage::Forward, WebMenuItemTagGoForward},
        {QWebEnginePage::Stop, WebMenuItemTagStop},
        {QWebEnginePage::Reload, WebMenuItemTagReload},
        {QWebEnginePage::Copy, WebMenuItemTagCopy},
        {QWebEnginePage::Cut, WebMenuItemTagCut},
        {QWebEnginePage::Paste, WebMenuItemTagPaste},
        {QWebEnginePage::SelectAll, WebMenuItemTagSelectAll},
    };
    QList<QAction*> items;
    for (QAction* action : standard->actions()) {
        int tag = WebMenuItemTagOther;
        for (const auto& [webAction, value] : tags) {
            // The standard menu holds the page's own action objects, so comparing pointers
            // identifies an item without relying on its text.
            if (m_page->action(webAction) == action)
                tag = value;
        }
        // Items that would open, save or show the page elsewhere are not the view's to offer.
        if (tag == WebMenuItemTagOther && !action->isSeparator())
            continue;
        // The tag travels in the action's data, where the UI delegate can read it to tell items
        // apart.
        action->setData(tag);
        items.append(action);
    }
    // The delegate's list replaces this one entirely; an empty list means no menu is shown.
    if (m_uiDelegate)
        items = m_uiDelegate->contextMenuItemsForElement(this, items);
    if (items.isEmpty())
        return;
    QMenu menu;
    menu.addActions(items);
    menu.exec(m_engineView->mapToGlobal(position));
}

bool WebView::wasUserInitiated() const
{
    // The timer is invalid until the first input, so a fresh view answers false. An input 1499 ms
    // ago counts, one 1500 ms ago does not.
    return m_lastUserInput.isValid() && m_lastUserInput.elapsed() < 1500;
}

// Returns an invalid QVariant when the time runs out. Events are delivered during the wait, so the
// view may change or even be deleted before the call returns; callers that go on using it need a
// guard, as in loadDidEnd.
QVariant WebView::evaluateScript(const QString& script, int timeoutMs) const
{
    // The answer may come after the wait gave up: it then lands in state nobody reads any more.
    struct State {
        QEventLoop loop;
        bool done = false;
        QVariant value;
    };
    auto state = std::make_shared<State>();
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [state](const QVariant& result) {
        state->value = result;
        state->done = true;
        state->loop.quit();
    });
    // The loop is the timer's context object, so the timer does nothing once the state is gone.
    QTimer::singleShot(timeoutMs, &state->loop, &QEventLoop::quit);
    if (!state->done)
        state->loop.exec();
    return state->value;
}

QImage WebView::renderedImage() { return m_engineView->grab().toImage(); }

void WebView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The engine view is in no layout, so it has to be sized by hand.
    m_engineView->setGeometry(rect());
}

bool WebView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The release restarts the clock, so a click still counts after the button was held down for
    // long.
    case QEvent::MouseButtonRelease:
        m_lastUserInput.start();
        break;
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            magnify(gesture->value());
            // Consumes the pinch, so the engine does not handle it as well.
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
    case QEvent::Drop:
        m_lastUserInput.start();
        // A key press that the input widget ignores passes on to the engine view, which is watched
        // too. Leaving that one out avoids a second signal.
        if (m_editable && watched != m_engineView)
            Q_EMIT contentEdited();
        break;
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
        // The engine makes the widget that takes input late; watch it as soon as it is there.
        if (watched == m_engineView) {
            // Runs for every child event, which does no harm: Qt keeps a filter only once per
            // object when it is installed again.
            if (QWidget* proxy = m_engineView->focusProxy())
                proxy->installEventFilter(this);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
