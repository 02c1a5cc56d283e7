#include "platform/web/WebView.h"

namespace platform {

WebView::WebView(QWidget* parent)
    : QWidget(parent)
{
}

WebView::~WebView() = default;

bool WebView::searchFor(const QString& string, bool forward, bool caseSensitive, bool wrap)
{
    Q_UNUSED(string)
    Q_UNUSED(forward)
    Q_UNUSED(caseSensitive)
    Q_UNUSED(wrap)
    return false;
}

} // namespace platform
