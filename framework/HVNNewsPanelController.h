#pragma once

#include <QString>

// The prompt to sign up for the maker's news mailing list. "Subscribe..." opens the sign-up page in the
// browser; either way the prompt is remembered as shown.
class HVNNewsPanelController {
public:
    static inline const QString SubscribeToNewsPanelRunKey = QStringLiteral("HVNSubscribeToNewsPanelRun");
    // The sign-up page: the setting when present, else the maker's page.
    static inline const QString NewsSubscribeURLKey = QStringLiteral("HVNNewsSubscribeURL");
    static inline const QString DefaultNewsSubscribeURL = QStringLiteral("http://www.halvern.com/news/subscribe");

    static HVNNewsPanelController& sharedPanel();
    static QString subscribeURL();

    // Shows the prompt only when it was never shown.
    void showSubscribePanelIfFirstRun();
    // Shows the prompt, whatever the setting says.
    void showSubscribePanel();

    HVNNewsPanelController(const HVNNewsPanelController&) = delete;
    HVNNewsPanelController& operator=(const HVNNewsPanelController&) = delete;

private:
    HVNNewsPanelController() = default;
};
