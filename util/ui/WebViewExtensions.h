#pragma once

#include <QString>

namespace platform {
class WebPreferences;
class WebView;
} // namespace platform

// Search highlighting in web views and web preferences taken from the settings. Main thread only.
namespace HSExtensions {

// Finds and shows the next occurrence of string in the page (forwards, any case, not wrapping), then
// gives the focus back to the view that had it: a search field keeps its caret and selection while the
// page shows the match. An empty string does nothing.
void highlightString(platform::WebView* webView, const QString& string);

// The shared preferences of identifier with the settings IDENTIFIERWebKitDefaultFixedFontSize,
// ...DefaultFontSize, ...FixedFont, ...JavaEnabled, ...JavaScriptEnabled, ...PluginsEnabled and
// ...StandardFont applied where they have a value.
platform::WebPreferences* webPreferencesWithIdentifier(const QString& identifier);

} // namespace HSExtensions
