#pragma once

#include "platform/core/Error.h"
#include "platform/web/WebURLResponse.h"

#include <QAction>
#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace platform {

class WebFrame;
class WebView;

// Error codes the callers treat as no failure: a cancelled load, and a load that a policy decision
// interrupted.
inline constexpr qint64 WebErrorCancelled = -999;
inline constexpr qint64 WebErrorFrameLoadInterruptedByPolicyChange = 102;
inline const QString WebURLErrorDomain = QStringLiteral("NSURLErrorDomain");

enum class WebPolicyDecision {
    Use,
    Ignore,
    // Ignore, and hand the address to the program that opens it (clicked http, https and mailto only).
    IgnoreAndOpenElsewhere,
};

// How a navigation came about: the types of the navigation-action information.
enum class WebNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

struct WebNavigationAction {
    WebNavigationType type = WebNavigationType::Other;
    QUrl url;
    bool isMainFrame = true;
    // The user clicked or pressed a key in the view just before.
    bool userInitiated = false;
};

class WebFrameLoadDelegate {
public:
    virtual ~WebFrameLoadDelegate() = default;
    virtual void didStartProvisionalLoad(WebView* view, WebFrame* frame) {}
    virtual void didReceiveTitle(WebView* view, const QString& title, WebFrame* frame) {}
    virtual void didReceiveIcon(WebView* view, const QIcon& icon, WebFrame* frame) {}
    virtual void didReceiveServerRedirect(WebView* view, const QUrl& url, WebFrame* frame) {}
    virtual void didFinishLoad(WebView* view, WebFrame* frame) {}
    virtual void didFailProvisionalLoad(WebView* view, const Error& error, WebFrame* frame) {}
    virtual void didFailLoad(WebView* view, const Error& error, WebFrame* frame) {}
};

class WebResourceLoadDelegate {
public:
    virtual ~WebResourceLoadDelegate() = default;
    // An identifier for each resource the page asks for; later calls carry it.
    virtual QVariant identifierForInitialRequest(WebView* view, const QUrl& url) { return url; }
    // The address about to be requested; answer another to replace it, or an empty one to refuse it.
    virtual QUrl willSendRequest(WebView* view, const QVariant& identifier, const QUrl& url) { return url; }
    virtual void didReceiveResponse(WebView* view, const QVariant& identifier, const WebURLResponse& response) {}
    virtual void didReceiveContentLength(WebView* view, const QVariant& identifier, qint64 length) {}
};

class WebPolicyDelegate {
public:
    virtual ~WebPolicyDelegate() = default;
    // Content of a type the view cannot show asks here; Use hands it to the view's download handling.
    virtual WebPolicyDecision decidePolicyForMIMEType(WebView* view, const QString& mimeType, const QUrl& url,
                                                      WebFrame* frame);
    virtual WebPolicyDecision decidePolicyForNavigationAction(WebView* view, const WebNavigationAction& action,
                                                              WebFrame* frame);
    // A page asks for a new window. No window is ever made; the default opens clicked web links elsewhere.
    virtual WebPolicyDecision decidePolicyForNewWindowAction(WebView* view, const WebNavigationAction& action,
                                                             const QString& frameName);
};

// The tags of the view's own context-menu items (QAction::data), for delegates that keep some of them.
enum WebMenuItemTag {
    WebMenuItemTagOther = -1,
    WebMenuItemTagOpenLinkInNewWindow = 1,
    WebMenuItemTagDownloadLinkToDisk = 2,
    WebMenuItemTagCopyLinkToClipboard = 3,
    WebMenuItemTagOpenImageInNewWindow = 4,
    WebMenuItemTagDownloadImageToDisk = 5,
    WebMenuItemTagCopyImageToClipboard = 6,
    WebMenuItemTagGoBack = 9,
    WebMenuItemTagGoForward = 10,
    WebMenuItemTagStop = 11,
    WebMenuItemTagReload = 12,
    WebMenuItemTagCopy = 8,
    WebMenuItemTagCut = 13,
    WebMenuItemTagPaste = 14,
    WebMenuItemTagSelectAll = 15,
    WebMenuItemTagOpenWithDefaultApplication = 23,
    WebMenuItemTagOpenLink = 2000,
};

class WebUIDelegate {
public:
    virtual ~WebUIDelegate() = default;
    // The context menu: the view's own items (tagged) in, the items to show out. Items the delegate makes
    // belong to it; the view's items live while the menu shows.
    virtual QList<QAction*> contextMenuItemsForElement(WebView* view, const QList<QAction*>& defaultItems)
    {
        return defaultItems;
    }
};

} // namespace platform
