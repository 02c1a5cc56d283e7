#include "platform/web/WebPreferences.h"

#include <QHash>

#include <memory>

namespace platform {

WebPreferences::WebPreferences(const QString& identifier)
    : m_identifier(identifier)
{
}

WebPreferences* WebPreferences::preferencesWithIdentifier(const QString& identifier)
{
    // Web views live on the main thread, and so do their preferences.
    static QHash<QString, std::shared_ptr<WebPreferences>> shared;
    std::shared_ptr<WebPreferences>& preferences = shared[identifier];
    if (!preferences)
        preferences.reset(new WebPreferences(identifier));
    return preferences.get();
}

} // namespace platform
