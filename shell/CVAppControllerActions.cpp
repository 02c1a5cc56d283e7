// The menu actions the application delegate answers itself.

#include "shell/CVAppController.h"

#include "exchange/CVISyncManager.h"
#include "framework/HVNAboutPanel.h"
#include "framework/HVNNewsPanelController.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Workspace.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/ColorPanel.h"
#include "platform/ui/panel/FontPanel.h"
#include "platform/ui/window/Window.h"
#include "shell/CVActivityController.h"
#include "shell/CVLibraryController.h"
#include "shell/CVPrefsController.h"
#include "util/ApplicationExtensions.h"
#include "util/LogLine.h"

#include <QSet>
#include <QUrlQuery>

// Forwards a command by slot name to the library controller. invokeMethod looks the name up at run
// time, so each name passed here must be a slot or invokable method taking one QObject*; a
// misspelled name compiles and only fails when the menu item is used. The window is shown before
// the command runs, unless showWindow is false. Without a library controller the command is
// dropped silently.
void CVAppController::sendToLibraryWindow(const char* method, QObject* sender, bool showWindow)
{
    if (!m_libraryController)
        return;
    if (showWindow)
        m_libraryController->showWindow(sender);
    QMetaObject::invokeMethod(m_libraryController.get(), method, Q_ARG(QObject*, sender));
}

void CVAppController::newNote(QObject* sender) { sendToLibraryWindow("newNote", sender, true); }

void CVAppController::newBookmark(QObject* sender) { sendToLibraryWindow("newBookmark", sender, true); }

void CVAppController::newWebArchive(QObject* sender) { sendToLibraryWindow("newWebArchive", sender, true); }

void CVAppController::newWebPDF(QObject* sender) { sendToLibraryWindow("newWebPDF", sender, true); }

void CVAppController::newFromClipboard(QObject* sender) { sendToLibraryWindow("newFromClipboard", sender, true); }

void CVAppController::findItems(QObject* sender) { sendToLibraryWindow("findItems", sender, true); }

// Passes false, so this command alone leaves the library window as it is instead of bringing it up
// first.
void CVAppController::newFromClipboardFromDock(QObject* sender) { sendToLibraryWindow("newFromClipboardFromDock", sender, false); }

void CVAppController::showLibrary(QObject* sender)
{
    if (!m_libraryController)
        return;
    platform::Window* window = m_libraryController->window();
    // A visible window gets the controller's own showLibrary; a missing or hidden one is only
    // shown, so the first use brings the window up and a second one reaches showLibrary.
    if (window && window->isVisible())
        m_libraryController->showLibrary(sender);
    else
        m_libraryController->showWindow(sender);
}

void CVAppController::showActivity(QObject* sender)
{
    if (m_activityController)
        m_activityController->showWindow(sender);
}

void CVAppController::syncNow(QObject*)
{
    CVISyncManager::sharedManager().syncNow();
}

void CVAppController::showPreferences(QObject*)
{
    if (m_prefsController)
        m_prefsController->showPrefsWindow();
}

void CVAppController::closeAllWindows(QObject* sender)
{
    for (platform::Window* window : platform::Application::sharedApplication().windows())
        window->performClose(sender);
}

void CVAppController::showAboutPanel(QObject* sender) { HVNAboutPanel::sharedAboutPanel().showWindow(sender); }

void CVAppController::signUpForNews(QObject*) { HVNNewsPanelController::sharedPanel().showSubscribePanel(); }

// The address stored under CVSupportWebsiteKey wins over the built-in default, which is used only
// when the setting is absent or empty.
void CVAppController::visitWebsite(QObject*)
{
    QString address = platform::UserDefaults::standardUserDefaults().stringForKey(CVSupportWebsiteKey);
    if (address.isEmpty())
        address = DefaultSupportWebsite;
    const QUrl url(address, QUrl::StrictMode);
    // The address is a setting: only a web page is opened from it.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) {
        util::logLine(platform::formatString("The support address %@ is no web address.", address));
        return;
    }
    platform::Workspace::openUrl(url);
}

// Builds the mailto address that sendFeedback opens, with the recipient taken from the settings
// or, when none is stored, from the default.
QUrl CVAppController::feedbackMailURL()
{
    QString address = platform::UserDefaults::standardUserDefaults().stringForKey(CVSupportEmailKey);
    if (address.isEmpty())
        address = DefaultSupportEmail;
    const QString subject = platform::formatString(QStringLiteral("%@ Feedback"), HSExtensions::applicationNameAndVersion());
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    // The subject is encoded before it joins the query, because a plain "&" in it would start a
    // new field and cut the subject short. "App 1 Feedback" becomes "App%201%20Feedback". The
    // encoded bytes are pure ASCII, so fromLatin1 loses nothing.
    url.setQuery(QStringLiteral("Subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)));
    return url;
}

void CVAppController::sendFeedback(QObject*) { platform::Workspace::openUrl(feedbackMailURL()); }

void CVAppController::toggleFontPanel(QObject* sender)
{
    // The visible state is asked of the shared panel on every call and not remembered here, so the
    // toggle stays right when the panel was closed by other means.
    platform::FontPanel& panel = platform::FontPanel::sharedFontPanel();
    if (panel.isVisible())
        panel.close();
    else
        panel.orderFront(sender);
}

void CVAppController::toggleColorPanel(QObject* sender)
{
    platform::ColorPanel& panel = platform::ColorPanel::sharedColorPanel();
    if (panel.isVisible())
        panel.close();
    else
        panel.orderFront(sender);
}

void CVAppController::showWhatIsNew(QObject*)
{
    // openHelpAnchor reports failure through its result; the failure is only logged, and the user
    // sees no message.
    if (!platform::Application::sharedApplication().openHelpAnchor(QStringLiteral("whats_new"), QStringLiteral("Corvale Help")))
        util::logLine(QStringLiteral("The help book \"Corvale Help\" is not installed."));
}

void CVAppController::showAcknowledgements(QObject*)
{
    if (!platform::Application::sharedApplication().openHelpAnchor(QStringLiteral("acknowledgments"), QStringLiteral("Corvale Help")))
        util::logLine(QStringLiteral("The help book \"Corvale Help\" is not installed."));
}

// Decides whether a menu item is enabled. Commands for the library window are judged first, then
// sync and close; everything else is enabled.
bool CVAppController::validateMenuItem(platform::MenuItem* item)
{
    // These are action names with a trailing colon, unlike the slot names given to
    // sendToLibraryWindow. A new library command needs its entry here as well, or it falls through
    // to the final return and stays enabled even while a sheet is open.
    static const QSet<QString> windowCommands = {QStringLiteral("newNote:"), QStringLiteral("newBookmark:"),
                                                 QStringLiteral("newWebArchive:"), QStringLiteral("newWebPDF:"),
                                                 QStringLiteral("newFromClipboard:"), QStringLiteral("findItems:")};
    const QString action = item->action();
    if (windowCommands.contains(action)) {
        platform::Window* window = m_libraryController ? m_libraryController->window() : nullptr;
        // An attached sheet blocks the window, so its commands are disabled until the sheet is
        // gone. This test also covers the missing controller, which makes the later call through
        // m_libraryController valid.
        if (!window || window->attachedSheet())
            return false;
        // The library window's own answer decides whether the command applies at all.
        return m_libraryController->validateAction(action);
    }
    if (action == QLatin1String("syncNow:"))
        return CVISyncManager::sharedManager().canSyncNow();
    if (action == QLatin1String("close:"))
        return platform::Application::sharedApplication().keyWindow() != nullptr;
    // Actions not named above stay enabled even if their controller does not exist; showLibrary,
    // showActivity and showPreferences check for that themselves and then do nothing.
    return true;
}

void CVAppController::applicationDidBecomeActive(platform::Application&)
{
    if (platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("ImportDebug")))
        util::logLine(QStringLiteral("applicationDidBecomeActive:"));
}

// Gives the error that is shown to the user. One with a description of its own passes unchanged;
// one without gets a general text, so that the user never faces an empty message.
platform::Error CVAppController::applicationWillPresentError(platform::Application&, const platform::Error& error)
{
    util::logLine(platform::formatString("error = %@", error.description()));
    if (!error.userInfo().value(platform::Error::LocalizedDescriptionKey).toString().isEmpty())
        return error;
    // The replacement keeps the code but not the domain, so code 42 from another domain appears as
    // 42 under NSCocoaErrorDomain. The real origin remains reachable as the underlying error and
    // in the log line written above.
    platform::Error unknown = platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), error.code(),
                                                    platform::localizedString("An unknown error occurred."));
    unknown.setUnderlyingError(error);
    return unknown;
}

// Brings the library window back when the running application is opened again, and the activity
// window too if it needs attention.
bool CVAppController::applicationShouldHandleReopen(platform::Application&, bool hasVisibleWindows)
{
    if (m_libraryController) {
        platform::Window* window = m_libraryController->window();
        // Visible windows alone are not enough: with only the preferences open, hasVisibleWindows
        // is true while the library is hidden, and the library is still shown. The call is skipped
        // only when both are visible.
        if (!(hasVisibleWindows && window && window->isVisible()))
            m_libraryController->showWindow(nullptr);
    }
    if (m_activityController && m_activityController->needsAttention())
        m_activityController->showWindow(nullptr);
    // The result is false on every path, as the windows have been dealt with here already.
    return false;
}

// The match is exact and case-sensitive; a key missing from this set is answered with false.
bool CVAppController::applicationDelegateHandlesKey(const QString& key)
{
    static const QSet<QString> keys = {QStringLiteral("itemsArray"),   QStringLiteral("groupsArray"),
                                       QStringLiteral("labelsArray"),  QStringLiteral("tagsArray"),
                                       QStringLiteral("trashFolder"),  QStringLiteral("rootFolder"),
                                       QStringLiteral("selectedItems"), QStringLiteral("selectedGroups")};
    return keys.contains(key);
}
