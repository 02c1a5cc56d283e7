/*
 * Supplies the answers a policy delegate gives when a subclass overrides nothing: content the view
 * cannot show is dropped, navigations go ahead, and requests for a new window are passed
 * elsewhere.
 */
#include "platform/web/WebDelegates.h"

namespace platform {

WebPolicyDecision WebPolicyDelegate::decidePolicyForMIMEType(WebView*, const QString&, const QUrl&, WebFrame*)
{
    return WebPolicyDecision::Ignore;
}

WebPolicyDecision WebPolicyDelegate::decidePolicyForNavigationAction(WebView*, const WebNavigationAction&, WebFrame*)
{
    return WebPolicyDecision::Use;
}

WebPolicyDecision WebPolicyDelegate::decidePolicyForNewWindowAction(WebView*, const WebNavigationAction&,
                                                                    const QString&)
{
    return WebPolicyDecision::IgnoreAndOpenElsewhere;
}

} // namespace platform
