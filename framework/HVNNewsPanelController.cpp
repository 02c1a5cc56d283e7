/*
 * Asks the user to subscribe to a mailing list and opens the sign-up page if they agree. A flag in
 * the user defaults decides whether the first-run call shows the prompt, and showing it by either
 * route sets that flag.
 */
#include "framework/HVNNewsPanelController.h"

#include "framework/HVNAlert.h"

#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"

#include <QDesktopServices>
#include <QUrl>

HVNNewsPanelController& HVNNewsPanelController::sharedPanel()
{
    static HVNNewsPanelController controller;
    return controller;
}

QString HVNNewsPanelController::subscribeURL()
{
    // Read at each call, so a changed setting takes effect at once; an empty one counts as absent.
    const QString setting = platform::UserDefaults::standardUserDefaults().stringForKey(NewsSubscribeURLKey);
    return setting.isEmpty() ? DefaultNewsSubscribeURL : setting;
}

void HVNNewsPanelController::showSubscribePanelIfFirstRun()
{
    if (!platform::UserDefaults::standardUserDefaults().boolForKey(SubscribeToNewsPanelRunKey))
        showSubscribePanel();
}

void HVNNewsPanelController::showSubscribePanel()
{
    using platform::localizedString;
    const qint64 answer = HVNAlert::runModal(
        localizedString(QStringLiteral("Sign Up for News")),
        localizedString(QStringLiteral("For the latest news about applications and updates, subscribe to our infrequent mailing "
                                       "list. Your details will not be shared with anyone else.")),
        {localizedString(QStringLiteral("Subscribe...")), localizedString(QStringLiteral("Cancel"))});
    // A page the browser cannot open is not reported.
    if (answer == HVNAlert::FirstButtonReturn)
        QDesktopServices::openUrl(QUrl(subscribeURL()));
    // Set only after the prompt is answered, so if the process ends while it is open, it appears
    // again at the next first-run check.
    platform::UserDefaults::standardUserDefaults().setBool(true, SubscribeToNewsPanelRunKey);
}
