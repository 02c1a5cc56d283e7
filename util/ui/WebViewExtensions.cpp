/*
 * Searches a web page without taking the focus from the view that has it, and builds web
 * preferences from the user's settings. The search saves the focused view and its text selection
 * first, lets the web view find the string, then puts both back.
 */
#include "util/ui/WebViewExtensions.h"

#include "platform/core/UserDefaults.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/window/Window.h"
#include "platform/web/WebPreferences.h"
#include "platform/web/WebView.h"

#include <QPointer>

namespace HSExtensions {

void highlightString(platform::WebView* webView, const QString& string)
{
    if (!webView || string.isEmpty())
        return;
    auto* window = qobject_cast<platform::Window*>(webView->window());
    // A guarded pointer, so a view destroyed during the search reads as null and the focus is left
    // alone.
    QPointer<QWidget> responder = window ? window->firstResponderView() : nullptr;
    int selectionStart = -1;
    int selectionLength = 0;
    int caret = 0;
    if (window) {
        // The selection and caret must be read before the search, since moving the focus can
        // change them. A start of -1 means nothing was selected.
        if (auto* editor = qobject_cast<platform::FieldEditor*>(window->firstResponder())) {
            selectionStart = editor->selectionStart();
            selectionLength = int(editor->selectedText().size());
            caret = editor->cursorPosition();
        }
    }

    webView->searchFor(string, true, false, false);

    if (!window || !responder)
        return;
    window->makeFirstResponder(responder);
    // The field editor is fetched again after the focus returns; the pointer from before the
    // search is not reused. A selection is restored if there was one, else only the caret.
    if (platform::FieldEditor* editor = window->fieldEditor(false, responder)) {
        if (selectionStart >= 0)
            editor->setSelection(selectionStart, selectionLength);
        else
            editor->setCursorPosition(caret);
    }
}

platform::WebPreferences* webPreferencesWithIdentifier(const QString& identifier)
{
    platform::WebPreferences* preferences = platform::WebPreferences::preferencesWithIdentifier(identifier);
    const platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // Asking whether the key exists tells a stored 0 or false from no setting at all. A key
    // without a value leaves that preference untouched.
    auto has = [&](const char* name) { return defaults.hasKey(QString(identifier + QLatin1String(name))); };
    // The identifier is put directly before the name, with no separator: "Reader" reads
    // "ReaderWebKitFixedFont".
    auto key = [&](const char* name) -> QString { return identifier + QLatin1String(name); };
    if (has("WebKitDefaultFixedFontSize"))
        preferences->setDefaultFixedFontSize(int(defaults.integerForKey(key("WebKitDefaultFixedFontSize"))));
    if (has("WebKitDefaultFontSize"))
        preferences->setDefaultFontSize(int(defaults.integerForKey(key("WebKitDefaultFontSize"))));
    if (has("WebKitFixedFont"))
        preferences->setFixedFontFamily(defaults.stringForKey(key("WebKitFixedFont")));
    if (has("WebKitJavaEnabled"))
        preferences->setJavaEnabled(defaults.boolForKey(key("WebKitJavaEnabled")));
    if (has("WebKitJavaScriptEnabled"))
        preferences->setJavaScriptEnabled(defaults.boolForKey(key("WebKitJavaScriptEnabled")));
    if (has("WebKitPluginsEnabled"))
        preferences->setPlugInsEnabled(defaults.boolForKey(key("WebKitPluginsEnabled")));
    if (has("WebKitStandardFont"))
        preferences->setStandardFontFamily(defaults.stringForKey(key("WebKitStandardFont")));
    return preferences;
}

} // namespace HSExtensions
