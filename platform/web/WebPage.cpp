/*
 * Decides what a page may load, at two separate points. Navigations are put to the view's policy
 * delegate and then held to a fixed list of schemes, which the delegate cannot widen. Resource
 * requests are judged by whether the page is stored content or live, and those that pass may still
 * be blocked or redirected by the resource-load delegate. Delegates are given original addresses,
 * while the scheme checks use the address the engine itself reports.
 */
#include "platform/web/WebPage.h"

#include "platform/web/WebContentScheme.h"
#include "platform/web/WebFrame.h"
#include "platform/web/WebView.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineUrlRequestInterceptor>

namespace platform {

namespace {

// Typed loads and redirects have no case of their own and come out as Other.
WebNavigationType navigationTypeOf(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return WebNavigationType::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return WebNavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
        return WebNavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload:
        return WebNavigationType::Reload;
    default:
        return WebNavigationType::Other;
    }
}

// A plain lower-case comparison is enough, since QUrl keeps schemes in lower case.
bool isLiveScheme(const QString& scheme) { return scheme == QLatin1String("http") || scheme == QLatin1String("https"); }

} // namespace

// Every resource request of the page passes here, on the main thread.
class WebPage::Interceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit Interceptor(WebPage* page) : QWebEngineUrlRequestInterceptor(page), m_page(page) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        WebView* view = m_page->webView();
        // The page that makes the request decides, not the address asked for: an https image
        // inside a stored page counts as stored and is blocked below. A main-frame load of stored
        // content counts by its own address, whatever the first party is.
        const bool stored = WebContentScheme::isStoredContentUrl(info.firstPartyUrl())
            || (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
                && WebContentScheme::isStoredContentUrl(url));
        bool allowed;
        if (stored) {
            // Stored content reaches nothing but itself.
            allowed = WebContentScheme::isStoredContentUrl(url) || scheme == QLatin1String("data")
                || scheme == QLatin1String("blob");
        } else {
            // Live pages reach the web, never local files or the program's schemes.
            allowed = isLiveScheme(scheme) || scheme == QLatin1String("data") || scheme == QLatin1String("blob")
                || scheme == QLatin1String("about")
                || (WebContentScheme::isStoredContentUrl(url)
                    && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
                    && info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeTyped);
        }
        if (!allowed) {
            info.block(true);
            return;
        }
        // Blocked requests have returned by now, so the delegate hears only of those that passed
        // the scheme rules.
        WebResourceLoadDelegate* delegate = view->resourceLoadDelegate();
        if (!delegate)
            return;
        const QUrl original = WebContentScheme::originalUrl(url);
        const QVariant identifier = delegate->identifierForInitialRequest(view, original);
        const QUrl replacement = delegate->willSendRequest(view, identifier, original);
        // An empty answer blocks the request and an unchanged one lets it go on. A different
        // address is followed only if it is http or https; a replacement with another scheme is
        // ignored and the original request proceeds.
        if (replacement.isEmpty())
            info.block(true);
        else if (replacement != original && isLiveScheme(replacement.scheme()))
            info.redirect(replacement);
    }

private:
    WebPage* m_page;
};

WebPage::WebPage(QWebEngineProfile* profile, WebView* view)
    : QWebEnginePage(profile, view)
    , m_view(view)
    , m_interceptor(new Interceptor(this))
{
    setUrlRequestInterceptor(m_interceptor);
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { newWindowWasRequested(request); });
}

// The interceptor is a child object and is deleted only later, by the QObject base. Taking it off
// first keeps the engine from calling it while its page is being torn down.
WebPage::~WebPage() { setUrlRequestInterceptor(nullptr); }

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    WebNavigationAction action;
    action.type = navigationTypeOf(type);
    action.url = WebContentScheme::originalUrl(url);
    action.isMainFrame = isMainFrame;
    // Needs both the engine's link type and the view's own record of a user action, so a form
    // submission never counts as user-initiated here.
    action.userInitiated = action.type == WebNavigationType::LinkClicked && m_view->wasUserInitiated();
    // Loads the program starts are typed; redirects follow what was decided for the first request.
    if (type == NavigationTypeRedirect)
        return true;
    // Stands in when the view has no policy delegate, so the default decisions of
    // WebPolicyDelegate apply. It lives only for this call.
    WebPolicyDelegate fallback;
    WebPolicyDelegate* delegate = m_view->policyDelegate() ? m_view->policyDelegate() : &fallback;
    const WebPolicyDecision decision = delegate->decidePolicyForNavigationAction(m_view, action, m_view->mainFrame());
    if (decision == WebPolicyDecision::IgnoreAndOpenElsewhere) {
        m_view->openExternally(action.url, action.userInitiated);
        return false;
    }
    if (decision != WebPolicyDecision::Use)
        return false;
    // Whatever was decided, frames load only the web, stored content and inline data.
    const QString scheme = url.scheme();
    // Tests the engine's url rather than action.url, because stored content is recognised by its
    // published address. A file address is refused here even if the delegate answered Use.
    return isLiveScheme(scheme) || WebContentScheme::isStoredContentUrl(url) || scheme == QLatin1String("data")
        || scheme == QLatin1String("about");
}

// The delegate is asked with an empty frame name. Only IgnoreAndOpenElsewhere has an effect, and
// user initiation again needs the word of both the engine and the view.
void WebPage::newWindowWasRequested(QWebEngineNewWindowRequest& request)
{
    WebNavigationAction action;
    action.type = request.isUserInitiated() ? WebNavigationType::LinkClicked : WebNavigationType::Other;
    action.url = WebContentScheme::originalUrl(request.requestedUrl());
    action.userInitiated = request.isUserInitiated() && m_view->wasUserInitiated();
    WebPolicyDelegate fallback;
    WebPolicyDelegate* delegate = m_view->policyDelegate() ? m_view->policyDelegate() : &fallback;
    // No window is made whatever the answer; a clicked web link may open in the user's browser.
    if (delegate->decidePolicyForNewWindowAction(m_view, action, QString()) == WebPolicyDecision::IgnoreAndOpenElsewhere)
        m_view->openExternally(action.url, action.userInitiated);
}

} // namespace platform
